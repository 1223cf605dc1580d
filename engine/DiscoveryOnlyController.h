#pragma once

#include "engine/BaseDeviceController.h"

// A family whose devices are only found: it has no settings to change, so the
// controller only owns the worker's thread.
class DiscoveryOnlyController : public BaseDeviceController
{
public:
    DeviceTypes DeviceType() const override;
    void ShowDialog(QWidget *parent, BaseDeviceInfo info) override;
    void SettingsApplied(QString msg) override;

protected:
    // Takes WORKER over.
    DiscoveryOnlyController(BaseDeviceWorker *worker, DeviceTypes type);

private:
    DeviceTypes m_type;
};
