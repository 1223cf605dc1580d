#pragma once

#include <QString>
#include <QtGlobal>

// CRC-16/ARC of the text's Latin-1 bytes followed by one zero byte: the check
// value a Torvane device expects next to its serial number in a settings
// command. A character outside Latin-1 counts as "?".
quint16 calculateCRC16(const QString &text);
