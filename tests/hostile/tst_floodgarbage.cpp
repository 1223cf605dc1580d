#include "families/newprotocol/NewProtocolWorker.h"
#include "families/oldprotocol/OldProtocolWorker.h"
#include "families/ostreldevs/OstrelDevsWorker.h"
#include "families/torvane/TorvaneWorker.h"
#include "engine/BaseDeviceWorker.h"
#include "model/DeviceTypes.h"

#include "tools/devemu/DeviceListParser.h"
#include "tools/devemu/FloodMaker.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The end-to-end flood tests count on the emulator's promise that no garbage
// datagram is a reply for the family of the socket it reaches. Held here
// against the program's own decoders, in this thread and without sockets; it
// also feeds them datagrams of every size up to 64 KiB.
class tst_FloodGarbage final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void garbageIsNeverAReply_data();
    void garbageIsNeverAReply();
};

void tst_FloodGarbage::garbageIsNeverAReply_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("family");

    QTest::addRow("old") << "old ip=10.71.1.101 name=Flooder serial=F" << int(OldProtocol);
    QTest::addRow("new") << "new ip=10.71.1.102 name1=Flooder serial=F" << int(NewProtocol);
    QTest::addRow("torvane") << "torvane ip=10.71.1.103 name1=Flooder serial=F" << int(Torvane);
    QTest::addRow("ostreldevs") << "ostreldevs ip=10.71.1.104 name=Flooder" << int(OstrelDevs);
}

void tst_FloodGarbage::garbageIsNeverAReply()
{
    QFETCH(QString, line);
    QFETCH(int, family);

    qRegisterMetaType<BaseDeviceInfo>("BaseDeviceInfo");
    DeviceListParser parser;
    QVERIFY2(parser.parse(line.toUtf8()), qPrintable(parser.error()));
    const DeviceEntry device = parser.devices().first();

    std::unique_ptr<BaseDeviceWorker> worker;
    switch (family) {
    case OldProtocol:
        worker = std::make_unique<OldProtocolWorker>();
        break;
    case NewProtocol:
        worker = std::make_unique<NewProtocolWorker>();
        break;
    case Torvane:
        worker = std::make_unique<TorvaneWorker>();
        break;
    default:
        worker = std::make_unique<OstrelDevsWorker>();
        break;
    }
    QSignalSpy records(worker.get(), &BaseDeviceWorker::dataReady);
    QSignalSpy confirmations(worker.get(), &BaseDeviceWorker::settingsApplied);
    const QHostAddress sender(QStringLiteral("10.71.1.100"));

    FloodMaker maker(device, 42);
    int largest = 0;
    int empty = 0;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray bytes = maker.garbage(device.family);
        largest = qMax(largest, bytes.size());
        empty += bytes.isEmpty() ? 1 : 0;
        worker->processIncomingDatagram(QNetworkDatagram(bytes, sender, 30718));
        if (!records.isEmpty() || !confirmations.isEmpty())
            QFAIL(qPrintable(QStringLiteral("taken as a reply: %1").arg(QString::fromLatin1(bytes.left(300).toHex()))));
    }
    QCOMPARE(largest, FloodMaker::LargestPayload);
    QVERIFY(empty > 0);

    // The valid reply is taken; for the old protocol it carries no MAC
    // address, so no garbage counted as an identification reply either.
    worker->processIncomingDatagram(QNetworkDatagram(FloodMaker::validReply(device, device.family), sender, 30718));
    QCOMPARE(records.size(), 1);
    const auto record = records.first().first().value<BaseDeviceInfo>();
    QCOMPARE(record.deviceType, family);
    QVERIFY(record.name.startsWith(QLatin1String("Flooder")));
    if (family == OldProtocol)
        QCOMPARE(record.macAddress, QString());
}

QTEST_GUILESS_MAIN(tst_FloodGarbage)
#include "tst_floodgarbage.moc"
