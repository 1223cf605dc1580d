/*
 * Runs one address plan from the search to the report as a chain of phases: Searching, Checking,
 * then with m_apply set Applying and Verifying, the last two again for each retry, and Done. Each
 * on...() slot answers a signal of m_run, goes on only if m_phase is the one it belongs to, sets
 * the next phase and starts the next step. The chain ends in finish(), which prints the outcome,
 * works out the exit code, writes the files asked for and emits finished(). stop() sets
 * m_stopping, which the slots after a check, a change and a verification look at before they go
 * on.
 */
#include "app/PlanCommand.h"

#include "commissioning/AddressAssigner.h"
#include "commissioning/HandoverReport.h"
#include "commissioning/PlanMatcher.h"
#include "commissioning/ReservationList.h"
#include "services/FamilyRegistry.h"
#include "services/ListExport.h"
#include "services/SavedFile.h"
#include "engine/DeviceManager.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using Action = AddressPlan::Action;
using Outcome = CommissioningRun::Outcome;
using Verification = CommissioningRun::Verification;

QString shown(const QString &text)
{
    return ScanCommand::printable(ListExport::fileText(text));
}

// Said as it happens, so that a script's log shows how far a batch got.
void progress(const QString &text)
{
    // On standard error, so that standard output holds only the result that finish() prints.
    // Flushed so that a line can be read while the next device is still being changed.
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

QString deviceText(const BaseDeviceInfo &device)
{
    QStringList parts;
    const QString family = ListExport::familyName(device.deviceType);
    if (!family.isEmpty())
        parts.append(family);
    if (!device.name.isEmpty())
        parts.append(QStringLiteral("\"%1\"").arg(shown(device.name)));
    if (!device.serialNumber.isEmpty())
        parts.append(QStringLiteral("S/N %1").arg(shown(device.serialNumber)));
    if (!device.macAddress.isEmpty())
        parts.append(QStringLiteral("MAC %1").arg(shown(device.macAddress)));
    if (!device.ipAddress.isEmpty())
        parts.append(QStringLiteral("at %1").arg(shown(device.ipAddress)));
    return parts.isEmpty() ? QStringLiteral("(no device)") : parts.join(QLatin1Char(' '));
}

QString settingsText(const AddressPlan::Row &row)
{
    if (AddressPlan::addressText(row).isEmpty())
        return QStringLiteral("no change");
    if (row.assignment.automatic)
        return QStringLiteral("automatic address");
    return QStringLiteral("%1 mask %2 gateway %3")
        .arg(row.assignment.ipAddress, row.assignment.subnetMask, row.assignment.gateway);
}

// A verification cut short by a stop says so rather than "Searching...".
QString verificationText(const CommissioningRun::RowState &state)
{
    if (state.verification == Verification::Searching)
        return QStringLiteral("Not verified: stopped");
    return state.verificationText;
}

} // namespace

// The search time goes in as milliseconds: 8 seconds are 8000. The run works on this manager, so
// the manager must outlive it.
PlanCommand::PlanCommand(const AddressPlanFile &plan, int seconds, ScanCommand::Format format, QObject *parent)
    : QObject(parent)
    , m_plan(plan)
    , m_format(format)
{
    m_manager = new DeviceManager(nullptr, seconds * 1000);
    FamilyRegistry::addAllFamilies(m_manager);
    m_run = new CommissioningRun(m_manager, this);
    m_run->setCheckFactory(&AddressCheck::create);
    connect(m_run, &CommissioningRun::searched, this, &PlanCommand::onSearched);
    connect(m_run, &CommissioningRun::checkFinished, this, &PlanCommand::onChecked);
    connect(m_run, &CommissioningRun::applyFinished, this, &PlanCommand::onApplied);
    connect(m_run, &CommissioningRun::verifyFinished, this, &PlanCommand::onVerified);
    connect(m_run, &CommissioningRun::rowBegan, this, [this](int row) {
        const AddressPlan::Row &planned = m_run->rows().at(row);
        progress(QStringLiteral("line %1: changing %2 to %3")
                     .arg(planned.line)
                     .arg(deviceText(m_run->state(row).reachAt), settingsText(planned)));
    });
    connect(m_run, &CommissioningRun::rowChanged, this, [this](int row) {
        const CommissioningRun::RowState &state = m_run->state(row);
        if (m_phase == Phase::Applying && state.outcome != Outcome::None)
            progress(QStringLiteral("line %1: %2").arg(m_run->rows().at(row).line).arg(shown(state.status)));
    });
}

