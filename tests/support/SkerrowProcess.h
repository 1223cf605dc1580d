#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>

// The built program, started as a user starts it (no options) on an X
// display, with its application data folder under a folder of the test's.
class SkerrowProcess
{
public:
    // DATA_HOME stands for the user's data folder (XDG_DATA_HOME).
    SkerrowProcess(const QString &dataHome, const QByteArray &display);
    ~SkerrowProcess();
    SkerrowProcess(const SkerrowProcess &) = delete;
    SkerrowProcess &operator=(const SkerrowProcess &) = delete;

    // A point of the list's first row, in the name column, in the main
    // window as laid out by default (below the filter field and the header,
    // right of the buttons), halfway down the row.
    static constexpr QPoint FirstRow{200, 80};

    // The folder of "Skerrow.log" and "settings.ini".
    static QString dataFolder(const QString &dataHome);
    QString logPath() const;
    QString settingsPath() const;

    // Starts the program; with WRAPPER, as the last argument of that command
    // line (say "unshare -m sh -c '...; exec \"$0\"'").
    bool start(const QStringList &wrapper = QStringList());
    QProcess &process() { return m_process; }

    // The message texts of the log, one per line, without time and level.
    QStringList logMessages() const;

private:
    QString m_dataHome;
    QByteArray m_display;
    QProcess m_process;
};
