#include "families/ostreldevs/OstrelDevsWorker.h"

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
#include <QStringList>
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

// True once more bytes can no longer make TEXT a valid JSON object or array:
// its outermost bracket has closed, or it does not start with one.
bool replyComplete(const QByteArray &text)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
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
            return true;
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
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

// Devices report their address as dotted-decimal text. Only four decimal
// octets count: QHostAddress would also take shorthand ("10.1") and octal or
// hexadecimal parts ("010.1.1.1" as 8.1.1.1), which would reach another host.
bool parseDottedQuad(const QString &text, QHostAddress *address)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 value = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        uint octet = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            octet = octet * 10 + static_cast<uint>(c.unicode() - '0');
        }
        if (octet > 255)
            return false;
        value = (value << 8) | octet;
    }
    address->setAddress(value);
    return true;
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
    QHostAddress address;
    if (!parseDottedQuad(ip, &address)) {
        *errorText = QStringLiteral("Invalid IPv4 address");
        return false;
    }
    tcpSocket->connectToHost(address, SettingsPort, QIODevice::ReadWrite);
    if (tcpSocket->waitForConnected(ConnectWaitMs))
        return true;
    *errorText = tcpSocket->errorString();
    return false;
}

void OstrelDevsWorker::forgetOutstanding()
{
    m_outstanding = Request::None;
    m_replyTimer->stop();
    m_replyBuffer.clear();
}

void OstrelDevsWorker::setOutstanding(Request request)
{
    forgetOutstanding();
    m_outstanding = request;
    waitingForReply = request != Request::None;
}

void OstrelDevsWorker::JsonSendGet(const QString &ip)
{
    beginRequest();
    QString errorText;
    if (!connectToDevice(ip, &errorText)) {
        setOutstanding(Request::None);
        const QString message = QStringLiteral("Connection error:") + errorText;
        qWarning() << message;
        Q_EMIT errorOccurred(message);
        Q_EMIT tcpError();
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
        setOutstanding(Request::None);
        const QString message = QStringLiteral("Connection error : ") + errorText;
        qWarning() << message;
        Q_EMIT errorOccurred(message);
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

    m_replyBuffer += bytes;
    const bool tooLong = m_replyBuffer.size() > MaxReplyBytes;
    const bool complete = tooLong || replyComplete(m_replyBuffer);
    // A reply counts only for the request that is outstanding: a config.set
    // reply while reading must not send a reboot or report a change that was
    // never asked for, and settings read while writing reach no dialog.
    const bool isGetReply = m_outstanding == Request::Get && m_replyBuffer.contains(GetReplyId);
    const bool isSetReply = m_outstanding == Request::Set && m_replyBuffer.contains(SetReplyId);
    if (!isGetReply && !isSetReply) {
        // A whole text that is not one of our replies is ignored.
        if (complete)
            m_replyBuffer.clear();
        return;
    }
    if (!complete)
        return;

    QJsonParseError parseError{};
    const QJsonDocument document = tooLong ? QJsonDocument() : QJsonDocument::fromJson(m_replyBuffer, &parseError);
    const bool valid = !tooLong && parseError.error == QJsonParseError::NoError && document.isObject();
    m_replyBuffer.clear();
    if (isGetReply)
        handleGetReply(valid, document.object());
    else
        handleSetReply(document.object());
}

void OstrelDevsWorker::handleGetReply(bool valid, const QJsonObject &reply)
{
    setOutstanding(Request::None);
    if (!valid) {
        Q_EMIT errorOccurred(QStringLiteral("Invalid response from device (JSON parse error)."));
        Q_EMIT tcpError();
        tcpSocket->disconnectFromHost();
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
}

void OstrelDevsWorker::handleSetReply(const QJsonObject &reply)
{
    setOutstanding(Request::None);
    if (reply.contains(QLatin1String("error"))) {
        const QJsonObject error = reply.value(QLatin1String("error")).toObject();
        const int code = error.value(QLatin1String("code")).toInt(0);
        const QString message = error.value(QLatin1String("message")).toString();
        qWarning() << "Config.set error :" << code << message;
        Q_EMIT errorOccurred(QStringLiteral("Configuration error: ") + message);
        tcpSocket->disconnectFromHost();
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
}

void OstrelDevsWorker::onSocketError()
{
    qDebug() << "Socket Error:" << tcpSocket->errorString();
    setOutstanding(Request::None);
    Q_EMIT tcpError();
}

void OstrelDevsWorker::onReplyTimeout()
{
    switch (m_outstanding) {
    case Request::Get:
        qWarning() << "Timeout: device did not respond within 3 seconds.";
        tcpSocket->abort();
        setOutstanding(Request::None);
        Q_EMIT errorOccurred(QStringLiteral("Device did not respond to parameter request."));
        Q_EMIT tcpError();
        break;
    case Request::Set:
        qWarning() << "Timeout: device did not respond within 5 seconds.";
        tcpSocket->abort();
        setOutstanding(Request::None);
        Q_EMIT errorOccurred(QStringLiteral("Device failed to respond to parameter changes."));
        break;
    case Request::None:
        break;
    }
}
