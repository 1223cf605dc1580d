/*
 * Runs the Torvane controller against simulated devices over real UDP sockets and checks its
 * datagrams, log lines, listed devices and message boxes. Two listening sockets in the device
 * thread, on ports 10001 and 10000, pass what they hear to the test thread, which stores it in
 * m_received. The tests drive the controller through its signals, wait for those datagrams, then
 * answer from the matching device address. The device thread and its sockets serve the whole run,
 * while the controller and the stored datagrams start afresh for each test.
 */
#include "BoxRecorder.h"
#include "MessageCapture.h"
#include "ModalWaiter.h"
#include "NamespaceThread.h"
#include "NetLab.h"

#include "families/torvane/TorvaneConfig.h"
#include "families/torvane/TorvaneController.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

namespace {
// A request of some other family, which the Torvane worker must not act on.
class ForeignConfig final : public ILinkConfig
{
};

// Each PC address and the device address that answers it.
const QList<QPair<QString, QString>> Peers = {
    {NetLab::lanA1, QStringLiteral("10.71.1.117")},
    {NetLab::lanA2, QStringLiteral("10.71.2.100")},
    {NetLab::lanB, QStringLiteral("192.168.71.117")},
};

// Sorted because datagrams from separate networks may arrive in any order; the tests sort the
// senders they saw in the same way before comparing.
QStringList pcAddresses()
{
    QStringList out;
    for (const auto &peer : Peers)
        out << peer.first;
    out.sort();
    return out;
}
} // namespace

// The Torvane worker in its own thread against device peers that live in the
// lab's devices namespace, on real sockets.
class TestTorvaneLab final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void searchListsEveryReply();
    void settingsCommandOutsideSearch();
    void unsolicitedConfirmationsOpenNoBox();
    void unconfirmedCommandIsReported();

private:
    // The port is the device port that heard the datagram, so that searches (10001) and settings
    // commands (10000) can be told apart later.
    struct Received
    {
        quint16 port;
        QNetworkDatagram datagram;
    };

    bool openDevicePort(quint16 port, QString *error);
    bool sendFromDevice(const QString &from, const QNetworkDatagram &to, const QByteArray &payload, QString *error);
    // The device on the link of the PC address DATAGRAM came from.
    static QString deviceAnswering(const QNetworkDatagram &datagram);
    void sendCommand(const QString &serial);
    QList<QNetworkDatagram> receivedOn(quint16 port) const;

    NamespaceThread m_deviceThread;
    // Lives in the device thread and is the parent of the listening sockets. Qt requires parent
    // and child to share a thread, so the sockets could not be children of the test object.
    QObject *m_deviceContext = nullptr;
    // Filled and read in the test thread alone, so it needs no lock. It grows only while that
    // thread runs its event loop, as the QTRY macros do.
    QList<Received> m_received;
    TorvaneController *m_controller = nullptr;
};

void TestTorvaneLab::initTestCase()
{
    NetLab::require();
    m_deviceContext = new QObject;
    // Must come before the sockets are made, and works only because the object has no parent.
    m_deviceContext->moveToThread(&m_deviceThread);
    m_deviceThread.start();

    QString error;
    QVERIFY2(openDevicePort(10001, &error), qPrintable(error));
    QVERIFY2(openDevicePort(10000, &error), qPrintable(error));
    QVERIFY(m_deviceThread.entered());
}

void TestTorvaneLab::cleanupTestCase()
{
    // Qt Test calls this even when initTestCase failed or skipped, so the context may still be
    // null.
    if (m_deviceContext) {
        m_deviceThread.runInside([this] {
            // Each deleted socket removes itself from its parent's child list, so the loop runs
            // over a copy. The deletion happens in the device thread because a socket's notifiers
            // belong to the thread it lives in.
            const QObjectList sockets = m_deviceContext->children();
            qDeleteAll(sockets);
        });
    }
    m_deviceThread.quit();
    m_deviceThread.wait();
    // Deleted after wait(), when the thread that owned it can no longer deliver events to it.
    delete m_deviceContext;
}

