/*
 * Recognises two requests by exact comparison and answers with one reply for each device passed
 * in. The first request normally gets identification and the second gets information. Both
 * builders write fields at fixed offsets and apply the modes that spoil a signature, and the
 * information reply can also get a wrong length.
 */
#include "tools/devemu/OldProtocolResponder.h"

namespace {
const QByteArray probe = QByteArray::fromHex("000100F6");
const QByteArray informationRequest = QByteArray::fromHex("000100E2");
// Bytes 4..23 of the identification reply, as the devices in the field send them.
const QByteArray identificationMiddle = QByteArray::fromHex("00202002583920000110000062A70D30FF000000");
} // namespace

Answer OldProtocolResponder::respond(quint16, const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                                     const QString &)
{
    Answer answer;
    if (request == probe) {
        answer.request = QStringLiteral("old");
        for (const DeviceEntry *device : devices) {
            // A device in noident mode skips the identification step.
            if (device->hasMode(QStringLiteral("noident")))
                answer.replies.append({device, QStringLiteral("old-info"), informationReply(*device)});
            else
                answer.replies.append({device, QStringLiteral("old"), identificationReply(*device)});
        }
    } else if (request == informationRequest) {
        answer.request = QStringLiteral("old-info");
        for (const DeviceEntry *device : devices)
            answer.replies.append({device, QStringLiteral("old-info"), informationReply(*device)});
    }
    return answer;
}

QByteArray OldProtocolResponder::identificationReply(const DeviceEntry &device)
{
    // Four header bytes and twenty fixed bytes come before the MAC, so a six-byte MAC makes 30.
    QByteArray reply = QByteArray::fromHex("000000F7") + identificationMiddle + device.mac;
    if (device.hasMode(QStringLiteral("badident")))
        reply[3] = '\xF8';
    return reply;
}

QByteArray OldProtocolResponder::informationReply(const DeviceEntry &device)
{
    QByteArray reply(130, '\0');
    reply.replace(0, 5, QByteArray::fromHex("000000D2FF"));
    if (device.hasMode(QStringLiteral("badsig")))
        reply[4] = '\xFE';
    // High byte first: 0x0203 puts 02 in byte 28 and 03 in byte 29.
    reply[28] = static_cast<char>((device.firmware >> 8) & 0xFF);
    reply[29] = static_cast<char>(device.firmware & 0xFF);
    // Each replace() takes out as many bytes as it puts in, so the size stays 130 while the text
    // fits: up to 23 bytes for the name at 107.
    reply.replace(31, device.serial.size(), device.serial);
    reply.replace(107, device.name.size(), device.name);
    if (device.hasMode(QStringLiteral("short")))
        reply.chop(1);
    if (device.hasMode(QStringLiteral("long")))
        reply.append('\0');
    return reply;
}
