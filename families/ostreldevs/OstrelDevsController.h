#pragma once

#include "engine/BaseDeviceController.h"

#include <QString>

class OstrelDevsWorker;

// The OstrelDevs family in the GUI thread: reads a device's settings through
// the worker, shows them in the settings dialog and sends the user's changes.
class OstrelDevsController : public BaseDeviceController
{
    Q_OBJECT

public:
    OstrelDevsController();

    DeviceTypes DeviceType() const override;
    void ShowDialog(QWidget *parent, BaseDeviceInfo info) override;
    bool canAssignAddress() const override;
    void assignAddress(quint64 request, const BaseDeviceInfo &device, const AddressAssignment &assignment) override;

Q_SIGNALS:
    void jsonSendGet(QString ip);
    void assignToWorker(quint64 request, QString ip, AddressAssignment assignment);

public Q_SLOTS:
    void SettingsApplied(QString msg) override;

private:
    OstrelDevsWorker *worker() const;
};
