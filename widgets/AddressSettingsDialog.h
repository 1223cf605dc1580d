#pragma once

#include "engine/AddressCheck.h"
#include "model/BaseDeviceInfo.h"

#include <QDialog>

class DeviceManager;
class IpAddressEdit;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QRadioButton;

// What the settings dialogs of both families share behind their own forms:
// an automatic address, or a fixed address, mask and gateway that OK lets
// through only when a device could use them and, once the dialog knows its
// device, only when nothing else answers on the address (or the user says
// to assign it even so).
class AddressSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // Checks the fixed address and marks every faulty editor at once.
    bool validateForm();
    // From now on OK first asks the network whether anything other than
    // DEVICE answers on the fixed address; MANAGER sends the families'
    // probes too (may be null).
    void checkAddressFor(DeviceManager *manager, const BaseDeviceInfo &device);
    void reject() override;

protected:
    explicit AddressSettingsDialog(QWidget *parent);
    // The form's widgets, once the subclass has set its form up.
    void bindForm(QRadioButton *automatic, IpAddressEdit *ip, IpAddressEdit *mask, IpAddressEdit *gateway,
                  QDialogButtonBox *buttons);

    void showEvent(QShowEvent *event) override;

private:
    void acceptIfValid();
    void addressChecked(const AddressCheck::Outcome &outcome);
    void showCheck(const QString &text, bool refused);

    QRadioButton *m_automatic = nullptr;
    IpAddressEdit *m_ip = nullptr;
    IpAddressEdit *m_mask = nullptr;
    IpAddressEdit *m_gateway = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    // What the address check said, and the user's word to go on regardless.
    QLabel *m_checkText = nullptr;
    QCheckBox *m_assignAnyway = nullptr;
    bool m_checkAddress = false;
    DeviceManager *m_manager = nullptr;
    BaseDeviceInfo m_device;
    AddressCheck *m_check = nullptr;
};
