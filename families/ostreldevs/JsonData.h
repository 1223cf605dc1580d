#pragma once

#include <QMetaType>
#include <QString>

// The network settings an OstrelDevs device reported in its config.get reply.
struct JsonData
{
    QString ipAddress;
    QString subnetMask;
    QString gateway;
    // Non-zero: the device obtains its address automatically.
    qint32 ipMode = 0;
};

Q_DECLARE_METATYPE(JsonData)
