/*
 * Sets up Qt without running an event loop, turns fuzz bytes into datagrams and judges the texts
 * found in decoded records. A target calls init before it creates its worker, then passes the
 * result of each comparison to check, where a broken rule ends the process. The text tests look at
 * the size before they index, so a string of any length may be given to them.
 */
#include "FuzzHarness.h"

#include "model/BaseDeviceInfo.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}

bool isUpperHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isDigits(const QString &text, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        // isDigit also accepts digits of other scripts, hence the ASCII limit.
        if (!text.at(i).isDigit() || text.at(i).unicode() > 0x7F)
            return false;
    }
    return true;
}

} // namespace

namespace FuzzHarness {

void init()
{
    // The application keeps references to these for its whole life.
    static int argc = 1;
    static char name[] = "skerrow-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropMessage);
}

void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

QNetworkDatagram datagram(const QByteArray &payload, const QHostAddress &sender)
{
    QNetworkDatagram result(payload);
    result.setSender(sender, 40000);
    return result;
}

QHostAddress v4Mapped(quint32 ipv4)
{
    Q_IPV6ADDR bytes{};
    // The braces leave bytes 0 to 9 zero; 0x01020304 then ends up as 1, 2, 3, 4 in bytes 12 to 15.
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    bytes[12] = quint8(ipv4 >> 24);
    bytes[13] = quint8(ipv4 >> 16);
    bytes[14] = quint8(ipv4 >> 8);
    bytes[15] = quint8(ipv4);
    return QHostAddress(bytes);
}

bool sameRecord(const BaseDeviceInfo &a, const BaseDeviceInfo &b)
{
    return a.deviceType == b.deviceType && a.name == b.name && a.ipAddress == b.ipAddress
        && a.serialNumber == b.serialNumber && a.firmwareVersion == b.firmwareVersion && a.macAddress == b.macAddress;
}

bool isMacText(const QString &text)
{
    if (text.size() != 17)
        return false;
    for (int i = 0; i < text.size(); ++i) {
        // Two digits and a separator repeat, so separators stand at 2, 5, 8, 11 and 14.
        const bool separator = i % 3 == 2;
        if (separator ? text.at(i) != QLatin1Char('-') : !isUpperHexDigit(text.at(i)))
            return false;
    }
    return true;
}

bool isHundredthsText(const QString &text)
{
    const int dot = text.indexOf(QLatin1Char('.'));
    // A missing dot gives -1 and fails first; the size test then keeps both isDigits calls inside
    // the text.
    if (dot < 1 || dot > 3 || text.size() != dot + 3 || !isDigits(text, 0, dot) || !isDigits(text, dot + 1, 2))
        return false;
    if (dot > 1 && text.at(0) == QLatin1Char('0'))
        return false;
    // 655.35 gives 65535 and passes, 655.36 gives 65536 and fails.
    const int hundredths = text.left(dot).toInt() * 100 + text.mid(dot + 1).toInt();
    return hundredths <= 0xFFFF;
}

bool isUpperHex(const QString &text, int length)
{
    if (text.size() != length)
        return false;
    for (QChar c : text) {
        if (!isUpperHexDigit(c))
            return false;
    }
    return true;
}

} // namespace FuzzHarness
