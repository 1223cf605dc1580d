#include "Emulator.h"
#include "MessageCapture.h"
#include "NetLab.h"

#include "families/newprotocol/NewProtocolController.h"
#include "families/oldprotocol/OldProtocolController.h"
#include "families/ostreldevs/OstrelDevsController.h"
#include "families/torvane/TorvaneController.h"
#include "engine/DeviceManager.h"

#include <QMap>
#include <QSignalSpy>
#include <QTest>

namespace {
// Every field of a record, to compare records as wholes.
QString key(const BaseDeviceInfo &i)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(QString::number(i.deviceType), i.ipAddress, i.name, i.serialNumber, i.firmwareVersion, i.macAddress);
}

QString key(int type, const char *ip, const QString &name, const char *serial, const char *firmware, const char *mac)
{
    BaseDeviceInfo i;
    i.deviceType = type;
    i.ipAddress = QString::fromLatin1(ip);
    i.name = name;
    i.serialNumber = QString::fromLatin1(serial);
    i.firmwareVersion = QString::fromLatin1(firmware);
    i.macAddress = QString::fromLatin1(mac);
    return key(i);
}
} // namespace

class tst_DiscoveryE2E final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyDeviceOfEveryFamilyIsReported();
    void malformedRepliesProduceNothing();

private:
    // One whole search with the real controllers, into RECORDS; false when
    // the search never ended.
    bool search(QList<BaseDeviceInfo> *records);
};

void tst_DiscoveryE2E::initTestCase()
{
    NetLab::require();
}

bool tst_DiscoveryE2E::search(QList<BaseDeviceInfo> *records)
{
    // Long enough for every emulated device, the old protocol's two rounds
    // included; the search's own duration is the manager test's business.
    const int searchMs = 3000;
    DeviceManager manager(nullptr, searchMs);
    manager.AddDevice(new OldProtocolController);
    manager.AddDevice(new NewProtocolController);
    manager.AddDevice(new TorvaneController);
    manager.AddDevice(new OstrelDevsController);
    connect(&manager, &DeviceManager::dataReady, this, [records](const BaseDeviceInfo &i) { *records << i; });
    QSignalSpy ended(&manager, &DeviceManager::searchEnded);
    manager.StartAll();
    return ended.wait(searchMs + 5000);
}

