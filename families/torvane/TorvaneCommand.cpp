#include "families/torvane/TorvaneCommand.h"

#include "families/torvane/Crc16.h"
#include "families/torvane/TorvaneConfig.h"

#include <QStringList>

namespace {
// The port on which the device answers identify requests after the change.
constexpr int IdentifyPort = 10001;
} // namespace

quint32 ipv4ToNumber(const QString &text)
{
    // Parsed by hand: QHostAddress reads "010" as octal and "1.2.3" as a
    // short form, but the address editor hands over plain decimal octets,
    // leading zeros included ("192.168.001.010" is 192.168.1.10).
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return 0;
    quint32 value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return 0;
        }
        const uint octet = part.toUInt();
        if (octet > 255)
            return 0;
        value = (value << 8) | octet;
    }
    return value;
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
