#include "TestProbeController.h"
#include "TestProbeWorker.h"
#include "UdpPeer.h"

#include "MessageCapture.h"
#include "NamespaceThread.h"
#include "NetLab.h"

#include "engine/DeviceManager.h"
#include "engine/LocalNetworks.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <memory>
#include <numeric>

namespace {

// Keeps a worker's thread busy from when it takes this up until release():
// whatever arrives meanwhile waits for it, however slowly this machine sends.
class WorkerHold
{
public:
    explicit WorkerHold(QObject *worker)
    {
        // Shared with the worker's call, which may outlive this on a failure.
        QMetaObject::invokeMethod(
            worker,
            [gates = m_gates] {
                gates->busy.release();
                gates->hold.acquire();
            },
            Qt::QueuedConnection);
    }
    ~WorkerHold() { release(); }

    bool held() { return m_gates->busy.tryAcquire(1, 5000); }
    void release()
    {
        if (!m_released)
            m_gates->hold.release();
        m_released = true;
    }

private:
    struct Gates
    {
        QSemaphore busy;
        QSemaphore hold;
    };
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    bool m_released = false;
};
const QString closedLine = QStringLiteral("All sockets closed and scheduled for deletion.");
} // namespace

class tst_BroadcastSockets final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void oneSocketPerIPv4AddressOfEveryUpInterface();
    void repliesReachTheManagerInTheGuiThread();
    void ownAddressIsNotDecoded();
    void replyPortIsNotShared();
    void stopLogsOnlyWhenSocketsWereHeld();
    void burstArrivingWhileBusyIsKept();
    void burstOutpacingTheDecoderIsKept();
    void recordsCrossInOrderAndInBatches();
    void replyWithoutReadNotificationIsRead();

private:
    // The port the worker's probe left from at ADDRESS, as the device saw it
    // (0: no probe from there yet).
    quint16 probePortOf(const char *address) const;

    std::unique_ptr<NamespaceThread> m_devices;
    UdpPeer *m_peer = nullptr;
};

quint16 tst_BroadcastSockets::probePortOf(const char *address) const
{
    quint16 port = 0;
    for (const auto &r : m_peer->received()) {
        if (r.sender == QHostAddress(QString::fromLatin1(address)))
            port = r.senderPort;
    }
    return port;
}

void tst_BroadcastSockets::initTestCase()
{
    NetLab::require();
}

void tst_BroadcastSockets::init()
{
    m_devices = std::make_unique<NamespaceThread>();
    m_peer = UdpPeer::start(*m_devices, TestProbeWorker::Port, QByteArrayLiteral("hello"));
    QVERIFY2(m_peer, "the device peer could not bind in the devices namespace");
}

void tst_BroadcastSockets::cleanup()
{
    m_devices.reset();
    m_peer = nullptr;
}

void tst_BroadcastSockets::oneSocketPerIPv4AddressOfEveryUpInterface()
{
    MessageCapture capture;
    TestProbeController controller(7);
    controller.CreateThread();
    QSignalSpy prepared(&controller, &TestProbeController::socketsPrepared);
    Q_EMIT controller.start(1, {});
    QVERIFY(prepared.wait());

    // lanA carries two addresses; lanDown is down, lanNoCarrier is up without
    // carrier (an adapter without its cable), lanV6 has only IPv6, lo is
    // loopback: none of those four gets a socket.
    QStringList sockets = prepared.first().first().toStringList();
    sockets.sort();
    QCOMPARE(sockets, (QStringList{"10.71.1.1|lanA", "10.71.2.1|lanA", "192.168.71.1|lanB"}));
    // Exactly the networks the window names after a search that found
    // nothing, and marks a device outside of.
    QStringList networks;
    for (const LocalNetworks::Network &network : LocalNetworks::current())
        networks << network.address.toString() + '|' + network.adapter;
    networks.sort();
    QCOMPARE(networks, sockets);

    QTRY_COMPARE(capture.startingWith(QStringLiteral("Sent ")).size(), 3);
    QStringList sent = capture.startingWith(QStringLiteral("Sent "));
    sent.sort();
    QCOMPARE(sent,
             (QStringList{
                 R"(Sent "PROBE\x00\x01\xF6" to 255.255.255.255 from "10.71.1.1" via "lanA")",
                 R"(Sent "PROBE\x00\x01\xF6" to 255.255.255.255 from "10.71.2.1" via "lanA")",
                 R"(Sent "PROBE\x00\x01\xF6" to 255.255.255.255 from "192.168.71.1" via "lanB")",
             }));

    // Each probe really left through its own address.
    QTRY_COMPARE(m_peer->received().size(), 3);
    QStringList senders;
    for (const auto &r : m_peer->received()) {
        QCOMPARE(r.data, TestProbeWorker::probe());
        senders << r.sender.toString();
    }
    senders.sort();
    QCOMPARE(senders, (QStringList{"10.71.1.1", "10.71.2.1", "192.168.71.1"}));
}

