/*
 * Takes one snapshot of the host's network interfaces in the constructor and answers lookups from
 * two hashes, so links or addresses that change later are not seen.
 */
#include "tools/devemu/InterfaceMap.h"

#include <QNetworkInterface>

InterfaceMap::InterfaceMap()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        m_nameByIndex.insert(interface.index(), interface.name());
        const QList<QNetworkAddressEntry> entries = interface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                m_indexByAddress.insert(entry.ip().toIPv4Address(), interface.index());
        }
    }
}

int InterfaceMap::indexOf(const QHostAddress &address) const
{
    // A failed conversion also returns a number, so isIpv4 decides; non-IPv4 and unknown addresses
    // both give 0.
    bool isIpv4 = false;
    const quint32 value = address.toIPv4Address(&isIpv4);
    return isIpv4 ? m_indexByAddress.value(value, 0) : 0;
}

QString InterfaceMap::nameOf(int index) const
{
    return m_nameByIndex.value(index, QStringLiteral("?"));
}
