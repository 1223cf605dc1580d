#include "families/torvane/TorvaneController.h"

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
    connect(dialog, &QDialog::accepted, this, [this, dialog] { Q_EMIT sendConfigToWorker(dialog->GetConfig()); });
    dialog->open();
}

void TorvaneController::SettingsApplied(QString msg)
{
    showSettingsApplied(QStringLiteral("Settings applied"),
                        QStringLiteral("Torvane parameters (S/N %1) updated successfully."), msg,
                        QStringLiteral("The device must be rebooted for the changes to take effect."));
}
