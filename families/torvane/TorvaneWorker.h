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
    void checkConfirmed(quint64 command);

    TorvaneConfirmations m_confirmations;
    QElapsedTimer m_clock;
};
