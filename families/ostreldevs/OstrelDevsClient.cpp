#include "families/ostreldevs/OstrelDevsClient.h"

#include "families/ostreldevs/OstrelDevsConfig.h"
#include "engine/DottedQuad.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonValue>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace {

const char ConfigGetRequest[] =
    R"({"jsonrpc": "2.0", "method": "config.get", "params": ["inet_ipmode", "inet_address", "inet_netmask", "inet_gateway"], "id": 4858})";
const char ConfigSetRequest[] =
    R"({"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":%1, "inet_address":"%2", "inet_netmask":"%3", "inet_gateway":"%4"}, "id": 8796})";
const char RebootRequest[] = R"({"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257})";

const char ParseError[] = "Invalid response from device (JSON parse error).";

} // namespace

OstrelDevsClient::OstrelDevsClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QTcpSocket(this))
    , m_timer(new QTimer(this))
{
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // Taken from the system in pieces no larger than a request may read, so a
    // device that sends without end is held back by the connection itself
    // instead of piling up here as fast as the network delivers.
    m_socket->setReadBufferSize(OstrelDevsReplyReader::MaxRequestBytes);
    connect(m_socket, &QTcpSocket::connected, this, &OstrelDevsClient::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &OstrelDevsClient::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &OstrelDevsClient::onSocketError);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &OstrelDevsClient::onTimeout);
}

bool OstrelDevsClient::isBusy() const
{
    return m_busy.load();
}

bool OstrelDevsClient::claim()
{
    bool idle = false;
    return m_busy.compare_exchange_strong(idle, true);
}

void OstrelDevsClient::readSettings(const QString &ip)
{
    begin(Request::Get, ip, ConfigGetRequest);
}

void OstrelDevsClient::writeSettings(const OstrelDevsConfig &config)
{
    // One pass, so that a value can never be taken for a later placeholder.
    const QString text = QString::fromLatin1(ConfigSetRequest)
                             .arg(QString::number(config.ipMode), config.ipAddress, config.subnetMask, config.gateway);
    begin(Request::Set, config.deviceIp, text.toUtf8());
}

// A new request replaces whatever was in progress, its connection, time-out
// and bytes. The claim stays as the caller made it: the request is still on
// its way until it has been answered or has failed.
void OstrelDevsClient::begin(Request request, const QString &ip, const QByteArray &text)
{
    forget();
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    // Only an address literal: a device's text must not lead anywhere else.
    quint32 address = 0;
    if (!DottedQuad::parse(ip, &address)) {
        failConnection(request, QStringLiteral("Invalid IPv4 address"));
        return;
    }
    m_request = request;
    m_connecting = true;
    m_ip = ip;
    m_text = text;
    m_timer->start(ConnectWaitMs);
    m_socket->connectToHost(QHostAddress(address), SettingsPort, QIODevice::ReadWrite);
}

void OstrelDevsClient::onConnected()
{
    if (!m_connecting)
        return;
    m_connecting = false;
    m_socket->write(m_text);
    m_socket->flush();
    if (m_request == Request::Get) {
        m_reader.expect(OstrelDevsReplyReader::Awaiting::Get);
        m_timer->start(GetTimeoutMs);
        qInfo() << "Config.get request sent to" << m_ip << ". Waiting for response in readyRead...";
    } else {
        m_reader.expect(OstrelDevsReplyReader::Awaiting::Set);
        m_timer->start(SetTimeoutMs);
        qDebug() << "Configuration update request sent to" << m_ip;
    }
}

void OstrelDevsClient::onReadyRead()
{
    const OstrelDevsReplyReader::Reply reply = m_reader.take(m_socket->readAll());
    if (!reply.complete)
        return;
    if (reply.overran) {
        // The device keeps sending what is no reply: nothing it sends later
        // could make this request succeed.
        const Request request = m_request;
        m_socket->abort();
        qWarning().noquote() << QStringLiteral("Device response exceeds %1 bytes without a reply.")
                                    .arg(OstrelDevsReplyReader::MaxRequestBytes);
        fail(request, QLatin1String(ParseError));
        return;
    }
    if (m_request == Request::Get)
        handleGetReply(reply);
    else
        handleSetReply(reply);
}

void OstrelDevsClient::onSocketError()
{
    qDebug() << "Socket Error:" << m_socket->errorString();
    // Once an outcome is out, a late error of the old connection belongs to
    // no request: it must not reach, or release, one claimed anew.
    if (m_request == Request::None)
        return;
    // Refused or failed while connecting, or reset or closed by the device
    // before it answered: either way the user learns of it.
    const QString errorText = m_socket->errorString();
    const bool whileAwaiting = !m_connecting;
    const Request request = m_request;
    m_socket->abort();
    failConnection(request, errorText, whileAwaiting);
}

