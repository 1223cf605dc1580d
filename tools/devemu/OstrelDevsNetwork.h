#pragma once

#include <QString>

// The network settings an OstrelDevs device reports over JSON-RPC and takes
// with config.set.
struct OstrelDevsNetwork
{
    qint64 ipMode = 0;
    QString address;
    QString netmask;
    QString gateway;
};
