#pragma once

#include <QtGlobal>

struct BaseDeviceInfo;
class QByteArray;
class QHostAddress;
class QNetworkDatagram;
class QString;

// What every fuzz target shares: a Qt application that lives for the whole
// run, silenced logging, datagrams built from fuzz bytes, and checks that
// abort (so that libFuzzer keeps the input) when a decoded record breaks a
// rule.
namespace FuzzHarness {

// Creates the application object once and installs a message handler that
// drops every message: the debug stream still formats each line, only the
// output is skipped.
void init();

// Stops the run with the reason when the condition does not hold.
void check(bool condition, const char *what);

// A datagram as the socket reader hands it over: payload and sender only.
QNetworkDatagram datagram(const QByteArray &payload, const QHostAddress &sender);

// The same IPv4 sender in its IPv6-mapped form, as a dual-stack socket may
// report it.
QHostAddress v4Mapped(quint32 ipv4);

// All six fields equal.
bool sameRecord(const BaseDeviceInfo &a, const BaseDeviceInfo &b);

// Six upper-case hexadecimal pairs joined by "-".
bool isMacText(const QString &text);
// A 16-bit count of hundredths: 0.00 to 655.35, exactly two decimals.
bool isHundredthsText(const QString &text);
// Exactly length upper-case hexadecimal digits.
bool isUpperHex(const QString &text, int length);

} // namespace FuzzHarness
