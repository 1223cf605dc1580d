#include "tools/devemu/TorvaneResponder.h"

#include "tools/devemu/Crc16Arc.h"
#include "tools/devemu/EventLog.h"

#include <QHostAddress>
#include <QRegularExpression>

Answer TorvaneResponder::respond(quint16 port, const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                                 const QString &peer)
{
    if (port == 10000)
        return settingsCommand(request, devices, peer);
    Answer answer;
    if (request != "IDENTIFY?")
        return answer;
    answer.request = QStringLiteral("torvane");
    for (const DeviceEntry *device : devices)
        answer.replies.append({device, QStringLiteral("torvane"), identifyReply(*device)});
    return answer;
}

QByteArray TorvaneResponder::identifyReply(const DeviceEntry &device)
{
    QByteArray reply = device.hasMode(QStringLiteral("lower")) ? "identify:" : "IDENTIFY:";
    reply += device.field0 + ',' + device.name1 + ',' + device.name2 + ',' + device.serial;
    if (!device.hasMode(QStringLiteral("fewfields")))
        reply += ',' + device.firmwareText;
    // The length is given because a plain string constructor would stop at the leading zero byte:
    // 1 for the zero, 6 for ",after" and 5 for ",zero" make 12.
    if (device.hasMode(QStringLiteral("zero")))
        reply += QByteArray("\0,after,zero", 12);
    return reply;
}

quint16 TorvaneResponder::checkValue(const QByteArray &serial)
{
    // The device checks the serial number as text in Latin-1, where a
    // character outside Latin-1 counts as '?', followed by one zero byte.
    return crc16Arc(QString::fromUtf8(serial).toLatin1() + '\0');
}

Answer TorvaneResponder::settingsCommand(const QByteArray &request, const QVector<const DeviceEntry *> &devices,
                                         const QString &peer)
{
    Answer answer;
    if (!request.startsWith("INTS:"))
        return answer;
    answer.request = QStringLiteral("ints");
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,10}),(\\d{1,10}),(\\d{1,10})(?:,(\\d{1,10}),(\\d{1,10}),(\\d{1,10}))?$"));
    bool named = false;
    for (const DeviceEntry *device : devices) {
        // Matching on the device's own serial number lets a serial number
        // that holds a comma still be addressed.
        const QByteArray prefix = "INTS:" + device->serial + ',';
        if (!request.startsWith(prefix))
            continue;
        named = true;
        const QString serial = EventLog::field(device->serial);
        const QString ip = device->ip.toString();
        const QRegularExpressionMatch match = form.match(QString::fromLatin1(request.mid(prefix.size())));
        const bool automatic = match.captured(2) == QLatin1String("1");
        bool fits = true;
        for (int field = 3; field <= 6; ++field)
            fits = fits && match.captured(field).toULongLong() <= 0xFFFFFFFFu;
        if (!match.hasMatch() || !fits
            || (!automatic && (match.captured(2) != QLatin1String("0") || match.captured(4).isEmpty()))) {
            answer.notes.append(QStringLiteral("ints %1 malformed %2 from %3").arg(serial, ip, peer));
            continue;
        }
        const qulonglong crc = match.captured(1).toULongLong();
        const quint16 expected = checkValue(device->serial);
        if (crc != expected) {
            answer.notes.append(
                QStringLiteral("ints %1 badcrc %2 crc=%3 expected=%4").arg(serial, ip).arg(crc).arg(expected));
            continue;
        }
        QString settings = QStringLiteral("ipmode=auto");
        if (!automatic) {
            auto address = [&](int field) {
                return QHostAddress(static_cast<quint32>(match.captured(field).toULongLong())).toString();
            };
            settings =
                QStringLiteral("ipmode=fixed address=%1 netmask=%2 gateway=%3").arg(address(4), address(5), address(6));
        }
        answer.notes.append(QStringLiteral("ints %1 ok %2 %3 port=%4").arg(serial, ip, settings, match.captured(3)));
        if (!automatic && device->movesOnChange)
            answer.moves.append({device, QHostAddress(static_cast<quint32>(match.captured(4).toULongLong()))});
        if (device->confirm == QLatin1String("normal"))
            answer.replies.append({device, QStringLiteral("into"), "INTO:" + device->serial});
        else if (device->confirm == QLatin1String("empty"))
            answer.replies.append({device, QStringLiteral("into"), QByteArray("INTO:")});
    }
    if (!named) {
        const QByteArray text = request.mid(5);
        answer.notes.append(
            QStringLiteral("ints %1 other from %2").arg(EventLog::field(text.left(text.indexOf(','))), peer));
    }
    return answer;
}
