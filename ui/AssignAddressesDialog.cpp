#include "ui/AssignAddressesDialog.h"
#include "ui/ReservationExportDialog.h"

#include "ui/ReportSaver.h"

#include "commissioning/AddressPlanFile.h"
#include "commissioning/BatchReport.h"
#include "commissioning/HandoverReport.h"
#include "commissioning/PlanMatcher.h"
#include "commissioning/ReservationList.h"
#include "commissioning/Site.h"
#include "services/ListExport.h"
#include "services/SavedFile.h"
#include "widgets/IpAddressEdit.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "engine/DottedQuad.h"
#include "model/DeviceTypes.h"

#include <QCheckBox>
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
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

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
    , m_changeable(CommissioningRun::changeableFamilies(manager))
    , m_run(new CommissioningRun(manager, this))
    , m_chooser(chooseFile)
    , m_reportChooser(&ReportSaver::chooseFile)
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
    connect(m_saveReport, &QPushButton::clicked, this, [this] {
        const QString path = m_reportChooser(this);
        if (!path.isEmpty())
            saveReport(path);
    });
    connect(m_exportReservations, &QPushButton::clicked, this, &AssignAddressesDialog::exportReservations);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &AssignAddressesDialog::reject);
    connect(m_assignInUse, &QCheckBox::toggled, this, [this](bool assign) {
        m_run->setAssignEvenIfInUse(assign);
        // The count passes over addresses in use only while they are
        // refused.
        if (m_planMode) {
            showPlan(true);
            m_summary->setText(
                tr("%1 of %2 plan lines will be changed.").arg(m_run->changes()).arg(m_run->rows().size()));
        } else {
            updatePlan();
        }
    });
    connect(m_run, &CommissioningRun::rowChanged, this, &AssignAddressesDialog::showRow);
    connect(m_run, &CommissioningRun::checkFinished, this, &AssignAddressesDialog::onCheckFinished);
    connect(m_run, &CommissioningRun::waitingForSearch, this,
            [this] { m_summary->setText(tr("Waiting for the search to end...")); });
    connect(m_run, &CommissioningRun::applyFinished, this, &AssignAddressesDialog::onFinished);
    connect(m_run, &CommissioningRun::verifyFinished, this, &AssignAddressesDialog::onVerifyFinished);
    updatePlan();
}

void AssignAddressesDialog::setAddressCheck(CommissioningRun::CheckFactory factory)
{
    m_run->setCheckFactory(std::move(factory));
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

    // Another host on an address is a conflict that strands both: the user
    // who knows better (a host about to be taken away) says so here.
    m_assignInUse = new QCheckBox(tr("Assign even if &in use"), this);
    m_assignInUse->setObjectName(QStringLiteral("checkAssignInUse"));
    m_assignInUse->setToolTip(tr("Also send a fixed address that another host answers on."));
    layout->addWidget(m_assignInUse);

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
    m_saveReport = m_buttons->addButton(tr("Save Re&port..."), QDialogButtonBox::ActionRole);
    m_saveReport->setObjectName(QStringLiteral("pushSaveReport"));
    // The planned addresses for a DHCP server to hand out, before or after
    // Apply.
    m_exportReservations = m_buttons->addButton(tr("E&xport Reservations..."), QDialogButtonBox::ActionRole);
    m_exportReservations->setObjectName(QStringLiteral("pushExportReservations"));
    m_exportReservations->setEnabled(false);
    // Offered once there is an outcome to check, retry or keep.
    for (QPushButton *button : {m_verify, m_retry, m_saveResults, m_saveReport})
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
    if (!m_run->assignsEvenIfInUse())
        form.skip = m_run->addressesInUse();
    m_counting = form;
    m_formValid = formValid;
    m_run->setRows(AddressPlan::make(m_selected, m_listed, form, m_changeable));
    showPlan(formValid);
    const QString skipped = skippedText();
    m_summary->setText(
        tr("%1 of %2 selected devices will be changed.").arg(formValid ? m_run->changes() : 0).arg(m_run->rows().size())
        + (skipped.isEmpty() ? QString() : QLatin1Char(' ') + skipped));
}

QString AssignAddressesDialog::skippedText() const
{
    if (m_planMode || m_counting.automatic || !m_formValid || m_counting.skip.isEmpty())
        return QString();
    // The addresses in use that the count passed over: between the first
    // address and the last one given.
    quint32 last = m_counting.first;
    for (const AddressPlan::Row &row : m_run->rows()) {
        quint32 address = 0;
        if (!row.assignment.automatic && DottedQuad::parse(row.assignment.ipAddress, &address))
            last = std::max(last, address);
    }
    QList<quint32> skipped;
    for (const quint32 address : m_counting.skip) {
        if (address >= m_counting.first && address < last)
            skipped.append(address);
    }
    if (skipped.isEmpty())
        return QString();
    std::sort(skipped.begin(), skipped.end());
    QStringList texts;
    for (const quint32 address : qAsConst(skipped))
        texts.append(DottedQuad::format(address));
    return tr("Skipped, in use by another host: %1.").arg(texts.join(QLatin1String(", ")));
}

