#include "tools/devemu/ControlFile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

ControlFile::ControlFile(const QString &path, QObject *parent)
    : QObject(parent)
    , m_file(path)
    , m_watcher(new QFileSystemWatcher(this))
{
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &ControlFile::readPending);
}

bool ControlFile::open(QString &error)
{
    const QString path = m_file.fileName();
    if (!QFileInfo::exists(path)) {
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly | QIODevice::Append)) {
            error = QStringLiteral("%1: %2").arg(path, create.errorString());
            return false;
        }
    }
    // A named pipe would block the open, a device never end.
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("%1: not a regular file").arg(path);
        return false;
    }
    // Unbuffered: each read after the end asks the file again.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        error = QStringLiteral("%1: %2").arg(path, m_file.errorString());
        return false;
    }
    if (!m_watcher->addPath(path)) {
        error = QStringLiteral("%1: cannot be watched").arg(path);
        return false;
    }
    // What the file already holds, once the event loop runs: the commands
    // are answered after "ready".
    QTimer::singleShot(0, this, &ControlFile::readPending);
    return true;
}

void ControlFile::readPending()
{
    char buffer[4096];
    qint64 got;
    // To the end as it is now: what is appended later brings another change.
    while ((got = m_file.read(buffer, sizeof buffer)) > 0) {
        const QList<QByteArray> lines = m_lines.take(buffer, static_cast<int>(got));
        for (const QByteArray &line : lines)
            Q_EMIT command(line);
    }
}
