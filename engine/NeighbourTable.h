#pragma once

#include <QByteArray>
#include <QHash>

// The kernel's IPv4 neighbour table (ARP cache) of this network namespace,
// read through netlink: what the kernel learned when it asked ARP for an
// address. Readable without privileges. Linux only.
class NeighbourTable
{
public:
    enum class State { Waiting, Answered, Failed };
    struct Entry
    {
        State state = State::Waiting;
        QByteArray linkAddress;
    };

    // Every entry by its IPv4 address (host order). Empty when the table
    // cannot be read.
    static QHash<quint32, Entry> read();
};