void OstrelDevsClient::onTimeout()
{
    const bool connecting = m_connecting;
    const bool broken = m_reader.answeredBroken();
    const Request request = m_request;
    if (request == Request::None)
        return;
    m_socket->abort();
    if (connecting) {
        failConnection(request, QStringLiteral("Socket operation timed out"));
        return;
    }
    if (broken) {
        // Part of a reply came and the rest never did, or bytes that are no
        // JSON: the device answered, with text that is no reply.
        qWarning().noquote() << QStringLiteral("Timeout: device response incomplete after %1 seconds.")
                                    .arg((request == Request::Get ? GetTimeoutMs : SetTimeoutMs) / 1000);
        fail(request, QLatin1String(ParseError));
        return;
    }
    if (request == Request::Get) {
        qWarning() << "Timeout: device did not respond within 3 seconds.";
        fail(request, QStringLiteral("Device did not respond to parameter request."));
    } else {
        qWarning() << "Timeout: device did not respond within 5 seconds.";
        fail(request, QStringLiteral("Device failed to respond to parameter changes."));
    }
}

void OstrelDevsClient::failConnection(Request request, const QString &errorText, bool connectionLost)
{
    // The two requests have always worded this differently.
    const QString message =
        (request == Request::Get ? QStringLiteral("Connection error:") : QStringLiteral("Connection error : "))
        + errorText;
    qWarning() << message;
    fail(request, message, connectionLost);
}

void OstrelDevsClient::fail(Request request, const QString &message, bool connectionLost)
{
    forget();
    Q_EMIT errorOccurred(message);
    // A read that failed ends its dialog; a connection lost while a reply
    // was awaited is a socket error whatever the request.
    if (request == Request::Get || connectionLost)
        Q_EMIT tcpError();
    release();
}

void OstrelDevsClient::handleGetReply(const OstrelDevsReplyReader::Reply &reply)
{
    if (!reply.valid) {
        fail(Request::Get, QLatin1String(ParseError));
        m_socket->disconnectFromHost();
        return;
    }
    forget();
    const QJsonObject result = reply.object.value(QLatin1String("result")).toObject();
    qInfo() << "Received config.get response.";
    JsonData data;
    data.ipMode = result.value(QLatin1String("inet_ipmode")).toInt(0);
    data.ipAddress = result.value(QLatin1String("inet_address")).toString();
    data.subnetMask = result.value(QLatin1String("inet_netmask")).toString();
    data.gateway = result.value(QLatin1String("inet_gateway")).toString();
    Q_EMIT jsonArrived(data);
    m_socket->disconnectFromHost();
    release();
}

void OstrelDevsClient::handleSetReply(const OstrelDevsReplyReader::Reply &reply)
{
    if (reply.object.contains(QLatin1String("error"))) {
        const QJsonObject error = reply.object.value(QLatin1String("error")).toObject();
        const int code = error.value(QLatin1String("code")).toInt(0);
        const QString message = error.value(QLatin1String("message")).toString();
        qWarning() << "Config.set error :" << code << message;
        fail(Request::Set, QStringLiteral("Configuration error: ") + message);
        m_socket->disconnectFromHost();
        return;
    }
    forget();
    // A reply that is no JSON object tells nothing of the device's verdict.
    const QJsonValue result = reply.object.value(QLatin1String("result"));
    const QString status = result.isBool() && result.toBool() ? QStringLiteral("Success") : QStringLiteral("Failed");
    qInfo() << "Settings accepted (config.set). Sending reboot command...";
    m_socket->write(RebootRequest);
    m_socket->flush();
    // The reboot text still leaves before the connection closes.
    m_socket->disconnectFromHost();
    Q_EMIT settingsApplied(status);
    release();
}

void OstrelDevsClient::forget()
{
    m_request = Request::None;
    m_connecting = false;
    m_timer->stop();
    m_reader.expect(OstrelDevsReplyReader::Awaiting::Nothing);
}

// Only once a request's outcome has been emitted: the controller claims the
// next request when it sees the claim cleared and connects its new dialog
// then, and a queued signal reaches only the connections that existed when it
// was emitted. So a new dialog never receives the outcome of the request
// before.
void OstrelDevsClient::release()
{
    m_busy = false;
}
