#include "families/torvane/Crc16.h"

#include <QByteArray>

quint16 calculateCRC16(const QString &text)
{
    // The device checks the serial number together with its C string
    // terminator, so the zero byte belongs to the checked data.
    QByteArray bytes = text.toLatin1();
    bytes.append('\0');

    quint16 crc = 0;
    for (const char c : qAsConst(bytes)) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 1u)
                crc = static_cast<quint16>((crc >> 1) ^ 0xA001u);
            else
                crc = static_cast<quint16>(crc >> 1);
        }
    }
    return crc;
}
