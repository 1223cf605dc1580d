#pragma once

#include "app/LocalNetworks.h"
#include "model/BaseDeviceInfo.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

class QTreeWidgetItem;

// Marks the rows whose address an installer cannot use as it is: a device
// outside every network of the PC, and two devices answering from one
// address. A mark is an icon in the address cell with a tool tip; the cell's
// text stays the address, so copying and sorting are untouched.
class AddressHints
{
public:
    // Forgets the rows of the last search; the networks are the PC's as the
    // new search uses them.
    void reset(const QList<LocalNetworks::Network> &networks);

    // Marks ITEM (a row just added for RECORD) and, when it is a second
    // device on an address, the rows of the devices already there.
    void add(QTreeWidgetItem *item, const BaseDeviceInfo &record);

    // What tells two devices apart: the MAC address, or the serial number
    // where the reply carries no MAC address.
    static QString identity(const BaseDeviceInfo &record);

    // The tool tip of a device outside every one of NETWORKS; empty when it
    // is inside one, or when its address is no IPv4 address.
    static QString outsideText(const BaseDeviceInfo &record, const QList<LocalNetworks::Network> &networks);

    // The tool tip of a device that shares its address with OTHERS.
    static QString conflictText(const BaseDeviceInfo &record, const QList<BaseDeviceInfo> &others);

    // Family, name, serial number and MAC address, as a tool tip names a device.
    static QString describeDevice(const BaseDeviceInfo &record);

private:
    struct Device
    {
        BaseDeviceInfo record;
        QList<QTreeWidgetItem *> rows;
    };

    void mark(QTreeWidgetItem *item, const BaseDeviceInfo &record, const QList<BaseDeviceInfo> &others) const;

    QList<LocalNetworks::Network> m_networks;
    // Address text -> the distinct devices that answered from it, by identity.
    QHash<QString, QMap<QString, Device>> m_devicesByAddress;
};