void AssignAddressesDialog::showPlan(bool formValid)
{
    m_formValid = formValid;
    m_table->clear();
    for (int i = 0; i < m_run->rows().size(); ++i) {
        const AddressPlan::Row &row = m_run->rows().at(i);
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
        showRow(i);
    }
    m_apply->setEnabled(formValid && m_run->changes() > 0);
    updateExportReservations();
}

void AssignAddressesDialog::showRow(int row)
{
    QTreeWidgetItem *item = m_table->topLevelItem(row);
    if (!item || row >= m_run->rows().size())
        return;
    const AddressPlan::Row &planned = m_run->rows().at(row);
    const CommissioningRun::RowState &state = m_run->state(row);
    if (!m_formValid && planned.action != AddressPlan::Action::NotChangeable
        && planned.action != AddressPlan::Action::Duplicate) {
        item->setText(ColumnStatus, tr("Enter a valid first address, subnet mask and gateway."));
        return;
    }
    item->setText(ColumnStatus, state.status);
    item->setToolTip(ColumnStatus,
                     planned.action == AddressPlan::Action::Change && state.status == tr("Ready") ? QString()
                                                                                                  : state.status);
    item->setForeground(ColumnStatus, state.failed ? QBrush(Qt::red) : QBrush());
    item->setText(ColumnVerification, state.verificationText);
    item->setToolTip(ColumnVerification, state.verificationText);
    switch (state.verification) {
    case CommissioningRun::Verification::Verified:
        item->setForeground(ColumnVerification, QBrush(Qt::darkGreen));
        break;
    case CommissioningRun::Verification::NotFound:
        item->setForeground(ColumnVerification, QBrush(Qt::red));
        break;
    default:
        item->setForeground(ColumnVerification, QBrush());
        break;
    }
    if (m_run->isApplying() && m_batch.contains(row)) {
        int done = 0;
        for (const int i : qAsConst(m_batch))
            done += m_run->state(i).outcome != CommissioningRun::Outcome::None ? 1 : 0;
        m_progress->setValue(done);
    }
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
    m_run->setRows({});
    m_table->clear();
    m_planLabel->setText(tr("Load a plan: a CSV file whose header names the columns mac or serial, ip, and "
                            "optionally mask, gateway, mode (fixed or dhcp) and family."));
    m_summary->setText(QString());
    m_apply->setEnabled(false);
    updateExportReservations();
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
    if (isApplying() || m_run->isVerifying() || m_run->isChecking())
        return;
    setPlanMode();
    m_planPath = path;
    const AddressPlanFile file = AddressPlanFile::readFile(path);
    const QString name = QDir::toNativeSeparators(path);
    if (!file.ok()) {
        // Nothing of a file refused as a whole is offered.
        m_run->setRows({});
        showPlan(true);
        m_planLabel->setText(tr("The plan %1 cannot be used. %2").arg(name, file.error.text()));
        m_planLabel->setStyleSheet(QStringLiteral("color: red"));
        m_summary->setText(tr("Nothing will be changed."));
        qDebug() << "Assign addresses: plan" << name << "refused:" << file.error.text();
        return;
    }
    // A plan not in UTF-8 is read as Windows-1252: said beside the plan's
    // name, so that a wrong letter in the preview has its reason.
    const int lines = file.lines.size();
    if (!file.note.isEmpty())
        qDebug() << "Assign addresses: plan" << name << "read:" << file.note;
    Q_EMIT planRead(file);
    showLines(file,
              file.note.isEmpty() ? tr("Plan: %1, %2 lines.").arg(name).arg(lines)
                                  : tr("Plan: %1, %2 lines. %3").arg(name).arg(lines).arg(file.note));
    qDebug() << "Assign addresses: plan" << name << "read," << lines << "lines," << m_run->changes() << "to change.";
    checkPlan();
}

void AssignAddressesDialog::setPlanLines(const QVector<AddressPlanFile::Line> &lines, const QString &description)
{
    if (isApplying() || m_run->isVerifying() || m_run->isChecking())
        return;
    setPlanMode();
    m_planPath.clear();
    AddressPlanFile plan;
    plan.lines = lines;
    showLines(plan, description);
    qDebug() << "Assign addresses:" << lines.size() << "plan lines given," << m_run->changes() << "to change.";
    checkPlan();
}