PlanCommand::~PlanCommand()
{
    // The run holds the manager and goes first. It is also a child of this object: deleted here,
    // it leaves the child list, so the QObject destructor does not delete it again.
    delete m_run;
    delete m_manager;
}

QStringList PlanCommand::setSearchRanges(const QStringList &ranges)
{
    return m_manager->setSearchRanges(ranges);
}

void PlanCommand::setProbesPerSecond(int probesPerSecond)
{
    m_manager->setProbesPerSecond(probesPerSecond);
}

void PlanCommand::setSweepRounds(int rounds)
{
    m_manager->setSweepRounds(rounds);
}

void PlanCommand::setApply(bool apply, int retries)
{
    m_apply = apply;
    m_retries = retries;
}

void PlanCommand::setReservations(ReservationExport::Format format, const QString &path)
{
    m_reservationsFormat = format;
    m_reservationsPath = path;
}

void PlanCommand::setAddressCheck(CommissioningRun::CheckFactory factory)
{
    m_run->setCheckFactory(std::move(factory));
}

void PlanCommand::setAssignEvenIfInUse(bool assign)
{
    m_run->setAssignEvenIfInUse(assign);
}

void PlanCommand::start()
{
    // Set before search(), since onSearched() drops a signal that finds another phase.
    m_phase = Phase::Searching;
    m_run->search();
    for (const DeviceManager::RangeOutcome &range : m_manager->rangeOutcomes()) {
        if (range.hasNoRoute())
            progress(QStringLiteral("No route to %1: not searched.").arg(ScanCommand::printable(range.text)));
    }
}

// During a search or a verification nothing is being changed, and a stop goes straight to
// finish(). During a check or a change only cancel() is called, and onChecked() or onApplied()
// ends the run when m_run reports back, so that the device in hand is completed first. A second
// stop only repeats that the program is waiting.
void PlanCommand::stop(const QString &name)
{
    if (m_phase == Phase::Done)
        return;
    if (m_stopping) {
        progress(QStringLiteral("%1: still waiting for the device being changed.").arg(name));
        return;
    }
    m_stopping = true;
    switch (m_phase) {
    case Phase::Idle:
    case Phase::Searching:
    case Phase::Verifying:
        progress(QStringLiteral("%1: stopped.").arg(name));
        m_manager->StopAll();
        finish();
        break;
    case Phase::Checking:
        progress(QStringLiteral("%1: stopped before any device was changed.").arg(name));
        m_run->cancel();
        break;
    case Phase::Applying:
        progress(QStringLiteral("%1: stopping after the device being changed.").arg(name));
        m_run->cancel();
        break;
    case Phase::Done:
        break;
    }
}

void PlanCommand::onSearched()
{
    if (m_phase != Phase::Searching)
        return;
    for (const DeviceManager::RangeOutcome &range : m_manager->rangeOutcomes())
        progress(QStringLiteral("Search range %1").arg(ScanCommand::printable(range.describe())));
    // The plan is matched and checked even when no device answered, so that there are rows to
    // print; onChecked() then goes no further, and finish() gives exit code 2.
    m_noDevice = m_run->found().isEmpty();
    if (m_noDevice)
        progress(QStringLiteral("No device answered the search."));
    m_run->setRows(PlanMatcher::match(m_plan, m_run->found(), CommissioningRun::changeableFamilies(m_manager)));
    m_phase = Phase::Checking;
    m_run->check();
}

void PlanCommand::onChecked()
{
    if (m_phase != Phase::Checking)
        return;
    // Read by finish(): false keeps the reservations from being written. It stays true when a stop
    // comes later, while devices are being changed.
    m_checked = !m_stopping;
    // Going on needs --apply, a device found and at least one change to make. In every other case
    // the lines are printed as they stand after the check.
    if (m_stopping || !m_apply || m_noDevice || m_run->changes() == 0) {
        finish();
        return;
    }
    // The preview, before anything is sent; the outcome goes to standard
    // output at the end.
    progress(QStringLiteral("Preview:"));
    for (int i = 0; i < m_run->rows().size(); ++i)
        progress(lineText(m_run->rows().at(i), m_run->state(i), false));
    progress(QStringLiteral("Changing %1 of %2 plan lines, one device after another.")
                 .arg(m_run->changes())
                 .arg(m_run->rows().size()));
    m_phase = Phase::Applying;
    m_run->apply();
}

