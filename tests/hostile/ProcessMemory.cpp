/*
 * Both sizes come from one lookup that reads the whole status text afresh on each call; -1 means
 * the file would not open or has no such field.
 */
#include "ProcessMemory.h"

#include <QFile>

namespace {
qint64 statusField(const QByteArray &name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The colon keeps a name from matching a longer one. "VmRSS:  1234 kB" is cut after the
        // colon, trimmed to "1234 kB" and gives 1234.
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
} // namespace

qint64 ProcessMemory::residentKiB()
{
    return statusField("VmRSS");
}

qint64 ProcessMemory::peakResidentKiB()
{
    return statusField("VmHWM");
}

void ProcessMemory::resetPeak()
{
    // Writing 5 to clear_refs sets the peak back to the present size.
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}
