#include "families/oldprotocol/OldProtocolWorker.h"

#include "engine/WireText.h"
#include "model/DeviceTypes.h"

#include <QNetworkDatagram>
#include <QtEndian>

#include <cstring>

namespace {

constexpr quint16 DevicePort = 30718;

constexpr char Probe[] = {'\x00', '\x01', '\x00', '\xF6'};
constexpr char InformationRequest[] = {'\x00', '\x01', '\x00', '\xE2'};

constexpr int IdentificationReplySize = 30;
constexpr char IdentificationKind[] = {'\x00', '\x00', '\x00', '\xF7'};
constexpr int MacOffset = 24;
constexpr int MacSize = 6;
static_assert(int(sizeof IdentificationKind) <= IdentificationReplySize, "kind lies inside the reply");
static_assert(MacOffset + MacSize <= IdentificationReplySize, "MAC lies inside the reply");

constexpr int InformationReplySize = 130;
constexpr char InformationSignature[] = {'\x00', '\x00', '\x00', '\xD2', '\xFF'};
constexpr int FirmwareOffset = 28;
constexpr int FirmwareSize = 2;
constexpr int SerialOffset = 31;
constexpr int SerialSize = 16;
constexpr int NameOffset = 107;
constexpr int NameSize = 14;
static_assert(int(sizeof InformationSignature) <= InformationReplySize, "signature lies inside the reply");
static_assert(FirmwareOffset + FirmwareSize <= InformationReplySize, "firmware lies inside the reply");
static_assert(SerialOffset + SerialSize <= InformationReplySize, "serial number lies inside the reply");
static_assert(NameOffset + NameSize <= InformationReplySize, "name lies inside the reply");

QByteArray bytes(const char (&array)[4])
{
    return QByteArray(array, sizeof array);
}

bool startsWith(const QByteArray &payload, const char *prefix, int size)
{
    return payload.size() >= size && std::memcmp(payload.constData(), prefix, size_t(size)) == 0;
}

// The device's text fields are fixed-size and zero padded; the padding is kept
// as part of the text (QString::fromUtf8(QByteArray) would cut it off).
QString fixedText(const QByteArray &payload, int offset, int size)
{
    return QString::fromUtf8(payload.constData() + offset, size);
}

} // namespace

OldProtocolWorker::OldProtocolWorker() = default;

void OldProtocolWorker::Start()
{
    prepareSockets();
    m_devicesByIp.clear();
    const ProbeDatagram probe = discoveryProbe();
    SendProbe(probe.bytes, probe.port);
}

void OldProtocolWorker::Stop()
{
    stopAndClearSockets();
}

void OldProtocolWorker::SetNewParams(ConfigPtr)
{
}

void OldProtocolWorker::processIncomingDatagram(const QNetworkDatagram &data)
{
    const QByteArray payload = data.data();
    // Identification replies differ between devices after their first four
    // bytes (device details, then the MAC address), so the reply kind is told
    // by those four bytes alone. The sender, the table's key, is written out
    // only for a reply: most datagrams a network throws at us are none.
    if (payload.size() == IdentificationReplySize
        && startsWith(payload, IdentificationKind, int(sizeof IdentificationKind))) {
        handleIdentificationReply(WireText::senderAddress(data), payload, data.senderAddress());
    } else if (payload.size() == InformationReplySize
               && startsWith(payload, InformationSignature, int(sizeof InformationSignature))) {
        handleInformationReply(WireText::senderAddress(data), payload);
    }
}

void OldProtocolWorker::handleIdentificationReply(const QString &key, const QByteArray &payload,
                                                  const QHostAddress &sender)
{
    BaseDeviceInfo &entry = m_devicesByIp[key];
    entry.macAddress = WireText::macAddress(payload, MacOffset, MacSize);
    // A device behind a router hears no broadcast of ours: the request goes
    // to it alone, from the socket its reply came to.
    if (isSwept(sender))
        SendTo(bytes(InformationRequest), DevicePort, sender);
    else
        SendBroadcast(bytes(InformationRequest), DevicePort);
}

void OldProtocolWorker::handleInformationReply(const QString &key, const QByteArray &payload)
{
    BaseDeviceInfo &entry = m_devicesByIp[key];
    entry.deviceType = OldProtocol;
    entry.ipAddress = key;
    const quint16 firmware = qFromBigEndian<quint16>(payload.constData() + FirmwareOffset);
    entry.firmwareVersion = QString::number(firmware / 100.0, 'f', 2);
    entry.serialNumber = fixedText(payload, SerialOffset, SerialSize);
    entry.name = fixedText(payload, NameOffset, NameSize);
    reportFound(entry);
}

BaseDeviceWorker::ProbeDatagram OldProtocolWorker::discoveryProbe() const
{
    return {bytes(Probe), DevicePort};
}
