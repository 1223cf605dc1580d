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
    // The device's address when a search range found it behind a router: the
    // command then goes to it alone instead of as a broadcast. Empty for a
    // device on one of the PC's own networks.
    QString unicastAddress;
};
