#include "families/oldprotocol/OldProtocolController.h"

#include "families/oldprotocol/OldProtocolWorker.h"

OldProtocolController::OldProtocolController()
{
    m_worker = new OldProtocolWorker;
}

DeviceTypes OldProtocolController::DeviceType() const
{
    return OldProtocol;
}

void OldProtocolController::ShowDialog(QWidget *, BaseDeviceInfo)
{
}

void OldProtocolController::SettingsApplied(QString)
{
}
