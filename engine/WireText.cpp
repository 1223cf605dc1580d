#include "engine/WireText.h"

#include <QHostAddress>
#include <QNetworkDatagram>

QString WireText::senderAddress(const QNetworkDatagram &datagram)
{
    const QHostAddress sender = datagram.senderAddress();
    bool isIPv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : sender.toString();
}

QString WireText::macAddress(const QByteArray &payload, int offset, int size)
{
    return QString::fromLatin1(payload.mid(offset, size).toHex('-').toUpper());
}

QString WireText::zeroTerminated(const QByteArray &payload, int offset, int size)
{
    const int zero = payload.indexOf('\0', offset);
    const int end = zero < 0 || zero > offset + size ? offset + size : zero;
    return QString::fromUtf8(payload.constData() + offset, end - offset);
}
