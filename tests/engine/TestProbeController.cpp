/*
 * Stands in for a device family in the engine tests, optionally with a TestProbeWorker, and
 * records dialog requests instead of opening a window.
 */
#include "TestProbeController.h"

#include "TestProbeWorker.h"

TestProbeController::TestProbeController(int deviceType, bool withWorker)
    : m_deviceType(deviceType)
{
    if (withWorker)
        m_worker = new TestProbeWorker(deviceType);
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
    // The cast relies on the constructor having stored a TestProbeWorker in m_worker.
    return static_cast<TestProbeWorker *>(m_worker);
}

void TestProbeController::SettingsApplied(QString)
{
}
