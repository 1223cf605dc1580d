#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

// Which link carries which IPv4 address of this host, as the interfaces
// were when the emulator started.
class InterfaceMap
{
public:
    InterfaceMap();

    // Index of the interface that carries ADDRESS, 0 when it is none of ours.
    int indexOf(const QHostAddress &address) const;
    QString nameOf(int index) const;

private:
    QHash<quint32, int> m_indexByAddress;
    QHash<int, QString> m_nameByIndex;
};
