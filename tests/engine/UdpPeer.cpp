#include "UdpPeer.h"

#include "NamespaceThread.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

UdpPeer::UdpPeer(quint16 port, const QByteArray &reply)
    : m_port(port)
    , m_reply(reply)
{
}

UdpPeer *UdpPeer::start(NamespaceThread &thread, quint16 port, const QByteArray &reply)
{
    auto *peer = new UdpPeer(port, reply);
    peer->moveToThread(&thread);
    connect(&thread, &QThread::finished, peer, &QObject::deleteLater);
    bool opened = false;
    // The socket must be made in the thread that entered the namespace.
    thread.runInside([peer, &opened] { opened = peer->open(); });
    if (!opened || !thread.entered())
        return nullptr;
    return peer;
}

bool UdpPeer::open()
{
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_port,
                        QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return false;
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpPeer::readPending);
    return true;
}

void UdpPeer::readPending()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_received.append({d.senderAddress(), quint16(d.senderPort()), d.data()});
        }
        if (!m_reply.isEmpty())
            m_socket->writeDatagram(m_reply, d.senderAddress(), quint16(d.senderPort()));
    }
}

QList<UdpPeer::Received> UdpPeer::received() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A copy of the caller's own: with a shared one, the next append here
    // would decide to grow the list in place from a reference count read
    // without ordering against the caller's last use of it.
    QList<Received> copy = m_received;
    copy.detach();
    return copy;
}
