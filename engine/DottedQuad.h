#pragma once

#include <QString>
#include <QtGlobal>

// IPv4 addresses as devices report them and as the address editor hands them
// over: four decimal octets, leading zeros allowed ("192.168.001.010").
// QHostAddress is no substitute: it reads "010" as octal and "10.1" as a short
// form, and would lead to another host.
class DottedQuad
{
public:
    // False for anything but four decimal octets of at most three digits.
    static bool parse(const QString &text, quint32 *value);
    static QString format(quint32 value);
    // TEXT with its octets written without leading zeros; TEXT itself when it
    // is no address.
    static QString normalized(const QString &text);
};
