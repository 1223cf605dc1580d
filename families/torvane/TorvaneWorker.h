#pragma once

#include "families/torvane/TorvaneConfirmations.h"
#include "engine/BaseDeviceWorker.h"

#include <QElapsedTimer>

// Finds Torvane devices with the "IDENTIFY?" probe and sends them new network
// settings with the "INTS:" command. Besides its sockets it remembers the
// commands it sent, to tell their confirmations from any other.
class TorvaneWorker : public BaseDeviceWorker
{
    Q_OBJECT

public:
    TorvaneWorker();
    ~TorvaneWorker() override;

    void processIncomingDatagram(const QNetworkDatagram &data) override;
    void Start() override;
    void Stop() override;
    void SetNewParams(ConfigPtr config) override;

private:
    void handleIdentifyReply(const QString &text, const QString &sender);
    void handleSettingsConfirmation(const QString &text);
    void scheduleResend(quint64 command, const QByteArray &datagram, const QString &address, const QString &serial,
                        int resend);
    void checkConfirmed(quint64 command, const QString &serial, quint64 request);

    TorvaneConfirmations m_confirmations;
    // The batch request of each serial number's latest command; 0 for one
    // sent from the settings dialog, EndedRequest for a batch command that
    // has already been reported unconfirmed.
    QHash<QString, quint64> m_requests;
    static constexpr quint64 EndedRequest = ~quint64(0);
    // An unconfirmed command to a routed device goes again this often, at
    // most this many times, all before its confirmation is given up on.
    static constexpr int ResendEveryMs = 1000;
    static constexpr int MaxResends = 3;
    static_assert(ResendEveryMs * MaxResends < TorvaneConfirmations::ConfirmWithinMs,
                  "the last resend must have time to be confirmed");
    QElapsedTimer m_clock;

protected:
    ProbeDatagram discoveryProbe() const override;
};
