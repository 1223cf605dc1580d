#pragma once

#include "engine/BaseDeviceWorker.h"
#include "families/ostreldevs/JsonData.h"

#include <QByteArray>
#include <QString>

#include <atomic>

class QHostAddress;
class QJsonObject;
class QTcpSocket;
class QTimer;

// Finds OstrelDevs devices with the UDP probe on port 23, and reads and
// writes one device's network settings with JSON-RPC over TCP port 2353.
class OstrelDevsWorker : public BaseDeviceWorker
{
    Q_OBJECT

public:
    OstrelDevsWorker();
    ~OstrelDevsWorker() override;

    // True while a settings request awaits its reply. The controller reads it
    // from the GUI thread.
    bool isWaitingForReply() const;
    // Marks a request as outstanding from the GUI thread, before the queued
    // request reaches this thread; false when one already is. The request's
    // own outcome clears the mark again.
    bool claimRequest();

    static constexpr quint16 DiscoveryPort = 23;
    static constexpr quint16 SettingsPort = 2353;
    static constexpr int ReplySize = 84;
    static constexpr int ConnectWaitMs = 1000;
    static constexpr int GetTimeoutMs = 3000;
    static constexpr int SetTimeoutMs = 5000;
    // A reply that has not become a complete JSON text by this size never will.
    static constexpr int MaxReplyBytes = 64 * 1024;

Q_SIGNALS:
    void jsonArrived(JsonData data);
    void tcpError();

private Q_SLOTS:
    void processIncomingDatagram(const QNetworkDatagram &data) override;
    void Start() override;
    void Stop() override;
    void SetNewParams(ConfigPtr config) override;
    void onReadyReadTcp();

public Q_SLOTS:
    void JsonSendGet(const QString &ip);

protected:
    enum class Request { None, Get, Set };

    // The reply handling takes its bytes from here rather than from the
    // socket, so that it can be driven without a connection (the fuzz target
    // does).
    void handleReplyBytes(const QByteArray &bytes);
    void makeSocket();
    void setOutstanding(Request request);

private:
    void beginRequest();
    bool connectToDevice(const QString &ip, QString *errorText);
    void forgetOutstanding();
    void releaseRequest();
    void handleGetReply(bool valid, const QJsonObject &reply);
    void handleSetReply(const QJsonObject &reply);
    void onSocketError();
    void onReplyTimeout();

    QTcpSocket *tcpSocket = nullptr;
    std::atomic<bool> waitingForReply{false};
    Request m_outstanding = Request::None;
    // True while connectToDevice waits for the connection.
    bool m_connecting = false;
    // One timer serves whichever request is outstanding; every outcome and
    // every new request stops it, so a time-out never reaches a later request.
    QTimer *m_replyTimer;
    // A reply may arrive in several pieces: the bytes received for the
    // outstanding request so far.
    QByteArray m_replyBuffer;
    // Bytes that are no JSON text came for the outstanding request.
    bool m_strayBytes = false;
};
