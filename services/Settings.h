#pragma once

#include <QSettings>

// The program's one settings store: "settings.ini" beside the log file.
class Settings : public QSettings
{
public:
    static QSettings *instance();

private:
    explicit Settings(const QString &path);
};
