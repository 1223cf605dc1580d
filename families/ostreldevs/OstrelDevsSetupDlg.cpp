#include "families/ostreldevs/OstrelDevsSetupDlg.h"

#include "families/ostreldevs/OstrelDevsConfig.h"
#include "engine/DottedQuad.h"
#include "ui/FixedAddressCheck.h"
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
    return FixedAddressCheck::validate(ui->lineIP, ui->lineMask, ui->lineGateway);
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
    // The editor keeps leading zeros as typed; a device would read "010" as
    // octal, or not at all.
    config->ipAddress = DottedQuad::normalized(ui->lineIP->text());
    config->subnetMask = DottedQuad::normalized(ui->lineMask->text());
    config->gateway = DottedQuad::normalized(ui->lineGateway->text());
    return config;
}
