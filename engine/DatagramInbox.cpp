#include "engine/DatagramInbox.h"

#include <QUdpSocket>


namespace {
// What a waiting datagram costs besides its payload (the datagram's shared
// data, its addresses, the queue's slot).
constexpr qint64 DatagramOverhead = 256;
} // namespace

void DatagramInbox::addSocket(QUdpSocket *socket)
{
    m_sockets.append(socket);
}

void DatagramInbox::readSockets()
{
    m_sockets.removeAll(nullptr);
    for (QUdpSocket *socket : qAsConst(m_sockets))
        readSocket(socket);
}

void DatagramInbox::readSocket(QUdpSocket *socket)
{
    for (;;) {
        // One look at the queue both tells whether a datagram is pending
        // (-1: none) and gives its whole size, so each datagram costs two
        // system calls instead of three.
        const qint64 size = socket->pendingDatagramSize();
        if (size < 0 || m_bytes + size + DatagramOverhead > MaxBytes)
            return;
        QNetworkDatagram datagram = socket->receiveDatagram(size);
        if (!datagram.isValid())
            continue;
        // The PC's own traffic on that interface is never decoded.
        if (datagram.senderAddress().isEqual(socket->localAddress(), QHostAddress::ConvertV4MappedToIPv4))
            continue;
        m_bytes += costOf(datagram);
        m_datagrams.push_back(std::move(datagram));
    }
}

QNetworkDatagram DatagramInbox::takeFirst()
{
    QNetworkDatagram datagram = std::move(m_datagrams.front());
    m_datagrams.pop_front();
    m_bytes -= costOf(datagram);
    return datagram;
}

void DatagramInbox::clear()
{
    m_sockets.clear();
    m_datagrams.clear();
    m_bytes = 0;
}

qint64 DatagramInbox::costOf(const QNetworkDatagram &datagram)
{
    return datagram.data().size() + DatagramOverhead;
}
