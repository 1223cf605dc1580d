/*
 * Runs searches across the device families: it numbers each search, signals its start and stop to
 * the controllers, and passes on the records that come back. StartAll builds one sweep plan from
 * the configured ranges and starts a single-shot timer; the timeout or StopAll ends the search.
 * Two numbers decide what still counts: m_search names the latest search and outlives its stop,
 * while m_listening equals it as long as records are accepted and is 0 otherwise. Sweep reports
 * and replies gather per range in m_outcomes, which is logged at most once per search.
 */
#include "engine/DeviceManager.h"

#include "engine/BaseDeviceController.h"
#include "engine/LocalNetworks.h"
#include "engine/LogText.h"
#include "engine/RouteLookup.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <memory>

DeviceManager::DeviceManager(QObject *parent, int searchDurationMs)
    : QObject(parent)
    , m_globalTimer(new QTimer(this))
    , m_searchDurationMs(searchDurationMs)
    , m_currentDurationMs(searchDurationMs)
{
    m_globalTimer->setSingleShot(true);
    connect(m_globalTimer, &QTimer::timeout, this, &DeviceManager::onGlobalTimeout);
}

DeviceManager::~DeviceManager()
{
    qDebug() << "Shutdown.";
    // Each controller joins its thread; a worker still holding sockets closes
    // them as it is destroyed there.
    qDeleteAll(m_devices);
    m_devices.clear();
    // The timer is also a child of this object; deleting it here takes it off the child list, so
    // QObject's destructor does not delete it again.
    delete m_globalTimer;
}

// Takes ownership: the destructor deletes the controller. The signals are connected before
// CreateThread, so that nothing the new thread brings about goes unheard.
void DeviceManager::AddDevice(BaseDeviceController *controller)
{
    if (!controller)
        return;
    connect(controller, &BaseDeviceController::dataReady, this, &DeviceManager::onRecord);
    connect(controller, &BaseDeviceController::rangeSwept, this, &DeviceManager::onRangeSwept);
    connect(controller, &BaseDeviceController::heard, this, &DeviceManager::heard);
    controller->setManager(this);
    connect(this, &DeviceManager::startAll, controller, &BaseDeviceController::start);
    connect(this, &DeviceManager::stopAll, controller, &BaseDeviceController::stop);
    m_devices.append(controller);
    controller->CreateThread();
}

void DeviceManager::StartAll()
{
    // A search replaced before it ended has not logged its ranges yet; this is the last chance, as
    // its outcomes are cleared below.
    if (!m_rangesLogged)
        logRanges();
    // Counting up before use keeps 0 free for "not listening" and makes late records and sweep
    // reports of the previous search fail their number checks.
    m_listening = ++m_search;
    qDebug() << "Search started.";
    m_plan = planSweep();
    m_outcomes.clear();
    m_rangeIndex.clear();
    if (m_plan) {
        for (const SweepPlan::Range &range : m_plan->ranges()) {
            RangeOutcome outcome;
            outcome.text = range.text;
            outcome.probed = range.probed;
            outcome.local = range.local;
            outcome.withoutRoute = range.withoutRoute;
            outcome.earlier = range.earlier;
            // A record names its range by text, a sweep report by index; this maps the one to the
            // other. The texts are unique because setSearchRanges drops repeats.
            m_rangeIndex.insert(range.text, m_outcomes.size());
            m_outcomes.append(outcome);
        }
    }
    m_sweptBy = QVector<int>(m_outcomes.size(), 0);
    // -1 stands for "no report yet", since 0 is a possible time.
    m_sweepFirstMs = QVector<qint64>(m_outcomes.size(), -1);
    m_sweepLastMs = QVector<qint64>(m_outcomes.size(), -1);
    m_rangesLogged = m_outcomes.isEmpty();
    // A sweep longer than the search makes the search longer: it ends when
    // the last probe of its last round has had its time to be answered.
    m_currentDurationMs = m_searchDurationMs;
    // With a search of 5000 ms and rounds taking 12000 ms, the timer runs for 12000 ms plus
    // SweepReplyWaitMs; without a plan it stays at 5000.
    if (m_plan && !m_plan->isEmpty())
        m_currentDurationMs = std::max(m_searchDurationMs, m_plan->allRoundsMs() + SweepReplyWaitMs);
    m_globalTimer->start(m_currentDurationMs);
    Q_EMIT startAll(m_search, m_plan);
}

