#pragma once

#include "tools/devemu/DeviceSpec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// One datagram a device sends back.
struct PlannedReply
{
    const DeviceSpec *device = nullptr;
    QString kind;
    QByteArray bytes;
};

// What the devices of one family make of one request.
struct Answer
{
    // Name of the request for the log ("old", "old-info", "ints", ...);
    // empty when the family does not know the datagram.
    QString request;
    QVector<PlannedReply> replies;
    // Event lines about the request, printed after the request's own line.
    QStringList notes;
};

// The device side of one family's UDP exchanges: it recognises requests and
// builds the replies, byte for byte, and knows nothing of sockets.
class FamilyResponder
{
public:
    virtual ~FamilyResponder();

    virtual DeviceFamily family() const = 0;
    virtual QList<quint16> ports() const = 0;

    // DEVICES are the family's devices that heard REQUEST on PORT; PEER is
    // the sender, for log lines.
    virtual Answer respond(quint16 port, const QByteArray &request, const QVector<const DeviceSpec *> &devices,
                           const QString &peer) = 0;
};
