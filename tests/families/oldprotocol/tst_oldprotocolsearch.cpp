// Old-protocol searches over real sockets in the network lab, against devices
// played in the lab's devices namespace.
#include "OldProtocolPackets.h"
#include "OldProtocolPeer.h"

#include "families/oldprotocol/OldProtocolController.h"
#include "families/oldprotocol/OldProtocolWorker.h"
#include "MessageCapture.h"
#include "NamespaceThread.h"
#include "NetLab.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Pairs what the peer plays with what the record must then say, so raw bytes and decoded text
// stand side by side.
struct ExpectedDevice
{
    OldProtocolPeer::Device device;
    QString mac;
    QString serial;
    QString name;
    QString firmware;
};

// Built by count, because a QString made from a plain literal would end at its first zero
// character.
QString zeros(int count)
{
    return QString(count, QChar(0));
}

// Serials fill 16 characters and names 14, and the padding zeros stay in the decoded text: "SN100"
// takes 11 more, "Boiler" 8. Firmware travels high byte first, in hundredths: 01 2C is 300, shown
// as 3.00, and FF FF is 65535, shown as 655.35.
const QList<ExpectedDevice> &labDevices()
{
    static const QList<ExpectedDevice> devices{
        {{"10.71.1.100", QByteArray::fromHex("0080A3D1EA01"), "SN100", "Boiler", QByteArray::fromHex("012C")},
         "00-80-A3-D1-EA-01",
         "SN100" + zeros(11),
         "Boiler" + zeros(8),
         "3.00"},
        {{"10.71.1.101", QByteArray::fromHex("0080A3D1EAB2"), "SN101", "Pump", QByteArray::fromHex("04D2")},
         "00-80-A3-D1-EA-B2",
         "SN101" + zeros(11),
         "Pump" + zeros(10),
         "12.34"},
        {{"10.71.1.102", QByteArray::fromHex("02FFC0DE0A0C"), "SN102", "Fan", QByteArray::fromHex("FFFF")},
         "02-FF-C0-DE-0A-0C",
         "SN102" + zeros(11),
         "Fan" + zeros(11),
         "655.35"},
    };
    return devices;
}
} // namespace

class tst_OldProtocolSearch final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eachIdentificationReplyBringsOneInformationRequest_data();
    void eachIdentificationReplyBringsOneInformationRequest();
    void startForgetsThePreviousSearch();
};

void tst_OldProtocolSearch::initTestCase()
{
    NetLab::require();
}

void tst_OldProtocolSearch::eachIdentificationReplyBringsOneInformationRequest_data()
{
    QTest::addColumn<int>("deviceCount");
    QTest::newRow("one device") << 1;
    QTest::newRow("three devices") << 3;
}

