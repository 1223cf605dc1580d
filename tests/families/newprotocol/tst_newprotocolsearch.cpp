// New-protocol searches over real sockets in the network lab, against devices
// played in the lab's devices namespace.
#include "NewProtocolPackets.h"
#include "NewProtocolPeer.h"

#include "families/newprotocol/NewProtocolController.h"
#include "NamespaceThread.h"
#include "NetLab.h"

#include <QSignalSpy>
#include <QTest>

// The peer runs in a thread inside the devices namespace while the controller searches from the
// PC's side, so probes and replies cross real links.
class tst_NewProtocolSearch final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void repliesOnEveryLinkAreListed();
};

void tst_NewProtocolSearch::initTestCase()
{
    NetLab::require();
}

// Plays one device on each of two links, runs one search and compares both the records the
// controller emits and the probes the devices heard. The third PC address is probed too, but no
// device answers it, so it adds a probe and no record.
void tst_NewProtocolSearch::repliesOnEveryLinkAreListed()
{
    // Each device reports an address of its own choosing, not the one it
    // sends from.
    NewProtocolPackets::Reply onLanA;
    onLanA.address = QByteArray::fromHex("0A000005");
    onLanA.nameFirstPart = "Boiler";
    onLanA.nameSecondPart = "1";
    onLanA.serial = "NA-100";
    // The version travels low byte first, in hundredths: D2 04 is 0x04D2, or 1234, shown as 12.34.
    // The other device's 2C 01 is 0x012C, or 300, shown as 3.00.
    onLanA.firmware = QByteArray::fromHex("D204");
    onLanA.mac = QByteArray::fromHex("001A2B3C4D5E");
    NewProtocolPackets::Reply onLanB;
    onLanB.address = QByteArray::fromHex("C0A8010A");
    onLanB.nameFirstPart = "Pump";
    // An empty second part still leaves the joining hyphen, so the expected name is "Pump-".
    onLanB.nameSecondPart = "";
    onLanB.serial = "NB-200";
    onLanB.firmware = QByteArray::fromHex("2C01");
    onLanB.mac = QByteArray::fromHex("A0B1C2D3E4F5");
    const QList<NewProtocolPeer::Device> devices{
        {NetLab::deviceA, NetLab::lanA1, NewProtocolPackets::reply(onLanA)},
        {NetLab::deviceB, NetLab::lanB, NewProtocolPackets::reply(onLanB)},
    };

    QMap<QString, int> probes;
    // Receiver for the peer's signal. It lives in the test's thread, so the counting lambda is
    // queued there and probes is not touched from the devices thread.
    QObject context;

    NamespaceThread devicesThread;
    devicesThread.start();
    auto *peer = new NewProtocolPeer(devices);
    peer->moveToThread(&devicesThread);
    connect(&devicesThread, &QThread::finished, peer, &QObject::deleteLater);
    connect(peer, &NewProtocolPeer::received, &context, [&](const QString &pcAddress, const QByteArray &payload) {
        if (payload == NewProtocolPackets::probe())
            ++probes[pcAddress];
    });
    // Starts non-empty, so an open() that never ran fails the check below as well.
    QString error = QStringLiteral("peer not opened");
    devicesThread.runInside([&] { error = peer->open(); });
    QVERIFY(devicesThread.entered());
    QVERIFY2(error.isEmpty(), qPrintable(error));

    NewProtocolController controller;
    QCOMPARE(controller.DeviceType(), NewProtocol);
    controller.CreateThread();
    QSignalSpy records(&controller, &BaseDeviceController::dataReady);
    Q_EMIT controller.start(1, {});

    QTRY_COMPARE_WITH_TIMEOUT(records.count(), 2, 10000);
    const QMap<QString, int> onePerAddress{{NetLab::lanA1, 1}, {NetLab::lanA2, 1}, {NetLab::lanB, 1}};
    // Waits because the counts are queued from another thread and may lag behind the records.
    // Comparing the whole map also fails on a repeated probe or an unexpected PC address.
    QTRY_COMPARE(probes, onePerAddress);

    // Keyed by the address inside the reply: 0A 00 00 05 becomes 10.0.0.5. Two records for one
    // device would collapse into one key and fail the comparison of keys.
    QMap<QString, BaseDeviceInfo> byIp;
    for (const QList<QVariant> &arguments : qAsConst(records)) {
        const auto info = arguments.at(0).value<BaseDeviceInfo>();
        byIp.insert(info.ipAddress, info);
    }
    QCOMPARE(byIp.keys(), (QStringList{"10.0.0.5", "192.168.1.10"}));
    const BaseDeviceInfo a = byIp.value("10.0.0.5");
    QCOMPARE(a.deviceType, 1);
    QCOMPARE(a.name, QStringLiteral("Boiler-1"));
    QCOMPARE(a.serialNumber, QStringLiteral("NA-100"));
    QCOMPARE(a.firmwareVersion, QStringLiteral("12.34"));
    QCOMPARE(a.macAddress, QStringLiteral("00-1A-2B-3C-4D-5E"));
    const BaseDeviceInfo b = byIp.value("192.168.1.10");
    QCOMPARE(b.deviceType, 1);
    QCOMPARE(b.name, QStringLiteral("Pump-"));
    QCOMPARE(b.serialNumber, QStringLiteral("NB-200"));
    QCOMPARE(b.firmwareVersion, QStringLiteral("3.00"));
    QCOMPARE(b.macAddress, QStringLiteral("A0-B1-C2-D3-E4-F5"));

    Q_EMIT controller.stop();
}

QTEST_GUILESS_MAIN(tst_NewProtocolSearch)

#include "tst_newprotocolsearch.moc"