void PlanCommand::onApplied()
{
    if (m_phase != Phase::Applying)
        return;
    if (m_stopping) {
        finish();
        return;
    }
    m_phase = Phase::Verifying;
    progress(QStringLiteral("Verifying: a new search for the changed devices."));
    m_run->verify();
}

void PlanCommand::onVerified()
{
    if (m_phase != Phase::Verifying)
        return;
    // With m_retries 1 the first verification finds m_attempt 0 and may retry; the second finds 1
    // and ends, whatever rows are left. With 0 there is one pass alone. A retry goes back to
    // Applying, so that onApplied() verifies again.
    const QVector<int> again = m_run->rowsToRetry();
    if (m_stopping || again.isEmpty() || m_attempt >= m_retries) {
        finish();
        return;
    }
    ++m_attempt;
    progress(
        QStringLiteral("Retrying %1 plan lines (retry %2 of %3).").arg(again.size()).arg(m_attempt).arg(m_retries));
    m_phase = Phase::Applying;
    m_run->retryFailed();
}

// The plan's action decides first, then whether changes were asked for, then the outcome, then the
// verification. finish() counts by these words and render() prints them, so a word changed here
// must be changed there too: a row counts as done with verified when applying and with ready when
// not.
QString PlanCommand::outcomeWord(const AddressPlan::Row &row, const CommissioningRun::RowState &state, bool applied)
{
    switch (row.action) {
    case Action::NotChangeable:
    case Action::Duplicate:
        return QStringLiteral("unchanged");
    case Action::Refused:
        return QStringLiteral("refused");
    case Action::Change:
        break;
    }
    if (!applied)
        return QStringLiteral("ready");
    switch (state.outcome) {
    case Outcome::None:
        return QStringLiteral("not begun");
    case Outcome::Failed:
        // AddressAssigner's status text, in its own translation, tells a cancelled row from one
        // that failed, so the text here must stay the same as the one it sets.
        return state.status == AddressAssigner::tr("Cancelled") ? QStringLiteral("not begun")
                                                                : QStringLiteral("failed");
    case Outcome::Succeeded:
        break;
    }
    switch (state.verification) {
    case Verification::Verified:
        return QStringLiteral("verified");
    case Verification::NotFound:
        return QStringLiteral("not verified");
    case Verification::None:
    case Verification::Searching:
        break;
    }
    return QStringLiteral("applied");
}

QString PlanCommand::lineText(const AddressPlan::Row &row, const CommissioningRun::RowState &state, bool applied)
{
    QString text =
        QStringLiteral("line %1: %2: %3 -> %4: %5")
            .arg(row.line)
            .arg(outcomeWord(row, state, applied), deviceText(row.device), settingsText(row), shown(state.status));
    const QString verification = verificationText(state);
    if (applied && !verification.isEmpty())
        text += QStringLiteral("; ") + shown(verification);
    return text;
}

QVector<BatchReport::Entry> PlanCommand::entries() const
{
    // The entries must stand in the order of the rows, one each, since one index is used for both.
    // render() relies on the same.
    QVector<BatchReport::Entry> entries = m_run->report();
    for (int i = 0; i < entries.size(); ++i)
        entries[i].verification = verificationText(m_run->state(i));
    return entries;
}

