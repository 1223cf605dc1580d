#pragma once

#include <QString>
#include <QStringList>

// What this process holds at one moment: open descriptors, threads, resident
// memory and the heap in use.
class ProcessFigures
{
public:
    static ProcessFigures now();

    QString toString() const;
    // What each open descriptor refers to, and how two such lists differ:
    // for a message when counts differ.
    static QStringList descriptorTargets();
    static QString descriptorChange(const QStringList &before, const QStringList &after);

    int descriptors = 0;
    int threads = 0;
    qint64 residentKb = 0;
    qint64 heapInUseBytes = 0;
};
