#include "families/ostreldevs/OstrelDevsWorker.h"

#include "families/ostreldevs/OstrelDevsClient.h"
#include "families/ostreldevs/OstrelDevsConfig.h"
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
    connect(m_client, &OstrelDevsClient::jsonArrived, this, &OstrelDevsWorker::jsonArrived);
    connect(m_client, &OstrelDevsClient::tcpError, this, &OstrelDevsWorker::tcpError);
    connect(m_client, &OstrelDevsClient::settingsApplied, this, &BaseDeviceWorker::settingsApplied);
    connect(m_client, &OstrelDevsClient::errorOccurred, this, &BaseDeviceWorker::errorOccurred);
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
    SendBroadcast(QByteArray::fromHex(ProbeHex), DiscoveryPort);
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

void OstrelDevsWorker::SetNewParams(ConfigPtr config)
{
    // Also when no config.get came first: the connection is made the same way.
    if (const auto settings = std::dynamic_pointer_cast<const OstrelDevsConfig>(config))
        m_client->writeSettings(*settings);
}