void AssignAddressesDialog::showLines(const AddressPlanFile &plan, const QString &description)
{
    m_planLabel->setStyleSheet(QString());
    m_run->setRows(PlanMatcher::match(plan, m_listed, m_changeable));
    const int changes = m_run->changes();
    showPlan(true);
    for (QPushButton *button : {m_verify, m_retry, m_saveResults, m_saveReport})
        button->hide();
    const int lines = m_run->rows().size();
    m_planLabel->setText(description);
    m_summary->setText(tr("%1 of %2 plan lines will be changed.").arg(changes).arg(lines));
}

void AssignAddressesDialog::checkPlan()
{
    // A plan's addresses are known now: the preview shows which are in use
    // before Apply is pressed.
    if (m_run->needsCheck()) {
        m_apply->setEnabled(false);
        m_run->check();
        updateExportReservations();
    }
    // A plan chosen once the dialog is open brings columns it had no room
    // for yet.
    if (isVisible())
        fitToTable();
}

QStringList AssignAddressesDialog::changesShown() const
{
    QStringList changes;
    for (int i = 0; i < m_run->rows().size(); ++i) {
        const AddressPlan::Row &row = m_run->rows().at(i);
        if (row.action == AddressPlan::Action::Change)
            changes.append(QString::number(i) + QLatin1Char(' ') + AddressPlan::addressText(row));
    }
    return changes;
}

void AssignAddressesDialog::apply()
{
    if (m_run->isChecking())
        return;
    if (!m_run->needsCheck()) {
        startBatch();
        return;
    }
    // Every fixed address is checked before any is sent; what the check
    // finds is shown before the batch goes on.
    m_applyAfterCheck = true;
    m_changesBeforeCheck = changesShown();
    for (QWidget *widget : std::initializer_list<QWidget *>{m_radioAuto, m_radioManual, m_first, m_mask, m_gateway,
                                                            m_apply, m_loadPlan, m_assignInUse})
        widget->setEnabled(false);
    m_summary->setText(tr("Checking the new addresses for other hosts..."));
    m_run->check();
    updateExportReservations();
}

void AssignAddressesDialog::onCheckFinished()
{
    if (m_closing)
        return;
    const QStringList before = m_changesBeforeCheck;
    if (!m_planMode) {
        // The count passes over the addresses found in use, and the
        // addresses it takes instead are checked in turn.
        updatePlan();
        if (m_run->needsCheck()) {
            m_run->check();
            updateExportReservations();
            return;
        }
    } else {
        m_apply->setEnabled(m_run->changes() > 0);
        updateExportReservations();
        m_summary->setText(tr("%1 of %2 plan lines will be changed.").arg(m_run->changes()).arg(m_run->rows().size()));
    }
    Q_EMIT checkFinished();
    if (!m_applyAfterCheck)
        return;
    m_applyAfterCheck = false;
    for (QWidget *widget : std::initializer_list<QWidget *>{m_radioAuto, m_radioManual, m_loadPlan, m_assignInUse})
        widget->setEnabled(true);
    for (IpAddressEdit *editor : {m_first, m_mask, m_gateway})
        editor->setEnabled(m_radioManual->isChecked());
    m_apply->setEnabled(m_formValid && m_run->changes() > 0);
    if (changesShown() != before) {
        m_summary->setText(m_summary->text() + QLatin1Char(' ')
                           + tr("The check changed the table: press Apply again to go on."));
        return;
    }
    startBatch();
}

void AssignAddressesDialog::startBatch()
{
    QVector<int> rows;
    for (int i = 0; i < m_run->rows().size(); ++i) {
        if (m_run->rows().at(i).action == AddressPlan::Action::Change)
            rows.append(i);
    }
    runBatch(rows);
}

void AssignAddressesDialog::retryFailed()
{
    runBatch(m_run->rowsToRetry());
}

void AssignAddressesDialog::runBatch(const QVector<int> &rows)
{
    if (rows.isEmpty())
        return;
    for (QWidget *widget :
         std::initializer_list<QWidget *>{m_radioAuto, m_radioManual, m_first, m_mask, m_gateway, m_apply, m_loadPlan,
                                          m_verify, m_retry, m_saveResults, m_saveReport, m_assignInUse})
        widget->setEnabled(false);
    m_batch = rows;
    m_progress->setRange(0, rows.size());
    m_progress->setValue(0);
    m_progress->show();
    m_summary->setText(tr("Changing %1 devices...").arg(rows.size()));
    m_run->applyRows(rows);
}

