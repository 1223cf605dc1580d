/*
 * Builds replies by filling a packet with one filler byte and then writing the fields over it at
 * fixed offsets. Fields are cut to their width beforehand, so an overlong value cannot spill into
 * its neighbour.
 */
#include "OldProtocolPackets.h"

#include <QHostAddress>

namespace {
constexpr char Filler = '\xA5';

void put(QByteArray &packet, int offset, const QByteArray &field)
{
    // Replaces as many bytes as it inserts, so the packet keeps its length and later offsets stay
    // valid.
    packet.replace(offset, field.size(), field);
}

QByteArray zeroPadded(const QByteArray &text, int size)
{
    // The last argument also cuts text that is longer than size.
    return text.leftJustified(size, '\0', true);
}
} // namespace

QByteArray OldProtocolPackets::probe()
{
    return QByteArray::fromHex("000100F6");
}

QByteArray OldProtocolPackets::informationRequest()
{
    return QByteArray::fromHex("000100E2");
}

QByteArray OldProtocolPackets::referenceDetails()
{
    return QByteArray::fromHex("00202002583920000110000062A70D30FF000000");
}

QByteArray OldProtocolPackets::identificationReply(const QByteArray &mac, const QByteArray &kind,
                                                   const QByteArray &details)
{
    QByteArray packet(30, Filler);
    put(packet, 0, kind.left(4));
    put(packet, 4, details.left(20));
    put(packet, 24, mac.left(6));
    return packet;
}

QByteArray OldProtocolPackets::informationReply(const QByteArray &firmware, const QByteArray &serial,
                                                const QByteArray &name, const QByteArray &signature, int size)
{
    // At least 130 bytes at first, so that the name (bytes 107 to 120) always fits; truncate()
    // then makes short replies such as 129.
    QByteArray packet(qMax(size, 130), Filler);
    put(packet, 0, signature.left(5));
    put(packet, 28, firmware.left(2));
    put(packet, 31, zeroPadded(serial, 16));
    put(packet, 107, zeroPadded(name, 14));
    packet.truncate(size);
    return packet;
}

QNetworkDatagram OldProtocolPackets::received(const QByteArray &payload, const QString &sender)
{
    QNetworkDatagram datagram(payload, QHostAddress(QStringLiteral("10.71.1.1")), 50000);
    datagram.setSender(QHostAddress(sender), 30718);
    return datagram;
}
