#pragma once

#include "engine/BaseDeviceWorker.h"

// Finds Torvane devices with the "IDENTIFY?" probe and sends them new network
// settings with the "INTS:" command. It keeps no state beyond its sockets.
class TorvaneWorker : public BaseDeviceWorker
{
    Q_OBJECT

public:
    TorvaneWorker();
    ~TorvaneWorker() override;

    void processIncomingDatagram(const QNetworkDatagram &data) override;
    void Start() override;
    void Stop() override;
    void SetNewParams(ConfigPtr config) override;

private:
    void handleIdentifyReply(const QString &text, const QString &sender);
    void handleSettingsConfirmation(const QString &text);
};
