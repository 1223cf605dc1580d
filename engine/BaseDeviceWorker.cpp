#include "engine/BaseDeviceWorker.h"

#include "engine/LocalNetworks.h"
#include "engine/LogText.h"
#include "engine/RouteLookup.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// Thousands of devices answering one probe arrive faster than a worker
// decodes them; what does not fit in a socket's receive buffer the kernel
// drops without a word. The system caps the size (on Linux at
// net.core.rmem_max), so this is a request.
constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;
// How often the sockets are read while a burst is decoded (a socket buffer
// holds a few milliseconds of a fast burst), and how long one turn of decoding
// may hold the thread before its event queue is served.
constexpr qint64 ReadEveryNs = 1000 * 1000;
constexpr qint64 SliceMs = 20;
constexpr int SweepMs = 100;
// Replies that trickle in are read this long after the first of them
// signals, together: one wake-up of the thread for many replies instead of
// one each. The kernel holds them meanwhile; Qt signals a socket no more
// until it is read.
constexpr int ReadDelayMs = 2;
// Records go to the GUI thread at most this often: replies that trickle in
// one by one would otherwise wake it once each.
constexpr int HandOffEveryMs = 5;
// ... or as soon as this many wait, so that no batch grows without bound.
constexpr int HandOffAtMost = 512;
// The sweep's beat: each beat sends the probes that the pace has made due
// since the last, so the rate holds whatever a beat's lateness.
constexpr int SweepBeatMs = 4;
// How long the answers to an address check's probes are read for at most
// outside a search: longer than the check waits for them.
constexpr int AddressProbeRepliesMs = 5000;
} // namespace

BaseDeviceWorker::BaseDeviceWorker()
    : m_sweep(new QTimer(this))
    , m_readSoon(new QTimer(this))
    , m_handOffTimer(new QTimer(this))
    , m_sweepBeat(new QTimer(this))
{
    m_sweepBeat->setTimerType(Qt::PreciseTimer);
    m_sweepBeat->setInterval(SweepBeatMs);
    connect(m_sweepBeat, &QTimer::timeout, this, &BaseDeviceWorker::sendDueProbes);
    m_readSoon->setSingleShot(true);
    m_readSoon->setInterval(ReadDelayMs);
    connect(m_readSoon, &QTimer::timeout, this, &BaseDeviceWorker::readSignalledSockets);
    m_handOffTimer->setSingleShot(true);
    connect(m_handOffTimer, &QTimer::timeout, this, &BaseDeviceWorker::handOff);
    // Whatever a family reports goes out with the next hand-off.
    connect(this, &BaseDeviceWorker::dataReady, this, &BaseDeviceWorker::collect, Qt::DirectConnection);

    // Qt keeps a UDP socket's read notifier off while it believes a datagram
    // there unread, and now and then one stays off with a reply waiting. The
    // sockets are also read on this beat, so no reply waits in one for good:
    // while a search runs, or while a reply is expected outside one
    // (expectRepliesFor). Between searches the thread sleeps.
    m_sweep->setInterval(SweepMs);
    m_clock.start();
    connect(m_sweep, &QTimer::timeout, this, &BaseDeviceWorker::readAllSockets);
}

BaseDeviceWorker::~BaseDeviceWorker()
{
    // Nobody waits for records any more.
    m_outbox.clear();
    stopAndClearSockets();
}

void BaseDeviceWorker::beginSearch(quint64 search, SweepPlanPtr sweep)
{
    // Whatever the last search left unsent goes out under its own number.
    m_handOffTimer->stop();
    handOff();
    m_search = search;
    m_searching = true;
    m_plan = std::move(sweep);
    m_sweepBeat->stop();
    m_sweepNext = 0;
    m_sinceSearch.start();
    Start();
}

void BaseDeviceWorker::prepareSockets()
{
    destroySockets();

    // The same addresses the window describes after a search that found
    // nothing, and marks a device outside of.
    const QList<LocalNetworks::Network> networks = LocalNetworks::current();
    for (const LocalNetworks::Network &network : networks) {
        auto *socket = new QUdpSocket(this);
        socket->setProperty("interfaceName", network.adapter);
        // The port is the system's free choice and ours alone: a socket that
        // shared it would take replies meant for this one.
        if (!socket->bind(network.address, 0, QAbstractSocket::DontShareAddress)) {
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBufferBytes);
        connect(socket, &QUdpSocket::readyRead, this, [this, socket] {
            if (!m_signalled.contains(socket))
                m_signalled.append(socket);
            if (!m_readSoon->isActive())
                m_readSoon->start();
        });
        m_inbox.addSocket(socket);
        m_sockets.append(socket);
    }
    if (!m_sockets.isEmpty() && (m_searching || m_clock.elapsed() < m_expectUntilMs))
        m_sweep->start();
}

void BaseDeviceWorker::expectRepliesFor(int ms)
{
    m_expectUntilMs = std::max(m_expectUntilMs, m_clock.elapsed() + ms);
    if (!m_sockets.isEmpty() && !m_sweep->isActive())
        m_sweep->start();
}

