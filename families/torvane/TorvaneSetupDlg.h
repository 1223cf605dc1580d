#pragma once

#include "model/BaseDeviceInfo.h"
#include "model/ILinkConfig.h"

#include "widgets/AddressSettingsDialog.h"

class Ui_TorvaneSetupDlg;

// Lets the user choose new network settings for one Torvane device: an
// automatic address, or a fixed address, mask and gateway.
class TorvaneSetupDlg : public AddressSettingsDialog
{
    Q_OBJECT

public:
    explicit TorvaneSetupDlg(QWidget *parent);
    ~TorvaneSetupDlg() override;

    // The address fields always start empty: a Torvane device cannot be
    // asked for its current settings.
    void InitDialog(BaseDeviceInfo info);
    ConfigPtr GetConfig() const;

private:
    Ui_TorvaneSetupDlg *ui;
    // Set for a device a search range found behind a router.
    QString m_unicastAddress;
};
