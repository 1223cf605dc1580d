/*
 * Stores the worker in the inherited member and answers both settings calls with nothing, as the
 * family has no settings.
 */
#include "engine/DiscoveryOnlyController.h"

DiscoveryOnlyController::DiscoveryOnlyController(BaseDeviceWorker *worker, DeviceTypes type)
    : m_type(type)
{
    m_worker = worker;
}

DeviceTypes DiscoveryOnlyController::DeviceType() const
{
    return m_type;
}

void DiscoveryOnlyController::ShowDialog(QWidget *, BaseDeviceInfo)
{
}

void DiscoveryOnlyController::SettingsApplied(QString)
{
}