void AssignAddressesDialog::onFinished()
{
    int succeeded = 0;
    for (const int i : qAsConst(m_batch))
        succeeded += m_run->state(i).outcome == CommissioningRun::Outcome::Succeeded ? 1 : 0;
    m_progress->setValue(m_batch.size());
    m_summary->setText(tr("%1 of %2 devices changed.").arg(succeeded).arg(m_batch.size()));
    QPushButton *close = m_buttons->button(QDialogButtonBox::Cancel);
    close->setText(tr("Close"));
    close->setEnabled(true);
    updateAfterButtons();
    Q_EMIT applyFinished();
}

void AssignAddressesDialog::updateAfterButtons()
{
    bool anySucceeded = false;
    for (int i = 0; i < m_run->rows().size(); ++i)
        anySucceeded = anySucceeded || m_run->state(i).outcome == CommissioningRun::Outcome::Succeeded;
    for (QPushButton *button : {m_verify, m_retry, m_saveResults, m_saveReport})
        button->show();
    m_verify->setEnabled(anySucceeded);
    m_retry->setEnabled(!m_run->rowsToRetry().isEmpty());
    m_saveResults->setEnabled(true);
    m_saveReport->setEnabled(true);
    m_loadPlan->setEnabled(false);
    m_apply->setEnabled(false);
}

void AssignAddressesDialog::updateExportReservations()
{
    // While the check runs a row may yet be refused: its address is offered
    // once the check has ended.
    bool anyFixed = false;
    for (const AddressPlan::Row &row : m_run->rows())
        anyFixed = anyFixed || (row.action == AddressPlan::Action::Change && !row.assignment.automatic);
    m_exportReservations->setEnabled(m_formValid && anyFixed && !m_run->isChecking());
}

void AssignAddressesDialog::exportReservations()
{
    ReservationExportDialog::offer(ReservationList::fromPlan(m_run->rows()), this);
}

void AssignAddressesDialog::verify()
{
    int changes = 0;
    for (int i = 0; i < m_run->rows().size(); ++i)
        changes += m_run->state(i).outcome == CommissioningRun::Outcome::Succeeded ? 1 : 0;
    if (changes == 0)
        return;
    m_table->setColumnHidden(ColumnVerification, false);
    for (QPushButton *button : {m_verify, m_retry, m_saveResults, m_saveReport})
        button->setEnabled(false);
    m_summary->setText(tr("Searching for the %1 changed devices at their new addresses...").arg(changes));
    m_run->verify();
}

void AssignAddressesDialog::onVerifyFinished()
{
    int verified = 0;
    int checked = 0;
    for (int i = 0; i < m_run->rows().size(); ++i) {
        const CommissioningRun::Verification verification = m_run->state(i).verification;
        checked += verification != CommissioningRun::Verification::None ? 1 : 0;
        verified += verification == CommissioningRun::Verification::Verified ? 1 : 0;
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
    QString error;
    if (!SavedFile::write(path, BatchReport::csvFile(m_run->report()), &error)) {
        m_summary->setText(tr("The results could not be saved to %1: %2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    m_summary->setText(tr("Results saved to %1.").arg(QDir::toNativeSeparators(path)));
    return true;
}

void AssignAddressesDialog::saveReport(const QString &path)
{
    HandoverReport report = HandoverReport::fromRun(*m_run, m_listed);
    report.setLocalNetworks();
    if (const Site *site = m_siteSource ? m_siteSource() : nullptr)
        report.setSite(*site);
    for (const DeviceManager::RangeOutcome &range : m_manager->rangeOutcomes())
        report.ranges.append(range.describe());
    connect(ReportSaver::save(report, path, this), &ReportSaver::finished, this,
            [this](ReportWriter::Outcome, const QString &message) { m_summary->setText(message); });
}

bool AssignAddressesDialog::isVerified(int row) const
{
    return row >= 0 && row < m_run->rows().size()
        && m_run->state(row).verification == CommissioningRun::Verification::Verified;
}

bool AssignAddressesDialog::isApplying() const
{
    return m_run->isApplying();
}

void AssignAddressesDialog::reject()
{
    // A check under way has sent nothing yet: it is cut short.
    if (m_run->isChecking() && !isApplying()) {
        m_applyAfterCheck = false;
        m_closing = true;
        m_run->cancel();
        QDialog::reject();
        return;
    }
    // A device being changed finishes first: only the ones after it are
    // left out, and the dialog stays until then to show how it went.
    if (isApplying()) {
        m_run->cancel();
        m_buttons->button(QDialogButtonBox::Cancel)->setEnabled(false);
        m_summary->setText(tr("Cancelling: waiting for the device being changed..."));
        return;
    }
    QDialog::reject();
}
