#include "families/torvane/TorvaneCommand.h"

#include "families/torvane/Crc16.h"
#include "families/torvane/TorvaneConfig.h"
#include "engine/DottedQuad.h"

#include <QStringList>

namespace {
// The port on which the device answers identify requests after the change.
constexpr int IdentifyPort = 10001;
} // namespace

quint32 ipv4ToNumber(const QString &text)
{
    quint32 value = 0;
    return DottedQuad::parse(text, &value) ? value : 0;
}

QString buildSettingsCommand(const TorvaneConfig &config)
{
    // One pass over all placeholders: a serial number from the network may
    // itself contain "%2" and must not be filled in by a later argument.
    const QString crc = QString::number(calculateCRC16(config.serialNumber));
    const QString port = QString::number(IdentifyPort);
    if (config.automatic)
        return QStringLiteral("INTS:%1,%2,%3,%4").arg(config.serialNumber, crc, QStringLiteral("1"), port);
    return QStringLiteral("INTS:%1,%2,%3,%4,%5,%6,%7")
        .arg(config.serialNumber, crc, QStringLiteral("0"), port, QString::number(ipv4ToNumber(config.ipAddress)),
             QString::number(ipv4ToNumber(config.subnetMask)), QString::number(ipv4ToNumber(config.gateway)));
}
