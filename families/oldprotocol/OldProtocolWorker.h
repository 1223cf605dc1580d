#pragma once

#include "engine/BaseDeviceWorker.h"

#include <QHash>
#include <QHostAddress>
#include <QString>

// Searches in two steps: the probe makes every device send its identification
// reply (which carries its MAC address), each of those is answered with a
// broadcast information request, and every information reply becomes one
// record.
class OldProtocolWorker : public BaseDeviceWorker
{
public:
    OldProtocolWorker();

    void processIncomingDatagram(const QNetworkDatagram &data) override;
    void Start() override;
    void Stop() override;
    void SetNewParams(ConfigPtr config) override;

private:
    void handleIdentificationReply(const QString &key, const QByteArray &payload, const QHostAddress &sender);
    void handleInformationReply(const QString &key, const QByteArray &payload);

    // The devices heard in the current search, by sender address.
    QHash<QString, BaseDeviceInfo> m_devicesByIp;

protected:
    ProbeDatagram discoveryProbe() const override;
};
