#pragma once

#include <QByteArray>
#include <QNetworkDatagram>
#include <QString>

// Builds the old-protocol device replies byte by byte, as a device would
// send them, independent of the program's decoder.
class OldProtocolPackets
{
public:
    static QByteArray probe();
    static QByteArray informationRequest();

    // 30 bytes: kind, 20 bytes of device details, the MAC address.
    static QByteArray identificationReply(const QByteArray &mac,
                                          const QByteArray &kind = QByteArray::fromHex("000000F7"),
                                          const QByteArray &details = referenceDetails());
    static QByteArray referenceDetails();

    // 130 bytes unless size says otherwise. serial (16 bytes) and name
    // (14 bytes) are zero padded; bytes that are not read carry a filler so
    // that a decoder reading the wrong place shows it.
    static QByteArray informationReply(const QByteArray &firmware, const QByteArray &serial, const QByteArray &name,
                                       const QByteArray &signature = QByteArray::fromHex("000000D2FF"), int size = 130);

    // A datagram as the PC's socket receives it from sender.
    static QNetworkDatagram received(const QByteArray &payload, const QString &sender);
};
