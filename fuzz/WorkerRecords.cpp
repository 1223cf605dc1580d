/*
 * Collects a worker's records twice, one at a time from dataReady and in batches from
 * recordsReady, and compares the two lists when an input ends.
 */
#include "WorkerRecords.h"

#include "FuzzHarness.h"

#include "engine/BaseDeviceWorker.h"

#include <QVector>

using FuzzHarness::check;

// Both lambdas capture this and stay connected while the worker lives, so this object must not go
// away before the worker stops emitting.
WorkerRecords::WorkerRecords(BaseDeviceWorker *worker)
    : m_worker(worker)
{
    QObject::connect(worker, &BaseDeviceWorker::dataReady, worker,
                     [this](const BaseDeviceInfo &info) { m_reported.append(info); });
    QObject::connect(worker, &BaseDeviceWorker::recordsReady, worker,
                     [this](const QVector<BaseDeviceInfo> &records, quint64 search) {
                         // No search was begun: the records belong to none.
                         check(search == 0, "the hand-off names the search the worker was begun with");
                         check(!records.isEmpty(), "a hand-off carries a record");
                         ++m_handOffs;
                         for (const BaseDeviceInfo &info : records)
                             m_handedOff.append(info);
                     });
}

void WorkerRecords::endInput()
{
    m_worker->Stop();
    // Zero is right when nothing was reported; the size check below catches a hand-off that is
    // missing.
    check(m_handOffs <= 1, "what one input found goes in one hand-off");
    check(m_handedOff.size() == m_reported.size(), "the hand-off carries every record reported");
    // Equal sizes, checked above, keep at(i) within both lists.
    for (int i = 0; i < m_reported.size(); ++i)
        check(FuzzHarness::sameRecord(m_handedOff.at(i), m_reported.at(i)), "the hand-off keeps the records' order");
    // Stopping again finds nothing left to hand off.
    m_handOffs = 0;
    m_worker->Stop();
    check(m_handOffs == 0, "a stopped worker holds no record");
    m_reported.clear();
    m_handedOff.clear();
}
