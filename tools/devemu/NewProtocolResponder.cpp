/*
 * Answers one exact request with a 204-byte reply for each device passed in, built as zeros with
 * fields written at fixed offsets and then altered by the device's modes; other requests get an
 * Answer without replies.
 */
#include "tools/devemu/NewProtocolResponder.h"

Answer NewProtocolResponder::respond(quint16, const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                                     const QString &)
{
    Answer answer;
    if (request != QByteArray::fromHex("CDF1000000000009F938A8DF"))
        return answer;
    answer.request = QStringLiteral("new");
    for (const DeviceEntry *device : devices)
        answer.replies.append({device, QStringLiteral("new"), reply(*device)});
    return answer;
}

QByteArray NewProtocolResponder::reply(const DeviceEntry &device)
{
    QByteArray bytes(204, '\0');
    bytes.replace(0, 8, QByteArray::fromHex("E1980000C0000009"));
    if (device.hasMode(QStringLiteral("badsig")))
        bytes[4] = '\xC1';
    const quint32 ip = device.payloadIp.toIPv4Address();
    for (int i = 0; i < 4; ++i)
        bytes[68 + i] = static_cast<char>((ip >> (24 - 8 * i)) & 0xFF);
    bytes.replace(80, 6, device.mac);
    // Each text ends with a zero byte before the next field; the device list
    // keeps them short enough.
    bytes.replace(120, device.name2.size(), device.name2);
    // name2 has bytes 120 to 123, so three characters and a zero; anything longer is overwritten
    // from 124 on.
    bytes.replace(124, device.name1.size(), device.name1);
    bytes.replace(140, device.serial.size(), device.serial);
    // Low byte first, unlike the address: 0x0203 gives 03 02.
    bytes[148] = static_cast<char>(device.firmware & 0xFF);
    bytes[149] = static_cast<char>((device.firmware >> 8) & 0xFF);
    if (device.hasMode(QStringLiteral("short")))
        bytes.chop(1);
    if (device.hasMode(QStringLiteral("long")))
        bytes.append('\0');
    return bytes;
}
