/*
 * Plays the worker of a device family whose protocol is one fixed probe. Starting it prepares the
 * sockets, announces them and broadcasts the probe; each datagram handed to it then becomes one
 * device record. Atomic counters and a settable decoding time let a test in another thread watch
 * and slow the decoding.
 */
#include "TestProbeWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>
#include <QVariant>

QByteArray TestProbeWorker::probe()
{
    // The explicit length keeps the bytes after the text: 5 letters and 3 bytes make 8, where a
    // plain C string would end at the zero byte.
    return QByteArray("PROBE\x00\x01\xF6", 8);
}

TestProbeWorker::TestProbeWorker(int deviceType)
    : m_deviceType(deviceType)
{
}

void TestProbeWorker::Start()
{
    prepareSockets();
    QStringList sockets;
    for (QUdpSocket *socket : qAsConst(m_sockets))
        sockets << socket->localAddress().toString() + QLatin1Char('|') + socket->property("interfaceName").toString();
    Q_EMIT socketsPrepared(sockets);
    SendBroadcast(probe(), Port);
}

void TestProbeWorker::Stop()
{
    stopAndClearSockets();
}

void TestProbeWorker::SetNewParams(ConfigPtr)
{
}

void TestProbeWorker::emitError(const QString &text)
{
    Q_EMIT errorOccurred(text);
}

void TestProbeWorker::muteSocket(const QString &address)
{
    for (QUdpSocket *socket : qAsConst(m_sockets)) {
        if (socket->localAddress().toString() == address)
            socket->blockSignals(true);
    }
}

void TestProbeWorker::processIncomingDatagram(const QNetworkDatagram &data)
{
    // Counted before the busy wait, so the count includes a decoding still under way.
    decoded.fetchAndAddOrdered(1);
    // Busy, as a decoder is: a sleep would last as long as the system's timers
    // make it.
    if (const int micros = decodeMicros.loadAcquire()) {
        QElapsedTimer busy;
        busy.start();
        // Multiplied in 64 bits: from 2147484 microseconds on, the nanoseconds would overflow an
        // int.
        while (busy.nsecsElapsed() < micros * qint64(1000)) {
        }
    }
    // Decoding belongs in the worker's own thread, never the GUI thread.
    if (QThread::currentThread() != thread() || QThread::currentThread() == QCoreApplication::instance()->thread())
        decodedInOtherThread.fetchAndAddOrdered(1);
    BaseDeviceInfo info;
    info.deviceType = m_deviceType;
    info.name = QString::fromUtf8(data.data());
    info.ipAddress = data.senderAddress().toString();
    Q_EMIT dataReady(info);
}