void TestTorvaneLab::init()
{
    // The tests compare exact datagram counts, so leftovers from an earlier test would break them.
    m_received.clear();
    m_controller = new TorvaneController;
    m_controller->CreateThread();
}

void TestTorvaneLab::cleanup()
{
    ModalWaiter::closeAllDialogs();
    delete m_controller;
    m_controller = nullptr;
}

bool TestTorvaneLab::openDevicePort(quint16 port, QString *error)
{
    // Written by reference from the device thread and read after the call, which relies on
    // runInside returning only once the lambda has finished.
    bool bound = false;
    // The socket must be created in the devices thread to live in its
    // namespace; a device hears limited broadcasts only when bound to any.
    m_deviceThread.runInside([this, port, &bound, error] {
        auto *socket = new QUdpSocket(m_deviceContext);
        bound = socket->bind(QHostAddress::AnyIPv4, port, QAbstractSocket::ShareAddress);
        if (!bound) {
            *error = socket->errorString();
            return;
        }
        // With the socket as context object, the lambda runs in the device thread and the
        // connection ends with the socket.
        connect(socket, &QUdpSocket::readyRead, socket, [this, socket, port] {
            // One readyRead may stand for several datagrams, so the queue is emptied each time.
            while (socket->hasPendingDatagrams()) {
                const QNetworkDatagram datagram = socket->receiveDatagram();
                // The test object lives in another thread, so this call is queued and the append
                // happens there.
                QMetaObject::invokeMethod(this, [this, port, datagram] { m_received.append({port, datagram}); });
            }
        });
    });
    return bound;
}

bool TestTorvaneLab::sendFromDevice(const QString &from, const QNetworkDatagram &to, const QByteArray &payload,
                                    QString *error)
{
    bool sent = false;
    m_deviceThread.runInside([&] {
        // A short-lived socket bound to the device's own address makes the reply appear to come
        // from that device. Port 0 lets the system pick a free source port. The reply goes to the
        // address and port that sent the original datagram, so the controller's socket must still
        // be open.
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(from), 0)) {
            *error = from + QStringLiteral(": ") + socket.errorString();
            return;
        }
        // An error returns -1, which also differs from the payload size and so counts as not sent.
        sent = socket.writeDatagram(payload, to.senderAddress(), quint16(to.senderPort())) == payload.size();
        if (!sent)
            *error = socket.errorString();
    });
    return sent;
}

QString TestTorvaneLab::deviceAnswering(const QNetworkDatagram &datagram)
{
    const QString pc = datagram.senderAddress().toString();
    for (const auto &peer : Peers) {
        if (peer.first == pc)
            return peer.second;
    }
    // An empty string means that the sender is none of the known PC addresses.
    return QString();
}

void TestTorvaneLab::sendCommand(const QString &serial)
{
    auto config = std::make_shared<TorvaneConfig>();
    // The address fields keep their defaults here, since the tests that use this helper look at
    // confirmations and not at the command's content.
    config->automatic = true;
    config->serialNumber = serial;
    Q_EMIT m_controller->sendConfigToWorker(config);
}

QList<QNetworkDatagram> TestTorvaneLab::receivedOn(quint16 port) const
{
    QList<QNetworkDatagram> out;
    for (const Received &r : m_received) {
        if (r.port == port)
            out << r.datagram;
    }
    return out;
}

