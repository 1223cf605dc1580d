#pragma once

#include "engine/BaseDeviceController.h"

// The new-protocol family has no settings: the controller only owns the
// worker's thread.
class NewProtocolController : public BaseDeviceController
{
public:
    NewProtocolController();

    DeviceTypes DeviceType() const override;
    void ShowDialog(QWidget *parent, BaseDeviceInfo info) override;
    void SettingsApplied(QString msg) override;
};
