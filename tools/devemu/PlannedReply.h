#pragma once

#include "tools/devemu/DeviceEntry.h"

#include <QByteArray>
#include <QString>

// One datagram a device sends back.
struct PlannedReply
{
    const DeviceEntry *device = nullptr;
    QString kind;
    QByteArray bytes;
};
