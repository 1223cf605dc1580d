#pragma once

#include "engine/BaseDeviceWorker.h"

#include <QAtomicInt>
#include <QStringList>

// A test-only family's worker: it broadcasts a fixed probe and reports every
// reply as a record whose name is the reply's text.
class TestProbeWorker : public BaseDeviceWorker
{
    Q_OBJECT

public:
    static constexpr quint16 Port = 40123;
    static QByteArray probe();

    explicit TestProbeWorker(int deviceType);

    QAtomicInt decoded;
    QAtomicInt decodedInOtherThread;

Q_SIGNALS:
    // "address|interface name" of every socket the worker holds.
    void socketsPrepared(QStringList sockets);

public Q_SLOTS:
    void processIncomingDatagram(const QNetworkDatagram &data) override;
    void Start() override;
    void Stop() override;
    void SetNewParams(ConfigPtr config) override;
    void emitError(const QString &text);

private:
    int m_deviceType;
};
