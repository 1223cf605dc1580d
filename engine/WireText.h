#pragma once

#include <QByteArray>
#include <QString>

class QNetworkDatagram;

// The texts the families make of what devices send, alike for every family.
class WireText
{
public:
    // The sender's IPv4 address in dotted decimal, also when the system
    // reports it IPv4-mapped; any other address as Qt writes it.
    static QString senderAddress(const QNetworkDatagram &datagram);
    // SIZE bytes at OFFSET as "00-1A-2B-3C-4D-5E".
    static QString macAddress(const QByteArray &payload, int offset, int size = 6);
    // The UTF-8 text at OFFSET that ends at its first zero byte, or after
    // SIZE bytes when it has none.
    static QString zeroTerminated(const QByteArray &payload, int offset, int size);
};
