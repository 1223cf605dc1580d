#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>

#include <mutex>

class QUdpSocket;
class NamespaceThread;

// A device played in the lab's devices namespace: it listens on a port for
// broadcasts and answers every datagram with a fixed reply.
class UdpPeer : public QObject
{
    Q_OBJECT

public:
    struct Received
    {
        QHostAddress sender;
        quint16 senderPort;
        QByteArray data;
    };

    // Opens the socket inside a thread of the devices namespace.
    static UdpPeer *start(NamespaceThread &thread, quint16 port, const QByteArray &reply);

    QList<Received> received() const;

private:
    UdpPeer(quint16 port, const QByteArray &reply);
    bool open();
    void readPending();

    quint16 m_port;
    QByteArray m_reply;
    QUdpSocket *m_socket = nullptr;
    // std::mutex rather than QMutex, which ThreadSanitizer cannot see.
    mutable std::mutex m_mutex;
    QList<Received> m_received;
};