void tst_DiscoveryE2E::everyDeviceOfEveryFamilyIsReported()
{
    // lanA carries two PC addresses, so a devA device hears every broadcast
    // twice; a devB device hears it once.
    Emulator emulator;
    QVERIFY2(
        emulator.start({
            "old ip=10.71.1.101 serial=OP-1 name=Stage-Left firmware=3.00 mac=00-80-A3-D1-EA-01",
            "old ip=192.168.71.101 serial=OP-2 name=Stage-Right firmware=655.35 mac=00-80-A3-D1-EA-02",
            "old ip=192.168.71.111 serial=OP-3 name=Pit firmware=0.00 mac=00-80-A3-D1-EA-03",
            "new ip=10.71.1.102 payload_ip=10.0.0.5 name1=Mixer name2=A1 serial=NP1 firmware=3.00 "
            "mac=00-1A-2B-3C-4D-01",
            "new ip=192.168.71.102 name1=Amp name2=\"\" serial=NP2 firmware=12.34 mac=00-1A-2B-3C-4D-02",
            "torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.07",
            "torvane ip=192.168.71.103 f0=x name1=\"\" name2=\"\" serial=123456789 firmware=2.00",
            "ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 firmware=2.a fwformat=1 name=\"Ostrel Hall\"",
            "ostreldevs ip=192.168.71.104 serial=0x2B mac=00-50-C2-00-20-04 firmware=131082 fwformat=0 name=Foyer",
        }),
        qPrintable(emulator.errors()));

    MessageCapture capture;
    QList<BaseDeviceInfo> records;
    QVERIFY2(search(&records), "the search did not end");
    QMap<QString, int> seen;
    for (const BaseDeviceInfo &r : records)
        ++seen[key(r)];

    // Old protocol: each identification reply (2 from the devA device, 1 from
    // each devB device) triggers one information request on every socket; a
    // device answers every request it hears.
    const int identificationReplies = 2 * 1 + 2;
    QMap<QString, int> expected{
        {key(0, "10.71.1.101", QString::fromUtf8("Stage-Left\0\0\0\0", 14), "OP-1", "3.00", "00-80-A3-D1-EA-01"),
         2 * identificationReplies},
        {key(0, "192.168.71.101", QString::fromUtf8("Stage-Right\0\0\0", 14), "OP-2", "655.35", "00-80-A3-D1-EA-02"),
         identificationReplies},
        {key(0, "192.168.71.111", QString::fromUtf8("Pit\0\0\0\0\0\0\0\0\0\0\0", 14), "OP-3", "0.00",
             "00-80-A3-D1-EA-03"),
         identificationReplies},
        {key(1, "10.0.0.5", "Mixer-A1", "NP1", "3.00", "00-1A-2B-3C-4D-01"), 2},
        {key(1, "192.168.71.102", "Amp-", "NP2", "12.34", "00-1A-2B-3C-4D-02"), 1},
        {key(2, "10.71.1.103", "Rack ,12", "SN42", "1.07", ""), 2},
        {key(2, "192.168.71.103", " ,", "123456789", "2.00", ""), 1},
        {key(3, "10.71.1.104", "Ostrel Hall", "0000002A", "2.a", "00-50-C2-00-10-04"), 2},
        {key(3, "192.168.71.104", "Foyer", "0000002B", "131082", "00-50-C2-00-20-04"), 1},
    };
    // Serial numbers of the old protocol keep their zero bytes too.
    QMap<QString, int> expectedFixed;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QString k = it.key();
        if (k.startsWith(QLatin1String("0|"))) {
            QStringList f = k.split(QLatin1Char('|'));
            f[3] = f[3].leftJustified(16, QChar(0));
            k = f.join(QLatin1Char('|'));
        }
        expectedFixed.insert(k, it.value());
    }
    QCOMPARE(seen, expectedFixed);

    const int requestsSent = capture.startingWith(QStringLiteral(R"(Sent "\x00\x01\x00\xE2")")).size();
    // One information request per identification reply, out of each of the
    // PC's three sockets.
    QCOMPARE(requestsSent, identificationReplies * 3);
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("probe old-info")).size(), identificationReplies * 3);
}

void tst_DiscoveryE2E::malformedRepliesProduceNothing()
{
    Emulator emulator;
    QVERIFY2(emulator.start({
                 // One good device per family, so that the search is seen to work.
                 "old ip=10.71.1.101 serial=OK name=ok mac=00-80-A3-00-00-01",
                 "new ip=10.71.1.102 serial=OK name1=ok",
                 "torvane ip=10.71.1.103 serial=OK",
                 "ostreldevs ip=10.71.1.104 serial=1",
                 // Every one of these must be dropped.
                 "old ip=10.71.1.111 mode=short",
                 "old ip=10.71.1.112 mode=long",
                 "old ip=10.71.1.113 mode=badsig",
                 "new ip=10.71.1.114 mode=short",
                 "new ip=10.71.1.115 mode=long",
                 "new ip=10.71.1.116 mode=badsig",
                 "torvane ip=10.71.1.117 mode=lower",
                 "ostreldevs ip=10.71.1.118 mode=short",
                 "ostreldevs ip=10.71.1.119 mode=long",
                 "ostreldevs ip=10.71.1.120 mode=badsum",
                 "ostreldevs ip=10.71.1.121 mode=badtype",
             }),
             qPrintable(emulator.errors()));

    QList<BaseDeviceInfo> records;
    QVERIFY2(search(&records), "the search did not end");
    QSet<QString> addresses;
    for (const BaseDeviceInfo &r : records)
        addresses.insert(r.ipAddress);
    QCOMPARE(addresses, (QSet<QString>{"10.71.1.101", "10.71.1.102", "10.71.1.103", "10.71.1.104"}));
    // The malformed devices did answer: their replies were seen and dropped.
    for (const char *ip : {"10.71.1.111", "10.71.1.114", "10.71.1.117", "10.71.1.118", "10.71.1.121"})
        QVERIFY2(!emulator.outputStartingWith(QStringLiteral("reply ")).filter(QString::fromLatin1(ip)).isEmpty(), ip);
}

QTEST_MAIN(tst_DiscoveryE2E)
#include "tst_discovery_e2e.moc"
