/*
 * Converts between dotted IPv4 text and a 32-bit number that holds the first octet in its highest
 * byte. normalized runs parse and then format, and that round trip is what strips leading zeros.
 */
#include "engine/DottedQuad.h"

#include <QStringList>

bool DottedQuad::parse(const QString &text, quint32 *value)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // Collected apart from VALUE, which is written only once all four octets have passed; a failed
    // parse leaves it untouched.
    quint32 result = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        uint octet = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            octet = octet * 10 + static_cast<uint>(c.unicode() - '0');
        }
        if (octet > 255)
            return false;
        result = (result << 8) | octet;
    }
    *value = result;
    return true;
}

QString DottedQuad::format(quint32 value)
{
    // Every reply's address goes through here: written out digit by digit,
    // with no format string to parse.
    QChar text[15];
    // Four octets of three digits and three dots fill the 15 characters exactly.
    int length = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint octet = (value >> shift) & 0xFF;
        if (octet >= 100)
            text[length++] = QLatin1Char(char('0' + octet / 100));
        // Asks for the whole octet, not its tens digit, so that 105 keeps its zero.
        if (octet >= 10)
            text[length++] = QLatin1Char(char('0' + octet / 10 % 10));
        text[length++] = QLatin1Char(char('0' + octet % 10));
        if (shift > 0)
            text[length++] = QLatin1Char('.');
    }
    return QString(text, length);
}

QString DottedQuad::normalized(const QString &text)
{
    quint32 value = 0;
    return parse(text, &value) ? format(value) : text;
}
