#include "TestProbeController.h"

#include "TestProbeWorker.h"

TestProbeController::TestProbeController(int deviceType, bool withWorker)
    : m_deviceType(deviceType)
{
    if (withWorker) {
        auto *worker = new TestProbeWorker(deviceType);
        connect(worker, &TestProbeWorker::socketsPrepared, this, &TestProbeController::socketsPrepared);
        // Made before the worker's thread starts, unlike a queued lambda posted
        // later, so ThreadSanitizer sees the worker's side of it.
        connect(this, &TestProbeController::raiseError, worker, &TestProbeWorker::emitError);
        m_worker = worker;
    }
}

DeviceTypes TestProbeController::DeviceType() const
{
    return static_cast<DeviceTypes>(m_deviceType);
}

void TestProbeController::ShowDialog(QWidget *, BaseDeviceInfo info)
{
    ++dialogsShown;
    lastDialogInfo = info;
}

TestProbeWorker *TestProbeController::worker() const
{
    return static_cast<TestProbeWorker *>(m_worker);
}

void TestProbeController::SettingsApplied(QString)
{
}
