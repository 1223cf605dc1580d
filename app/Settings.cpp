/*
 * Shares one INI file in the application data folder, whose path is fixed at the first call, so
 * the application's names must be set before it.
 */
#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

Settings::Settings(const QString &path)
    : QSettings(path, QSettings::IniFormat)
{
}

QSettings *Settings::instance()
{
    static const QString path =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/settings.ini");
    static Settings settings(path);
    static const bool folderMade = QDir().mkpath(QFileInfo(path).absolutePath());
    Q_UNUSED(folderMade)
    return &settings;
}
