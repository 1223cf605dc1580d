#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class QSocketNotifier;

// The IPv4 UDP datagrams that cross one link of the lab, as a packet
// capture would show them, read from inside another namespace of the lab
// (the router's, say) with a packet socket: what a program sent, whether or
// not anything answered or even took it. Linux only (setns, AF_PACKET).
class WireTap : public QObject
{
    Q_OBJECT

public:
    struct Datagram
    {
        // Towards the namespace the tap is in (false: leaving it).
        bool incoming = false;
        quint32 source = 0;
        quint32 destination = 0;
        quint16 sourcePort = 0;
        quint16 destinationPort = 0;
        QByteArray payload;
    };

    explicit WireTap(QObject *parent = nullptr);
    ~WireTap() override;

    // Listens on LINK of namespace NETNS from now on; false with the reason
    // in ERROR. Every datagram that crosses the link after it returns is seen.
    bool start(const QString &netns, const QString &link, QString *error);

    // What crossed the link so far, in the order it did.
    QVector<Datagram> datagrams();
    void clear();

private:
    void readPending();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QVector<Datagram> m_datagrams;
};