QByteArray PlanCommand::render() const
{
    switch (m_format) {
    case ScanCommand::Csv:
        // The results file without its byte order mark, as --scan prints
        // its CSV: a pipe's reader takes it as UTF-8 anyway.
        return BatchReport::csvFile(entries()).mid(3);
    case ScanCommand::Json: {
        QJsonArray lines;
        const QVector<BatchReport::Entry> all = entries();
        for (int i = 0; i < all.size(); ++i) {
            const AddressPlan::Row &row = all.at(i).row;
            // Mask and gateway belong to a fixed address only; for an automatic one and for a line
            // without a change they are empty texts, and the keys stay in the object.
            const bool fixed = !row.assignment.automatic && !AddressPlan::addressText(row).isEmpty();
            lines.append(QJsonObject{
                {QStringLiteral("line"), row.line},
                {QStringLiteral("outcome"), outcomeWord(row, m_run->state(i), m_apply)},
                {QStringLiteral("family"), ListExport::familyName(row.device.deviceType)},
                {QStringLiteral("name"), ListExport::withoutPadding(row.device.name)},
                {QStringLiteral("serialNumber"), ListExport::withoutPadding(row.device.serialNumber)},
                {QStringLiteral("macAddress"), ListExport::withoutPadding(row.device.macAddress)},
                {QStringLiteral("ipAddress"), ListExport::withoutPadding(row.device.ipAddress)},
                {QStringLiteral("newIpAddress"), AddressPlan::addressText(row)},
                {QStringLiteral("newSubnetMask"), fixed ? row.assignment.subnetMask : QString()},
                {QStringLiteral("newGateway"), fixed ? row.assignment.gateway : QString()},
                {QStringLiteral("status"), all.at(i).status},
                {QStringLiteral("verification"), all.at(i).verification},
            });
        }
        return QJsonDocument(lines).toJson(QJsonDocument::Indented);
    }
    case ScanCommand::Text:
        break;
    }
    QString text;
    for (int i = 0; i < m_run->rows().size(); ++i)
        text += lineText(m_run->rows().at(i), m_run->state(i), m_apply) + QLatin1Char('\n');
    return text.toUtf8();
}

// Prints the result, sets the exit code, writes the files, then emits finished(), in this order:
// the code must be final before the signal, after which the caller reads it. The guard at the top
// makes a second call do nothing.
void PlanCommand::finish()
{
    if (m_phase == Phase::Done)
        return;
    m_phase = Phase::Done;
    const QByteArray output = render();
#ifdef Q_OS_WIN
    // CSV lines end with CR LF already (see ScanCommand).
    if (m_format == ScanCommand::Csv)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
    std::fflush(stdout);

    int done = 0;
    for (int i = 0; i < m_run->rows().size(); ++i) {
        const QString word = outcomeWord(m_run->rows().at(i), m_run->state(i), m_apply);
        // A row applied but not verified does not count, nor does one left unchanged: 4 verified
        // rows and 1 unchanged of 5 lines give 4 of 5 and NotAllDoneExitCode.
        done += word == QLatin1String(m_apply ? "verified" : "ready") ? 1 : 0;
    }
    // Every line of the plan, matched or not: a plan stopped before it was
    // matched has done none of them.
    const int lines = m_plan.lines.size();
    if (m_apply)
        progress(QStringLiteral("%1 of %2 plan lines changed and verified.").arg(done).arg(lines));
    else
        progress(QStringLiteral("%1 of %2 plan lines would be changed; nothing was sent.").arg(done).arg(lines));
    // A stop leaves the plan unfinished, whatever the lines say: a check cut
    // short says nothing of the addresses it did not reach.
    if (m_noDevice)
        m_exitCode = 2;
    else
        m_exitCode = done == lines && !m_stopping ? 0 : NotAllDoneExitCode;

    // From here on a file that cannot be written overrides the code above, 2 included, but the
    // other files are still tried.
    if (!m_reportPath.isEmpty()) {
        QString error;
        if (!SavedFile::write(m_reportPath, BatchReport::csvFile(entries()), &error)) {
            progress(QStringLiteral("--report %1: %2").arg(QDir::toNativeSeparators(m_reportPath), error));
            m_exitCode = ReportExitCode;
        }
    }
    if (!m_reportFiles.isEmpty() && !m_reportFiles.write(HandoverReport::fromRun(*m_run, m_run->found()), m_manager))
        m_exitCode = ReportExitCode;
    if (!m_reservationsPath.isEmpty()) {
        // A check cut short leaves addresses in use unrefused: nothing is
        // written rather than a file that reserves them, and an earlier
        // file stays as it was.
        if (!m_checked)
            progress(QStringLiteral("Reservations not written to %1: stopped before every planned address was "
                                    "checked.")
                         .arg(QDir::toNativeSeparators(m_reservationsPath)));
        else if (!ScanCommand::writeReservations(ReservationList::fromPlan(m_run->rows()), m_reservationsFormat,
                                                 m_reservationsPath))
            m_exitCode = ReportExitCode;
    }
    Q_EMIT finished();
}
