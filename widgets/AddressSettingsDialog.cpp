#include "widgets/AddressSettingsDialog.h"

#include "widgets/IpAddressEdit.h"
#include "engine/DottedQuad.h"
#include "engine/FixedAddressCheck.h"

#include "engine/DeviceManager.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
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
    m_buttons = buttons;
    // Beside the address, above the buttons: what the check found, and the
    // way past it for a user who knows better.
    m_checkText = new QLabel(this);
    m_checkText->setObjectName(QStringLiteral("labelAddressCheck"));
    m_checkText->setWordWrap(true);
    m_checkText->setTextFormat(Qt::PlainText);
    m_checkText->hide();
    m_assignAnyway = new QCheckBox(tr("Assign even if in use"), this);
    m_assignAnyway->setObjectName(QStringLiteral("checkAssignAnyway"));
    m_assignAnyway->hide();
    if (auto *box = qobject_cast<QBoxLayout *>(layout())) {
        const int at = box->indexOf(buttons);
        box->insertWidget(at < 0 ? box->count() : at, m_checkText);
        box->insertWidget(at < 0 ? box->count() : at + 1, m_assignAnyway);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &AddressSettingsDialog::acceptIfValid);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AddressSettingsDialog::reject()
{
    // A check still asking would otherwise accept a dialog closed meanwhile.
    if (m_check)
        m_check->cancel();
    QDialog::reject();
}

void AddressSettingsDialog::checkAddressFor(DeviceManager *manager, const BaseDeviceInfo &device)
{
    m_checkAddress = true;
    m_manager = manager;
    m_device = device;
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
    if (m_automatic->isChecked()) {
        accept();
        return;
    }
    if (!validateForm())
        return;
    if (!m_checkAddress) {
        accept();
        return;
    }
    if (!m_check) {
        m_check = AddressCheck::create(m_manager, this);
        connect(m_check, &AddressCheck::checked, this,
                [this](int, const AddressCheck::Outcome &outcome) { addressChecked(outcome); });
    }
    const QHostAddress address(m_ip->text());
    // Nothing is sent, and OK waits, until the network has answered.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    showCheck(tr("Checking whether %1 is free...").arg(address.toString()), false);
    m_check->start({{address, m_device}});
}

void AddressSettingsDialog::addressChecked(const AddressCheck::Outcome &outcome)
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
    if (outcome.use != AddressCheck::Use::InUse) {
        showCheck(outcome.text, false);
        accept();
        return;
    }
    if (m_assignAnyway->isChecked()) {
        qDebug().noquote() << "Assign even if in use:" << outcome.address.toString()
                           << "assigned although the check found:" << outcome.text;
        accept();
        return;
    }
    showCheck(outcome.text, true);
    m_assignAnyway->show();
}

void AddressSettingsDialog::showCheck(const QString &text, bool refused)
{
    m_checkText->setText(text);
    // The editors' own colour for a value OK does not let through.
    m_checkText->setStyleSheet(refused ? QStringLiteral("color: #b00020;") : QString());
    m_checkText->show();
}
