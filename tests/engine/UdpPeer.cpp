#include "UdpPeer.h"

#include "NamespaceThread.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QUdpSocket>

UdpPeer::UdpPeer(quint16 port, const QByteArray &reply)
    : m_port(port)
    , m_reply(reply)
{
}

UdpPeer *UdpPeer::start(NamespaceThread &thread, quint16 port, const QByteArray &reply)
{
    if (!thread.isRunning())
        thread.start();
    auto *peer = new UdpPeer(port, reply);
    peer->moveToThread(&thread);
    connect(&thread, &QThread::finished, peer, &QObject::deleteLater);
    bool opened = false;
    // The socket must be made in the thread that entered the namespace.
    QMetaObject::invokeMethod(peer, [peer, &opened] { opened = peer->open(); }, Qt::BlockingQueuedConnection);
    if (!opened || !thread.entered())
        return nullptr;
    return peer;
}

bool UdpPeer::open()
{
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        return false;
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpPeer::readPending);
    return true;
}

void UdpPeer::readPending()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        {
            QMutexLocker lock(&m_mutex);
            m_received.append({d.senderAddress(), quint16(d.senderPort()), d.data()});
        }
        if (!m_reply.isEmpty())
            m_socket->writeDatagram(m_reply, d.senderAddress(), quint16(d.senderPort()));
    }
}

QList<UdpPeer::Received> UdpPeer::received() const
{
    QMutexLocker lock(&m_mutex);
    return m_received;
}
