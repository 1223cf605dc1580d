#pragma once

#include "commissioning/AddressPlan.h"

#include <QDialog>

class AddressAssigner;
class DeviceManager;
class IpAddressEdit;
class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// New addresses for several listed devices at once: automatic ones for all,
// or fixed ones counting up from a first address. The table shows what each
// device would get, or why it is left alone, before anything is sent; Apply
// then changes the devices one after another and shows each one's outcome.
class AssignAddressesDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column { ColumnFamily, ColumnName, ColumnSerial, ColumnMac, ColumnAddress, ColumnNewAddress, ColumnStatus };

    // SELECTED: the devices to change, in list order; LISTED: every listed
    // record, whose addresses are in use.
    AssignAddressesDialog(DeviceManager *manager, const QList<BaseDeviceInfo> &selected,
                          const QList<BaseDeviceInfo> &listed, QWidget *parent = nullptr);
    ~AssignAddressesDialog() override;

    const QVector<AddressPlan::Row> &plan() const { return m_plan; }
    bool isApplying() const;

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    // Every device has had its turn, or the rest were cancelled.
    void applyFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void updatePlan();
    void apply();
    void showStatus(int row, const QString &status, bool failed = false);
    void onFinished();

    DeviceManager *m_manager;
    QList<BaseDeviceInfo> m_selected;
    QList<BaseDeviceInfo> m_listed;
    // The families whose devices the manager can change.
    QSet<int> m_changeable;
    QVector<AddressPlan::Row> m_plan;
    AddressAssigner *m_assigner = nullptr;
    int m_done = 0;
    int m_succeeded = 0;

    QRadioButton *m_radioAuto = nullptr;
    QRadioButton *m_radioManual = nullptr;
    IpAddressEdit *m_first = nullptr;
    IpAddressEdit *m_mask = nullptr;
    IpAddressEdit *m_gateway = nullptr;
    QTreeWidget *m_table = nullptr;
    QLabel *m_summary = nullptr;
    QProgressBar *m_progress = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    QPushButton *m_apply = nullptr;
};
