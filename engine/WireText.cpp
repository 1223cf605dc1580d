/*
 * Turns sender addresses and raw payload bytes into display text, working on its arguments alone.
 */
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
    // mid() cuts at the payload's end, so a short payload gives fewer pairs.
    const QByteArray bytes = payload.mid(offset, size);
    if (bytes.isEmpty())
        return QString();
    static const char digits[] = "0123456789ABCDEF";
    // Three characters per byte less the last dash: 6 bytes give 17. The dashes are already in
    // place, so the loop writes only digits.
    QString text(bytes.size() * 3 - 1, QLatin1Char('-'));
    QChar *out = text.data();
    for (int i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uchar>(bytes.at(i));
        out[i * 3] = QLatin1Char(digits[byte >> 4]);
        out[i * 3 + 1] = QLatin1Char(digits[byte & 0xF]);
    }
    return text;
}

// OFFSET + SIZE must lie inside PAYLOAD: without a zero byte, that many bytes are read unchecked.
QString WireText::zeroTerminated(const QByteArray &payload, int offset, int size)
{
    const int zero = payload.indexOf('\0', offset);
    const int end = zero < 0 || zero > offset + size ? offset + size : zero;
    return QString::fromUtf8(payload.constData() + offset, end - offset);
}
