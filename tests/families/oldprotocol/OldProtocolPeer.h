#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QUdpSocket;

// Plays old-protocol devices in the lab's devices namespace. One listener on
// port 30718 hears every broadcast; each device answers from a socket bound
// to its own address, so the PC sees one sender per device. Only datagrams
// from one PC address are answered, which keeps the count of replies plain.
// Lives in a NamespaceThread; open() must run there.
class OldProtocolPeer : public QObject
{
    Q_OBJECT

public:
    struct Device
    {
        QString address;
        QByteArray mac;
        QByteArray serial;
        QByteArray name;
        QByteArray firmware;
    };

    OldProtocolPeer(const QList<Device> &devices, const QString &answeredPcAddress);

    // An empty text when every socket is bound, else what failed.
    QString open();

Q_SIGNALS:
    // Every datagram the listener hears, answered or not.
    void received(const QString &pcAddress, const QByteArray &payload);

private:
    void readListener();

    QList<Device> m_devices;
    QString m_answeredPcAddress;
    QUdpSocket *m_listener = nullptr;
    QList<QUdpSocket *> m_deviceSockets;
};
