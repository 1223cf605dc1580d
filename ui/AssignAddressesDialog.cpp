#include "ui/AssignAddressesDialog.h"
#include "ui/ReservationExportDialog.h"

#include "commissioning/AddressAssigner.h"
#include "commissioning/AddressPlanFile.h"
#include "commissioning/BatchReport.h"
#include "commissioning/PlanMatcher.h"
#include "commissioning/ReservationList.h"
#include "services/ListExport.h"
#include "widgets/IpAddressEdit.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "engine/DottedQuad.h"
#include "model/DeviceTypes.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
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

QString chooseFile(QWidget *parent, bool save)
{
    const QString filter = QCoreApplication::translate("AssignAddressesDialog", "CSV files (*.csv);;All files (*)");
    if (save) {
        return QFileDialog::getSaveFileName(
            parent, QCoreApplication::translate("AssignAddressesDialog", "Save Results"), QString(), filter);
    }
    return QFileDialog::getOpenFileName(parent, QCoreApplication::translate("AssignAddressesDialog", "Load Plan"),
                                        QString(), filter);
}

} // namespace

AssignAddressesDialog::AssignAddressesDialog(DeviceManager *manager, const QList<BaseDeviceInfo> &selected,
                                             const QList<BaseDeviceInfo> &listed, QWidget *parent)
    : QDialog(parent)
    , m_manager(manager)
    , m_selected(selected)
    , m_listed(listed)
    , m_changeable(changeableFamilies(manager))
    , m_chooser(chooseFile)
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
    connect(m_loadPlan, &QPushButton::clicked, this, &AssignAddressesDialog::choosePlan);
    connect(m_verify, &QPushButton::clicked, this, &AssignAddressesDialog::verify);
    connect(m_retry, &QPushButton::clicked, this, &AssignAddressesDialog::retryFailed);
    connect(m_saveResults, &QPushButton::clicked, this, &AssignAddressesDialog::chooseResultsFile);
    connect(m_exportReservations, &QPushButton::clicked, this, &AssignAddressesDialog::exportReservations);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AssignAddressesDialog::reject);
    updatePlan();
}

AssignAddressesDialog::~AssignAddressesDialog() = default;

