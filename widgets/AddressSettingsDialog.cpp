#include "widgets/AddressSettingsDialog.h"

#include "widgets/FixedAddressCheck.h"
#include "widgets/IpAddressEdit.h"

#include <QDialogButtonBox>
#include <QRadioButton>

AddressSettingsDialog::AddressSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
}

void AddressSettingsDialog::bindForm(QRadioButton *automatic, IpAddressEdit *ip, IpAddressEdit *mask,
                                     IpAddressEdit *gateway, QDialogButtonBox *buttons)
{
    m_automatic = automatic;
    m_ip = ip;
    m_mask = mask;
    m_gateway = gateway;
    // The editors are usable exactly while a fixed address is chosen.
    for (IpAddressEdit *editor : {ip, mask, gateway})
        connect(automatic, &QRadioButton::toggled, editor, &QWidget::setDisabled);
    mask->setMode(IpAddressEdit::SubnetMask);
    connect(buttons, &QDialogButtonBox::accepted, this, &AddressSettingsDialog::acceptIfValid);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool AddressSettingsDialog::validateForm()
{
    return FixedAddressCheck::validate(m_ip, m_mask, m_gateway);
}

void AddressSettingsDialog::acceptIfValid()
{
    // An automatic address needs no values: they are sent as they stand.
    if (m_automatic->isChecked() || validateForm())
        accept();
}