void DeviceManager::StopAll()
{
    // A stopped search lists nothing more, also what its workers decoded
    // before they saw the stop.
    m_listening = 0;
    stopWorkers();
    if (!m_rangesLogged)
        logRanges();
}

// Null when no ranges are set, which StartAll checks before it reads the plan. The plan is const
// because the workers' threads share the one object.
SweepPlanPtr DeviceManager::planSweep() const
{
    if (m_ranges.isEmpty())
        return {};
    const auto sourceFor = [](quint32 destination) {
        return RouteLookup::sourceFor(QHostAddress(destination)).toIPv4Address();
    };
    return std::make_shared<const SweepPlan>(m_ranges, LocalNetworks::current(), sourceFor, m_probesPerSecond,
                                             std::max(1, int(m_devices.size())), m_sweepRounds, m_roundGapMs);
}

// Replaces the whole list and returns one text per entry that could not be parsed; the valid ones
// are kept in their order. A running search keeps the plan it was started with, so the change
// shows from the next StartAll.
QStringList DeviceManager::setSearchRanges(const QStringList &entries)
{
    m_ranges.clear();
    QStringList problems;
    QStringList taken;
    for (const QString &entry : entries) {
        const SearchRange range = SearchRange::parse(entry);
        if (!range.isValid()) {
            const QString problem = QStringLiteral("%1: %2").arg(range.text(), range.reason());
            LogText::debug(QStringLiteral("Search range ") + LogText::quoted(range.text())
                           + QStringLiteral(" left out: ") + range.reason());
            problems.append(problem);
            continue;
        }
        // The same entry twice is searched once.
        if (taken.contains(range.text()))
            continue;
        taken.append(range.text());
        m_ranges.append(range);
    }
    return problems;
}

void DeviceManager::setProbesPerSecond(int probesPerSecond)
{
    m_probesPerSecond = std::max(1, probesPerSecond);
}

void DeviceManager::setSweepRounds(int rounds)
{
    m_sweepRounds = std::clamp(rounds, 1, SweepPlan::MaxRounds);
}

void DeviceManager::setRoundGapMs(int gapMs)
{
    m_roundGapMs = std::max(0, gapMs);
}

QVector<DeviceManager::RangeOutcome> DeviceManager::rangeOutcomes() const
{
    return m_outcomes;
}

// Merges the families' reports on one range into its widest span. With two controllers reporting
// 100 to 900 ms and 50 to 1200 ms, the second report completes the range and sweptMs becomes 1200
// - 50 = 1150. The check is against m_search, not m_listening, so reports arriving after a stop
// still count.
void DeviceManager::onRangeSwept(quint64 search, int range, qint64 firstMs, qint64 lastMs, int rounds)
{
    if (search != m_search || range < 0 || range >= m_outcomes.size())
        return;
    m_outcomes[range].rounds = std::max(m_outcomes.at(range).rounds, rounds);
    m_sweepFirstMs[range] = m_sweepFirstMs.at(range) < 0 ? firstMs : std::min(m_sweepFirstMs.at(range), firstMs);
    m_sweepLastMs[range] = std::max(m_sweepLastMs.at(range), lastMs);
    if (++m_sweptBy[range] == m_devices.size())
        m_outcomes[range].sweptMs = m_sweepLastMs.at(range) - m_sweepFirstMs.at(range);
}

void DeviceManager::logRanges()
{
    m_rangesLogged = true;
    for (const RangeOutcome &outcome : m_outcomes)
        LogText::debug(QStringLiteral("Search range ") + outcome.describe());
}

