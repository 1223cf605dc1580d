/*
 * Turns an address choice into a TorvaneConfig and emits it through sendConfigToWorker, either
 * when the dialog is accepted or directly for a batch assignment. Only a batch assignment sets a
 * request number here, and the worker reports its outcome under that number. Both ways carry a
 * unicast address only for a device that a search range found.
 */
#include "families/torvane/TorvaneController.h"

#include "families/torvane/TorvaneConfig.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "families/torvane/TorvaneWorker.h"

TorvaneController::TorvaneController()
{
    m_worker = new TorvaneWorker;
}

TorvaneController::~TorvaneController() = default;

DeviceTypes TorvaneController::DeviceType() const
{
    return Torvane;
}

void TorvaneController::ShowDialog(QWidget *parent, BaseDeviceInfo info)
{
    auto *dialog = new TorvaneSetupDlg(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->InitDialog(info);
    dialog->checkAddressFor(manager(), info);
    // open() returns at once, so the form is read when accepted fires; WA_DeleteOnClose deletes
    // the dialog only after that, once control is back in the event loop.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { Q_EMIT sendConfigToWorker(dialog->GetConfig()); });
    dialog->open();
}

bool TorvaneController::canAssignAddress() const
{
    return true;
}

void TorvaneController::assignAddress(quint64 request, const BaseDeviceInfo &device,
                                      const AddressAssignment &assignment)
{
    auto config = std::make_shared<TorvaneConfig>();
    config->request = request;
    config->automatic = assignment.automatic;
    config->serialNumber = device.serialNumber;
    config->ipAddress = assignment.ipAddress;
    config->subnetMask = assignment.subnetMask;
    config->gateway = assignment.gateway;
    if (!device.foundInRange.isEmpty())
        config->unicastAddress = device.ipAddress;
    Q_EMIT sendConfigToWorker(config);
}

void TorvaneController::SettingsApplied(QString msg)
{
    showSettingsApplied(QStringLiteral("Settings applied"),
                        QStringLiteral("Torvane parameters (S/N %1) updated successfully."), msg,
                        QStringLiteral("The device must be rebooted for the changes to take effect."));
}
