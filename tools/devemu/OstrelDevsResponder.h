#pragma once

#include "tools/devemu/FamilyResponder.h"

// OstrelDevs devices on port 23: the probe ff 04 02 fb gets the 84-byte
// reply whose first L bytes (L = byte 1) add up to 0 modulo 256.
class OstrelDevsResponder final : public FamilyResponder
{
public:
    DeviceFamily family() const override { return DeviceFamily::OstrelDevs; }
    QList<quint16> ports() const override { return {23}; }
    Answer respond(quint16 port, const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                   const QString &peer) override;

    static QByteArray reply(const DeviceEntry &device);
};
