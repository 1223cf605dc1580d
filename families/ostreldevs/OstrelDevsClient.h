#pragma once

#include "families/ostreldevs/JsonData.h"
#include "families/ostreldevs/OstrelDevsReplyReader.h"

#include <QObject>
#include <QString>

#include <atomic>

class OstrelDevsConfig;
class QTcpSocket;
class QTimer;

// Reads and writes one OstrelDevs device's network settings with JSON-RPC
// over TCP port 2353: config.get, or config.set followed by reboot. One
// request at a time, and each ends in exactly one outcome: jsonArrived or
// tcpError for a read (with errorOccurred for what the user must see),
// settingsApplied or errorOccurred for a write. Lives in its worker's thread;
// the connection is made without blocking it.
class OstrelDevsClient : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 SettingsPort = 2353;
    static constexpr int ConnectWaitMs = 1000;
    static constexpr int GetTimeoutMs = 3000;
    static constexpr int SetTimeoutMs = 5000;

    explicit OstrelDevsClient(QObject *parent = nullptr);

    // True from the moment a request is claimed until its outcome has been
    // emitted. Any thread may ask.
    bool isBusy() const;
    // Claims the next request for the caller, in any thread, before the
    // request reaches this one; false while another is claimed. Only this
    // client's own thread clears the claim, after the request's outcome.
    bool claim();

    void readSettings(const QString &ip);
    void writeSettings(const OstrelDevsConfig &config);

Q_SIGNALS:
    void jsonArrived(JsonData data);
    void tcpError();
    void settingsApplied(QString status);
    void errorOccurred(QString message);

private:
    enum class Request { None, Get, Set };

    void begin(Request request, const QString &ip, const QByteArray &text);
    void onConnected();
    void onReadyRead();
    void onSocketError();
    void onTimeout();
    // Ends the request with the user-visible failure MESSAGE; CONNECTIONLOST
    // when the device dropped an established connection.
    void fail(Request request, const QString &message, bool connectionLost = false);
    void failConnection(Request request, const QString &errorText, bool connectionLost = false);
    void handleGetReply(const OstrelDevsReplyReader::Reply &reply);
    void handleSetReply(const OstrelDevsReplyReader::Reply &reply);
    // Forgets the request in progress: nothing of its connection, time-out or
    // bytes reaches a later one.
    void forget();
    void release();

    QTcpSocket *m_socket;
    // The connection wait while connecting, then the reply's time-out.
    QTimer *m_timer;
    OstrelDevsReplyReader m_reader;
    std::atomic<bool> m_busy{false};
    Request m_request = Request::None;
    bool m_connecting = false;
    QString m_ip;
    // Written once the connection stands.
    QByteArray m_text;
};
