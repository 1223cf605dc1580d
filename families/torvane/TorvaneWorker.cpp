#include "families/torvane/TorvaneWorker.h"

#include "families/torvane/TorvaneCommand.h"
#include "families/torvane/TorvaneConfig.h"
#include "engine/LogText.h"
#include "engine/WireText.h"
#include "model/DeviceTypes.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStringList>
#include <QTimer>

namespace {
constexpr quint16 IdentifyPort = 10001;
constexpr quint16 SettingsPort = 10000;

const QString IdentifyReplyKeyword = QStringLiteral("IDENTIFY:");
const QString ConfirmationKeyword = QStringLiteral("INTO:");
} // namespace

TorvaneWorker::TorvaneWorker()
{
    // Never restarted, so send and arrival times share one origin.
    m_clock.start();
}

TorvaneWorker::~TorvaneWorker() = default;

void TorvaneWorker::Start()
{
    prepareSockets();
    const ProbeDatagram probe = discoveryProbe();
    SendProbe(probe.bytes, probe.port);
}

void TorvaneWorker::Stop()
{
    stopAndClearSockets();
}

void TorvaneWorker::SetNewParams(ConfigPtr config)
{
    const auto request = std::dynamic_pointer_cast<const TorvaneConfig>(config);
    if (!request)
        return;
    const QString command = buildSettingsCommand(*request);
    // Outside a search there are no sockets; these stay open afterwards so
    // that the device's confirmation can still come in.
    if (m_sockets.isEmpty())
        prepareSockets();
    // A device found behind a router is out of reach of a broadcast; it takes
    // the same command sent to its address.
    if (!request->unicastAddress.isEmpty())
        SendTo(command.toUtf8(), SettingsPort, QHostAddress(request->unicastAddress));
    else
        SendBroadcast(command.toUtf8(), SettingsPort);
    const quint64 sent = m_confirmations.commandSent(request->serialNumber, m_clock.elapsed());
    expectRepliesFor(int(TorvaneConfirmations::ConfirmWithinMs));
    // A routed device's command crosses links that may lose it, or its
    // confirmation; it goes again until confirmed. A device hears a broadcast
    // on its own network, and hears it once per PC address there already.
    if (!request->unicastAddress.isEmpty())
        scheduleResend(sent, command.toUtf8(), request->unicastAddress, request->serialNumber, 1);
    m_requests.insert(request->serialNumber, request->request);
    if (request->request != 0)
        Q_EMIT requestProgress(request->request, QStringLiteral("Sent"));
    QTimer::singleShot(TorvaneConfirmations::ConfirmWithinMs, this,
                       [this, sent, serial = request->serialNumber, batch = request->request] {
                           checkConfirmed(sent, serial, batch);
                       });
}

void TorvaneWorker::scheduleResend(quint64 command, const QByteArray &datagram, const QString &address,
                                   const QString &serial, int resend)
{
    QTimer::singleShot(ResendEveryMs, this, [this, command, datagram, address, serial, resend] {
        if (!m_confirmations.isUnconfirmed(command))
            return;
        LogText::debug(QStringLiteral("Settings for SN: ") + LogText::quoted(serial)
                       + QStringLiteral(" not confirmed yet; command sent again to %1 (%2 of %3).")
                             .arg(address)
                             .arg(resend)
                             .arg(MaxResends));
        // A search that ended meanwhile took the sockets with it.
        if (m_sockets.isEmpty())
            prepareSockets();
        SendTo(datagram, SettingsPort, QHostAddress(address));
        if (resend < MaxResends)
            scheduleResend(command, datagram, address, serial, resend + 1);
    });
}

void TorvaneWorker::checkConfirmed(quint64 command, const QString &serial, quint64 request)
{
    // Also false once a newer command for the same serial number has replaced this one, so an old
    // timer can't report against it.
    if (!m_confirmations.isUnconfirmed(command))
        return;
    const QString message = QStringLiteral("Device did not confirm the new settings.");
    if (request == 0) {
        Q_EMIT errorOccurred(message);
        return;
    }
    // A batch change has one outcome: a confirmation after this one is only
    // logged.
    m_requests.insert(serial, EndedRequest);
    Q_EMIT requestEnded(request, false, message);
}

void TorvaneWorker::processIncomingDatagram(const QNetworkDatagram &data)
{
    // Devices pad their replies with zero bytes; the text ends at the first.
    QByteArray payload = data.data();
    const int end = payload.indexOf('\0');
    if (end >= 0)
        payload.truncate(end);
    const QString text = QString::fromUtf8(payload);

    if (text.startsWith(IdentifyReplyKeyword)) {
        handleIdentifyReply(text, WireText::senderAddress(data));
    } else if (text.startsWith(ConfirmationKeyword)) {
        handleSettingsConfirmation(text);
    }
}

void TorvaneWorker::handleIdentifyReply(const QString &text, const QString &sender)
{
    qDebug() << QStringLiteral("Response from %1 : %2").arg(sender, text);

    // A short reply gives empty fields for what it lacks.
    const QStringList fields = text.mid(IdentifyReplyKeyword.size()).split(QLatin1Char(','));
    BaseDeviceInfo info;
    info.deviceType = Torvane;
    // IDENTIFY:x,Rack,12,SN42,1.07 gives the name "Rack ,12", serial number SN42 and firmware
    // 1.07; field 0 is not used.
    info.name = fields.value(1) + QStringLiteral(" ,") + fields.value(2);
    info.ipAddress = sender;
    info.serialNumber = fields.value(3);
    info.firmwareVersion = fields.value(4);
    reportFound(info);
}

void TorvaneWorker::handleSettingsConfirmation(const QString &text)
{
    const QString serial = text.mid(ConfirmationKeyword.size());
    qDebug() << "Settings applied successfully for device SN:" << serial;
    // Logged always, shown only when it answers a command of ours.
    if (!m_confirmations.confirm(serial, m_clock.elapsed()))
        return;
    // take() also removes the entry; the next command for this serial number inserts its own. Five
    // to thirty seconds after a batch command it yields EndedRequest.
    const quint64 request = m_requests.take(serial);
    if (request == EndedRequest)
        return;
    if (request != 0)
        Q_EMIT requestEnded(request, true, QStringLiteral("Confirmed"));
    else
        Q_EMIT settingsApplied(serial);
}

BaseDeviceWorker::ProbeDatagram TorvaneWorker::discoveryProbe() const
{
    return {QByteArrayLiteral("IDENTIFY?"), IdentifyPort};
}
