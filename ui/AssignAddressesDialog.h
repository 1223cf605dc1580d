#pragma once

#include "commissioning/AddressPlan.h"
#include "commissioning/ChangeVerifier.h"

#include <QDialog>

#include <functional>

class AddressAssigner;
class AddressPlanFile;
class DeviceManager;
class IpAddressEdit;
class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// New addresses for several listed devices at once: automatic ones for all,
// fixed ones counting up from a first address, or those an address plan (a
// CSV file, "Load Plan...") gives each device. The table shows what each
// device would get, or why it is left alone, before anything is sent; Apply
// then changes the devices one after another and shows each one's outcome.
// After it, Verify searches again and marks each changed device found at its
// new address or not, Retry Failed runs the batch again for the devices that
// failed or were not found, and Save Results... writes the table as CSV.
class AssignAddressesDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column {
        ColumnFamily,
        ColumnName,
        ColumnSerial,
        ColumnMac,
        ColumnAddress,
        ColumnNewAddress,
        ColumnStatus,
        ColumnVerification,
        // The plan's columns, shown in plan mode.
        ColumnLine,
        ColumnNewMask,
        ColumnNewGateway,
    };

    // Asks for a file to open (SAVE false) or to write; empty for none.
    using FileChooser = std::function<QString(QWidget *parent, bool save)>;

    // SELECTED: the devices to change, in list order; LISTED: every listed
    // record, whose addresses are in use.
    AssignAddressesDialog(DeviceManager *manager, const QList<BaseDeviceInfo> &selected,
                          const QList<BaseDeviceInfo> &listed, QWidget *parent = nullptr);
    ~AssignAddressesDialog() override;

    const QVector<AddressPlan::Row> &plan() const { return m_plan; }
    bool isApplying() const;
    bool isPlanMode() const { return m_planMode; }

    // The plan replaces the form: the devices are those of the plan's lines,
    // found among every listed record.
    void setPlanMode();
    // Reads the plan at PATH and shows what it would do; a file that cannot
    // be read leaves the table empty and says why.
    void loadPlan(const QString &path);
    // Opens the file chooser and loads the plan chosen.
    void choosePlan();
    // The file dialogs by default; tests hand in their own.
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // How Verify starts its search: the window's own search, so that its
    // list shows it too. Without one, the manager's.
    void setSearchStarter(std::function<void()> starter) { m_startSearch = std::move(starter); }
    // Writes the table's outcome as CSV to PATH; false with the reason shown
    // when it cannot.
    bool saveResults(const QString &path);

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    // Every device has had its turn, or the rest were cancelled.
    void applyFinished();
    // Every changed device's verdict is in.
    void verifyFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void fitToTable();
    void updatePlan();
    void showPlan(int changes, bool formValid);
    void apply();
    void retryFailed();
    void runBatch(const QVector<int> &rows);
    void verify();
    void onVerified(int row, const ChangeVerifier::Verdict &verdict);
    void onVerifyFinished();
    void chooseResultsFile();
    void exportReservations();
    void showStatus(int row, const QString &status, bool failed = false);
    void onFinished();
    void setFormVisible(bool visible);
    void updateAfterButtons();

    DeviceManager *m_manager;
    QList<BaseDeviceInfo> m_selected;
    QList<BaseDeviceInfo> m_listed;
    // The families whose devices the manager can change.
    QSet<int> m_changeable;
    QVector<AddressPlan::Row> m_plan;
    AddressAssigner *m_assigner = nullptr;
    ChangeVerifier *m_verifier = nullptr;
    int m_done = 0;
    int m_succeeded = 0;
    bool m_planMode = false;
    QString m_planPath;
    FileChooser m_chooser;
    std::function<void()> m_startSearch;
    // Per row of the plan: the last outcome of its change and of its
    // verification, and the record to reach it by when it is tried again.
    enum class Outcome { None, Succeeded, Failed };
    enum class Verification { None, Verified, NotFound };
    QVector<Outcome> m_outcome;
    QVector<Verification> m_verification;
    QVector<BaseDeviceInfo> m_reachAt;

    QRadioButton *m_radioAuto = nullptr;
    QRadioButton *m_radioManual = nullptr;
    IpAddressEdit *m_first = nullptr;
    IpAddressEdit *m_mask = nullptr;
    IpAddressEdit *m_gateway = nullptr;
    QTreeWidget *m_table = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_intro = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_planLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QPushButton *m_apply = nullptr;
    QPushButton *m_loadPlan = nullptr;
    QPushButton *m_verify = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_saveResults = nullptr;
    QPushButton *m_exportReservations = nullptr;
};
