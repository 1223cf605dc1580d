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
    // How long each decoding takes, to play a family slower than its replies come.
    QAtomicInt decodeMicros;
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
    // Blocks the signals of the socket bound to ADDRESS: its read
    // notifications never reach the worker, as when Qt loses one.
    void muteSocket(const QString &address);

private:
    int m_deviceType;
};
