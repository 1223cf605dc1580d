#include "families/newprotocol/NewProtocolWorker.h"

#include "engine/DottedQuad.h"
#include "engine/WireText.h"
#include "model/DeviceTypes.h"

#include <QNetworkDatagram>
#include <QtEndian>

#include <cstring>

namespace {

constexpr quint16 DevicePort = 51455;

constexpr char Probe[] = {'\xCD', '\xF1', '\x00', '\x00', '\x00', '\x00',
                          '\x00', '\x09', '\xF9', '\x38', '\xA8', '\xDF'};

constexpr int ReplySize = 204;
constexpr char Signature[] = {'\xE1', '\x98', '\x00', '\x00', '\xC0', '\x00', '\x00', '\x09'};
constexpr int AddressOffset = 68;
constexpr int AddressSize = 4;
constexpr int MacOffset = 80;
constexpr int MacSize = 6;
// The name's second part lies before its first in the reply.
constexpr int NameSecondPartOffset = 120;
constexpr int NameFirstPartOffset = 124;
constexpr int SerialOffset = 140;
constexpr int FirmwareOffset = 148;
constexpr int FirmwareSize = 2;
static_assert(int(sizeof Signature) <= ReplySize, "signature lies inside the reply");
static_assert(AddressOffset + AddressSize <= ReplySize, "address lies inside the reply");
static_assert(MacOffset + MacSize <= ReplySize, "MAC lies inside the reply");
static_assert(NameSecondPartOffset < ReplySize && NameFirstPartOffset < ReplySize && SerialOffset < ReplySize,
              "texts start inside the reply");
static_assert(FirmwareOffset + FirmwareSize <= ReplySize, "firmware lies inside the reply");

// A text ends at its first zero byte; one without any runs to the end of the
// payload, never beyond it.
QString zeroTerminatedText(const QByteArray &payload, int offset)
{
    // Passes on what is left of the payload as the limit, 64 bytes for a text at offset 140.
    return WireText::zeroTerminated(payload, offset, payload.size() - offset);
}

} // namespace

NewProtocolWorker::NewProtocolWorker() = default;

void NewProtocolWorker::Start()
{
    prepareSockets();
    const ProbeDatagram probe = discoveryProbe();
    SendProbe(probe.bytes, probe.port);
}

void NewProtocolWorker::Stop()
{
    stopAndClearSockets();
}

void NewProtocolWorker::SetNewParams(ConfigPtr)
{
}

void NewProtocolWorker::processIncomingDatagram(const QNetworkDatagram &data)
{
    const QByteArray payload = data.data();
    // The size is compared first, so memcmp never reads past a short payload.
    if (payload.size() != ReplySize || std::memcmp(payload.constData(), Signature, sizeof Signature) != 0)
        return;

    BaseDeviceInfo info;
    info.deviceType = NewProtocol;
    // The device reports its own address; the datagram's sender is not used.
    info.ipAddress = DottedQuad::format(qFromBigEndian<quint32>(payload.constData() + AddressOffset));
    // "AB" at 124 and "7" at 120 give "AB-7". Both texts are filled in by one arg() call, so a
    // "%2" sent by a device stays as it is.
    info.name = QStringLiteral("%1-%2").arg(zeroTerminatedText(payload, NameFirstPartOffset),
                                            zeroTerminatedText(payload, NameSecondPartOffset));
    info.serialNumber = zeroTerminatedText(payload, SerialOffset);
    // Little-endian, unlike the address: the bytes 7B 00 are 123 and become "1.23".
    const quint16 firmware = qFromLittleEndian<quint16>(payload.constData() + FirmwareOffset);
    info.firmwareVersion = QString::number(firmware / 100.0, 'f', 2);
    info.macAddress = WireText::macAddress(payload, MacOffset, MacSize);
    reportFound(info);
}

BaseDeviceWorker::ProbeDatagram NewProtocolWorker::discoveryProbe() const
{
    return {QByteArray(Probe, sizeof Probe), DevicePort};
}
