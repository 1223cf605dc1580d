#pragma once

#include "tools/devemu/Answer.h"
#include "tools/devemu/DeviceEntry.h"

#include <QList>
#include <QVector>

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
    virtual Answer respond(quint16 port, const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                           const QString &peer) = 0;
};
