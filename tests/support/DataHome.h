#pragma once

#include <QString>
#include <QTemporaryDir>

// The folder that holds the program's data folder ("<path>/Ostrel
// Engineering/Skerrow", with the log and settings.ini), set up for a test
// before anything computes a path from it, with the application named as the
// program names itself.
// On Linux a temporary folder that XDG_DATA_HOME points at, so that tests
// leave the user's own files alone. On Windows the user's roaming application
// data folder (%APPDATA%), which no variable redirects: the Windows tests run
// only under tests/lab/wine.sh, which gives every run a fresh Wine prefix.
class DataHome
{
public:
    DataHome();

    bool isValid() const;
    QString path() const;
    // Where the log and the settings file go.
    QString folder() const;

private:
    QTemporaryDir m_dir;
};
