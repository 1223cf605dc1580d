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
    if (m_buffer.isEmpty())
        m_buffer.resize(MaxDatagramBytes);
    for (;;) {
        // Read straight into a buffer that holds the largest datagram: one
        // system call a datagram. Asking the size first costs a second one,
        // which was a tenth of a reply's whole cost in a burst.
        if (m_bytes + MaxDatagramBytes + DatagramOverhead > MaxBytes)
            return;
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size = socket->readDatagram(m_buffer.data(), m_buffer.size(), &sender, &senderPort);
        // -1: nothing more waits (or the socket failed, and waits no more).
        if (size < 0)
            return;
        // The PC's own traffic on that interface is never decoded.
        if (sender.isEqual(socket->localAddress(), QHostAddress::ConvertV4MappedToIPv4))
            continue;
        QNetworkDatagram datagram(QByteArray(m_buffer.constData(), int(size)));
        datagram.setSender(sender, senderPort);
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
