#pragma once

#include "tools/devemu/DeviceEntry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QVector>

// The PC-side sockets the devices have heard a request from lately, with the
// family whose port the request came to: where unsolicited datagrams go. A
// search opens fresh sockets, so only recent ones are worth a datagram.
class PeerBook
{
public:
    struct Peer
    {
        QHostAddress address;
        quint16 port = 0;
        DeviceFamily family = DeviceFamily::Old;
    };

    PeerBook();

    void heard(const QHostAddress &address, quint16 port, DeviceFamily family);
    // Every peer heard within the last WITHINMS milliseconds, oldest first.
    QVector<Peer> recent(qint64 withinMs) const;

private:
    struct Entry
    {
        Peer peer;
        qint64 heardAt = 0;
    };

    QElapsedTimer m_clock;
    QHash<QString, Entry> m_peers;
};
