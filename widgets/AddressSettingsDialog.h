#pragma once

#include <QDialog>

class IpAddressEdit;
class QDialogButtonBox;
class QRadioButton;

// What the settings dialogs of both families share behind their own forms:
// an automatic address, or a fixed address, mask and gateway that OK lets
// through only when a device could use them.
class AddressSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // Checks the fixed address and marks every faulty editor at once.
    bool validateForm();

protected:
    explicit AddressSettingsDialog(QWidget *parent);
    // The form's widgets, once the subclass has set its form up.
    void bindForm(QRadioButton *automatic, IpAddressEdit *ip, IpAddressEdit *mask, IpAddressEdit *gateway,
                  QDialogButtonBox *buttons);

    void showEvent(QShowEvent *event) override;

private:
    void acceptIfValid();

    QRadioButton *m_automatic = nullptr;
    IpAddressEdit *m_ip = nullptr;
    IpAddressEdit *m_mask = nullptr;
    IpAddressEdit *m_gateway = nullptr;
};
