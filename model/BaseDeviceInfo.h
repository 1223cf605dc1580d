#pragma once

#include <QMetaType>
#include <QString>

// One device as one reply described it. Two replies of the same device are
// two independent records.
struct BaseDeviceInfo
{
    qint32 deviceType = -1;
    QString name;
    QString ipAddress;
    QString serialNumber;
    QString firmwareVersion;
    QString macAddress;
    // The search range whose probe reached the device behind a router; empty
    // for a device that answered a broadcast.
    QString foundInRange;
};

Q_DECLARE_METATYPE(BaseDeviceInfo)
