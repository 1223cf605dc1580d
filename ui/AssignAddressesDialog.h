#pragma once

#include "commissioning/AddressPlan.h"
#include "commissioning/AddressPlanFile.h"
#include "commissioning/CommissioningRun.h"

#include <QDialog>

#include <functional>

class DeviceManager;
class Site;
class IpAddressEdit;
class QCheckBox;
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
// failed or were not found, Save Results... writes the table as CSV and Save
// Report... the handover report.
// Before any fixed address is sent it is checked on the network: one another
// host answers on is refused (the counting form passes over it), unless
// "Assign even if in use" is checked. Export Reservations... writes the
// rows' fixed addresses as DHCP reservations. The dialog shows what its
// CommissioningRun does.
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

    const QVector<AddressPlan::Row> &plan() const { return m_run->rows(); }
    bool isApplying() const;
    bool isPlanMode() const { return m_planMode; }

    // The plan replaces the form: the devices are those of the plan's lines,
    // found among every listed record.
    void setPlanMode();
    // Reads the plan at PATH and shows what it would do; a file that cannot
    // be read leaves the table empty and says why.
    void loadPlan(const QString &path);
    // Shows what LINES, a plan made in memory, would do, with DESCRIPTION
    // above the table in place of the plan file's name.
    void setPlanLines(const QVector<AddressPlanFile::Line> &lines, const QString &description);
    // Opens the file chooser and loads the plan chosen.
    void choosePlan();
    // The file dialogs by default; tests hand in their own.
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    // How Verify starts its search: the window's own search, so that its
    // list shows it too. Without one, the manager's.
    void setSearchStarter(std::function<void()> starter) { m_run->setSearchStarter(std::move(starter)); }
    // How each fixed address is checked before it is sent; without one, none
    // is.
    void setAddressCheck(CommissioningRun::CheckFactory factory);
    // Writes the table's outcome as CSV to PATH; false with the reason shown
    // when it cannot.
    bool saveResults(const QString &path);
    // Starts writing the handover report of the batch to PATH (PDF, or HTML
    // by its ending), in a thread of its own; what came of it is shown in the
    // summary line once it is known.
    void saveReport(const QString &path);
    // Whether ROW's device was verified at its new address.
    bool isVerified(int row) const;
    // Where "Save Report..." writes; the file dialog by default.
    void setReportChooser(std::function<QString(QWidget *parent)> chooser) { m_reportChooser = std::move(chooser); }
    // The site open when a report is saved, for its name and labels; null
    // for none. Asked each time, since a plan read here can open one.
    void setSiteSource(std::function<const Site *()> source) { m_siteSource = std::move(source); }

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    // Every device has had its turn, or the rest were cancelled.
    void applyFinished();
    // Every changed device's verdict is in.
    void verifyFinished();
    // The check of the new addresses has ended.
    void checkFinished();
    // A plan was read: its labels and notes are the site's.
    void planRead(const AddressPlanFile &file);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void fitToTable();
    void updatePlan();
    void showPlan(bool formValid);
    // The plan's rows shown, checked at once, DESCRIPTION above them.
    void showLines(const AddressPlanFile &plan, const QString &description);
    // Checks the plan's addresses, for the preview to show which are in use.
    void checkPlan();
    void showRow(int row);
    void apply();
    void onCheckFinished();
    void startBatch();
    void retryFailed();
    void runBatch(const QVector<int> &rows);
    void verify();
    void onVerifyFinished();
    void chooseResultsFile();
    void updateExportReservations();
    void exportReservations();
    void onFinished();
    void setFormVisible(bool visible);
    void updateAfterButtons();
    // The rows to change and their addresses, to tell whether a check
    // changed what the preview showed.
    QStringList changesShown() const;
    QString skippedText() const;

    DeviceManager *m_manager;
    QList<BaseDeviceInfo> m_selected;
    QList<BaseDeviceInfo> m_listed;
    // The families whose devices the manager can change.
    QSet<int> m_changeable;
    CommissioningRun *m_run;
    AddressPlan::Form m_counting;
    bool m_formValid = false;
    // The batch running or last run: its rows.
    QVector<int> m_batch;
    bool m_planMode = false;
    QString m_planPath;
    FileChooser m_chooser;
    std::function<QString(QWidget *parent)> m_reportChooser;
    std::function<const Site *()> m_siteSource;
    // Apply waits for the check; it goes on only if the check changed
    // nothing of what the preview showed.
    bool m_applyAfterCheck = false;
    // Closing: a check cut short starts nothing more.
    bool m_closing = false;
    QStringList m_changesBeforeCheck;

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
    QPushButton *m_saveReport = nullptr;
    QPushButton *m_exportReservations = nullptr;
    QCheckBox *m_assignInUse = nullptr;
};
