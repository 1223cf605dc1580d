#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QNetworkDatagram;
class QUdpSocket;

// One UDP port of the emulated devices: a socket on 0.0.0.0 that hears the
// limited broadcasts, and one socket per device address on the same port, so
// that every answer leaves from the device's own address and port.
class UdpPort : public QObject
{
    Q_OBJECT

public:
    explicit UdpPort(quint16 port, QObject *parent = nullptr);

    bool open(const QList<QHostAddress> &deviceAddresses, QString &error);
    // A socket on ADDRESS too, for a device that moved there.
    bool addAddress(const QHostAddress &address, QString &error);
    void send(const QHostAddress &from, const QByteArray &data, const QHostAddress &to, quint16 toPort);
    // As send, without a fault line: a flood counts its failed sends itself.
    bool trySend(const QHostAddress &from, const QByteArray &data, const QHostAddress &to, quint16 toPort);
    quint16 port() const { return m_port; }

Q_SIGNALS:
    // BOUNDTO is the device address of the socket that received it, null for
    // the broadcast socket.
    void datagramArrived(const QNetworkDatagram &datagram, const QHostAddress &boundTo);

private:
    QUdpSocket *bindSocket(const QHostAddress &address, QString &error);
    void readPending(QUdpSocket *socket, const QHostAddress &boundTo);

    quint16 m_port;
    QHash<quint32, QUdpSocket *> m_deviceSockets;
};
