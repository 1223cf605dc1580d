#pragma once

#include "model/ILinkConfig.h"

#include <QString>

// New network settings for one OstrelDevs device, written with config.set.
class OstrelDevsConfig : public ILinkConfig
{
public:
    ~OstrelDevsConfig() override;

    // 1: obtain the address automatically; 0: use the fixed values below.
    qint32 ipMode = 0;
    // Where config.set goes: the address the device reported in its own
    // config.get reply, not the one it was discovered at.
    QString deviceIp;
    QString ipAddress;
    QString subnetMask;
    QString gateway;
};
