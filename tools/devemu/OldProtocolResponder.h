#pragma once

#include "tools/devemu/FamilyResponder.h"

// Old-protocol devices on port 30718: the probe 00 01 00 F6 gets the 30-byte
// identification reply, the information request 00 01 00 E2 the 130-byte
// information reply.
class OldProtocolResponder final : public FamilyResponder
{
public:
    DeviceFamily family() const override { return DeviceFamily::Old; }
    QList<quint16> ports() const override { return {30718}; }
    Answer respond(quint16 port, const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                   const QString &peer) override;

    static QByteArray identificationReply(const DeviceEntry &device);
    static QByteArray informationReply(const DeviceEntry &device);
};
