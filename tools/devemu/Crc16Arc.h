#pragma once

#include <QByteArray>

// CRC-16/ARC: polynomial 0x8005 reflected (0xA001), initial value 0, no final
// XOR. Torvane devices check their settings command with it, taken over the
// serial number's Latin-1 bytes and one zero byte.
quint16 crc16Arc(const QByteArray &bytes);
