/*
 * Gathers ARP and ping evidence for the requests that PacedAddressCheck begins, each known by its
 * index. Asking only notes the index as waiting. Answers are picked up later from the event loop,
 * ARP by polling the neighbour table and ping by a socket notifier, and are passed to the base,
 * which stores them until it judges the request. The base calls forget when a request ends, which
 * clears what is still waiting for it.
 */
#include "engine/LinuxAddressCheck.h"

#include "engine/NeighbourTable.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
// How often the neighbour table is read while answers are awaited: an
// answer on a link comes in well under a millisecond, a table read costs a
// few microseconds an entry.
constexpr int NeighbourPollMs = 20;
} // namespace

LinuxAddressCheck::LinuxAddressCheck(DeviceManager *manager, QObject *parent)
    : PacedAddressCheck(manager, parent)
    , m_neighbourPoll(new QTimer(this))
{
    m_neighbourPoll->setInterval(NeighbourPollMs);
    connect(m_neighbourPoll, &QTimer::timeout, this, &LinuxAddressCheck::readNeighbours);
}

LinuxAddressCheck::~LinuxAddressCheck()
{
    // The notifier does not own the descriptor, so it is closed here; -1 means none was opened.
    if (m_pingSocket >= 0)
        ::close(m_pingSocket);
}

bool LinuxAddressCheck::askNeighbour(int index, const QHostAddress &target, const QHostAddress &local)
{
    if (!provokeArp(target, local))
        return false;
    m_awaitingArp.insert(index, target.toIPv4Address());
    // Starting a running QTimer restarts its interval, so addresses begun every few milliseconds
    // would keep pushing the 20 ms read back.
    if (!m_neighbourPoll->isActive())
        m_neighbourPoll->start();
    return true;
}

void LinuxAddressCheck::readNeighbours()
{
    if (m_awaitingArp.isEmpty()) {
        m_neighbourPoll->stop();
        return;
    }
    // One read of the table serves every waiting request.
    const QHash<quint32, NeighbourTable::Entry> table = NeighbourTable::read();
    for (auto it = m_awaitingArp.begin(); it != m_awaitingArp.end();) {
        const auto entry = table.constFind(it.value());
        if (entry != table.constEnd() && entry->state == NeighbourTable::State::Answered) {
            // neighbourAnswered only stores the MAC in the base's item and emits nothing, so
            // m_awaitingArp cannot change under the iterator.
            neighbourAnswered(it.key(), macText(entry->linkAddress));
            it = m_awaitingArp.erase(it);
        } else if (entry != table.constEnd() && entry->state == NeighbourTable::State::Failed) {
            // Dropped without a report: the request's evidence simply keeps no MAC.
            it = m_awaitingArp.erase(it);
        } else {
            // No entry yet, or one still being asked: looked at again on the next poll, until
            // forget removes it.
            ++it;
        }
    }
}

bool LinuxAddressCheck::openPingSocket()
{
    // Only one attempt is made per object, so a refusal is logged once and not for every address.
    if (m_pingTried)
        return m_pingSocket >= 0;
    m_pingTried = true;
    // Non-blocking, because readPings reads on until a receive fails.
    m_pingSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (m_pingSocket < 0) {
        qDebug().noquote() << "Address check: ping is not allowed for this user (net.ipv4.ping_group_range):"
                           << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_pingNotifier = new QSocketNotifier(m_pingSocket, QSocketNotifier::Read, this);
    connect(m_pingNotifier, &QSocketNotifier::activated, this, &LinuxAddressCheck::readPings);
    return true;
}

bool LinuxAddressCheck::sendPing(int index, const QHostAddress &target)
{
    if (!openPingSocket())
        return false;
    // The kernel puts the socket's own identifier in and fills the checksum.
    icmphdr echo{};
    echo.type = ICMP_ECHO;
    // Replies are matched by their source address, not by this number, so it may wrap after 65535.
    echo.un.echo.sequence = htons(++m_sequence);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(target.toIPv4Address());
    ::sendto(m_pingSocket, &echo, sizeof echo, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    m_awaitingPing.insert(target.toIPv4Address(), index);
    return true;
}

void LinuxAddressCheck::readPings()
{
    // Bounded: a flood of replies yields to the event loop now and then.
    for (int i = 0; i < 1024; ++i) {
        char buffer[512];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            ::recvfrom(m_pingSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        // The usual way out: the queue is empty.
        if (got < 0)
            return;
        if (got < static_cast<ssize_t>(sizeof(icmphdr)))
            continue;
        icmphdr reply;
        // A datagram ICMP socket delivers the message without its IP header, so the ICMP type is
        // at the start of the buffer.
        std::memcpy(&reply, buffer, sizeof reply);
        if (reply.type != ICMP_ECHOREPLY)
            continue;
        // Several requests may wait for one address, and each is credited. They stay listed until
        // forget, so a repeated reply just sets the same flag again.
        const auto waiting = m_awaitingPing.values(ntohl(from.sin_addr.s_addr));
        for (const int index : waiting)
            pingAnswered(index);
    }
}

void LinuxAddressCheck::forget(int index)
{
    m_awaitingArp.remove(index);
    // Keyed by address, so the index has to be searched for; other requests for the same address
    // keep their entries.
    for (auto it = m_awaitingPing.begin(); it != m_awaitingPing.end();) {
        if (it.value() == index)
            it = m_awaitingPing.erase(it);
        else
            ++it;
    }
}
