#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// The PC's own IPv4 networks as a search uses them: every IPv4 address of
// every interface that is up and running (it has a carrier) and not the
// loopback, with its prefix.
class LocalNetworks
{
public:
    struct Network
    {
        QString adapter;
        QHostAddress address;
        int prefixLength = 32;
    };

    static QList<Network> current();

    // True when ADDRESS lies inside one of NETWORKS.
    static bool contains(const QList<Network> &networks, const QHostAddress &address);

    // "10.71.1.1/24 (lanA)"
    static QString describe(const Network &network);
};
