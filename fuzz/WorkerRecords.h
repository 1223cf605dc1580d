#pragma once

#include "model/BaseDeviceInfo.h"

#include <QList>

class BaseDeviceWorker;

// The records a worker reports during one fuzz input, and the hand-off that
// takes them to the GUI thread. A worker keeps what it decoded until its next
// hand-off, which an event loop would run; here the input ends as a search
// ends, with Stop, so that the hand-off happens inside the input and the
// worker holds nothing afterwards. Otherwise every accepted reply would stay
// in the worker's keeping, and libFuzzer, seeing more allocations than frees,
// would scan for leaks after each such input and soon stop looking for leaks
// at all.
class WorkerRecords
{
public:
    explicit WorkerRecords(BaseDeviceWorker *worker);

    // What the worker reported during this input, in its order.
    const QList<BaseDeviceInfo> &reported() const { return m_reported; }
    // Stops the worker, checks that its hand-off carried every record it
    // reported, once and in order, and forgets both.
    void endInput();

private:
    BaseDeviceWorker *m_worker;
    QList<BaseDeviceInfo> m_reported;
    QList<BaseDeviceInfo> m_handedOff;
    int m_handOffs = 0;
};
