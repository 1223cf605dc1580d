#pragma once

#include <QString>
#include <QtGlobal>

class TorvaneConfig;

// The "INTS:" settings command text for a request: the automatic form
// "INTS:<sn>,<crc>,1,10001" or the fixed form
// "INTS:<sn>,<crc>,0,10001,<ip>,<mask>,<gateway>".
QString buildSettingsCommand(const TorvaneConfig &config);

// A dotted decimal IPv4 address as the unsigned number the device expects,
// first octet most significant; 0 for text that is not four decimal octets.
quint32 ipv4ToNumber(const QString &text);
