#include "families/ostreldevs/OstrelDevsWorker.h"

#include "families/ostreldevs/OstrelDevsClient.h"
#include "families/ostreldevs/OstrelDevsConfig.h"
#include "engine/DottedQuad.h"
#include "engine/WireText.h"
#include "model/DeviceTypes.h"

#include <QNetworkDatagram>
#include <QtEndian>

namespace {

const char *const ProbeHex = "ff0402fb";

// The discovery reply: a frame whose length byte says how many of its bytes
// the checksum covers (they add up to zero), then the device's details.
constexpr int LengthOffset = 1;
constexpr int TypeOffset = 2;
constexpr int FormatOffset = 3;
constexpr int SerialOffset = 4;
constexpr int MacOffset = 9;
constexpr int MacSize = 6;
constexpr int FirmwareOffset = 15;
constexpr int FirmwareSize = 4;
constexpr int NameOffset = 19;
constexpr int NameSize = 65;
constexpr int ReplySize = OstrelDevsWorker::ReplySize;
static_assert(FormatOffset < ReplySize && SerialOffset < ReplySize, "header bytes lie inside the reply");
static_assert(MacOffset + MacSize <= ReplySize, "MAC lies inside the reply");
static_assert(FirmwareOffset + FirmwareSize <= ReplySize, "firmware lies inside the reply");
static_assert(NameOffset + NameSize <= ReplySize, "name lies inside the reply");

// A frame shorter than its header carries the reply type instead.
constexpr int ShortFrame = 4;
constexpr quint8 ReplyType = 2;
// Frames longer than this carry the firmware format in their header.
constexpr int FormattedFrame = 4;
constexpr quint8 DottedHexFormat = 1;

quint8 byteAt(const QByteArray &bytes, int index)
{
    return static_cast<quint8>(bytes.at(index));
}

bool frameIsValid(const QByteArray &reply)
{
    const int frameLength = static_cast<qint8>(byteAt(reply, LengthOffset));
    if (frameLength < ShortFrame && byteAt(reply, TypeOffset) != ReplyType)
        return false;
    // A frame that claims more bytes than the datagram holds is not a reply.
    if (frameLength > reply.size())
        return false;
    quint8 sum = 0;
    for (int i = 0; i < frameLength; ++i)
        sum = static_cast<quint8>(sum + byteAt(reply, i));
    return sum == 0;
}

QString firmwareText(const QByteArray &reply)
{
    const quint8 format = byteAt(reply, LengthOffset) > FormattedFrame ? byteAt(reply, FormatOffset) : 0;
    const quint32 version = qFromLittleEndian<quint32>(reply.constData() + FirmwareOffset);
    if (format == DottedHexFormat)
        return QStringLiteral("%1.%2").arg(version >> 16, 0, 16).arg(version & 0xFFFF, 0, 16);
    return QString::number(version);
}

} // namespace

OstrelDevsWorker::OstrelDevsWorker()
    : m_client(new OstrelDevsClient(this))
{
    // The outcomes of a settings dialog's requests go on to the controller;
    // those of a batch change end it.
    connect(m_client, &OstrelDevsClient::jsonArrived, this, &OstrelDevsWorker::onSettingsRead);
    connect(m_client, &OstrelDevsClient::tcpError, this, [this] {
        if (m_request == 0)
            Q_EMIT tcpError();
    });
    connect(m_client, &OstrelDevsClient::settingsApplied, this, &OstrelDevsWorker::onSettingsApplied);
    connect(m_client, &OstrelDevsClient::errorOccurred, this, &OstrelDevsWorker::onClientError);
}

OstrelDevsWorker::~OstrelDevsWorker() = default;

bool OstrelDevsWorker::isWaitingForReply() const
{
    return m_client->isBusy();
}

bool OstrelDevsWorker::claimRequest()
{
    return m_client->claim();
}

