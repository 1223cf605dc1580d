#include "families/newprotocol/NewProtocolController.h"

#include "families/newprotocol/NewProtocolWorker.h"

NewProtocolController::NewProtocolController()
{
    m_worker = new NewProtocolWorker;
}

DeviceTypes NewProtocolController::DeviceType() const
{
    return NewProtocol;
}

void NewProtocolController::ShowDialog(QWidget *, BaseDeviceInfo)
{
}

void NewProtocolController::SettingsApplied(QString)
{
}
