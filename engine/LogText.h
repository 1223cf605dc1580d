#pragma once

#include <QString>

// Log lines written without QDebug's stream, for the lines logged once per
// reply: in a burst, building the line item by item through QDebug cost more
// than reading the datagram. The text is what QDebug writes, to the byte.
class LogText
{
public:
    // VALUE in double quotes, as QDebug quotes a text: backslash escapes for
    // quotes, backslashes and what cannot be printed.
    static QString quoted(const QString &value);

    // Sends LINE to the installed message handler at debug level, as
    // qDebug().noquote() << LINE would.
    static void debug(const QString &line);
};
