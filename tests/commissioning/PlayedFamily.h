#pragma once

#include "engine/BaseDeviceController.h"

#include <QList>

// A family that can change addresses, played by the test: it notes each
// change it is asked for and leaves its progress and outcome to the test.
class PlayedFamily final : public BaseDeviceController
{
public:
    struct Call
    {
        quint64 request;
        BaseDeviceInfo device;
        AddressAssignment assignment;
    };

    explicit PlayedFamily(DeviceTypes type)
        : m_type(type)
    {
    }

    DeviceTypes DeviceType() const override { return m_type; }
    void ShowDialog(QWidget *, BaseDeviceInfo) override { }
    void SettingsApplied(QString) override { }
    bool canAssignAddress() const override { return true; }
    void assignAddress(quint64 request, const BaseDeviceInfo &device, const AddressAssignment &assignment) override;

    // Ends the last change asked for.
    void endLast(bool success, const QString &status);

    QList<Call> calls;

private:
    DeviceTypes m_type;
};
