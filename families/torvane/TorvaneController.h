#pragma once

#include "engine/BaseDeviceController.h"

// The GUI side of the Torvane family: opens the settings dialog for a listed
// device and tells the user when a device confirms new settings.
class TorvaneController : public BaseDeviceController
{
    Q_OBJECT

public:
    TorvaneController();
    ~TorvaneController() override;

    DeviceTypes DeviceType() const override;
    void ShowDialog(QWidget *parent, BaseDeviceInfo info) override;
    bool canAssignAddress() const override;
    void assignAddress(quint64 request, const BaseDeviceInfo &device, const AddressAssignment &assignment) override;

public Q_SLOTS:
    void SettingsApplied(QString msg) override;
};
