#pragma once

#include "model/ILinkConfig.h"

#include <QString>

// New network settings for one Torvane device. The addresses are dotted
// decimal texts and are read only when automatic is false.
class TorvaneConfig : public ILinkConfig
{
public:
    ~TorvaneConfig() override;

    bool automatic = true;
    QString serialNumber;
    QString ipAddress;
    QString subnetMask;
    QString gateway;
};
