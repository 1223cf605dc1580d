#pragma once

#include "engine/BaseDeviceController.h"

// The old-protocol family has no settings: the controller only owns the
// worker's thread.
class OldProtocolController : public BaseDeviceController
{
public:
    OldProtocolController();

    DeviceTypes DeviceType() const override;
    void ShowDialog(QWidget *parent, BaseDeviceInfo info) override;
    void SettingsApplied(QString msg) override;
};
