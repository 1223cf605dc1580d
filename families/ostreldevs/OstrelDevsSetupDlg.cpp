/*
 * Shows a device's reported settings in a form and turns the edited form into a config to write.
 * InitDialog has to run before GetConfig, because the address it keeps becomes the config's
 * destination. Editing the address field leaves that destination unchanged.
 */
#include "families/ostreldevs/OstrelDevsSetupDlg.h"

#include "families/ostreldevs/OstrelDevsConfig.h"
#include "engine/DottedQuad.h"
#include "ui_OstrelDevsSetupDlg.h"

#include <memory>

OstrelDevsSetupDlg::OstrelDevsSetupDlg(QWidget *parent)
    : AddressSettingsDialog(parent)
    , ui(new Ui_OstrelDevsSetupDlg)
{
    ui->setupUi(this);
    // The widgets passed here exist only once setupUi has run.
    bindForm(ui->radioAuto, ui->lineIP, ui->lineMask, ui->lineGateway, ui->buttonBox);
}

OstrelDevsSetupDlg::~OstrelDevsSetupDlg()
{
    delete ui;
}

void OstrelDevsSetupDlg::InitDialog(JsonData data)
{
    deviceIp = data.ipAddress;
    ui->lineIP->setText(data.ipAddress);
    ui->lineMask->setText(data.subnetMask);
    ui->lineGateway->setText(data.gateway);
    // Any nonzero mode selects automatic, so a reported 2 comes back from GetConfig as 1.
    if (data.ipMode != 0)
        ui->radioAuto->setChecked(true);
    else
        ui->radioManual->setChecked(true);
}

ConfigPtr OstrelDevsSetupDlg::GetConfig() const
{
    auto config = std::make_shared<OstrelDevsConfig>();
    config->deviceIp = deviceIp;
    config->ipMode = ui->radioAuto->isChecked() ? 1 : 0;
    // The editor keeps leading zeros as typed; a device would read "010" as
    // octal, or not at all.
    config->ipAddress = DottedQuad::normalized(ui->lineIP->text());
    config->subnetMask = DottedQuad::normalized(ui->lineMask->text());
    config->gateway = DottedQuad::normalized(ui->lineGateway->text());
    return config;
}