void tst_BroadcastSockets::repliesReachTheManagerInTheGuiThread()
{
    DeviceManager manager;
    auto *controller = new TestProbeController(7);
    manager.AddDevice(controller);
    TestProbeWorker *worker = controller->worker();

    QStringList senders;
    bool allInGuiThread = true;
    connect(&manager, &DeviceManager::dataReady, this, [&](const BaseDeviceInfo &info) {
        allInGuiThread = allInGuiThread && QThread::currentThread() == thread();
        QCOMPARE(info.deviceType, 7);
        QCOMPARE(info.name, QStringLiteral("hello"));
        senders << info.ipAddress;
    });
    manager.StartAll();
    QTRY_COMPARE(senders.size(), 3);
    QVERIFY(allInGuiThread);
    QCOMPARE(worker->decoded.loadAcquire(), 3);
    QCOMPARE(worker->decodedInOtherThread.loadAcquire(), 0);
    senders.sort();
    QCOMPARE(senders, (QStringList{"10.71.1.100", "10.71.2.100", "192.168.71.100"}));
    manager.StopAll();
}

void tst_BroadcastSockets::ownAddressIsNotDecoded()
{
    TestProbeController controller(7);
    controller.CreateThread();
    QStringList names;
    connect(&controller, &BaseDeviceController::dataReady, this,
            [&](const BaseDeviceInfo &info) { names << info.name; });
    Q_EMIT controller.start(1, {});
    QTRY_COMPARE(m_peer->received().size(), 3);
    QTRY_COMPARE(names.size(), 3);

    const quint16 port = probePortOf(NetLab::lanA1);
    QVERIFY(port != 0);

    QUdpSocket self;
    QVERIFY2(self.bind(QHostAddress(NetLab::lanA1), 0), qPrintable(self.errorString()));
    QUdpSocket other;
    QVERIFY2(other.bind(QHostAddress(NetLab::lanA2), 0), qPrintable(other.errorString()));
    // Sent first, so it is read before the control datagram below.
    QCOMPARE(self.writeDatagram("from self", QHostAddress(NetLab::lanA1), port), qint64(9));
    QCOMPARE(other.writeDatagram("from other", QHostAddress(NetLab::lanA1), port), qint64(10));

    QTRY_COMPARE(names.size(), 4);
    QCOMPARE(names.last(), QStringLiteral("from other"));
    QVERIFY(!names.contains(QStringLiteral("from self")));
    QCOMPARE(controller.worker()->decoded.loadAcquire(), 4);
}

void tst_BroadcastSockets::replyPortIsNotShared()
{
    // A socket that could share the port would take replies meant for ours:
    // another family's socket asking the system for a free port, or any
    // program binding it on purpose.
    TestProbeController controller(7);
    controller.CreateThread();
    Q_EMIT controller.start(1, {});
    QTRY_COMPARE(m_peer->received().size(), 3);

    for (const char *address : {NetLab::lanA1, NetLab::lanA2, NetLab::lanB}) {
        const quint16 port = probePortOf(address);
        QVERIFY(port != 0);
        QUdpSocket intruder;
        QVERIFY2(!intruder.bind(QHostAddress(QString::fromLatin1(address)), port,
                                QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint),
                 address);
        QCOMPARE(intruder.error(), QAbstractSocket::AddressInUseError);
    }
}

