#include "ProcessFigures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <malloc.h>

namespace {
int entries(const QString &folder)
{
    return static_cast<int>(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}
// Qt's global thread pool keeps an idle thread for half a minute before it
// ends it; those threads, named "Thread (pooled)", are not counted.
int ownThreads()
{
    int count = 0;
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!name.open(QIODevice::ReadOnly) || name.readAll().trimmed() != "Thread (pooled)")
            ++count;
    }
    return count;
}
} // namespace

ProcessFigures ProcessFigures::now()
{
    ProcessFigures figures;
    // The listing itself holds one descriptor on the folder while it reads.
    figures.descriptors = entries(QStringLiteral("/proc/self/fd")) - 1;
    figures.threads = ownThreads();
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QRegularExpression rss(QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = rss.match(QString::fromLatin1(status.readAll()));
        if (match.hasMatch())
            figures.residentKb = match.captured(1).toLongLong();
    }
    // Under AddressSanitizer the allocator is its own and this reads 0.
    figures.heapInUseBytes = static_cast<qint64>(mallinfo2().uordblks);
    return figures;
}

QString ProcessFigures::toString() const
{
    return QStringLiteral("descriptors %1, threads %2, resident %3 kB, heap in use %4 kB")
        .arg(descriptors)
        .arg(threads)
        .arg(residentKb)
        .arg(heapInUseBytes / 1024);
}
