#include "services/Logger.h"

#include "services/DataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <mutex>

namespace {
// A std::mutex rather than a QMutex: ThreadSanitizer cannot see QMutex, whose
// locking happens inside the uninstrumented Qt library, and would report the
// QFile writes this lock serialises.
std::mutex mutex;

// The local time of the current second, formatted once per second. Working
// out local time looks the time zone up again (with glibc a file system call
// each time), which in a burst of "Found" lines cost more than all the rest
// of the line; the text of one second does not change within it. Used under
// the mutex, and kept beside it so that both outlive any late message.
qint64 timestampSecond = -1;
QString timestampText;

QString currentTimestamp()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now / 1000 != timestampSecond) {
        timestampSecond = now / 1000;
        timestampText =
            QDateTime::fromMSecsSinceEpoch(timestampSecond * 1000).toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
    }
    return timestampText;
}
} // namespace

QFile *Logger::m_logFile = nullptr;

const QHash<QtMsgType, QString> Logger::contextNames = {
    {QtDebugMsg, QStringLiteral(" DEBUG  ")},   {QtInfoMsg, QStringLiteral("  INFO  ")},
    {QtWarningMsg, QStringLiteral("WARNING ")}, {QtCriticalMsg, QStringLiteral("CRITICAL")},
    {QtFatalMsg, QStringLiteral(" FATAL  ")},
};

void Logger::init()
{
    if (m_logFile)
        return;
    m_logFile = new QFile(getLogPath());
    m_logFile->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
    qInstallMessageHandler(Logger::messageHandler);
}

QString Logger::getLogPath()
{
    const QString location = DataFolder::path();
    QDir().mkpath(location);
    return location + QStringLiteral("/Skerrow.log");
}

void Logger::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    Q_UNUSED(context)
    // Nothing in here may log: the mutex is not recursive.
    const std::lock_guard<std::mutex> lock(mutex);
    const QString level = contextNames.value(type);
    const QString timestamp = currentTimestamp();
    // One multi-argument substitution, so a percent sign in msg stays as it is.
    const QString line = QStringLiteral("%1 %2 %3\n").arg(timestamp, level, msg);
    if (m_logFile && m_logFile->isOpen()) {
        m_logFile->write(line.toUtf8());
        m_logFile->flush();
    }
}
