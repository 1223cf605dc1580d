#pragma once

#include <QString>

// What this process holds at one moment: open descriptors, threads (those of
// Qt's global pool aside), resident memory and the heap in use.
class ProcessFigures
{
public:
    static ProcessFigures now();

    QString toString() const;

    int descriptors = 0;
    int threads = 0;
    qint64 residentKb = 0;
    qint64 heapInUseBytes = 0;
};
