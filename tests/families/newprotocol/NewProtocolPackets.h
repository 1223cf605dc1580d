#pragma once

#include <QByteArray>
#include <QNetworkDatagram>
#include <QString>

// Builds new-protocol device replies byte by byte, as a device would send
// them, independent of the program's decoder.
class NewProtocolPackets
{
public:
    static QByteArray probe();

    struct Reply
    {
        QByteArray address = QByteArray::fromHex("0A000005");
        QByteArray mac = QByteArray::fromHex("001A2B3C4D5E");
        QByteArray nameFirstPart = "ABC";
        QByteArray nameSecondPart = "12";
        QByteArray serial = "SN1";
        QByteArray firmware = QByteArray::fromHex("2C01");
        QByteArray signature = QByteArray::fromHex("E1980000C0000009");
        int size = 204;
    };

    // Texts are written with a terminating zero byte; bytes that are not read
    // carry a non-zero filler so that a decoder reading the wrong place, or a
    // text that misses its end, shows it.
    static QByteArray reply(const Reply &fields);

    // A datagram as the PC's socket receives it from sender.
    static QNetworkDatagram received(const QByteArray &payload, const QString &sender);
};
