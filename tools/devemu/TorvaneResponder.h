#pragma once

#include "tools/devemu/FamilyResponder.h"

// Torvane devices: "IDENTIFY?" on port 10001 gets the identify reply; an
// "INTS:" settings command on port 10000 is taken by the device whose serial
// number it names when its check value matches, and confirmed with "INTO:".
class TorvaneResponder final : public FamilyResponder
{
public:
    DeviceFamily family() const override { return DeviceFamily::Torvane; }
    QList<quint16> ports() const override { return {10001, 10000}; }
    Answer respond(quint16 port, const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                   const QString &peer) override;

    static QByteArray identifyReply(const DeviceEntry &device);
    // The check value a device expects in a settings command.
    static quint16 checkValue(const QByteArray &serial);

private:
    static Answer settingsCommand(const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                                  const QString &peer);
};