void tst_BroadcastSockets::stopLogsOnlyWhenSocketsWereHeld()
{
    MessageCapture capture;
    TestProbeController controller(7);
    controller.CreateThread();
    QSignalSpy prepared(&controller, &TestProbeController::socketsPrepared);

    Q_EMIT controller.stop();
    Q_EMIT controller.start(1, {});
    QVERIFY(prepared.wait());
    Q_EMIT controller.stop();
    Q_EMIT controller.stop();
    QTRY_COMPARE(capture.count(closedLine), 1);
    // Ordered per connection: both late stops have run once a new start has.
    Q_EMIT controller.start(1, {});
    QVERIFY(prepared.wait());
    QCOMPARE(capture.count(closedLine), 1);
    Q_EMIT controller.stop();
    QTRY_COMPARE(capture.count(closedLine), 2);
}

void tst_BroadcastSockets::burstArrivingWhileBusyIsKept()
{
    // Replies of a few thousand devices to one probe: they wait in the
    // socket's receive buffer while the worker is busy, instead of being
    // dropped by the kernel once the system's default buffer is full.
    constexpr int Burst = 2000;
    QFile limit(QStringLiteral("/proc/sys/net/core/rmem_max"));
    QVERIFY(limit.open(QIODevice::ReadOnly));
    const qint64 rmemMax = limit.readAll().trimmed().toLongLong();
    if (rmemMax < 4 * 1024 * 1024)
        QSKIP(qPrintable(QStringLiteral("this system caps socket receive buffers at %1 bytes").arg(rmemMax)));

    TestProbeController controller(7);
    controller.CreateThread();
    int records = 0;
    connect(&controller, &BaseDeviceController::dataReady, this, [&records](const BaseDeviceInfo &) { ++records; });
    Q_EMIT controller.start(1, {});
    QTRY_COMPARE(m_peer->received().size(), 3);
    QTRY_COMPARE(records, 3);
    const quint16 port = probePortOf(NetLab::lanB);
    QVERIFY(port != 0);

    WorkerHold hold(controller.worker());
    QVERIFY(hold.held());
    QUdpSocket devices;
    QVERIFY2(devices.bind(QHostAddress(NetLab::lanA1), 0), qPrintable(devices.errorString()));
    const QByteArray reply(200, 'r');
    for (int i = 0; i < Burst; ++i)
        QCOMPARE(devices.writeDatagram(reply, QHostAddress(NetLab::lanB), port), qint64(reply.size()));
    hold.release();

    QTRY_COMPARE_WITH_TIMEOUT(records, 3 + Burst, 20000);
    QCOMPARE(controller.worker()->decoded.loadAcquire(), 3 + Burst);
}

void tst_BroadcastSockets::burstOutpacingTheDecoderIsKept()
{
    // About twice the replies a socket's receive buffer holds, coming ten
    // times faster than the family decodes them (a decoder slowed to 1,000 a
    // second on purpose): the worker reads them while it decodes, so none is
    // left for the kernel to drop.
    constexpr int Burst = 10000;
    TestProbeController controller(7);
    controller.CreateThread();
    int records = 0;
    connect(&controller, &BaseDeviceController::dataReady, this, [&records](const BaseDeviceInfo &) { ++records; });
    Q_EMIT controller.start(1, {});
    QTRY_COMPARE(records, 3);
    const quint16 port = probePortOf(NetLab::lanB);
    QVERIFY(port != 0);

    controller.worker()->decodeMicros.storeRelease(1000);
    QUdpSocket devices;
    QVERIFY2(devices.bind(QHostAddress(NetLab::lanA1), 0), qPrintable(devices.errorString()));
    const QByteArray reply(200, 'r');
    QElapsedTimer sending;
    sending.start();
    for (int sent = 0; sent < Burst;) {
        // 10,000 a second, each as it falls due. The sender sleeps in between
        // rather than spin, so that on a machine of two slow cores it does not
        // take the worker's time and make the worker look slow.
        const int due = std::min<qint64>(Burst, sending.nsecsElapsed() / 100000 + 1);
        for (; sent < due; ++sent)
            QCOMPARE(devices.writeDatagram(reply, QHostAddress(NetLab::lanB), port), qint64(reply.size()));
        QThread::usleep(500);
    }
    const qint64 sentInMs = sending.elapsed();

    const bool all = QTest::qWaitFor([&records] { return records == 3 + Burst; }, 120000);
    QFile snmp(QStringLiteral("/proc/net/snmp"));
    QVERIFY(snmp.open(QIODevice::ReadOnly));
    QByteArray counters;
    for (const QByteArray &line : snmp.readAll().split('\n')) {
        if (line.startsWith("Udp:"))
            counters += line + " / ";
    }
    qInfo("%d replies sent in %lld ms; %d listed, %d decoded; %s", Burst, static_cast<long long>(sentInMs), records,
          controller.worker()->decoded.loadAcquire(), counters.constData());
    QVERIFY(all);
}

