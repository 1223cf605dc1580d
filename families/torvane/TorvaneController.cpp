#include "families/torvane/TorvaneController.h"

#include "families/torvane/TorvaneSetupDlg.h"
#include "families/torvane/TorvaneWorker.h"

#include <QApplication>
#include <QMessageBox>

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
    auto *box = new QMessageBox(QApplication::activeWindow());
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Settings applied"));
    // The serial number comes from the network: it must show as typed,
    // never as markup.
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>Torvane parameters (S/N %1) updated successfully.</b>").arg(msg.toHtmlEscaped()));
    box->setInformativeText(QStringLiteral("The device must be rebooted for the changes to take effect."));
    box->setStandardButtons(QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
