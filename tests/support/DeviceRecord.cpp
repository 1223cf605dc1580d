#include "DeviceRecord.h"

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
