#pragma once

#include "engine/BaseDeviceWorker.h"

// One broadcast probe; every device answers with a single reply that carries
// everything listed, its own IP address included. Keeps no state between
// datagrams.
class NewProtocolWorker : public BaseDeviceWorker
{
public:
    NewProtocolWorker();

    void processIncomingDatagram(const QNetworkDatagram &data) override;
    void Start() override;
    void Stop() override;
    void SetNewParams(ConfigPtr config) override;

protected:
    ProbeDatagram discoveryProbe() const override;
};
