#include "UnixProgram.h"

#include <windows.h>

#include <cstring>

namespace UnixProgram {

namespace {

// One argument as the Windows command line quotes it, so that Wine splits
// the line back into the same arguments for the Unix program.
QString quoted(const QString &argument)
{
    if (!argument.isEmpty() && !argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('\t'))
        && !argument.contains(QLatin1Char('"')))
        return argument;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        if (c == QLatin1Char('"'))
            backslashes = backslashes * 2 + 1;
        out += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        out += c;
    }
    // Before the closing quote, every backslash doubled.
    out += QString(backslashes * 2, QLatin1Char('\\'));
    return out + QLatin1Char('"');
}

} // namespace

bool startDetached(const QString &program, const QStringList &arguments)
{
    QString line = quoted(program);
    for (const QString &argument : arguments)
        line += QLatin1Char(' ') + quoted(argument);
    std::wstring command = line.toStdWString();
    STARTUPINFOW startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    std::memset(&info, 0, sizeof info);
    return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info)
        != 0;
}

} // namespace UnixProgram
