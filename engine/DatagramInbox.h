#pragma once

#include <QByteArray>
#include <QNetworkDatagram>
#include <QPointer>
#include <QVector>

#include <deque>

class QUdpSocket;

// Datagrams read from a worker's sockets ahead of their decoding. A burst of
// replies comes faster than a family decodes it; read as it comes, it waits
// here instead of overflowing the sockets' receive buffers, where the kernel
// drops what does not fit without a word.
class DatagramInbox
{
public:
    // What may wait here at most (payload plus a fixed cost per datagram);
    // beyond it, datagrams stay in the kernel's buffers.
    static constexpr qint64 MaxBytes = 32 * 1024 * 1024;
    // The largest datagram UDP over IPv4 carries, and more.
    static constexpr int MaxDatagramBytes = 64 * 1024;

    // SOCKET is read from now on, until it is deleted or the inbox cleared.
    void addSocket(QUdpSocket *socket);
    // Reads what waits in SOCKET, or in every socket, up to the bound.
    void readSocket(QUdpSocket *socket);
    void readSockets();

    bool isEmpty() const { return m_datagrams.empty(); }
    QNetworkDatagram takeFirst();
    void clear();

private:
    static qint64 costOf(const QNetworkDatagram &datagram);

    QVector<QPointer<QUdpSocket>> m_sockets;
    std::deque<QNetworkDatagram> m_datagrams;
    QByteArray m_buffer;
    qint64 m_bytes = 0;
};
