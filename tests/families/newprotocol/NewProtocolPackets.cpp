/*
 * Builds probe and reply payloads from fixed byte offsets and wraps a payload as a received
 * datagram.
 */
#include "NewProtocolPackets.h"

#include <QHostAddress>

namespace {
constexpr char Filler = '\xA5';

// Overwrites in place, so the packet keeps its length as long as the field fits.
void put(QByteArray &packet, int offset, const QByteArray &field)
{
    packet.replace(offset, field.size(), field);
}
} // namespace

QByteArray NewProtocolPackets::probe()
{
    return QByteArray::fromHex("CDF1000000000009F938A8DF");
}

QByteArray NewProtocolPackets::reply(const Reply &fields)
{
    QByteArray packet(qMax(fields.size, 204), Filler);
    put(packet, 0, fields.signature);
    put(packet, 68, fields.address);
    put(packet, 80, fields.mac);
    // The second part lies before the first and has four bytes: with "12" the zero lands at 122. A
    // four-character part would lose its zero to the first part, written next at 124.
    put(packet, 120, fields.nameSecondPart + '\0');
    put(packet, 124, fields.nameFirstPart + '\0');
    put(packet, 140, fields.serial + '\0');
    put(packet, 148, fields.firmware);
    // Cut last, so a short reply still has its fields at the usual offsets.
    packet.truncate(fields.size);
    return packet;
}

QNetworkDatagram NewProtocolPackets::received(const QByteArray &payload, const QString &sender)
{
    QNetworkDatagram datagram(payload, QHostAddress(QStringLiteral("10.71.1.1")), 50000);
    datagram.setSender(QHostAddress(sender), 51455);
    return datagram;
}
