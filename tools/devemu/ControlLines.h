#pragma once

#include <QByteArray>
#include <QList>

// Control commands, one a line, as the bytes of standard input or of a
// control file arrive: a line is taken once its end has come. A line longer
// than MaxLine is no command: dropped up to its end.
class ControlLines
{
public:
    static constexpr int MaxLine = 4096;

    // The lines BYTES complete, blank ones left out.
    QList<QByteArray> take(const char *bytes, int size);

private:
    QByteArray m_partial;
    bool m_dropping = false;
};
