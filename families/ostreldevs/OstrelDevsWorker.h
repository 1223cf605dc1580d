#pragma once

#include "families/ostreldevs/JsonData.h"
#include "engine/BaseDeviceWorker.h"
#include "model/AddressAssignment.h"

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
    // Reads the device's settings at IP and writes ASSIGNMENT back, as the
    // settings dialog does once the user presses OK, for batch REQUEST. The
    // caller has claimed the request (claimRequest).
    void AssignAddress(quint64 request, const QString &ip, const AddressAssignment &assignment);

private:
    void onSettingsRead(const JsonData &data);
    void onSettingsApplied(const QString &status);
    void onClientError(const QString &message);
    void writeAssignment(const JsonData &data);
    void endAssignment(bool success, const QString &status);

    OstrelDevsClient *m_client;
    // The batch change in progress; request 0 while the client serves a
    // settings dialog or nobody.
    quint64 m_request = 0;
    AddressAssignment m_assignment;

protected:
    ProbeDatagram discoveryProbe() const override;
};
