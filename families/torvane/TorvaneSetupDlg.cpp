/*
 * Shows one device's serial number and builds a TorvaneConfig from what the form holds when
 * GetConfig is called. InitDialog has to run first, since it supplies both the serial number and
 * the unicast address.
 */
#include "families/torvane/TorvaneSetupDlg.h"

#include "families/torvane/TorvaneConfig.h"
#include "ui_TorvaneSetupDlg.h"

TorvaneSetupDlg::TorvaneSetupDlg(QWidget *parent)
    : AddressSettingsDialog(parent)
    , ui(new Ui_TorvaneSetupDlg)
{
    ui->setupUi(this);
    bindForm(ui->radioAuto, ui->lineEdit_ip, ui->lineEdit_mask, ui->lineEdit_gateway, ui->buttonBox);
}

TorvaneSetupDlg::~TorvaneSetupDlg()
{
    delete ui;
}

void TorvaneSetupDlg::InitDialog(BaseDeviceInfo info)
{
    ui->lineSerialNumber->setText(info.serialNumber);
    if (!info.foundInRange.isEmpty())
        m_unicastAddress = info.ipAddress;
}

ConfigPtr TorvaneSetupDlg::GetConfig() const
{
    auto config = std::make_shared<TorvaneConfig>();
    config->automatic = ui->radioAuto->isChecked();
    config->serialNumber = ui->lineSerialNumber->text();
    config->ipAddress = ui->lineEdit_ip->text();
    config->subnetMask = ui->lineEdit_mask->text();
    config->gateway = ui->lineEdit_gateway->text();
    // Empty unless InitDialog saw a device found in a range; the worker then broadcasts the
    // command.
    config->unicastAddress = m_unicastAddress;
    return config;
}
