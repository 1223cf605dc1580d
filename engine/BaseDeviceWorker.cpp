#include "engine/BaseDeviceWorker.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPointer>
#include <QUdpSocket>

namespace {
// Thousands of devices answering one probe arrive faster than a worker
// decodes them; what does not fit in a socket's receive buffer the kernel
// drops without a word. The system caps the size (on Linux at
// net.core.rmem_max), so this is a request.
constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;
} // namespace

BaseDeviceWorker::BaseDeviceWorker() = default;

BaseDeviceWorker::~BaseDeviceWorker()
{
    stopAndClearSockets();
}

void BaseDeviceWorker::prepareSockets()
{
    destroySockets();

    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress address = entry.ip();
            if (address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            auto *socket = new QUdpSocket(this);
            socket->setProperty("interfaceName", iface.humanReadableName());
            if (!socket->bind(address, 0, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
                socket->deleteLater();
                continue;
            }
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, ReceiveBufferBytes);
            connect(socket, &QUdpSocket::readyRead, this, [this, socket] { readPendingDatagrams(socket); });
            m_sockets.append(socket);
        }
    }
}

void BaseDeviceWorker::readPendingDatagrams(QUdpSocket *socket)
{
    // A family may rebuild its sockets while it handles a datagram.
    QPointer<QUdpSocket> guard(socket);
    while (guard) {
        // One look at the queue both tells whether a datagram is pending
        // (-1: none) and gives its whole size, so each datagram costs two
        // system calls instead of three.
        const qint64 size = socket->pendingDatagramSize();
        if (size < 0)
            break;
        const QNetworkDatagram datagram = socket->receiveDatagram(size);
        if (!datagram.isValid())
            continue;
        // The PC's own traffic on that interface is never decoded.
        if (datagram.senderAddress().isEqual(socket->localAddress(), QHostAddress::ConvertV4MappedToIPv4))
            continue;
        processIncomingDatagram(datagram);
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

void BaseDeviceWorker::stopAndClearSockets()
{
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
    const auto sockets = m_sockets;
    m_sockets.clear();
    qDeleteAll(sockets);
}
