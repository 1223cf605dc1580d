#include "families/ostreldevs/OstrelDevsSetupDlg.h"

#include "families/ostreldevs/OstrelDevsConfig.h"
#include "ui_OstrelDevsSetupDlg.h"

#include <memory>

OstrelDevsSetupDlg::OstrelDevsSetupDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_OstrelDevsSetupDlg)
{
    ui->setupUi(this);
    // The editors are usable exactly while a fixed address is chosen.
    connect(ui->radioAuto, &QRadioButton::toggled, ui->lineIP, &QWidget::setDisabled);
    connect(ui->radioAuto, &QRadioButton::toggled, ui->lineMask, &QWidget::setDisabled);
    connect(ui->radioAuto, &QRadioButton::toggled, ui->lineGateway, &QWidget::setDisabled);
    ui->lineMask->setMode(IpAddressEdit::SubnetMask);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &OstrelDevsSetupDlg::onOk);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

OstrelDevsSetupDlg::~OstrelDevsSetupDlg()
{
    delete ui;
}

void OstrelDevsSetupDlg::onOk()
{
    // An automatic address needs no values: they are sent as they stand.
    if (ui->radioAuto->isChecked() || validateForm())
        accept();
}

bool OstrelDevsSetupDlg::validateForm()
{
    // Every editor is checked, so that all invalid ones are marked at once.
    const bool ipValid = ui->lineIP->checkValid();
    const bool maskValid = ui->lineMask->checkValid();
    const bool gatewayValid = ui->lineGateway->checkValid();
    return ipValid && maskValid && gatewayValid;
}

void OstrelDevsSetupDlg::InitDialog(JsonData data)
{
    deviceIp = data.ipAddress;
    ui->lineIP->setText(data.ipAddress);
    ui->lineMask->setText(data.subnetMask);
    ui->lineGateway->setText(data.gateway);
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
    config->ipAddress = ui->lineIP->text();
    config->subnetMask = ui->lineMask->text();
    config->gateway = ui->lineGateway->text();
    return config;
}
