#pragma once

#include "tools/devemu/FamilyResponder.h"

// New-protocol devices on port 51455: the 12-byte probe gets the 204-byte
// reply that names the device's address, MAC, texts and firmware.
class NewProtocolResponder final : public FamilyResponder
{
public:
    DeviceFamily family() const override { return DeviceFamily::New; }
    QList<quint16> ports() const override { return {51455}; }
    Answer respond(quint16 port, const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                   const QString &peer) override;

    static QByteArray reply(const DeviceEntry &device);
};
