#include "ui/AssignAddressesDialog.h"

#include "commissioning/AddressAssigner.h"
#include "services/ListExport.h"
#include "widgets/IpAddressEdit.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "engine/DottedQuad.h"
#include "model/DeviceTypes.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The families whose devices the manager can change.
QSet<int> changeableFamilies(DeviceManager *manager)
{
    QSet<int> families;
    for (const DeviceTypes type : {OldProtocol, NewProtocol, Torvane, OstrelDevs}) {
        BaseDeviceController *controller = manager->GetDevice(type);
        if (controller && controller->canAssignAddress())
            families.insert(type);
    }
    return families;
}

} // namespace

AssignAddressesDialog::AssignAddressesDialog(DeviceManager *manager, const QList<BaseDeviceInfo> &selected,
                                             const QList<BaseDeviceInfo> &listed, QWidget *parent)
    : QDialog(parent)
    , m_manager(manager)
    , m_selected(selected)
    , m_listed(listed)
    , m_changeable(changeableFamilies(manager))
{
    setObjectName(QStringLiteral("AssignAddressesDialog"));
    setWindowTitle(tr("Assign Addresses"));
    buildForm();

    // No first address is offered: the devices' own addresses are in use,
    // and a factory address is rarely where they should go.
    m_mask->setText(QStringLiteral("255.255.255.0"));
    m_gateway->setText(QStringLiteral("0.0.0.0"));

    connect(m_radioAuto, &QRadioButton::toggled, this, &AssignAddressesDialog::updatePlan);
    for (IpAddressEdit *editor : {m_first, m_mask, m_gateway}) {
        connect(m_radioAuto, &QRadioButton::toggled, editor, &QWidget::setDisabled);
        connect(editor, &IpAddressEdit::textChanged, this, &AssignAddressesDialog::updatePlan);
    }
    // The first address is what the user came to type.
    if (auto *firstPart = m_first->findChild<QLineEdit *>())
        firstPart->setFocus();
    connect(m_apply, &QPushButton::clicked, this, &AssignAddressesDialog::apply);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AssignAddressesDialog::reject);
    updatePlan();
}

AssignAddressesDialog::~AssignAddressesDialog() = default;

void AssignAddressesDialog::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    // Texts that do not wrap: a wrapped one makes the layout's minimum
    // height depend on its width, and at a large scale squeezes the rest.
    layout->addWidget(
        new QLabel(tr("The selected devices get their new settings one after another, in list order."), this));

    m_radioAuto = new QRadioButton(tr("&Obtain IP addresses automatically"), this);
    m_radioAuto->setObjectName(QStringLiteral("radioAuto"));
    m_radioManual = new QRadioButton(tr("&Use fixed IP addresses, counting up from the first"), this);
    m_radioManual->setObjectName(QStringLiteral("radioManual"));
    m_radioManual->setChecked(true);
    layout->addWidget(m_radioAuto);
    layout->addWidget(m_radioManual);

    auto *fields = new QGridLayout;
    const auto addField = [this, fields](int row, const QString &text, const char *name, IpAddressEdit **editor) {
        auto *label = new QLabel(text, this);
        *editor = new IpAddressEdit(this);
        (*editor)->setObjectName(QLatin1String(name));
        (*editor)->setFieldName(QString(text).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        label->setBuddy(*editor);
        fields->addWidget(label, row, 0);
        fields->addWidget(*editor, row, 1);
    };
    addField(0, tr("&First IP address:"), "lineFirstIp", &m_first);
    addField(1, tr("Subnet &mask:"), "lineMask", &m_mask);
    addField(2, tr("Default &gateway:"), "lineGateway", &m_gateway);
    m_mask->setMode(IpAddressEdit::SubnetMask);
    fields->setColumnStretch(2, 1);
    layout->addLayout(fields);

    m_table = new QTreeWidget(this);
    m_table->setObjectName(QStringLiteral("treePlan"));
    m_table->setRootIsDecorated(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setHeaderLabels({tr("Device type"), tr("Name"), tr("Serial number"), tr("MAC address"), tr("IP address"),
                              tr("New IP address"), tr("Status")});
    m_table->setAccessibleName(tr("Devices and their new addresses"));
    m_table->header()->setStretchLastSection(true);
    layout->addWidget(m_table, 1);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("labelSummary"));
    layout->addWidget(m_summary);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->hide();
    layout->addWidget(m_progress);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_buttons->setObjectName(QStringLiteral("buttonBox"));
    m_apply = m_buttons->addButton(tr("&Apply"), QDialogButtonBox::ApplyRole);
    m_apply->setObjectName(QStringLiteral("pushApply"));
    m_apply->setDefault(true);
    layout->addWidget(m_buttons);
}

void AssignAddressesDialog::showEvent(QShowEvent *event)
{
    // Room for every column's text at the start; the table scrolls beyond.
    m_table->header()->resizeSections(QHeaderView::ResizeToContents);
    layout()->activate();
    const int tableWidth = m_table->header()->length() + m_table->frameWidth() * 2;
    // Never less than the layout needs, so that no text is cut; beyond that,
    // room for the table as far as the screen allows.
    setMinimumSize(minimumSize().expandedTo(layout()->totalMinimumSize()));
    const QSize room = screen()->availableGeometry().size() * 9 / 10;
    resize(size().expandedTo(QSize(tableWidth + 40, sizeHint().height() + 120)).boundedTo(room));
    QDialog::showEvent(event);
}

