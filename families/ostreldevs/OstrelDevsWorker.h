#pragma once

#include "families/ostreldevs/JsonData.h"
#include "engine/BaseDeviceWorker.h"

#include <QString>

class OstrelDevsClient;

// Finds OstrelDevs devices with the UDP probe on port 23; its settings client
// reads and writes one device's network settings over TCP.
class OstrelDevsWorker : public BaseDeviceWorker
{
    Q_OBJECT

public:
    OstrelDevsWorker();
    ~OstrelDevsWorker() override;

    // True while a settings request is claimed and has not ended. The
    // controller reads it from the GUI thread.
    bool isWaitingForReply() const;
    // Claims a settings request from the GUI thread, before the queued
    // request reaches this thread; false when one already is claimed. The
    // request's own outcome clears the claim again.
    bool claimRequest();

    static constexpr quint16 DiscoveryPort = 23;
    static constexpr int ReplySize = 84;

Q_SIGNALS:
    void jsonArrived(JsonData data);
    void tcpError();

public Q_SLOTS:
    void processIncomingDatagram(const QNetworkDatagram &data) override;
    void Start() override;
    void Stop() override;
    void SetNewParams(ConfigPtr config) override;
    void JsonSendGet(const QString &ip);

private:
    OstrelDevsClient *m_client;
};
