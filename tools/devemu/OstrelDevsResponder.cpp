#include "tools/devemu/OstrelDevsResponder.h"

Answer OstrelDevsResponder::respond(quint16, const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                                    const QString &)
{
    Answer answer;
    if (request != QByteArray::fromHex("FF0402FB"))
        return answer;
    answer.request = QStringLiteral("ostreldevs");
    for (const DeviceEntry *device : devices)
        answer.replies.append({device, QStringLiteral("ostreldevs"), reply(*device)});
    return answer;
}

QByteArray OstrelDevsResponder::reply(const DeviceEntry &device)
{
    QByteArray bytes(84, '\0');
    bytes[1] = static_cast<char>(device.frameLength);
    bytes[2] = static_cast<char>(device.frameType);
    if (device.hasMode(QStringLiteral("badtype"))) {
        bytes[1] = 3;
        bytes[2] = 3;
    }
    bytes[3] = static_cast<char>(device.firmwareFormat);
    bytes[4] = static_cast<char>(device.serialByte);
    bytes.replace(9, 6, device.mac);
    for (int i = 0; i < 4; ++i)
        bytes[15 + i] = static_cast<char>((device.firmware >> (8 * i)) & 0xFF);
    bytes.replace(19, device.name.size(), device.name);

    // Byte 0 is not examined by a reader, so it carries the checksum. A frame
    // length from 85 to 127 would run past the reply: the sum then covers all
    // 84 bytes. A length of 0 or less (as a signed byte) needs no sum.
    const auto length = static_cast<qint8>(bytes.at(1));
    if (length >= 1) {
        const int covered = qMin<int>(length, 84);
        quint8 sum = 0;
        for (int i = 1; i < covered; ++i)
            sum = static_cast<quint8>(sum + static_cast<quint8>(bytes.at(i)));
        bytes[0] = static_cast<char>(static_cast<quint8>(0x100 - sum));
        if (device.hasMode(QStringLiteral("badsum")))
            bytes[0] = static_cast<char>(static_cast<quint8>(bytes.at(0)) + 1);
    } else {
        bytes[0] = '\xFF';
    }
    if (device.hasMode(QStringLiteral("short")))
        bytes.chop(1);
    if (device.hasMode(QStringLiteral("long")))
        bytes.append('\0');
    return bytes;
}
