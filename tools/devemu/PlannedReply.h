#pragma once

#include "tools/devemu/DeviceSpec.h"

#include <QByteArray>
#include <QString>

// One datagram a device sends back.
struct PlannedReply
{
    const DeviceSpec *device = nullptr;
    QString kind;
    QByteArray bytes;
};
