#pragma once

#include <QByteArray>
#include <QString>

// A file the program writes for the user (a list, a site, a report, results,
// reservations): written whole or not at all, so that a full disk or a crash
// leaves the file that was there before.
class SavedFile
{
public:
    // Writes BYTES to PATH through a temporary file beside it, renamed over
    // PATH once every byte is on disk. False, with ERROR set to the system's
    // reason, when any step fails; PATH is then as it was.
    static bool write(const QString &path, const QByteArray &bytes, QString *error);
};
