#pragma once

#include "tools/devemu/PlannedReply.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QVector>

// What the devices of one family make of one request.
struct Answer
{
    // Name of the request for the log ("old", "old-info", "ints", ...);
    // empty when the family does not know the datagram.
    QString request;
    QVector<PlannedReply> replies;
    // Event lines about the request, printed after the request's own line.
    QStringList notes;
    // Devices that answer from another address once the replies are out.
    struct Move
    {
        const DeviceEntry *device;
        QHostAddress to;
    };
    QVector<Move> moves;
};