void TestTorvaneLab::searchListsEveryReply()
{
    // Created before the start signal so that no early result is missed.
    QSignalSpy listed(m_controller, &BaseDeviceController::dataReady);
    MessageCapture capture;

    Q_EMIT m_controller->start(1, {});

    QTRY_COMPARE(receivedOn(10001).size(), Peers.size());
    QStringList senders;
    for (const QNetworkDatagram &probe : receivedOn(10001)) {
        QCOMPARE(probe.data(), QByteArray("IDENTIFY?"));
        QCOMPARE(probe.destinationAddress(), QHostAddress(QHostAddress::Broadcast));
        senders << probe.senderAddress().toString();
    }
    senders.sort();
    QCOMPARE(senders, pcAddresses());
    const QString probeLine = QStringLiteral("Sent \"IDENTIFY?\" to 255.255.255.255 from");
    QTRY_COMPARE(capture.startingWith(probeLine).size(), Peers.size());

    // Each probe is answered from the device address on its network.
    for (const QNetworkDatagram &probe : receivedOn(10001)) {
        const QString pc = probe.senderAddress().toString();
        const QString device = deviceAnswering(probe);
        // The third field repeats the PC address, and the device address appears only inside the
        // serial number, for example SN-192.168.71.117.
        const QByteArray reply = "IDENTIFY:x,Rack," + pc.toLatin1() + ",SN-" + device.toLatin1() + ",1.07";
        QString error;
        QVERIFY2(sendFromDevice(device, probe, reply, &error), qPrintable(error));
    }

    QTRY_COMPARE(listed.size(), Peers.size());
    // Keyed by address because replies may be listed in any order. Since the number of results
    // equals the number of peers, finding every peer in the map also rules out duplicates.
    QMap<QString, BaseDeviceInfo> byIp;
    for (const auto &args : qAsConst(listed)) {
        const auto info = args.at(0).value<BaseDeviceInfo>();
        byIp.insert(info.ipAddress, info);
    }
    for (const auto &peer : Peers) {
        QVERIFY2(byIp.contains(peer.second), qPrintable(peer.second));
        const BaseDeviceInfo info = byIp.value(peer.second);
        QCOMPARE(info.deviceType, int(Torvane));
        // The name joins the second and third reply fields with a space and a comma.
        QCOMPARE(info.name, QStringLiteral("Rack ,") + peer.first);
        QCOMPARE(info.serialNumber, QStringLiteral("SN-") + peer.second);
        QCOMPARE(info.firmwareVersion, QStringLiteral("1.07"));
    }

    Q_EMIT m_controller->stop();
    QTRY_COMPARE(capture.count(QStringLiteral("All sockets closed and scheduled for deletion.")), 1);
}

void TestTorvaneLab::settingsCommandOutsideSearch()
{
    MessageCapture capture;

    // Neither kind may open sockets or send anything; the worker takes the
    // requests in order, so the command that follows shows they were passed.
    Q_EMIT m_controller->sendConfigToWorker(ConfigPtr());
    Q_EMIT m_controller->sendConfigToWorker(std::make_shared<ForeignConfig>());

    auto config = std::make_shared<TorvaneConfig>();
    config->automatic = false;
    config->serialNumber = QStringLiteral("123456789");
    config->ipAddress = QStringLiteral("192.168.1.10");
    config->subnetMask = QStringLiteral("255.255.255.0");
    config->gateway = QStringLiteral("192.168.1.1");
    Q_EMIT m_controller->sendConfigToWorker(config);

    const QByteArray command("INTS:123456789,53626,0,10001,3232235786,4294967040,3232235777");
    QTRY_COMPARE(receivedOn(10000).size(), Peers.size());
    QStringList senders;
    for (const QNetworkDatagram &datagram : receivedOn(10000)) {
        QCOMPARE(datagram.data(), command);
        QCOMPARE(datagram.destinationAddress(), QHostAddress(QHostAddress::Broadcast));
        senders << datagram.senderAddress().toString();
    }
    senders.sort();
    QCOMPARE(senders, pcAddresses());
    // Counts all sent lines, whatever their text. The next check finds the same number with the
    // command's text, so the two earlier requests logged no sending.
    QTRY_COMPARE(capture.startingWith(QStringLiteral("Sent ")).size(), Peers.size());
    const QString commandLine = QStringLiteral("Sent \"%1\" to 255.255.255.255 from").arg(QString::fromLatin1(command));
    QCOMPARE(capture.startingWith(commandLine).size(), Peers.size());

    // The sockets opened for the command stay open for the confirmation. The
    // device hears the command once per PC address on its link and confirms
    // each: one change, one box.
    BoxRecorder boxes;
    for (const QNetworkDatagram &command : receivedOn(10000)) {
        QString error;
        QVERIFY2(sendFromDevice(deviceAnswering(command), command, "INTO:123456789", &error), qPrintable(error));
    }
    const QString confirmedLine = QStringLiteral("Settings applied successfully for device SN: \"123456789\"");
    QTRY_COMPARE(capture.count(confirmedLine), Peers.size());
    QTRY_COMPARE(boxes.boxes().size(), 1);
    const BoxRecorder::Box box = boxes.boxes().first();
    QCOMPARE(box.title, QStringLiteral("Settings applied"));
    QCOMPARE(box.text, QStringLiteral("<b>Torvane parameters (S/N 123456789) updated successfully.</b>"));
    QCOMPARE(box.icon, QMessageBox::Information);
    // QTRY_COMPARE returns as soon as one box exists, so this pause gives a wrongly opened second
    // box time to show up.
    QTest::qWait(200);
    QCOMPARE(boxes.boxes().size(), 1);
    // The confirmations must not have made the controller send the command again.
    QCOMPARE(receivedOn(10000).size(), Peers.size());
}

