#include "services/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString DataFolder::path()
{
    // Without an application object the program's folder is unknown, and
    // the program is taken as installed.
    const QString programFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return pathFor(programFolder);
}

QString DataFolder::pathFor(const QString &programFolder)
{
    // A file, not a folder of that name: the archive ships one, and nothing
    // else should switch the mode by accident.
    if (!programFolder.isEmpty() && QFileInfo(QDir(programFolder).filePath(QStringLiteral("portable"))).isFile())
        return QDir(programFolder).filePath(QStringLiteral("data"));
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