void tst_BroadcastSockets::recordsCrossInOrderAndInBatches()
{
    // The worker hands its records to the GUI thread in batches; the
    // controller still gives one dataReady per reply, in the order the
    // replies came.
    constexpr int Burst = 1500;
    TestProbeController controller(7);
    controller.CreateThread();
    QStringList names;
    connect(&controller, &BaseDeviceController::dataReady, this,
            [&names](const BaseDeviceInfo &info) { names << info.name; });
    QList<int> batches;
    connect(
        controller.worker(), &BaseDeviceWorker::recordsReady, this,
        [&batches](const QVector<BaseDeviceInfo> &records) { batches << records.size(); }, Qt::QueuedConnection);
    Q_EMIT controller.start(1, {});
    QTRY_COMPARE(names.size(), 3);
    names.clear();
    batches.clear();
    const quint16 port = probePortOf(NetLab::lanB);
    QVERIFY(port != 0);

    // The whole burst waits for the worker, however slowly this machine
    // sends it: how many batches it makes then depends on the worker alone.
    WorkerHold hold(controller.worker());
    QVERIFY(hold.held());
    QUdpSocket devices;
    QVERIFY2(devices.bind(QHostAddress(NetLab::lanA1), 0), qPrintable(devices.errorString()));
    QStringList sent;
    for (int i = 0; i < Burst; ++i) {
        sent << QStringLiteral("reply %1").arg(i);
        QCOMPARE(devices.writeDatagram(sent.last().toUtf8(), QHostAddress(NetLab::lanB), port),
                 qint64(sent.last().size()));
    }
    hold.release();
    QTRY_COMPARE_WITH_TIMEOUT(names.size(), Burst, 20000);
    QCOMPARE(names, sent);
    QTRY_COMPARE(std::accumulate(batches.cbegin(), batches.cend(), 0), Burst);
    QVERIFY2(batches.size() < Burst / 10, qPrintable(QStringLiteral("%1 batches").arg(batches.size())));
    QVERIFY(*std::max_element(batches.cbegin(), batches.cend()) <= 512);
}

void tst_BroadcastSockets::replyWithoutReadNotificationIsRead()
{
    TestProbeController controller(7);
    controller.CreateThread();
    QStringList names;
    connect(&controller, &BaseDeviceController::dataReady, this,
            [&names](const BaseDeviceInfo &info) { names << info.name; });
    Q_EMIT controller.start(1, {});
    QTRY_COMPARE(names.size(), 3);
    const quint16 port = probePortOf(NetLab::lanB);
    QVERIFY(port != 0);

    QMetaObject::invokeMethod(
        controller.worker(), [&controller] { controller.worker()->muteSocket(QString::fromLatin1(NetLab::lanB)); },
        Qt::BlockingQueuedConnection);
    QUdpSocket devices;
    QVERIFY2(devices.bind(QHostAddress(NetLab::lanA1), 0), qPrintable(devices.errorString()));
    QCOMPARE(devices.writeDatagram(QByteArray("late"), QHostAddress(NetLab::lanB), port), qint64(4));
    QTRY_COMPARE_WITH_TIMEOUT(names.size(), 4, 3000);
    QCOMPARE(names.last(), QStringLiteral("late"));
}

QTEST_GUILESS_MAIN(tst_BroadcastSockets)
#include "tst_broadcastsockets.moc"
