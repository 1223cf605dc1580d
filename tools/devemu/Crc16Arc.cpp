/*
 * Computes the checksum bit by bit, low bit first, without a table; empty input gives 0.
 */
#include "tools/devemu/Crc16Arc.h"

quint16 crc16Arc(const QByteArray &bytes)
{
    quint16 crc = 0;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    return crc;
}
