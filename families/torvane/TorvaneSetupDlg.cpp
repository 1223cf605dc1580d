#include "families/torvane/TorvaneSetupDlg.h"

#include "families/torvane/TorvaneConfig.h"
#include "ui/FixedAddressCheck.h"
#include "ui_TorvaneSetupDlg.h"

TorvaneSetupDlg::TorvaneSetupDlg(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui_TorvaneSetupDlg)
{
    ui->setupUi(this);

    connect(ui->radioAuto, &QRadioButton::toggled, ui->lineEdit_ip, &QWidget::setDisabled);
    connect(ui->radioAuto, &QRadioButton::toggled, ui->lineEdit_mask, &QWidget::setDisabled);
    connect(ui->radioAuto, &QRadioButton::toggled, ui->lineEdit_gateway, &QWidget::setDisabled);

    ui->lineEdit_mask->setMode(IpAddressEdit::SubnetMask);

    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &TorvaneSetupDlg::acceptIfValid);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

TorvaneSetupDlg::~TorvaneSetupDlg()
{
    delete ui;
}

void TorvaneSetupDlg::InitDialog(BaseDeviceInfo info)
{
    ui->lineSerialNumber->setText(info.serialNumber);
}

ConfigPtr TorvaneSetupDlg::GetConfig() const
{
    auto config = std::make_shared<TorvaneConfig>();
    config->automatic = ui->radioAuto->isChecked();
    config->serialNumber = ui->lineSerialNumber->text();
    config->ipAddress = ui->lineEdit_ip->text();
    config->subnetMask = ui->lineEdit_mask->text();
    config->gateway = ui->lineEdit_gateway->text();
    return config;
}

bool TorvaneSetupDlg::validateForm()
{
    return FixedAddressCheck::validate(ui->lineEdit_ip, ui->lineEdit_mask, ui->lineEdit_gateway);
}

void TorvaneSetupDlg::acceptIfValid()
{
    if (ui->radioAuto->isChecked() || validateForm())
        accept();
}
