#include "engine/LocalNetworks.h"

#include <QNetworkInterface>

QList<LocalNetworks::Network> LocalNetworks::current()
{
    QList<Network> networks;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        // Running as well as up: Qt 6 on Linux reports an interface without
        // carrier (its cable out) as up but not running, where Qt 5 reports it
        // as neither. Elsewhere an interface that is up is running.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // Some platforms report no mask for an address; it then stands for
            // itself alone.
            const int prefix = entry.prefixLength() < 0 ? 32 : entry.prefixLength();
            networks.append({iface.humanReadableName(), entry.ip(), prefix});
        }
    }
    return networks;
}

bool LocalNetworks::contains(const QList<Network> &networks, const QHostAddress &address)
{
    // An IPv4-mapped IPv6 address counts as IPv6 here and lies in no network.
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    for (const Network &network : networks) {
        if (address.isInSubnet(network.address, network.prefixLength))
            return true;
    }
    return false;
}

QString LocalNetworks::describe(const Network &network)
{
    // The adapter's name goes in last, so a "%1" within it is not taken for a place marker.
    return QStringLiteral("%1/%2 (%3)").arg(network.address.toString()).arg(network.prefixLength).arg(network.adapter);
}
