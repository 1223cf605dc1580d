#pragma once

#include <QByteArray>
#include <QString>

// The emulator's output: one line per event on stdout, flushed at once so a
// test reading the pipe sees it without delay; faults go to stderr.
class EventLog
{
public:
    static void line(const QString &text);
    static void error(const QString &text);

    // Device texts as one blank-free field: bytes outside printable ASCII,
    // blanks, '"' and '%' become %HH, the device list's own escape; an empty
    // text is written "".
    static QString field(const QByteArray &bytes);
    static QString field(const QString &text);
};