void BaseDeviceWorker::readSignalledSockets()
{
    const QVector<QUdpSocket *> sockets = std::exchange(m_signalled, {});
    for (QUdpSocket *socket : sockets)
        m_inbox.readSocket(socket);
    decodeInbox();
}

void BaseDeviceWorker::readAllSockets()
{
    m_inbox.readSockets();
    decodeInbox();
    if (!m_searching && m_clock.elapsed() >= m_expectUntilMs)
        m_sweep->stop();
}

void BaseDeviceWorker::decodeInbox()
{
    QElapsedTimer slice;
    slice.start();
    QElapsedTimer sinceRead;
    sinceRead.start();
    while (!m_inbox.isEmpty()) {
        const QNetworkDatagram datagram = m_inbox.takeFirst();
        m_decodingFrom = datagram.senderAddress().toIPv4Address();
        processIncomingDatagram(datagram);
        m_decodingFrom = 0;
        // Whatever came in meanwhile is read before more is decoded, so that a
        // burst waits in the inbox, not in a socket buffer that drops it.
        if (sinceRead.nsecsElapsed() >= ReadEveryNs) {
            m_inbox.readSockets();
            sinceRead.start();
        }
        // A long burst is decoded in slices, so that a stop, a new search or
        // a settings request waiting in the thread's queue is not held up.
        if (slice.elapsed() >= SliceMs && !m_inbox.isEmpty()) {
            if (!m_decodeQueued) {
                m_decodeQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_decodeQueued = false;
                        decodeInbox();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
    }
}

void BaseDeviceWorker::SendBroadcast(const QByteArray &data, quint16 port)
{
    for (QUdpSocket *socket : qAsConst(m_sockets)) {
        socket->writeDatagram(data, QHostAddress::Broadcast, port);
        qDebug() << "Sent" << data << "to 255.255.255.255 from" << socket->localAddress().toString() << "via"
                 << socket->property("interfaceName").toString();
    }
}

void BaseDeviceWorker::SendProbe(const QByteArray &probe, quint16 port)
{
    SendBroadcast(probe, port);
    m_sweepBeat->stop();
    m_sweepNext = 0;
    m_round = 0;
    m_answered.clear();
    m_lastSentMs.clear();
    m_unanswered = 0;
    m_rangeSweeps.clear();
    if (!m_plan || m_plan->isEmpty() || m_sockets.isEmpty())
        return;
    m_sweepProbe = probe;
    m_sweepPort = port;
    m_round = 1;
    const size_t targets = m_plan->targets().size();
    m_answered.assign(targets, false);
    m_lastSentMs.assign(targets, -1);
    m_unanswered = targets;
    m_rangeSweeps = QVector<RangeSweep>(m_plan->ranges().size());
    m_sinceSweep.start();
    m_paceSent = 0;
    m_paceHeld = false;
    sendDueProbes();
    if (m_round > 0)
        m_sweepBeat->start();
}

void BaseDeviceWorker::sendDueProbes()
{
    const std::vector<SweepPlan::Target> &targets = m_plan->targets();
    const qint64 now = m_sinceSearch.elapsed();
    while (m_round > 0) {
        if (m_sweepNext >= targets.size()) {
            if (m_round >= m_plan->rounds() || m_unanswered == 0) {
                endSweep();
                return;
            }
            ++m_round;
            m_sweepNext = 0;
            continue;
        }
        const size_t next = m_sweepNext;
        if (m_answered[next]) {
            ++m_sweepNext;
            continue;
        }
        if (m_lastSentMs[next] >= 0 && now - m_lastSentMs[next] < m_plan->roundGapMs()) {
            m_paceHeld = true;
            return;
        }
        if (m_paceHeld) {
            m_paceHeld = false;
            m_sinceSweep.start();
            m_paceSent = 0;
        }
        // The first probe goes at once, the others as the pace makes them due.
        const double due = double(m_sinceSweep.nsecsElapsed()) * m_plan->probesPerSecondPerFamily() / 1e9 + 1;
        if (double(m_paceSent) >= std::floor(due))
            return;
        const SweepPlan::Target &target = targets[next];
        if (QUdpSocket *socket = socketBoundTo(target.source))
            socket->writeDatagram(m_sweepProbe, QHostAddress(target.address), m_sweepPort);
        ++m_paceSent;
        m_lastSentMs[next] = now;
        ++m_sweepNext;
        const int range = m_plan->rangeOf(target.address);
        if (range < 0 || range >= m_rangeSweeps.size())
            continue;
        RangeSweep &sweep = m_rangeSweeps[range];
        if (sweep.firstMs < 0)
            sweep.firstMs = now;
        sweep.lastMs = now;
        if (sweep.lastRound != m_round) {
            sweep.lastRound = m_round;
            ++sweep.rounds;
        }
    }
}

void BaseDeviceWorker::endSweep()
{
    m_sweepBeat->stop();
    m_round = 0;
    for (int range = 0; range < m_rangeSweeps.size(); ++range) {
        const RangeSweep &sweep = m_rangeSweeps.at(range);
        if (sweep.rounds > 0)
            Q_EMIT rangeSwept(m_search, range, sweep.firstMs, sweep.lastMs, sweep.rounds);
    }
}

QUdpSocket *BaseDeviceWorker::socketBoundTo(quint32 address) const
{
    for (QUdpSocket *socket : m_sockets) {
        if (socket->localAddress().toIPv4Address() == address)
            return socket;
    }
    return nullptr;
}

bool BaseDeviceWorker::SendTo(const QByteArray &data, quint16 port, const QHostAddress &destination)
{
    const quint32 address = destination.toIPv4Address();
    quint32 source = m_plan ? m_plan->sourceOf(address) : 0;
    if (source == 0)
        source = RouteLookup::sourceFor(QHostAddress(address)).toIPv4Address();
    QUdpSocket *socket = socketBoundTo(source);
    if (!socket)
        return false;
    socket->writeDatagram(data, QHostAddress(address), port);
    qDebug() << "Sent" << data << "to" << QHostAddress(address).toString().toUtf8().constData() << "from"
             << socket->localAddress().toString() << "via" << socket->property("interfaceName").toString();
    return true;
}

bool BaseDeviceWorker::isSwept(const QHostAddress &address) const
{
    const quint32 ipv4 = address.toIPv4Address();
    return (m_plan && m_plan->rangeOf(ipv4) >= 0) || m_probed.contains(ipv4);
}

BaseDeviceWorker::ProbeDatagram BaseDeviceWorker::discoveryProbe() const
{
    return {};
}

void BaseDeviceWorker::probeAddresses(QVector<quint32> addresses, QVector<quint32> sources)
{
    const ProbeDatagram probe = discoveryProbe();
    if (probe.bytes.isEmpty())
        return;
    if (m_sockets.isEmpty())
        prepareSockets();
    // The caller logs what it asks; a line per datagram would repeat it four
    // times over.
    for (int i = 0; i < addresses.size() && i < sources.size(); ++i) {
        const quint32 address = addresses[i];
        if (QUdpSocket *socket = socketBoundTo(sources[i])) {
            m_probed.insert(address);
            socket->writeDatagram(probe.bytes, QHostAddress(address), probe.port);
        }
    }
    // The check may ask between searches; its answers are read as a search's.
    expectRepliesFor(AddressProbeRepliesMs);
}

void BaseDeviceWorker::stopAndClearSockets()
{
    // What the search found goes now, not at the next beat.
    m_handOffTimer->stop();
    handOff();
    m_searching = false;
    if (m_sockets.isEmpty())
        return;
    for (QUdpSocket *socket : qAsConst(m_sockets)) {
        socket->close();
        socket->disconnect();
    }
    destroySockets();
    qDebug() << "All sockets closed and scheduled for deletion.";
}

void BaseDeviceWorker::destroySockets()
{
    m_sweepBeat->stop();
    // What the old sockets received goes with them.
    m_inbox.clear();
    if (m_sweep->isActive())
        m_sweep->stop();
    m_readSoon->stop();
    m_signalled.clear();
    m_probed.clear();
    const auto sockets = m_sockets;
    m_sockets.clear();
    qDeleteAll(sockets);
}

void BaseDeviceWorker::reportFound(const BaseDeviceInfo &found)
{
    BaseDeviceInfo info = found;
    const int range = m_plan ? m_plan->rangeOf(m_decodingFrom) : -1;
    if (range >= 0)
        info.foundInRange = m_plan->ranges().at(range).text;
    // A swept address that answered is not probed again by a later round.
    const int target = m_plan ? m_plan->targetOf(m_decodingFrom) : -1;
    if (target >= 0 && size_t(target) < m_answered.size() && !m_answered[size_t(target)]) {
        m_answered[size_t(target)] = true;
        --m_unanswered;
    }
    LogText::debug(QStringLiteral("Found ") + LogText::quoted(info.name) + QStringLiteral(" | IP: ")
                   + LogText::quoted(info.ipAddress) + QStringLiteral(" | SN: ") + LogText::quoted(info.serialNumber)
                   + QStringLiteral(" | FW: ") + LogText::quoted(info.firmwareVersion));
    Q_EMIT dataReady(info);
}

void BaseDeviceWorker::collect(const BaseDeviceInfo &info)
{
    m_outbox.append(info);
    if (m_outbox.size() >= HandOffAtMost) {
        m_handOffTimer->stop();
        handOff();
        return;
    }
    if (m_handOffTimer->isActive())
        return;
    // The first record after a quiet moment goes at once (as soon as this
    // turn of decoding ends); later ones wait for the pace.
    const qint64 since = m_sinceHandOff.isValid() ? m_sinceHandOff.elapsed() : HandOffEveryMs;
    m_handOffTimer->start(since >= HandOffEveryMs ? 0 : int(HandOffEveryMs - since));
}

void BaseDeviceWorker::handOff()
{
    if (m_outbox.isEmpty())
        return;
    m_sinceHandOff.start();
    QVector<BaseDeviceInfo> records;
    records.swap(m_outbox);
    Q_EMIT recordsReady(records, m_search);
}