// For 254 addresses, 3 replies, 12345 ms and 2 rounds the line reads "254 addresses probed, 3
// replies, swept in 12.3 s, 2 rounds" after the range's name. A negative sweptMs means that some
// controller has not reported.
QString DeviceManager::RangeOutcome::describe() const
{
    QString text = LogText::quoted(this->text) + QStringLiteral(": ");
    if (hasNoRoute())
        return text + QStringLiteral("no route from this PC, not searched.");
    text += QStringLiteral("%1 addresses probed, %2 replies").arg(probed).arg(replies);
    if (probed > 0) {
        if (sweptMs < 0) {
            text += QStringLiteral(", sweep not finished");
        } else {
            text += QStringLiteral(", swept in %1 s, %2 %3")
                        .arg(double(sweptMs) / 1000.0, 0, 'f', 1)
                        .arg(rounds)
                        .arg(rounds == 1 ? QStringLiteral("round") : QStringLiteral("rounds"));
        }
    }
    if (local > 0)
        text += QStringLiteral(", %1 on the PC's own networks (searched by broadcast)").arg(local);
    if (withoutRoute > 0)
        text += QStringLiteral(", %1 without a route").arg(withoutRoute);
    if (earlier > 0)
        text += QStringLiteral(", %1 in an earlier range").arg(earlier);
    return text + QLatin1Char('.');
}

// Shared by StopAll and the timeout. On a manual stop the timer must be halted too, or it would
// later end the search a second time.
void DeviceManager::stopWorkers()
{
    qDebug() << "Search stoped.";
    if (m_globalTimer->isActive())
        m_globalTimer->stop();
    Q_EMIT stopAll();
}

// Addresses and sources are paired by index, and entries beyond the shorter list are ignored. No
// search is started and m_listening stays as it is.
void DeviceManager::probeAddresses(const QVector<QHostAddress> &addresses, const QVector<QHostAddress> &sources)
{
    QVector<quint32> ipv4;
    QVector<quint32> from;
    ipv4.reserve(addresses.size());
    from.reserve(addresses.size());
    for (int i = 0; i < addresses.size() && i < sources.size(); ++i) {
        ipv4.append(addresses[i].toIPv4Address());
        from.append(sources[i].toIPv4Address());
    }
    for (BaseDeviceController *controller : qAsConst(m_devices))
        Q_EMIT controller->probeAddresses(ipv4, from);
}

void DeviceManager::onRecord(const BaseDeviceInfo &info, quint64 search)
{
    // The test for 0 is needed because m_listening is 0 between searches: a record numbered 0
    // would otherwise match.
    if (search == 0 || search != m_listening)
        return;
    if (!info.foundInRange.isEmpty()) {
        const int range = m_rangeIndex.value(info.foundInRange, -1);
        if (range >= 0)
            ++m_outcomes[range].replies;
    }
    Q_EMIT dataReady(info);
}

int DeviceManager::searchDuration() const
{
    return m_currentDurationMs;
}

// Turns false at the timeout, a little before searchEnded, while the workers are still handling
// their stop.
bool DeviceManager::isSearching() const
{
    return m_globalTimer->isActive();
}

quint64 DeviceManager::currentSearch() const
{
    return m_search;
}

BaseDeviceController *DeviceManager::GetDevice(DeviceTypes type)
{
    return findController(type);
}

BaseDeviceController *DeviceManager::findController(int type) const
{
    for (BaseDeviceController *controller : m_devices) {
        if (controller->DeviceType() == type)
            return controller;
    }
    return nullptr;
}

void DeviceManager::SetupDev(QWidget *parent, BaseDeviceInfo info)
{
    BaseDeviceController *controller = findController(info.deviceType);
    if (!controller)
        return;
    controller->ShowDialog(parent, info);
}

// m_listening stays set until the last worker is done, so records still on their way are accepted.
void DeviceManager::onGlobalTimeout()
{
    qDebug() << "Search ended.";
    stopWorkers();
    // The end is reported once every worker has handled its stop: the records
    // a worker decoded before the stop reach every listener before it, and
    // none after it.
    const quint64 search = m_search;
    auto waiting = std::make_shared<int>(m_devices.size());
    const auto ended = [this, search] {
        // A new search may have started during the wait; ending it here would silence its records
        // and report the wrong end.
        if (search != m_search)
            return;
        m_listening = 0;
        if (!m_rangesLogged)
            logRanges();
        Q_EMIT searchEnded();
    };
    // With no controllers no callback would ever count down, so the end is reported directly.
    if (*waiting == 0) {
        ended();
        return;
    }
    for (BaseDeviceController *controller : qAsConst(m_devices)) {
        controller->afterWorker([waiting, ended] {
            if (--*waiting == 0)
                ended();
        });
    }
}
