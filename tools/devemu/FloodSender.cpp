/*
 * Sends a device's flood to the socket that probed it and its spray to other recently seen
 * sockets, both spread over floodMs. After start(), each timer tick works out how many datagrams
 * should have gone out by now and sends the shortfall, so a late tick catches up. Once both totals
 * are reached, the sender logs its counts and deletes itself.
 */
#include "tools/devemu/FloodSender.h"

#include "tools/devemu/EventLog.h"
#include "tools/devemu/PeerBook.h"
#include "tools/devemu/UdpPort.h"

#include <QTimer>

namespace {
constexpr int tickMs = 2;
// A search lasts 8 s; sockets older than that are gone.
constexpr qint64 peerLifetimeMs = 10000;
} // namespace

FloodSender::FloodSender(UdpPort *port, const DeviceEntry &device, const QHostAddress &peer, quint16 peerPort,
                         const PeerBook *peers, quint32 seed, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_device(device)
    , m_peer(peer)
    , m_peerPort(peerPort)
    , m_peers(peers)
    , m_maker(device, seed)
    , m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &FloodSender::tick);
}

void FloodSender::start()
{
    m_clock.start();
    m_timer->start(tickMs);
}

void FloodSender::tick()
{
    const qint64 span = m_device.floodMs;
    const qint64 elapsed = qMin(m_clock.elapsed(), span);
    const auto dueOf = [span, elapsed](int total) {
        // With total 500 and span 1000, 150 are due after 300 ms. The product is taken in 64 bits
        // so that it cannot overflow; a span of 0 makes everything due on the first tick.
        return span <= 0 ? total : static_cast<int>(static_cast<qint64>(total) * elapsed / span);
    };
    sendFlood(dueOf(m_device.flood));
    sendSpray(dueOf(m_device.spray));
    if (m_sent + m_failed >= m_device.flood && m_sprayDone >= m_device.spray)
        finish();
}

void FloodSender::sendFlood(int due)
{
    while (m_sent + m_failed < due) {
        bool valid = false;
        const QByteArray bytes = m_maker.next(valid);
        m_largest = qMax(m_largest, bytes.size());
        if (!m_port->trySend(m_device.ip, bytes, m_peer, m_peerPort)) {
            // A failed send uses up its turn too, or this loop would not end while sends keep
            // failing.
            ++m_failed;
            continue;
        }
        ++m_sent;
        if (valid)
            ++m_valid;
    }
}

void FloodSender::sendSpray(int due)
{
    QVector<PeerBook::Peer> targets;
    for (const PeerBook::Peer &peer : m_peers->recent(peerLifetimeMs)) {
        if (peer.address != m_peer || peer.port != m_peerPort)
            targets.append(peer);
    }
    while (m_sprayDone < due) {
        // Counted even without a target, since tick() waits for the full spray count before
        // finishing.
        ++m_sprayDone;
        if (targets.isEmpty())
            continue;
        const PeerBook::Peer &target = targets.at(m_nextSprayTarget++ % targets.size());
        const QByteArray bytes = m_maker.garbage(target.family);
        m_largest = qMax(m_largest, bytes.size());
        if (m_port->trySend(m_device.ip, bytes, target.address, target.port))
            ++m_sprayed;
    }
}

void FloodSender::finish()
{
    m_timer->stop();
    EventLog::line(QStringLiteral("flood %1 to %2:%3 datagrams=%4 valid=%5 failed=%6 sprayed=%7 largest=%8")
                       .arg(m_device.ip.toString(), m_peer.toString())
                       .arg(m_peerPort)
                       .arg(m_sent)
                       .arg(m_valid)
                       .arg(m_failed)
                       .arg(m_sprayed)
                       .arg(m_largest));
    // Deferred because this runs inside a signal of m_timer, which is a child of this object.
    deleteLater();
}
