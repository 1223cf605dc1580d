#pragma once

#include <QtGlobal>

// This process's memory as Linux counts it (/proc/self/status).
class ProcessMemory
{
public:
    static qint64 residentKiB();
    // The largest resident size since the last resetPeak().
    static qint64 peakResidentKiB();
    static void resetPeak();
};