// With three devices, three identification replies reach lanA1, and each brings one information
// request out of every PC address. The three devices answer the three requests heard from lanA1,
// which makes nine records; with one device it is a single record.
void tst_OldProtocolSearch::eachIdentificationReplyBringsOneInformationRequest()
{
    QFETCH(int, deviceCount);
    const QList<ExpectedDevice> expected = labDevices().mid(0, deviceCount);
    QList<OldProtocolPeer::Device> devices;
    for (const ExpectedDevice &e : expected)
        devices << e.device;

    // What the devices hear, per PC address.
    QMap<QString, int> probes;
    QMap<QString, int> requests;
    // Receiver for the peer's signal, living in the test's thread: the lambda is queued there, so
    // both maps are used from one thread only.
    QObject context;

    NamespaceThread devicesThread;
    devicesThread.start();
    auto *peer = new OldProtocolPeer(devices, NetLab::lanA1);
    peer->moveToThread(&devicesThread);
    connect(&devicesThread, &QThread::finished, peer, &QObject::deleteLater);
    connect(peer, &OldProtocolPeer::received, &context, [&](const QString &pcAddress, const QByteArray &payload) {
        if (payload == OldProtocolPackets::probe())
            ++probes[pcAddress];
        else if (payload == OldProtocolPackets::informationRequest())
            ++requests[pcAddress];
    });
    QString error = QStringLiteral("peer not opened");
    devicesThread.runInside([&] { error = peer->open(); });
    QVERIFY(devicesThread.entered());
    QVERIFY2(error.isEmpty(), qPrintable(error));

    OldProtocolController controller;
    QCOMPARE(controller.DeviceType(), OldProtocol);
    controller.CreateThread();
    QSignalSpy records(&controller, &BaseDeviceController::dataReady);
    Q_EMIT controller.start(1, {});

    // Every device answers every information request from the answered PC
    // address, so each device is reported once per request.
    QTRY_COMPARE_WITH_TIMEOUT(records.count(), deviceCount * deviceCount, 10000);
    const QMap<QString, int> onePerAddress{{NetLab::lanA1, 1}, {NetLab::lanA2, 1}, {NetLab::lanB, 1}};
    const QMap<QString, int> onePerDevice{
        {NetLab::lanA1, deviceCount}, {NetLab::lanA2, deviceCount}, {NetLab::lanB, deviceCount}};
    // Waits, since requests from lanA2 and lanB are not answered and so leave no record that would
    // show they have arrived.
    QTRY_COMPARE(requests, onePerDevice);
    QCOMPARE(probes, onePerAddress);

    QMap<QString, int> recordsPerDevice;
    for (const QList<QVariant> &arguments : qAsConst(records)) {
        const auto info = arguments.at(0).value<BaseDeviceInfo>();
        const auto match = std::find_if(expected.cbegin(), expected.cend(),
                                        [&](const ExpectedDevice &e) { return e.device.address == info.ipAddress; });
        QVERIFY2(match != expected.cend(), qPrintable(info.ipAddress));
        QCOMPARE(info.deviceType, 0);
        QCOMPARE(info.macAddress, match->mac);
        QCOMPARE(info.serialNumber, match->serial);
        QCOMPARE(info.name, match->name);
        QCOMPARE(info.firmwareVersion, match->firmware);
        ++recordsPerDevice[info.ipAddress];
    }
    // The total alone would also hold if one device were reported four times and another twice;
    // the count per device rules that out.
    for (const ExpectedDevice &e : expected)
        QCOMPARE(recordsPerDevice.value(e.device.address), deviceCount);

    Q_EMIT controller.stop();
}

// Drives the worker directly in the test's thread with built datagrams, so the order of the steps
// is fixed. The MAC comes from the identification reply and is joined to a later information reply
// from the same sender, so the MAC in each record shows whether the earlier reply is still
// remembered.
void tst_OldProtocolSearch::startForgetsThePreviousSearch()
{
    const QString device = QStringLiteral("10.71.1.100");
    const QNetworkDatagram identification = OldProtocolPackets::received(
        OldProtocolPackets::identificationReply(QByteArray::fromHex("0080A3D1EA01")), device);
    const QNetworkDatagram information = OldProtocolPackets::received(
        OldProtocolPackets::informationReply(QByteArray::fromHex("012C"), "SN1", "Rack"), device);

    // Made before the worker starts, so the messages about the probes are caught.
    MessageCapture capture;
    OldProtocolWorker worker;
    QSignalSpy records(&worker, &BaseDeviceWorker::dataReady);

    worker.Start();
    // The probe went out of each of the PC's three IPv4 addresses.
    QCOMPARE(capture.startingWith(QStringLiteral(R"(Sent "\x00\x01\x00\xF6" to 255.255.255.255 from)")).size(), 3);
    worker.processIncomingDatagram(identification);
    worker.processIncomingDatagram(information);
    // Stopping closes the sockets but keeps what this search learnt.
    worker.Stop();
    worker.processIncomingDatagram(information);
    worker.Start();
    worker.processIncomingDatagram(information);
    worker.Stop();

    QStringList macs;
    for (const QList<QVariant> &arguments : qAsConst(records))
        macs << arguments.at(0).value<BaseDeviceInfo>().macAddress;
    // Three information replies give three records: with the MAC while running, with it again
    // after Stop, and without it after the second Start. The identification reply gives no record
    // of its own.
    QCOMPARE(macs, (QStringList{"00-80-A3-D1-EA-01", "00-80-A3-D1-EA-01", QString()}));
}

QTEST_GUILESS_MAIN(tst_OldProtocolSearch)

#include "tst_oldprotocolsearch.moc"
