#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QUdpSocket;

// Plays new-protocol devices in the lab's devices namespace. One listener on
// port 51455 hears every broadcast probe; each device answers the probes from
// one PC address, from a socket bound to its own address on that link.
// Lives in a NamespaceThread; open() must run there.
class NewProtocolPeer : public QObject
{
    Q_OBJECT

public:
    struct Device
    {
        QString address;
        QString answeredPcAddress;
        QByteArray reply;
    };

    explicit NewProtocolPeer(const QList<Device> &devices);

    // An empty text when every socket is bound, else what failed.
    QString open();

Q_SIGNALS:
    // Every datagram the listener hears, answered or not.
    void received(const QString &pcAddress, const QByteArray &payload);

private:
    void readListener();

    QList<Device> m_devices;
    QUdpSocket *m_listener = nullptr;
    QList<QUdpSocket *> m_deviceSockets;
};