void AssignAddressesDialog::updatePlan()
{
    AddressPlan::Form form;
    form.automatic = m_radioAuto->isChecked();
    bool formValid = true;
    if (!form.automatic) {
        // An editor not yet filled in is not marked: the form is simply not
        // complete. Every other one is checked, so that every faulty one is
        // marked.
        for (IpAddressEdit *editor : {m_first, m_mask, m_gateway}) {
            if (editor->text().remove(QLatin1Char('.')).isEmpty()) {
                editor->setInvalid(false);
                formValid = false;
            } else {
                formValid = editor->checkValid() && formValid;
            }
        }
        formValid = formValid && DottedQuad::parse(m_first->text(), &form.first)
            && DottedQuad::parse(m_mask->text(), &form.mask) && DottedQuad::parse(m_gateway->text(), &form.gateway);
    } else {
        for (IpAddressEdit *editor : {m_first, m_mask, m_gateway})
            editor->setInvalid(false);
    }

    // Without a valid form the plan only tells which devices would change.
    if (!formValid)
        form = AddressPlan::Form();
    m_plan = AddressPlan::make(m_selected, m_listed, form, m_changeable);
    m_table->clear();
    int changes = 0;
    for (const AddressPlan::Row &row : qAsConst(m_plan)) {
        auto *item = new QTreeWidgetItem(m_table);
        item->setText(ColumnFamily, ListExport::familyName(row.device.deviceType));
        item->setText(ColumnName, row.device.name);
        item->setText(ColumnSerial, row.device.serialNumber);
        item->setText(ColumnMac, row.device.macAddress);
        item->setText(ColumnAddress, row.device.ipAddress);
        // Without a valid form only what does not depend on it is shown.
        if (formValid)
            item->setText(ColumnNewAddress, AddressPlan::addressText(row));
        if (!formValid && row.action != AddressPlan::Action::NotChangeable
            && row.action != AddressPlan::Action::Duplicate) {
            item->setText(ColumnStatus, tr("Enter a valid first address, subnet mask and gateway."));
            continue;
        }
        if (row.action == AddressPlan::Action::Change) {
            ++changes;
            item->setText(ColumnStatus, tr("Ready"));
        } else {
            item->setText(ColumnStatus, row.reason);
            item->setToolTip(ColumnStatus, row.reason);
        }
    }
    if (!formValid)
        changes = 0;
    m_summary->setText(tr("%1 of %2 selected devices will be changed.").arg(changes).arg(m_plan.size()));
    m_apply->setEnabled(changes > 0);
}

void AssignAddressesDialog::apply()
{
    QVector<AddressAssigner::Job> jobs;
    for (int i = 0; i < m_plan.size(); ++i) {
        const AddressPlan::Row &row = m_plan.at(i);
        if (row.action != AddressPlan::Action::Change)
            continue;
        jobs.append({i, row.device, row.assignment});
        showStatus(i, tr("Waiting"));
    }
    if (jobs.isEmpty())
        return;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_radioAuto, m_radioManual, m_first, m_mask, m_gateway})
        widget->setEnabled(false);
    m_apply->setEnabled(false);
    m_progress->setRange(0, jobs.size());
    m_progress->setValue(0);
    m_progress->show();
    m_done = 0;
    m_succeeded = 0;
    m_summary->setText(tr("Changing %1 devices...").arg(jobs.size()));

    m_assigner = new AddressAssigner(m_manager, jobs, this);
    connect(m_assigner, &AddressAssigner::progress, this,
            [this](int row, const QString &status) { showStatus(row, status); });
    connect(m_assigner, &AddressAssigner::ended, this, [this](int row, bool success, const QString &status) {
        showStatus(row, status, !success);
        m_succeeded += success ? 1 : 0;
        m_progress->setValue(++m_done);
    });
    connect(m_assigner, &AddressAssigner::waitingForSearch, this,
            [this] { m_summary->setText(tr("Waiting for the search to end...")); });
    connect(m_assigner, &AddressAssigner::finished, this, &AssignAddressesDialog::onFinished);
    m_assigner->start();
}

void AssignAddressesDialog::showStatus(int row, const QString &status, bool failed)
{
    QTreeWidgetItem *item = m_table->topLevelItem(row);
    if (!item)
        return;
    item->setText(ColumnStatus, status);
    item->setToolTip(ColumnStatus, status);
    item->setForeground(ColumnStatus, failed ? QBrush(Qt::red) : QBrush());
}

void AssignAddressesDialog::onFinished()
{
    m_summary->setText(tr("%1 of %2 devices changed.").arg(m_succeeded).arg(m_progress->maximum()));
    QPushButton *close = m_buttons->button(QDialogButtonBox::Cancel);
    close->setText(tr("Close"));
    close->setEnabled(true);
    Q_EMIT applyFinished();
}

bool AssignAddressesDialog::isApplying() const
{
    return m_assigner && m_assigner->isRunning();
}

void AssignAddressesDialog::reject()
{
    // A device being changed finishes first: only the ones after it are
    // left out, and the dialog stays until then to show how it went.
    if (isApplying()) {
        m_assigner->cancel();
        m_buttons->button(QDialogButtonBox::Cancel)->setEnabled(false);
        m_summary->setText(tr("Cancelling: waiting for the device being changed..."));
        return;
    }
    QDialog::reject();
}
