/*
 * Writes each event as one UTF-8 line, flushed at once, and escapes device texts so that blanks
 * can separate fields.
 */
#include "tools/devemu/EventLog.h"

#include <cstdio>

void EventLog::line(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void EventLog::error(const QString &text)
{
    const QByteArray bytes = "skerrow-devemu: " + text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

QString EventLog::field(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (const char c : bytes) {
        // Unsigned, so that byte 0xC3 is written as %C3 and not as a negative number.
        const auto byte = static_cast<quint8>(c);
        // The blank, 0x20, lies just outside the range and becomes %20.
        if (byte > 0x20 && byte < 0x7F && byte != '%' && byte != '"')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString EventLog::field(const QString &text)
{
    return field(text.toUtf8());
}
