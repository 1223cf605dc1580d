#include "tools/devemu/UdpPort.h"

#include "tools/devemu/EventLog.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVariant>

UdpPort::UdpPort(quint16 port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
}

bool UdpPort::open(const QList<QHostAddress> &deviceAddresses, QString &error)
{
    QUdpSocket *broadcast = bindSocket(QHostAddress(QHostAddress::AnyIPv4), error);
    if (!broadcast)
        return false;
    connect(broadcast, &QUdpSocket::readyRead, this, [this, broadcast] { readPending(broadcast, QHostAddress()); });
    for (const QHostAddress &address : deviceAddresses) {
        // With a shared port a second bind to the same address could succeed, and its socket would
        // then replace the first in the table while both stayed open.
        if (m_deviceSockets.contains(address.toIPv4Address()))
            continue;
        QUdpSocket *socket = bindSocket(address, error);
        if (!socket)
            return false;
        connect(socket, &QUdpSocket::readyRead, this, [this, socket, address] { readPending(socket, address); });
        m_deviceSockets.insert(address.toIPv4Address(), socket);
    }
    return true;
}

bool UdpPort::addAddress(const QHostAddress &address, QString &error)
{
    if (m_deviceSockets.contains(address.toIPv4Address()))
        return true;
    QUdpSocket *socket = bindSocket(address, error);
    if (!socket)
        return false;
    connect(socket, &QUdpSocket::readyRead, this, [this, socket, address] { readPending(socket, address); });
    m_deviceSockets.insert(address.toIPv4Address(), socket);
    return true;
}

QUdpSocket *UdpPort::bindSocket(const QHostAddress &address, QString &error)
{
    // The receive buffer below is set after bind(), as before it there is no native socket for the
    // option to act on.
    auto *socket = new QUdpSocket(this);
    // The broadcast socket and the device sockets share the port.
    if (!socket->bind(address, m_port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        // The text is made before the delete, as the reason comes from the socket itself.
        error =
            QStringLiteral("cannot bind UDP %1:%2: %3").arg(address.toString()).arg(m_port).arg(socket->errorString());
        delete socket;
        return nullptr;
    }
    // Emulated devices share the machine with the program: a burst of requests
    // (the old protocol's information requests out of every PC address) must
    // wait here while the emulator gets its turn, as it would not have to on a
    // device of its own.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    return socket;
}

void UdpPort::readPending(QUdpSocket *socket, const QHostAddress &boundTo)
{
    // Emptied in one go: QUdpSocket does not emit readyRead() for later datagrams while earlier
    // ones are left unread.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (datagram.isValid())
            Q_EMIT datagramArrived(datagram, boundTo);
    }
}

bool UdpPort::trySend(const QHostAddress &from, const QByteArray &data, const QHostAddress &to, quint16 toPort)
{
    QUdpSocket *socket = m_deviceSockets.value(from.toIPv4Address());
    return socket && socket->writeDatagram(data, to, toPort) == data.size();
}

void UdpPort::send(const QHostAddress &from, const QByteArray &data, const QHostAddress &to, quint16 toPort)
{
    QUdpSocket *socket = m_deviceSockets.value(from.toIPv4Address());
    if (!socket) {
        EventLog::error(QStringLiteral("no socket for %1:%2").arg(from.toString()).arg(m_port));
        return;
    }
    // writeDatagram() returns -1 on failure, which never equals a size; the fault is logged and
    // the caller is not told.
    if (socket->writeDatagram(data, to, toPort) != data.size())
        EventLog::error(QStringLiteral("send from %1:%2 to %3:%4 failed: %5")
                            .arg(from.toString())
                            .arg(m_port)
                            .arg(to.toString())
                            .arg(toPort)
                            .arg(socket->errorString()));
}
