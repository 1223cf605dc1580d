#pragma once

#include "families/ostreldevs/JsonData.h"
#include "widgets/AddressSettingsDialog.h"
#include "model/ILinkConfig.h"

#include <QString>

class Ui_OstrelDevsSetupDlg;

// "Local area connection properties": the network settings an OstrelDevs
// device reported, for the user to change.
class OstrelDevsSetupDlg : public AddressSettingsDialog
{
    Q_OBJECT

public:
    explicit OstrelDevsSetupDlg(QWidget *parent = nullptr);
    ~OstrelDevsSetupDlg() override;
    OstrelDevsSetupDlg(const OstrelDevsSetupDlg &) = delete;
    OstrelDevsSetupDlg &operator=(const OstrelDevsSetupDlg &) = delete;

    void InitDialog(JsonData data);
    ConfigPtr GetConfig() const;

private:
    // Where the new settings go: the address the device reported itself.
    QString deviceIp;
    Ui_OstrelDevsSetupDlg *ui;
};
