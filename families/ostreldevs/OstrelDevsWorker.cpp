#include "families/ostreldevs/OstrelDevsWorker.h"

#include "engine/DottedQuad.h"
#include "families/ostreldevs/OstrelDevsConfig.h"
#include "model/DeviceTypes.h"

#include <QDebug>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace {

const char *const ProbeHex = "ff0402fb";

const char ConfigGetRequest[] =
    R"({"jsonrpc": "2.0", "method": "config.get", "params": ["inet_ipmode", "inet_address", "inet_netmask", "inet_gateway"], "id": 4858})";
const char ConfigSetRequest[] =
    R"({"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":%1, "inet_address":"%2", "inet_netmask":"%3", "inet_gateway":"%4"}, "id": 8796})";
const char RebootRequest[] = R"({"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257})";

// The replies carry their id without the blank that the requests have.
const char GetReplyId[] = R"("id":4858)";
const char SetReplyId[] = R"("id":8796)";

constexpr int NameOffset = 19;
constexpr int NameLength = 65;

quint8 byteAt(const QByteArray &bytes, int index)
{
    return static_cast<quint8>(bytes.at(index));
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Length of the first JSON text in TEXT from FROM on, leading blanks
// included, or -1 while it is incomplete. A text ends where its outermost
// bracket closes; bytes that do not start with a bracket can never become
// one, so all of them count as one (broken) text.
int firstTextLength(const QByteArray &text, int from)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (int i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (depth == 0 && c != '{' && c != '[' && !isJsonSpace(c))
            return text.size() - from;
        switch (c) {
        case '"':
            inString = true;
            break;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (--depth == 0)
                return i + 1 - from;
            break;
        default:
            break;
        }
    }
    return -1;
}

} // namespace

OstrelDevsWorker::OstrelDevsWorker()
    : m_replyTimer(new QTimer(this))
{
    m_replyTimer->setSingleShot(true);
    connect(m_replyTimer, &QTimer::timeout, this, &OstrelDevsWorker::onReplyTimeout);
}

OstrelDevsWorker::~OstrelDevsWorker() = default;

bool OstrelDevsWorker::isWaitingForReply() const
{
    return waitingForReply.load();
}

bool OstrelDevsWorker::claimRequest()
{
    bool idle = false;
    return waitingForReply.compare_exchange_strong(idle, true);
}

void OstrelDevsWorker::Start()
{
    prepareSockets();
    SendBroadcast(QByteArray::fromHex(ProbeHex), DiscoveryPort);
}

void OstrelDevsWorker::Stop()
{
    stopAndClearSockets();
}

void OstrelDevsWorker::processIncomingDatagram(const QNetworkDatagram &data)
{
    const QByteArray reply = data.data();
    if (reply.size() != ReplySize)
        return;
    const int frameLength = static_cast<qint8>(byteAt(reply, 1));
    if (frameLength < 4 && byteAt(reply, 2) != 2)
        return;
    // A frame that claims more bytes than the datagram holds is not a reply.
    if (frameLength > reply.size())
        return;
    if (frameLength >= 1) {
        quint8 sum = 0;
        for (int i = 0; i < frameLength; ++i)
            sum = static_cast<quint8>(sum + byteAt(reply, i));
        if (sum != 0)
            return;
    }

    BaseDeviceInfo info;
    info.deviceType = OstrelDevs;

    const QHostAddress sender = data.senderAddress();
    bool isIPv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIPv4);
    info.ipAddress = isIPv4 ? QHostAddress(ipv4).toString() : sender.toString();

    QByteArray name = reply.mid(NameOffset, NameLength);
    const int end = name.indexOf('\0');
    if (end >= 0)
        name.truncate(end);
    info.name = QString::fromUtf8(name);

    const quint8 format = byteAt(reply, 1) > 4 ? byteAt(reply, 3) : 0;
    const quint32 version = qFromLittleEndian<quint32>(reply.constData() + 15);
    if (format == 1)
        info.firmwareVersion = QStringLiteral("%1.%2").arg(version >> 16, 0, 16).arg(version & 0xFFFF, 0, 16);
    else
        info.firmwareVersion = QString::number(version);

    info.serialNumber = QString::asprintf("%08X", byteAt(reply, 4));
    info.macAddress = QString::fromLatin1(reply.mid(9, 6).toHex('-').toUpper());

    qDebug() << "Found" << info.name << "| IP:" << info.ipAddress << "| SN:" << info.serialNumber << "| FW:"
             << info.firmwareVersion;
    Q_EMIT dataReady(info);
}

void OstrelDevsWorker::makeSocket()
{
    if (tcpSocket)
        return;
    tcpSocket = new QTcpSocket(this);
    tcpSocket->setProxy(QNetworkProxy::NoProxy);
    // Taken from the system in pieces no larger than a reply may grow, so a
    // device that sends without end is held back by the connection itself
    // instead of piling up here as fast as the network delivers.
    tcpSocket->setReadBufferSize(MaxReplyBytes);
    connect(tcpSocket, &QTcpSocket::readyRead, this, &OstrelDevsWorker::onReadyReadTcp);
    connect(tcpSocket, &QAbstractSocket::errorOccurred, this, &OstrelDevsWorker::onSocketError);
}

