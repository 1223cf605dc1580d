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
    void checkConfirmed(quint64 command, const QString &serial, quint64 request);

    TorvaneConfirmations m_confirmations;
    // The batch request of each serial number's latest command; 0 for one
    // sent from the settings dialog, EndedRequest for a batch command that
    // has already been reported unconfirmed.
    QHash<QString, quint64> m_requests;
    static constexpr quint64 EndedRequest = ~quint64(0);
    QElapsedTimer m_clock;

protected:
    ProbeDatagram discoveryProbe() const override;
};
