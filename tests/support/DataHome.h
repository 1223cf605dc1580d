#pragma once

#include <QString>
#include <QTemporaryDir>

// A data folder of the test's own for the program's log and settings file:
// XDG_DATA_HOME points at a fresh temporary folder and the application has
// the program's names, before anything asks where its files go.
class DataHome
{
public:
    DataHome();

    bool isValid() const;
    // What XDG_DATA_HOME holds.
    QString path() const;
    // Where the log and the settings file go.
    QString folder() const;

private:
    QTemporaryDir m_dir;
};