void TestTorvaneLab::unsolicitedConfirmationsOpenNoBox()
{
    MessageCapture capture;
    BoxRecorder boxes;
    // A command for one device; confirmations come for others, and again.
    sendCommand(QStringLiteral("SN-A"));
    QTRY_COMPARE(receivedOn(10000).size(), Peers.size());
    const QNetworkDatagram command = receivedOn(10000).first();
    const QString device = deviceAnswering(command);
    QString error;
    // In turn: another serial, an empty one, the right one with a trailing space, the right one
    // twice, and the other again.
    for (const QByteArray &text : {QByteArray("INTO:SN-B"), QByteArray("INTO:"), QByteArray("INTO:SN-A "),
                                   QByteArray("INTO:SN-A"), QByteArray("INTO:SN-A"), QByteArray("INTO:SN-B")})
        QVERIFY2(sendFromDevice(device, command, text, &error), qPrintable(error));

    // Every confirmation is logged; only the first that answers the command
    // is shown.
    QTRY_COMPARE(capture.startingWith(QStringLiteral("Settings applied successfully for device SN:")).size(), 6);
    QTRY_COMPARE(boxes.boxes().size(), 1);
    QTest::qWait(200);
    // Comparing the whole list checks the title and also that no further box came during the
    // pause.
    QCOMPARE(boxes.titles(), QStringList{QStringLiteral("Settings applied")});
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("<b>Torvane parameters (S/N SN-A) updated successfully.</b>"));
}

void TestTorvaneLab::unconfirmedCommandIsReported()
{
    BoxRecorder boxes;
    QElapsedTimer clock;
    // Started before the command is sent, so the measured time cannot be shorter than the
    // controller's own wait.
    clock.start();
    sendCommand(QStringLiteral("SN-QUIET"));
    QTRY_COMPARE(receivedOn(10000).size(), Peers.size());

    // QTRY_COMPARE gives up after five seconds by default, too close to the 4.7 seconds that must
    // pass before the report, hence the longer limit.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes().size(), 1, 10000);
    const qint64 reportedAfter = clock.elapsed();
    QVERIFY2(reportedAfter >= 4700, qPrintable(QString::number(reportedAfter)));
    QCOMPARE(boxes.boxes().first().title, QStringLiteral("Error"));
    QCOMPARE(boxes.boxes().first().text, QStringLiteral("Device did not confirm the new settings."));
    QCOMPARE(boxes.boxes().first().icon, QMessageBox::Critical);

    // A confirmation that still comes, within half a minute, is shown as usual.
    const QNetworkDatagram command = receivedOn(10000).first();
    QString error;
    QVERIFY2(sendFromDevice(deviceAnswering(command), command, "INTO:SN-QUIET", &error), qPrintable(error));
    // The recorder still holds the error box, so the confirmation is the second and last entry.
    QTRY_COMPARE(boxes.boxes().size(), 2);
    QCOMPARE(boxes.boxes().last().title, QStringLiteral("Settings applied"));
}

QTEST_MAIN(TestTorvaneLab)
#include "tst_torvanelab.moc"
