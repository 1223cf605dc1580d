#pragma once

#include "tools/devemu/ControlLines.h"

#include <QByteArray>
#include <QFile>
#include <QObject>

class QFileSystemWatcher;

// Commands appended to a file, one a line (skerrow-devemu --control-file), for
// a test that cannot write to the emulator's standard input: a Windows test
// program under Wine starts it detached, without one. The file is watched,
// and what is appended is read as it comes, in order; what it held at the
// start is read first.
class ControlFile : public QObject
{
    Q_OBJECT

public:
    explicit ControlFile(const QString &path, QObject *parent = nullptr);

    // Opens the file, made empty when it does not exist yet; false with the
    // reason when it cannot be read or is no regular file.
    bool open(QString &error);

Q_SIGNALS:
    void command(const QByteArray &line);

private:
    void readPending();

    QFile m_file;
    QFileSystemWatcher *m_watcher;
    ControlLines m_lines;
};