void AssignAddressesDialog::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    // Texts that do not wrap: a wrapped one makes the layout's minimum
    // height depend on its width, and at a large scale squeezes the rest.
    m_intro = new QLabel(tr("The selected devices get their new settings one after another, in list order."), this);
    m_intro->setObjectName(QStringLiteral("labelIntro"));
    layout->addWidget(m_intro);
    m_planLabel = new QLabel(this);
    m_planLabel->setObjectName(QStringLiteral("labelPlan"));
    m_planLabel->setTextFormat(Qt::PlainText);
    m_planLabel->hide();
    layout->addWidget(m_planLabel);

    m_form = new QWidget(this);
    auto *formLayout = new QVBoxLayout(m_form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    m_radioAuto = new QRadioButton(tr("&Obtain IP addresses automatically"), m_form);
    m_radioAuto->setObjectName(QStringLiteral("radioAuto"));
    m_radioManual = new QRadioButton(tr("&Use fixed IP addresses, counting up from the first"), m_form);
    m_radioManual->setObjectName(QStringLiteral("radioManual"));
    m_radioManual->setChecked(true);
    formLayout->addWidget(m_radioAuto);
    formLayout->addWidget(m_radioManual);

    auto *fields = new QGridLayout;
    const auto addField = [this, fields](int row, const QString &text, const char *name, IpAddressEdit **editor) {
        auto *label = new QLabel(text, m_form);
        *editor = new IpAddressEdit(m_form);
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
    formLayout->addLayout(fields);
    layout->addWidget(m_form);

    m_table = new QTreeWidget(this);
    m_table->setObjectName(QStringLiteral("treePlan"));
    m_table->setRootIsDecorated(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setHeaderLabels({tr("Device type"), tr("Name"), tr("Serial number"), tr("MAC address"), tr("IP address"),
                              tr("New IP address"), tr("Status"), tr("Verification"), tr("Plan line"),
                              tr("New subnet mask"), tr("New gateway")});
    // The plan's line first, then its settings beside the new address.
    m_table->header()->moveSection(ColumnLine, 0);
    m_table->header()->moveSection(ColumnNewMask, ColumnNewAddress + 2);
    m_table->header()->moveSection(ColumnNewGateway, ColumnNewAddress + 3);
    // The verdict before the status, whose reasons can run long.
    m_table->header()->moveSection(m_table->header()->visualIndex(ColumnVerification),
                                   m_table->header()->visualIndex(ColumnStatus));
    for (const int column : {ColumnVerification, ColumnLine, ColumnNewMask, ColumnNewGateway})
        m_table->setColumnHidden(column, true);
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
    m_loadPlan = m_buttons->addButton(tr("&Load Plan..."), QDialogButtonBox::ActionRole);
    m_loadPlan->setObjectName(QStringLiteral("pushLoadPlan"));
    m_verify = m_buttons->addButton(tr("&Verify"), QDialogButtonBox::ActionRole);
    m_verify->setObjectName(QStringLiteral("pushVerify"));
    m_retry = m_buttons->addButton(tr("&Retry Failed"), QDialogButtonBox::ActionRole);
    m_retry->setObjectName(QStringLiteral("pushRetry"));
    m_saveResults = m_buttons->addButton(tr("&Save Results..."), QDialogButtonBox::ActionRole);
    m_saveResults->setObjectName(QStringLiteral("pushSaveResults"));
    // The planned addresses for a DHCP server to hand out, before or after
    // Apply.
    m_exportReservations = m_buttons->addButton(tr("Export Rese&rvations..."), QDialogButtonBox::ActionRole);
    m_exportReservations->setObjectName(QStringLiteral("pushExportReservations"));
    m_exportReservations->setEnabled(false);
    // Offered once there is an outcome to check, retry or keep.
    for (QPushButton *button : {m_verify, m_retry, m_saveResults})
        button->hide();
    layout->addWidget(m_buttons);
}

void AssignAddressesDialog::showEvent(QShowEvent *event)
{
    fitToTable();
    QDialog::showEvent(event);
}

void AssignAddressesDialog::fitToTable()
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
}

void AssignAddressesDialog::updatePlan()
{
    // A loaded plan is what the table shows; the form plays no part.
    if (m_planMode)
        return;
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
    int changes = 0;
    for (const AddressPlan::Row &row : qAsConst(m_plan))
        changes += row.action == AddressPlan::Action::Change ? 1 : 0;
    showPlan(formValid ? changes : 0, formValid);
    m_summary->setText(
        tr("%1 of %2 selected devices will be changed.").arg(formValid ? changes : 0).arg(m_plan.size()));
}

void AssignAddressesDialog::showPlan(int changes, bool formValid)
{
    m_table->clear();
    bool anyFixed = false;
    for (const AddressPlan::Row &row : qAsConst(m_plan))
        anyFixed = anyFixed || (row.action == AddressPlan::Action::Change && !row.assignment.automatic);
    m_exportReservations->setEnabled(formValid && anyFixed);
    m_outcome = QVector<Outcome>(m_plan.size(), Outcome::None);
    m_verification = QVector<Verification>(m_plan.size(), Verification::None);
    m_reachAt.clear();
    for (const AddressPlan::Row &row : qAsConst(m_plan)) {
        m_reachAt.append(row.device);
        auto *item = new QTreeWidgetItem(m_table);
        item->setText(ColumnFamily, ListExport::familyName(row.device.deviceType));
        item->setText(ColumnName, row.device.name);
        item->setText(ColumnSerial, row.device.serialNumber);
        item->setText(ColumnMac, row.device.macAddress);
        item->setText(ColumnAddress, row.device.ipAddress);
        if (row.line > 0)
            item->setText(ColumnLine, QString::number(row.line));
        // Without a valid form only what does not depend on it is shown.
        if (formValid) {
            item->setText(ColumnNewAddress, AddressPlan::addressText(row));
            if (!row.assignment.automatic && !AddressPlan::addressText(row).isEmpty()) {
                item->setText(ColumnNewMask, row.assignment.subnetMask);
                item->setText(ColumnNewGateway, row.assignment.gateway);
            }
        }
        if (!formValid && row.action != AddressPlan::Action::NotChangeable
            && row.action != AddressPlan::Action::Duplicate) {
            item->setText(ColumnStatus, tr("Enter a valid first address, subnet mask and gateway."));
            continue;
        }
        if (row.action == AddressPlan::Action::Change) {
            item->setText(ColumnStatus, tr("Ready"));
        } else {
            item->setText(ColumnStatus, row.reason);
            item->setToolTip(ColumnStatus, row.reason);
            if (row.action == AddressPlan::Action::Refused)
                item->setForeground(ColumnStatus, QBrush(Qt::red));
        }
    }
    m_apply->setEnabled(changes > 0);
}

void AssignAddressesDialog::setFormVisible(bool visible)
{
    m_form->setVisible(visible);
    m_intro->setVisible(visible);
    m_planLabel->setVisible(!visible);
    for (const int column : {ColumnLine, ColumnNewMask, ColumnNewGateway})
        m_table->setColumnHidden(column, visible);
}

void AssignAddressesDialog::setPlanMode()
{
    if (m_planMode)
        return;
    m_planMode = true;
    setWindowTitle(tr("Assign Addresses from Plan"));
    m_selected = m_listed;
    m_plan.clear();
    m_table->clear();
    m_planLabel->setText(tr("Load a plan: a CSV file whose header names the columns mac or serial, ip, and "
                            "optionally mask, gateway, mode (fixed or dhcp) and family."));
    m_summary->setText(QString());
    m_apply->setEnabled(false);
    setFormVisible(false);
}

void AssignAddressesDialog::choosePlan()
{
    const QString path = m_chooser(this, false);
    if (!path.isEmpty())
        loadPlan(path);
}

void AssignAddressesDialog::loadPlan(const QString &path)
{
    if (isApplying() || (m_verifier && m_verifier->isRunning()))
        return;
    setPlanMode();
    m_planPath = path;
    const AddressPlanFile file = AddressPlanFile::readFile(path);
    const QString name = QDir::toNativeSeparators(path);
    if (!file.ok()) {
        // Nothing of a file refused as a whole is offered.
        m_plan.clear();
        showPlan(0, true);
        m_planLabel->setText(tr("The plan %1 cannot be used. %2").arg(name, file.error.text()));
        m_planLabel->setStyleSheet(QStringLiteral("color: red"));
        m_summary->setText(tr("Nothing will be changed."));
        qDebug() << "Assign addresses: plan" << name << "refused:" << file.error.text();
        return;
    }
    m_planLabel->setStyleSheet(QString());
    m_plan = PlanMatcher::match(file, m_listed, m_changeable);
    int changes = 0;
    for (const AddressPlan::Row &row : qAsConst(m_plan))
        changes += row.action == AddressPlan::Action::Change ? 1 : 0;
    showPlan(changes, true);
    for (QPushButton *button : {m_verify, m_retry, m_saveResults})
        button->hide();
    // A plan not in UTF-8 is read as Windows-1252: said beside the plan's
    // name, so that a wrong letter in the preview has its reason.
    m_planLabel->setText(file.note.isEmpty()
                             ? tr("Plan: %1, %2 lines.").arg(name).arg(m_plan.size())
                             : tr("Plan: %1, %2 lines. %3").arg(name).arg(m_plan.size()).arg(file.note));
    if (!file.note.isEmpty())
        qDebug() << "Assign addresses: plan" << name << "read:" << file.note;
    m_summary->setText(tr("%1 of %2 plan lines will be changed.").arg(changes).arg(m_plan.size()));
    qDebug() << "Assign addresses: plan" << name << "read," << m_plan.size() << "lines," << changes << "to change.";
    // A plan chosen once the dialog is open brings columns it had no room
    // for yet.
    if (isVisible())
        fitToTable();
}

void AssignAddressesDialog::apply()
{
    QVector<int> rows;
    for (int i = 0; i < m_plan.size(); ++i) {
        if (m_plan.at(i).action == AddressPlan::Action::Change)
            rows.append(i);
    }
    runBatch(rows);
}

void AssignAddressesDialog::retryFailed()
{
    QVector<int> rows;
    for (int i = 0; i < m_plan.size(); ++i) {
        if (m_outcome.at(i) == Outcome::Failed || m_verification.at(i) == Verification::NotFound)
            rows.append(i);
    }
    qDebug() << "Assign addresses: retrying" << rows.size() << "devices.";
    runBatch(rows);
}

void AssignAddressesDialog::runBatch(const QVector<int> &rows)
{
    QVector<AddressAssigner::Job> jobs;
    for (const int i : rows) {
        jobs.append({i, m_reachAt.at(i), m_plan.at(i).assignment});
        m_outcome[i] = Outcome::None;
        m_verification[i] = Verification::None;
        if (QTreeWidgetItem *item = m_table->topLevelItem(i))
            item->setText(ColumnVerification, QString());
        showStatus(i, tr("Waiting"));
    }
    if (jobs.isEmpty())
        return;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_radioAuto, m_radioManual, m_first, m_mask, m_gateway,
                                                            m_apply, m_loadPlan, m_verify, m_retry, m_saveResults})
        widget->setEnabled(false);
    m_progress->setRange(0, jobs.size());
    m_progress->setValue(0);
    m_progress->show();
    m_done = 0;
    m_succeeded = 0;
    m_summary->setText(tr("Changing %1 devices...").arg(jobs.size()));

    delete m_assigner;
    m_assigner = new AddressAssigner(m_manager, jobs, this);
    connect(m_assigner, &AddressAssigner::progress, this,
            [this](int row, const QString &status) { showStatus(row, status); });
    connect(m_assigner, &AddressAssigner::ended, this, [this](int row, bool success, const QString &status) {
        showStatus(row, status, !success);
        m_outcome[row] = success ? Outcome::Succeeded : Outcome::Failed;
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
    updateAfterButtons();
    Q_EMIT applyFinished();
}

void AssignAddressesDialog::updateAfterButtons()
{
    bool anySucceeded = false;
    bool anyToRetry = false;
    for (int i = 0; i < m_outcome.size(); ++i) {
        anySucceeded = anySucceeded || m_outcome.at(i) == Outcome::Succeeded;
        anyToRetry = anyToRetry || m_outcome.at(i) == Outcome::Failed || m_verification.at(i) == Verification::NotFound;
    }
    for (QPushButton *button : {m_verify, m_retry, m_saveResults})
        button->show();
    m_verify->setEnabled(anySucceeded);
    m_retry->setEnabled(anyToRetry);
    m_saveResults->setEnabled(true);
    m_loadPlan->setEnabled(false);
    m_apply->setEnabled(false);
}

void AssignAddressesDialog::exportReservations()
{
    ReservationExportDialog::offer(ReservationList::fromPlan(m_plan), this);
}

void AssignAddressesDialog::verify()
{
    QVector<ChangeVerifier::Change> changes;
    for (int i = 0; i < m_plan.size(); ++i) {
        if (m_outcome.at(i) != Outcome::Succeeded)
            continue;
        changes.append({i, m_plan.at(i).device, m_plan.at(i).assignment});
        m_table->topLevelItem(i)->setText(ColumnVerification, tr("Searching..."));
    }
    if (changes.isEmpty())
        return;
    m_table->setColumnHidden(ColumnVerification, false);
    for (QPushButton *button : {m_verify, m_retry, m_saveResults})
        button->setEnabled(false);
    m_summary->setText(tr("Searching for the %1 changed devices at their new addresses...").arg(changes.size()));
    delete m_verifier;
    m_verifier = new ChangeVerifier(m_manager, changes, m_startSearch, this);
    connect(m_verifier, &ChangeVerifier::verified, this, &AssignAddressesDialog::onVerified);
    connect(m_verifier, &ChangeVerifier::finished, this, &AssignAddressesDialog::onVerifyFinished);
    m_verifier->start();
}

void AssignAddressesDialog::onVerified(int row, const ChangeVerifier::Verdict &verdict)
{
    QTreeWidgetItem *item = m_table->topLevelItem(row);
    if (!item)
        return;
    m_verification[row] = verdict.verified ? Verification::Verified : Verification::NotFound;
    // A device heard elsewhere is tried again where it answers.
    if (verdict.found.deviceType >= 0)
        m_reachAt[row] = verdict.found;
    item->setText(ColumnVerification, verdict.text);
    item->setToolTip(ColumnVerification, verdict.text);
    item->setForeground(ColumnVerification, verdict.verified ? QBrush(Qt::darkGreen) : QBrush(Qt::red));
}

void AssignAddressesDialog::onVerifyFinished()
{
    int verified = 0;
    int checked = 0;
    for (const Verification verification : qAsConst(m_verification)) {
        checked += verification != Verification::None ? 1 : 0;
        verified += verification == Verification::Verified ? 1 : 0;
    }
    m_summary->setText(tr("%1 of %2 changed devices answer from their new addresses.").arg(verified).arg(checked));
    // The verdicts are a column of their own, shown from now on.
    fitToTable();
    updateAfterButtons();
    Q_EMIT verifyFinished();
}

void AssignAddressesDialog::chooseResultsFile()
{
    const QString path = m_chooser(this, true);
    if (!path.isEmpty())
        saveResults(path);
}

bool AssignAddressesDialog::saveResults(const QString &path)
{
    QVector<BatchReport::Entry> entries;
    for (int i = 0; i < m_plan.size(); ++i) {
        const QTreeWidgetItem *item = m_table->topLevelItem(i);
        entries.append({m_plan.at(i), item->text(ColumnStatus), item->text(ColumnVerification)});
    }
    QSaveFile file(path);
    const QByteArray bytes = BatchReport::csvFile(entries);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_summary->setText(
            tr("The results could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return false;
    }
    m_summary->setText(tr("Results saved to %1.").arg(QDir::toNativeSeparators(path)));
    return true;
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