// A new request replaces whatever was outstanding, its time-out and its bytes.
// The waiting flag stays as the controller may have set it: the request is
// still on its way until it has been sent or has failed.
void OstrelDevsWorker::beginRequest()
{
    makeSocket();
    forgetOutstanding();
    if (tcpSocket->state() != QAbstractSocket::UnconnectedState)
        tcpSocket->abort();
}

bool OstrelDevsWorker::connectToDevice(const QString &ip, QString *errorText)
{
    // Only an address literal: the blocking wait below has no room for a
    // name lookup, and a device's text must not lead anywhere else.
    quint32 address = 0;
    if (!DottedQuad::parse(ip, &address)) {
        *errorText = QStringLiteral("Invalid IPv4 address");
        return false;
    }
    m_connecting = true;
    tcpSocket->connectToHost(QHostAddress(address), SettingsPort, QIODevice::ReadWrite);
    const bool connected = tcpSocket->waitForConnected(ConnectWaitMs);
    m_connecting = false;
    if (connected)
        return true;
    *errorText = tcpSocket->errorString();
    return false;
}

void OstrelDevsWorker::forgetOutstanding()
{
    m_outstanding = Request::None;
    m_replyTimer->stop();
    m_replyBuffer.clear();
    m_strayBytes = false;
}

void OstrelDevsWorker::setOutstanding(Request request)
{
    forgetOutstanding();
    m_outstanding = request;
    waitingForReply = request != Request::None;
}

// Only once a request's outcome has been emitted: the controller claims the
// next request when it sees the flag clear and connects its new dialog then,
// and a queued signal reaches only the connections that existed when it was
// emitted. So a new dialog never receives the outcome of the request before.
void OstrelDevsWorker::releaseRequest()
{
    waitingForReply = false;
}

void OstrelDevsWorker::JsonSendGet(const QString &ip)
{
    beginRequest();
    QString errorText;
    if (!connectToDevice(ip, &errorText)) {
        const QString message = QStringLiteral("Connection error:") + errorText;
        qWarning() << message;
        Q_EMIT errorOccurred(message);
        Q_EMIT tcpError();
        releaseRequest();
        return;
    }
    tcpSocket->write(ConfigGetRequest);
    tcpSocket->flush();
    setOutstanding(Request::Get);
    m_replyTimer->start(GetTimeoutMs);
    qInfo() << "Config.get request sent to" << ip << ". Waiting for response in readyRead...";
}

void OstrelDevsWorker::SetNewParams(ConfigPtr config)
{
    const auto settings = std::dynamic_pointer_cast<OstrelDevsConfig>(config);
    if (!settings)
        return;
    // One pass, so that a value can never be taken for a later placeholder.
    const QString request = QString::fromLatin1(ConfigSetRequest)
                                .arg(QString::number(settings->ipMode), settings->ipAddress, settings->subnetMask,
                                     settings->gateway);

    // Also when no config.get came first: the socket is made the same way.
    beginRequest();
    QString errorText;
    if (!connectToDevice(settings->deviceIp, &errorText)) {
        const QString message = QStringLiteral("Connection error : ") + errorText;
        qWarning() << message;
        Q_EMIT errorOccurred(message);
        releaseRequest();
        return;
    }
    tcpSocket->write(request.toUtf8());
    tcpSocket->flush();
    setOutstanding(Request::Set);
    m_replyTimer->start(SetTimeoutMs);
    qDebug() << "Configuration update request sent to" << settings->deviceIp;
}

void OstrelDevsWorker::onReadyReadTcp()
{
    handleReplyBytes(tcpSocket->readAll());
}

void OstrelDevsWorker::handleReplyBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    // Nothing is awaited (say the reboot reply): the bytes belong to no one.
    if (m_outstanding == Request::None)
        return;

    // The texts are taken one at a time, and only the reply to the request
    // outstanding counts: a text with the other request's id (or with none)
    // answers nothing that was asked, and whatever follows the reply, such as
    // the same reply again, changes nothing.
    const Request request = m_outstanding;
    const char *const awaitedId = request == Request::Get ? GetReplyId : SetReplyId;
    m_replyBuffer += bytes;
    int from = 0;
    while (from < m_replyBuffer.size()) {
        int length = firstTextLength(m_replyBuffer, from);
        // A reply that has not closed by this size never will: all of it is
        // one broken text.
        const bool tooLong = length < 0 && m_replyBuffer.size() - from > MaxReplyBytes;
        if (length < 0 && !tooLong)
            break;
        if (tooLong)
            length = m_replyBuffer.size() - from;
        const QByteArray text = m_replyBuffer.mid(from, length);
        from += length;
        if (!text.contains(awaitedId)) {
            // A JSON text that answers something else is no answer at all;
            // bytes that are no JSON are an answer, a broken one.
            m_strayBytes = m_strayBytes || tooLong || QJsonDocument::fromJson(text).isNull();
            continue;
        }

        m_replyBuffer.clear();
        QJsonParseError parseError{};
        const QJsonDocument document = tooLong ? QJsonDocument() : QJsonDocument::fromJson(text, &parseError);
        const bool valid = !tooLong && parseError.error == QJsonParseError::NoError && document.isObject();
        if (request == Request::Get)
            handleGetReply(valid, document.object());
        else
            handleSetReply(document.object());
        return;
    }
    m_replyBuffer.remove(0, from);
}

