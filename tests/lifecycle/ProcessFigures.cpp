#include "ProcessFigures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

#include <malloc.h>

namespace {
int entries(const QString &folder)
{
    return static_cast<int>(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}
} // namespace

ProcessFigures ProcessFigures::now()
{
    // Qt's global thread pool ends an idle thread, and the event descriptor
    // it may hold, only after half a minute: its threads are ended first, so
    // that counts taken at different times compare.
    QThreadPool::globalInstance()->waitForDone();
    ProcessFigures figures;
    // The listing itself holds one descriptor on the folder while it reads.
    figures.descriptors = entries(QStringLiteral("/proc/self/fd")) - 1;
    figures.threads = entries(QStringLiteral("/proc/self/task"));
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

QStringList ProcessFigures::descriptorTargets()
{
    QStringList targets;
    const QDir folder(QStringLiteral("/proc/self/fd"));
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names)
        targets.append(name + QStringLiteral(" -> ") + QFileInfo(folder.filePath(name)).symLinkTarget());
    return targets;
}

QString ProcessFigures::descriptorChange(const QStringList &before, const QStringList &after)
{
    QStringList opened;
    QStringList closed;
    for (const QString &entry : after) {
        if (!before.contains(entry))
            opened.append(entry);
    }
    for (const QString &entry : before) {
        if (!after.contains(entry))
            closed.append(entry);
    }
    return QStringLiteral("opened: %1; closed: %2")
        .arg(opened.join(QStringLiteral(", ")), closed.join(QStringLiteral(", ")));
}
