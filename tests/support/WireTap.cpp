/*
 * Captures the IPv4 UDP traffic of one network link through a Linux packet socket. start() opens
 * the socket on a thread inside the wanted namespace, then watches it with a notifier on the
 * caller's thread. The notifier, datagrams() and clear() all go through readPending(), which
 * empties the socket into m_datagrams. The socket does not block, so a read ends when nothing is
 * waiting.
 */
#include "WireTap.h"

#include "NamespaceThread.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Network byte order, high byte first: 27 11 gives 0x2711, which is 10001.
quint16 read16(const unsigned char *bytes)
{
    return quint16(bytes[0] << 8 | bytes[1]);
}

quint32 read32(const unsigned char *bytes)
{
    // Widened before the shift, since a first byte of 128 or more would otherwise run into the
    // sign bit of an int.
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}
} // namespace

WireTap::WireTap(QObject *parent)
    : QObject(parent)
{
}

WireTap::~WireTap()
{
    // The notifier goes before its descriptor is closed; left to QObject as a child, it would
    // outlive the descriptor.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WireTap::start(const QString &netns, const QString &link, QString *error)
{
    if (m_fd >= 0) {
        *error = QStringLiteral("already listening");
        return false;
    }
    // A socket belongs to the namespace of the thread that makes it, and
    // stays there whichever thread reads it afterwards.
    NamespaceThread thread(netns);
    int fd = -1;
    QString failure;
    thread.runInside([&] {
        if (!thread.entered()) {
            failure = QStringLiteral("cannot enter namespace %1").arg(netns);
            return;
        }
        // Looked up inside the namespace, because a link's index has a meaning only there.
        const unsigned index = if_nametoindex(link.toLocal8Bit().constData());
        if (index == 0) {
            failure = QStringLiteral("no link %1 in %2").arg(link, netns);
            return;
        }
        // Made for no protocol and bound to the link with its protocol, so
        // that nothing of another link slips in between.
        fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            failure = QStringLiteral("packet socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        // A sweep crosses the link faster than a busy test reads it.
        const int buffer = 16 * 1024 * 1024;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_IP);
        address.sll_ifindex = int(index);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            failure = QStringLiteral("bind to %1: %2").arg(link, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            // Back to -1, so that the check after the thread's work reports the failure.
            fd = -1;
        }
    });
    if (fd < 0) {
        *error = failure;
        return false;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WireTap::readPending);
    return true;
}

void WireTap::readPending()
{
    if (m_fd < 0)
        return;
    unsigned char packet[65536];
    for (;;) {
        sockaddr_ll from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size = ::recvfrom(m_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
        // Normally nothing is left to read; any other error ends the round as well.
        if (size < 0)
            return;
        // IPv4 without fragments, carrying UDP.
        if (size < 20 || packet[0] >> 4 != 4)
            continue;
        // The header length is counted in 32-bit words: a first byte of 0x45 gives 5 * 4 = 20
        // bytes.
        const int headerSize = (packet[0] & 0x0F) * 4;
        const int total = read16(packet + 2);
        // The mask 0x3FFF keeps the more-fragments bit and the fragment offset but leaves out the
        // don't-fragment bit. The length must fit what was read and hold the eight-byte UDP
        // header.
        if (packet[9] != 17 || (read16(packet + 6) & 0x3FFF) != 0 || total > size || headerSize + 8 > total)
            continue;
        Datagram datagram;
        datagram.incoming = from.sll_pkttype != PACKET_OUTGOING;
        datagram.source = read32(packet + 12);
        datagram.destination = read32(packet + 16);
        datagram.sourcePort = read16(packet + headerSize);
        datagram.destinationPort = read16(packet + headerSize + 2);
        // Measured by the IP length, not by SIZE, which may include link padding: 37 - 20 - 8
        // leaves 9 bytes.
        datagram.payload = QByteArray(reinterpret_cast<const char *>(packet + headerSize + 8), total - headerSize - 8);
        m_datagrams.append(datagram);
    }
}

QVector<WireTap::Datagram> WireTap::datagrams()
{
    // Takes in what has arrived even if the event loop has not run since.
    readPending();
    return m_datagrams;
}

void WireTap::clear()
{
    // Empties the socket first, or datagrams from before the call would turn up after it.
    readPending();
    m_datagrams.clear();
}