void OstrelDevsWorker::handleGetReply(bool valid, const QJsonObject &reply)
{
    forgetOutstanding();
    if (!valid) {
        Q_EMIT errorOccurred(QStringLiteral("Invalid response from device (JSON parse error)."));
        Q_EMIT tcpError();
        tcpSocket->disconnectFromHost();
        releaseRequest();
        return;
    }
    const QJsonObject result = reply.value(QLatin1String("result")).toObject();
    qInfo() << "Received config.get response.";
    JsonData data;
    data.ipMode = result.value(QLatin1String("inet_ipmode")).toInt(0);
    data.ipAddress = result.value(QLatin1String("inet_address")).toString();
    data.subnetMask = result.value(QLatin1String("inet_netmask")).toString();
    data.gateway = result.value(QLatin1String("inet_gateway")).toString();
    Q_EMIT jsonArrived(data);
    tcpSocket->disconnectFromHost();
    releaseRequest();
}

void OstrelDevsWorker::handleSetReply(const QJsonObject &reply)
{
    forgetOutstanding();
    if (reply.contains(QLatin1String("error"))) {
        const QJsonObject error = reply.value(QLatin1String("error")).toObject();
        const int code = error.value(QLatin1String("code")).toInt(0);
        const QString message = error.value(QLatin1String("message")).toString();
        qWarning() << "Config.set error :" << code << message;
        Q_EMIT errorOccurred(QStringLiteral("Configuration error: ") + message);
        tcpSocket->disconnectFromHost();
        releaseRequest();
        return;
    }
    const QJsonValue result = reply.value(QLatin1String("result"));
    const QString status =
        result.isBool() && result.toBool() ? QStringLiteral("Success") : QStringLiteral("Failed");
    qInfo() << "Settings accepted (config.set). Sending reboot command...";
    tcpSocket->write(RebootRequest);
    tcpSocket->flush();
    // The reboot text still leaves before the connection closes.
    tcpSocket->disconnectFromHost();
    Q_EMIT settingsApplied(status);
    releaseRequest();
}

void OstrelDevsWorker::onSocketError()
{
    qDebug() << "Socket Error:" << tcpSocket->errorString();
    // While a connection is being made, the attempt reports its own failure
    // and releases the request itself, after its outcome: one report per
    // request. Once an outcome is out, a late error of the old connection
    // belongs to no request: it must not reach, or release, a request the
    // controller may have claimed anew.
    if (m_connecting || m_outstanding == Request::None)
        return;
    // The device reset or closed the connection before it answered: the
    // user asked for something and must learn that it failed.
    const Request request = m_outstanding;
    forgetOutstanding();
    const QString message =
        (request == Request::Get ? QStringLiteral("Connection error:") : QStringLiteral("Connection error : "))
        + tcpSocket->errorString();
    qWarning() << message;
    tcpSocket->abort();
    Q_EMIT errorOccurred(message);
    Q_EMIT tcpError();
    releaseRequest();
}

void OstrelDevsWorker::onReplyTimeout()
{
    const Request request = m_outstanding;
    // Part of a reply came and the rest never did, or bytes that are no JSON:
    // the device answered, with text that is no JSON reply.
    const bool incomplete = m_strayBytes || !m_replyBuffer.trimmed().isEmpty();
    forgetOutstanding();
    if (incomplete && request != Request::None) {
        qWarning().noquote() << QStringLiteral("Timeout: device response incomplete after %1 seconds.")
                                    .arg((request == Request::Get ? GetTimeoutMs : SetTimeoutMs) / 1000);
        tcpSocket->abort();
        Q_EMIT errorOccurred(QStringLiteral("Invalid response from device (JSON parse error)."));
        if (request == Request::Get)
            Q_EMIT tcpError();
        releaseRequest();
        return;
    }
    switch (request) {
    case Request::Get:
        qWarning() << "Timeout: device did not respond within 3 seconds.";
        tcpSocket->abort();
        Q_EMIT errorOccurred(QStringLiteral("Device did not respond to parameter request."));
        Q_EMIT tcpError();
        releaseRequest();
        break;
    case Request::Set:
        qWarning() << "Timeout: device did not respond within 5 seconds.";
        tcpSocket->abort();
        Q_EMIT errorOccurred(QStringLiteral("Device failed to respond to parameter changes."));
        releaseRequest();
        break;
    case Request::None:
        break;
    }
}
