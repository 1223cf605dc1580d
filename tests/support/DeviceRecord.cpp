/*
 * Builds device records from plain values and turns a table's word into a family number, so that
 * tests need no emulator.
 */
#include "DeviceRecord.h"

#include "model/DeviceTypes.h"

BaseDeviceInfo deviceRecord(int type, const QString &ip, const QString &name, const QString &serial,
                            const QString &firmware, const QString &mac)
{
    BaseDeviceInfo info;
    info.deviceType = type;
    info.ipAddress = ip;
    info.name = name;
    info.serialNumber = serial;
    info.firmwareVersion = firmware;
    info.macAddress = mac;
    return info;
}

int deviceFamily(const QString &word)
{
    if (word == QLatin1String("torvane"))
        return Torvane;
    if (word == QLatin1String("ostrel"))
        return OstrelDevs;
    if (word == QLatin1String("new"))
        return NewProtocol;
    // Words are compared case by case: "Torvane" with a capital also ends here.
    return OldProtocol;
}