void OstrelDevsWorker::Start()
{
    prepareSockets();
    const ProbeDatagram probe = discoveryProbe();
    SendProbe(probe.bytes, probe.port);
}

void OstrelDevsWorker::Stop()
{
    stopAndClearSockets();
}

void OstrelDevsWorker::processIncomingDatagram(const QNetworkDatagram &data)
{
    const QByteArray reply = data.data();
    if (reply.size() != ReplySize || !frameIsValid(reply))
        return;

    BaseDeviceInfo info;
    info.deviceType = OstrelDevs;
    info.ipAddress = WireText::senderAddress(data);
    info.name = WireText::zeroTerminated(reply, NameOffset, NameSize);
    info.firmwareVersion = firmwareText(reply);
    info.serialNumber = QString::asprintf("%08X", byteAt(reply, SerialOffset));
    info.macAddress = WireText::macAddress(reply, MacOffset);
    reportFound(info);
}

void OstrelDevsWorker::JsonSendGet(const QString &ip)
{
    m_client->readSettings(ip);
}

void OstrelDevsWorker::AssignAddress(quint64 request, const QString &ip, const AddressAssignment &assignment)
{
    m_request = request;
    m_assignment = assignment;
    Q_EMIT requestProgress(request, QStringLiteral("Reading settings"));
    m_client->readSettings(ip);
}

void OstrelDevsWorker::onSettingsRead(const JsonData &data)
{
    if (m_request == 0) {
        Q_EMIT jsonArrived(data);
        return;
    }
    // The client lets go of the read only after this returns; the write is
    // claimed and sent once it has.
    QMetaObject::invokeMethod(
        this, [this, data] { writeAssignment(data); }, Qt::QueuedConnection);
}

void OstrelDevsWorker::writeAssignment(const JsonData &data)
{
    if (!m_client->claim()) {
        endAssignment(false, QStringLiteral("Another settings request to an OstrelDevs device is in progress."));
        return;
    }
    // As the settings dialog fills it in: the device's own address as it
    // reported it, and with an automatic address the values it reported.
    auto config = std::make_shared<OstrelDevsConfig>();
    config->request = m_request;
    config->deviceIp = data.ipAddress;
    config->ipMode = m_assignment.automatic ? 1 : 0;
    const bool reported = m_assignment.automatic;
    config->ipAddress = DottedQuad::normalized(reported ? data.ipAddress : m_assignment.ipAddress);
    config->subnetMask = DottedQuad::normalized(reported ? data.subnetMask : m_assignment.subnetMask);
    config->gateway = DottedQuad::normalized(reported ? data.gateway : m_assignment.gateway);
    Q_EMIT requestProgress(m_request, QStringLiteral("Sent"));
    m_client->writeSettings(*config);
}

void OstrelDevsWorker::onSettingsApplied(const QString &status)
{
    if (m_request == 0)
        Q_EMIT settingsApplied(status);
    else
        endAssignment(status == QLatin1String("Success"), status);
}

void OstrelDevsWorker::onClientError(const QString &message)
{
    if (m_request == 0)
        Q_EMIT errorOccurred(message);
    else
        endAssignment(false, message);
}

void OstrelDevsWorker::endAssignment(bool success, const QString &status)
{
    const quint64 request = m_request;
    m_request = 0;
    // Once the client has let go of the request: the next device's change
    // may be claimed as soon as this outcome arrives.
    QMetaObject::invokeMethod(
        this, [this, request, success, status] { Q_EMIT requestEnded(request, success, status); },
        Qt::QueuedConnection);
}

void OstrelDevsWorker::SetNewParams(ConfigPtr config)
{
    // Also when no config.get came first: the connection is made the same way.
    if (const auto settings = std::dynamic_pointer_cast<const OstrelDevsConfig>(config))
        m_client->writeSettings(*settings);
}

BaseDeviceWorker::ProbeDatagram OstrelDevsWorker::discoveryProbe() const
{
    return {QByteArray::fromHex(ProbeHex), DiscoveryPort};
}
