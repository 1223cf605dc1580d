#include "widgets/AddressSettingsDialog.h"

#include "widgets/IpAddressEdit.h"
#include "engine/DottedQuad.h"
#include "engine/FixedAddressCheck.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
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
    // A screen reader names a field after the label whose buddy it is; the
    // address editors' parts carry their label's name themselves.
    const auto labels = findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (auto *editor = qobject_cast<IpAddressEdit *>(label->buddy()))
            editor->setFieldName(label->text().remove(QLatin1Char('&')));
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &AddressSettingsDialog::acceptIfValid);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool AddressSettingsDialog::validateForm()
{
    // Every faulty editor is marked at once, each with its reason as its
    // tool tip.
    for (IpAddressEdit *editor : {m_ip, m_mask, m_gateway})
        editor->setToolTip(QString());
    const bool ipValid = m_ip->checkValid();
    const bool maskValid = m_mask->checkValid();
    const bool gatewayValid = m_gateway->checkValid();
    if (!ipValid || !maskValid || !gatewayValid)
        return false;

    quint32 ipValue = 0;
    quint32 maskValue = 0;
    quint32 gatewayValue = 0;
    if (!DottedQuad::parse(m_ip->text(), &ipValue) || !DottedQuad::parse(m_mask->text(), &maskValue)
        || !DottedQuad::parse(m_gateway->text(), &gatewayValue))
        return false;
    const QString ipProblem = FixedAddressCheck::addressProblem(ipValue, maskValue);
    const QString gatewayProblem = FixedAddressCheck::gatewayProblem(gatewayValue, ipValue, maskValue);
    for (const auto &[editor, problem] : {std::pair{m_ip, ipProblem}, std::pair{m_gateway, gatewayProblem}}) {
        if (problem.isEmpty())
            continue;
        editor->setInvalid(true);
        editor->setToolTip(problem);
    }
    return ipProblem.isEmpty() && gatewayProblem.isEmpty();
}

void AddressSettingsDialog::showEvent(QShowEvent *event)
{
    // The forms are drawn for 320 pixels; larger fonts need more. A minimum
    // set on a dialog keeps its layout from raising it, so the dialog takes
    // the room its layout needs itself, and never less than drawn.
    if (QLayout *form = layout()) {
        form->activate();
        setMinimumSize(minimumSize().expandedTo(form->totalMinimumSize()));
        resize(size().expandedTo(form->totalSizeHint()));
    }
    QDialog::showEvent(event);
}

void AddressSettingsDialog::acceptIfValid()
{
    // An automatic address needs no values: they are sent as they stand.
    if (m_automatic->isChecked() || validateForm())
        accept();
}
