#pragma once

#include "model/BaseDeviceInfo.h"
#include "model/ILinkConfig.h"

#include <QDialog>

class Ui_TorvaneSetupDlg;

// Lets the user choose new network settings for one Torvane device: an
// automatic address, or a fixed address, mask and gateway.
class TorvaneSetupDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TorvaneSetupDlg(QWidget *parent);
    ~TorvaneSetupDlg() override;

    // The address fields always start empty: a Torvane device cannot be
    // asked for its current settings.
    void InitDialog(BaseDeviceInfo info);
    ConfigPtr GetConfig() const;
    bool validateForm();

private:
    void acceptIfValid();

    Ui_TorvaneSetupDlg *ui;
};
