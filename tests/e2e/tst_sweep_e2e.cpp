#include "Emulator.h"
#include "MessageCapture.h"
#include "ModalWaiter.h"
#include "NetLab.h"
#ifndef Q_OS_WIN
#include "WireTap.h"
#endif

#include "services/FamilyRegistry.h"
#include "families/torvane/TorvaneSetupDlg.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "engine/SweepPlan.h"
#include "model/AddressAssignment.h"
#include "model/DeviceTypes.h"

#include <QDialogButtonBox>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The search's own length when no sweep makes it longer; the tests wait for
// its end, not for its length.
constexpr int SearchMs = 2000;

// Each family's probe, as the devices expect it.
struct Probe
{
    const char *family;
    quint16 port;
    QByteArray bytes;
};
const QVector<Probe> probes = {
    {"old", 30718, QByteArray::fromHex("000100F6")},
    {"new", 51455, QByteArray::fromHex("CDF1000000000009F938A8DF")},
    {"torvane", 10001, QByteArrayLiteral("IDENTIFY?")},
    {"ostreldevs", 23, QByteArray::fromHex("FF0402FB")},
};
const QByteArray oldInformationRequest = QByteArray::fromHex("000100E2");

// Devices of every family behind the router, none on the PC's own networks.
const QStringList routedDevices{
    "old        ip=10.73.1.20 serial=OP-1 name=Floor1 mac=00-80-A3-73-01-14",
    "old        ip=10.73.3.21 serial=OP-3 name=Floor3 mac=00-80-A3-73-03-15",
    "new        ip=10.73.2.30 name1=Mixer name2=F2 serial=NP2 mac=00-1A-2B-73-02-1E",
    "torvane    ip=10.73.3.40 serial=TV3 name1=Floor3 name2=1",
    "ostreldevs ip=10.73.1.50 name=Floor1 mac=00-50-C2-73-01-32",
    "ostreldevs ip=10.73.2.51 name=Floor2 mac=00-50-C2-73-02-33",
};

// "TYPE IP RANGE" for each record, sorted: a record listed twice shows twice.
QStringList listed(const QList<BaseDeviceInfo> &records)
{
    QStringList lines;
    for (const BaseDeviceInfo &record : records)
        lines.append(QStringLiteral("%1 %2 %3").arg(record.deviceType).arg(record.ipAddress, record.foundInRange));
    lines.sort();
    return lines;
}

#ifndef Q_OS_WIN
QString dotted(quint32 address)
{
    return QHostAddress(address).toString();
}

// How often each address was sent DATAGRAM to PORT, from the PC towards the
// router.
QMap<QString, int> unicastsOf(const QVector<WireTap::Datagram> &wire, quint16 port, const QByteArray &datagram)
{
    QMap<QString, int> counts;
    for (const WireTap::Datagram &d : wire) {
        if (d.incoming && d.destination != 0xFFFFFFFFu && d.destinationPort == port && d.payload == datagram)
            ++counts[dotted(d.destination)];
    }
    return counts;
}

// How often the sweep probes an address: once when the family's device there
// answered its first probe, in every round when nothing answers.
int probesOf(const QMap<QString, int> &answering, const QString &address, int rounds)
{
    return answering.contains(address) ? answering.value(address) : rounds;
}

// Every unicast datagram that left the PC through the link.
QStringList unicastDestinations(const QVector<WireTap::Datagram> &wire)
{
    QStringList destinations;
    for (const WireTap::Datagram &d : wire) {
        if (d.incoming && d.destination != 0xFFFFFFFFu)
            destinations.append(dotted(d.destination));
    }
    return destinations;
}
#endif

} // namespace

// Search ranges against devices behind the lab's router, which no broadcast
// of the PC reaches: the real engine and families, the device emulator, and
// a look at the wire from the router's side. What the user gets (the devices
// listed, each range's outcome, new settings taking effect) is checked on
// every build, the Windows one under Wine too; what crossed the wire only on
// Linux, where a packet socket can watch another namespace's link.
class tst_SweepE2E final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void routedDevicesAreFoundThroughRangesOnly_data();
    void routedDevicesAreFoundThroughRangesOnly();
    void rangeWithoutRouteIsReportedAndNotSwept();
    void overlapsAndOwnNetworksAreProbedOnce();
    void lostProbesAreAskedAgain_data();
    void lostProbesAreAskedAgain();
    void routedDeviceTakesNewSettings_data();
    void routedDeviceTakesNewSettings();
    void torvaneDialogReachesTheRoutedDevice();
    void lostSettingsCommandIsSentAgain();

private:
    // One whole search over RANGES; the records it listed.
    QList<BaseDeviceInfo> search(const QStringList &ranges);
    // The record of family TYPE at IP in RECORDS, found by a range.
    static BaseDeviceInfo recordOf(const QList<BaseDeviceInfo> &records, int type, const QString &ip);

    std::unique_ptr<DeviceManager> m_manager;
#ifndef Q_OS_WIN
    std::unique_ptr<WireTap> m_tap;
#endif
};

void tst_SweepE2E::initTestCase()
{
    NetLab::requireRouted();
}

void tst_SweepE2E::init()
{
    m_manager = std::make_unique<DeviceManager>(nullptr, SearchMs);
    // Four times the usual pace: each round of a sweep of three /24 takes
    // 0.4 s instead of 1.5 s. The lab's devices keep up with far more.
    m_manager->setProbesPerSecond(8000);
    FamilyRegistry::addAllFamilies(m_manager.get());
#ifndef Q_OS_WIN
    // What reaches the router from the PC, and what it sends back.
    m_tap = std::make_unique<WireTap>();
    QString error;
    QVERIFY2(m_tap->start(NetLab::routerNamespace(), QStringLiteral("rtPc"), &error), qPrintable(error));
#endif
}

void tst_SweepE2E::cleanup()
{
    ModalWaiter::closeAllDialogs();
    m_manager.reset();
#ifndef Q_OS_WIN
    m_tap.reset();
#endif
}

QList<BaseDeviceInfo> tst_SweepE2E::search(const QStringList &ranges)
{
    const QStringList problems = m_manager->setSearchRanges(ranges);
    if (!problems.isEmpty())
        qWarning() << "ranges left out:" << problems;
    QList<BaseDeviceInfo> records;
    connect(m_manager.get(), &DeviceManager::dataReady, this,
            [&records](const BaseDeviceInfo &info) { records.append(info); });
    QSignalSpy ended(m_manager.get(), &DeviceManager::searchEnded);
    m_manager->StartAll();
    if (!ended.wait(m_manager->searchDuration() + 30000))
        qWarning("the search never ended");
    disconnect(m_manager.get(), &DeviceManager::dataReady, this, nullptr);
    return records;
}

BaseDeviceInfo tst_SweepE2E::recordOf(const QList<BaseDeviceInfo> &records, int type, const QString &ip)
{
    for (const BaseDeviceInfo &record : records) {
        if (record.deviceType == type && record.ipAddress == ip)
            return record;
    }
    return {};
}

void tst_SweepE2E::routedDevicesAreFoundThroughRangesOnly_data()
{
    QTest::addColumn<QStringList>("ranges");
    // Addresses each family's probe goes to.
    QTest::addColumn<int>("probed");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("no ranges: broadcasts stop at the router") << QStringList() << 0 << QStringList();
    QTest::newRow("networks") << QStringList{"10.73.1.0/24", "10.73.2.0/24", "10.73.3.0/24"} << 3 * 254
                              << QStringList{"0 10.73.1.20 10.73.1.0/24", "0 10.73.3.21 10.73.3.0/24",
                                             "1 10.73.2.30 10.73.2.0/24", "2 10.73.3.40 10.73.3.0/24",
                                             "3 10.73.1.50 10.73.1.0/24", "3 10.73.2.51 10.73.2.0/24"};
    QTest::newRow("spans and single addresses")
        << QStringList{"10.73.1.10-10.73.1.60", "10.73.2.30", " 10.73.2.51 ", "10.73.3.0/26"} << 51 + 1 + 1 + 62
        << QStringList{
               "0 10.73.1.20 10.73.1.10-10.73.1.60", "0 10.73.3.21 10.73.3.0/26",          "1 10.73.2.30 10.73.2.30",
               "2 10.73.3.40 10.73.3.0/26",          "3 10.73.1.50 10.73.1.10-10.73.1.60", "3 10.73.2.51 10.73.2.51"};
    QTest::newRow("one subnet of three") << QStringList{"10.73.2.0/24"} << 254
                                         << QStringList{"1 10.73.2.30 10.73.2.0/24", "3 10.73.2.51 10.73.2.0/24"};
}

void tst_SweepE2E::routedDevicesAreFoundThroughRangesOnly()
{
    QFETCH(QStringList, ranges);
    QFETCH(int, probed);
    QFETCH(QStringList, expected);

    Emulator emulator;
    QVERIFY2(emulator.start(routedDevices), qPrintable(emulator.errors()));
    expected.sort();
    // Each device once: one reply to its family's probe; for the old
    // protocol, to the information request that its identification reply
    // brought.
    QCOMPARE(listed(search(ranges)), expected);

    // The old protocol's information request went to each device found
    // alone, once; a broadcast one would have stopped at the router.
    QMap<QString, int> requested;
    for (const QString &line : qAsConst(expected)) {
        if (line.startsWith(QLatin1String("0 ")))
            requested.insert(line.section(QLatin1Char(' '), 1, 1), 1);
    }
    const QRegularExpression requestLine(
        QStringLiteral("^probe old-info from 10\\.72\\.0\\.1:\\d+ on devR\\d devices=1$"));
    QCOMPARE(emulator.output().filter(requestLine).size(), requested.size());

    // The emulator's sockets on the PC's own links hear its broadcasts;
    // behind the router, without a sweep, nothing is heard.
    if (ranges.isEmpty()) {
        QCOMPARE(emulator.outputStartingWith(QStringLiteral("probe ")).filter(QStringLiteral(" on devR")),
                 QStringList());
    }

#ifndef Q_OS_WIN
    const QVector<WireTap::Datagram> wire = m_tap->datagrams();
    for (const Probe &probe : probes) {
        // The broadcast reached the router from the PC's routed link, and
        // went no further.
        int broadcasts = 0;
        for (const WireTap::Datagram &d : wire) {
            broadcasts += d.incoming && d.destination == 0xFFFFFFFFu
                && d.source == QHostAddress(NetLab::lanR).toIPv4Address() && d.destinationPort == probe.port
                && d.payload == probe.bytes;
        }
        QVERIFY2(broadcasts == 1, probe.family);
        // Every address of the ranges was probed, once where the family's
        // device answered, in every round where nothing did.
        QMap<QString, int> answering;
        for (const QString &line : qAsConst(expected)) {
            if (line.section(QLatin1Char(' '), 0, 0).toInt() == int(&probe - probes.constData()))
                answering.insert(line.section(QLatin1Char(' '), 1, 1), 1);
        }
        const QMap<QString, int> swept = unicastsOf(wire, probe.port, probe.bytes);
        QVERIFY2(swept.size() == probed, probe.family);
        for (auto it = swept.cbegin(); it != swept.cend(); ++it)
            QVERIFY2(it.value() == probesOf(answering, it.key(), DeviceManager::DefaultSweepRounds),
                     qPrintable(QStringLiteral("%1 to %2: %3").arg(probe.family, it.key()).arg(it.value())));
    }
    QCOMPARE(unicastsOf(wire, 30718, oldInformationRequest), requested);
    int broadcastRequests = 0;
    for (const WireTap::Datagram &d : wire)
        broadcastRequests += d.destination == 0xFFFFFFFFu && d.payload == oldInformationRequest;
    QCOMPARE(broadcastRequests, 0);
#else
    Q_UNUSED(probed)
#endif
}

void tst_SweepE2E::rangeWithoutRouteIsReportedAndNotSwept()
{
    Emulator emulator;
    QVERIFY2(emulator.start(routedDevices), qPrintable(emulator.errors()));
    // 1000 probes a second per family: the sweep of one /24 takes 254 ms.
    m_manager->setProbesPerSecond(4000);
    MessageCapture log;
    const QList<BaseDeviceInfo> records = search({NetLab::unroutedNetwork, QStringLiteral("10.73.1.0/24")});
    QCOMPARE(listed(records), (QStringList{"0 10.73.1.20 10.73.1.0/24", "3 10.73.1.50 10.73.1.0/24"}));

    const QVector<DeviceManager::RangeOutcome> outcomes = m_manager->rangeOutcomes();
    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(0).text, QString::fromLatin1(NetLab::unroutedNetwork));
    QVERIFY(outcomes.at(0).hasNoRoute());
    QCOMPARE(outcomes.at(0).probed, 0u);
    QCOMPARE(outcomes.at(0).withoutRoute, 254u);
    QVERIFY(!outcomes.at(1).hasNoRoute());
    QCOMPARE(outcomes.at(1).probed, 254u);
    QCOMPARE(outcomes.at(1).replies, 2);
    QVERIFY(outcomes.at(1).sweptMs >= 0);
    QCOMPARE(log.count(QStringLiteral("Search range \"10.99.0.0/24\": no route from this PC, not searched.")), 1);
    const QStringList rangeLines =
        log.startingWith(QStringLiteral("Search range \"10.73.1.0/24\": 254 addresses probed, 2 replies, swept in "));
    QCOMPARE(rangeLines.size(), 1);
    // Two families got no reply there: their sweeps made every round.
    QVERIFY2(rangeLines.first().endsWith(QStringLiteral(" s, %1 rounds.").arg(DeviceManager::DefaultSweepRounds)),
             qPrintable(rangeLines.first()));
    QCOMPARE(outcomes.at(1).rounds, DeviceManager::DefaultSweepRounds);
    // The search waited for the one range swept, in all its rounds, not for
    // the other.
    const int rounds = DeviceManager::DefaultSweepRounds;
    QCOMPARE(m_manager->searchDuration(),
             std::max(SearchMs,
                      rounds * 254 + (rounds - 1) * SweepPlan::DefaultRoundGapMs + DeviceManager::SweepReplyWaitMs));

#ifndef Q_OS_WIN
    // Nothing but the routed range left the PC, each address once per probe.
    QStringList destinations = unicastDestinations(m_tap->datagrams());
    destinations.removeDuplicates();
    QCOMPARE(destinations.size(), 254);
    for (const QString &destination : qAsConst(destinations))
        QVERIFY2(QHostAddress(destination).isInSubnet(QHostAddress(QStringLiteral("10.73.1.0")), 24),
                 qPrintable(destination));
    for (const Probe &probe : probes)
        QVERIFY2(unicastsOf(m_tap->datagrams(), probe.port, probe.bytes).size() == 254, probe.family);
#endif
}

void tst_SweepE2E::overlapsAndOwnNetworksAreProbedOnce()
{
    Emulator emulator;
    QVERIFY2(emulator.start({
                 "new        ip=10.73.2.20 name1=Mixer serial=NP2",
                 "old        ip=10.73.2.30 serial=OP-2 name=Floor2 mac=00-80-A3-73-02-1E",
                 "torvane    ip=10.73.2.100 serial=TV2",
                 // On the PC's own lanB: found by the broadcast.
                 "ostreldevs ip=192.168.71.105 name=Hall",
             }),
             qPrintable(emulator.errors()));
#ifndef Q_OS_WIN
    // What reaches the devices on lanB, where the PC has an address of its own.
    WireTap lanB;
    QString error;
    QVERIFY2(lanB.start(NetLab::devicesNamespace(), QStringLiteral("devB"), &error), qPrintable(error));
#endif

    const QList<BaseDeviceInfo> records = search({
        "10.73.2.10-10.73.2.40",
        "10.73.2.0/24", // holds the first
        "10.73.2.30", // inside both
        "10.72.0.0/24", // the PC's own lanR
        "192.168.71.100-192.168.71.110", // on the PC's own lanB
    });
    // The first range that holds an address names what answered there.
    QCOMPARE(listed(records),
             (QStringList{"0 10.73.2.30 10.73.2.10-10.73.2.40", "1 10.73.2.20 10.73.2.10-10.73.2.40",
                          "2 10.73.2.100 10.73.2.0/24", "3 192.168.71.105 "}));

    struct Expected
    {
        quint32 probed;
        quint32 local;
    };
    const QVector<Expected> expected = {{31, 0}, {223, 0}, {0, 0}, {0, 254}, {0, 11}};
    const QVector<DeviceManager::RangeOutcome> outcomes = m_manager->rangeOutcomes();
    QCOMPARE(outcomes.size(), expected.size());
    for (int i = 0; i < outcomes.size(); ++i) {
        QVERIFY2(outcomes.at(i).probed == expected.at(i).probed, qPrintable(outcomes.at(i).describe()));
        QVERIFY2(outcomes.at(i).local == expected.at(i).local, qPrintable(outcomes.at(i).describe()));
        QCOMPARE(outcomes.at(i).withoutRoute, 0u);
    }

#ifndef Q_OS_WIN
    const QVector<WireTap::Datagram> wire = m_tap->datagrams();
    // The routed devices of each family, which answer the first round.
    const QVector<QMap<QString, int>> answering = {{{"10.73.2.30", 1}}, {{"10.73.2.20", 1}}, {{"10.73.2.100", 1}}, {}};
    for (const Probe &probe : probes) {
        const QMap<QString, int> swept = unicastsOf(wire, probe.port, probe.bytes);
        QVERIFY2(swept.size() == 254, probe.family);
        const QMap<QString, int> &answered = answering.at(int(&probe - probes.constData()));
        for (auto it = swept.cbegin(); it != swept.cend(); ++it) {
            QVERIFY2(it.value() == probesOf(answered, it.key(), DeviceManager::DefaultSweepRounds)
                         && it.key().startsWith(QLatin1String("10.73.2.")),
                     qPrintable(QStringLiteral("%1 to %2: %3").arg(probe.family, it.key()).arg(it.value())));
        }
    }
    // The PC's own networks are asked by the broadcast alone.
    for (const QString &destination : unicastDestinations(wire))
        QVERIFY2(destination.startsWith(QLatin1String("10.73.2.")), qPrintable(destination));
    int lanBBroadcasts = 0;
    for (const WireTap::Datagram &d : lanB.datagrams()) {
        if (!d.incoming)
            continue;
        QVERIFY2(d.destination == 0xFFFFFFFFu, qPrintable(dotted(d.destination)));
        ++lanBBroadcasts;
    }
    QCOMPARE(lanBBroadcasts, probes.size());
#endif
}

void tst_SweepE2E::lostProbesAreAskedAgain_data()
{
    QTest::addColumn<int>("rounds");
    QTest::newRow("one round: what is lost stays lost") << 1;
    QTest::newRow("two rounds") << 2;
    QTest::newRow("three rounds: the third asks only the silent") << 3;
}

// Each device loses the first datagram sent to it on each port: only a
// later round of the sweep reaches it.
void tst_SweepE2E::lostProbesAreAskedAgain()
{
    QFETCH(int, rounds);
    Emulator emulator;
    QVERIFY2(emulator.start({
                 "old        ip=10.73.1.20 serial=OP-1 name=Floor1 lose_first=1",
                 "new        ip=10.73.1.30 name1=Mixer serial=NP1 lose_first=1",
                 "torvane    ip=10.73.2.40 serial=TV2 lose_first=1",
                 "ostreldevs ip=10.73.2.50 name=Floor2 lose_first=1",
             }),
             qPrintable(emulator.errors()));
    m_manager->setSweepRounds(rounds);
    MessageCapture log;
    const QStringList ranges{"10.73.1.16/28", "10.73.2.32/27"};
    const QList<BaseDeviceInfo> records = search(ranges);

    QStringList expected;
    if (rounds > 1) {
        expected = QStringList{"0 10.73.1.20 10.73.1.16/28", "1 10.73.1.30 10.73.1.16/28", "2 10.73.2.40 10.73.2.32/27",
                               "3 10.73.2.50 10.73.2.32/27"};
    }
    // Each device once: the round that reached it is the last that asked it.
    QCOMPARE(listed(records), expected);
    // Every device lost its first probe, and nothing else.
    const QStringList lost = emulator.outputStartingWith(QStringLiteral("lost "));
    QCOMPARE(lost.size(), 4);
    for (const QString &line : lost)
        QVERIFY2(line.endsWith(QLatin1String(" (1 of 1)")), qPrintable(line));

    const QVector<DeviceManager::RangeOutcome> outcomes = m_manager->rangeOutcomes();
    QCOMPARE(outcomes.size(), 2);
    for (const DeviceManager::RangeOutcome &outcome : outcomes) {
        QCOMPARE(outcome.rounds, rounds);
        QCOMPARE(outcome.replies, rounds > 1 ? 2 : 0);
        const QString ending = rounds == 1 ? QStringLiteral(", 1 round.") : QStringLiteral(", %1 rounds.").arg(rounds);
        QVERIFY2(outcome.describe().endsWith(ending), qPrintable(outcome.describe()));
        QCOMPARE(log.count(QStringLiteral("Search range ") + outcome.describe()), 1);
    }

#ifndef Q_OS_WIN
    // A device is asked until it answers; an empty address in every round.
    const QVector<QMap<QString, int>> answering = {
        {{"10.73.1.20", 2}}, {{"10.73.1.30", 2}}, {{"10.73.2.40", 2}}, {{"10.73.2.50", 2}}};
    const QVector<WireTap::Datagram> wire = m_tap->datagrams();
    for (const Probe &probe : probes) {
        const QMap<QString, int> &answered =
            rounds > 1 ? answering.at(int(&probe - probes.constData())) : QMap<QString, int>();
        const QMap<QString, int> swept = unicastsOf(wire, probe.port, probe.bytes);
        QVERIFY2(swept.size() == 14 + 30, probe.family);
        for (auto it = swept.cbegin(); it != swept.cend(); ++it)
            QVERIFY2(it.value() == probesOf(answered, it.key(), rounds),
                     qPrintable(QStringLiteral("%1 to %2: %3").arg(probe.family, it.key()).arg(it.value())));
    }
#endif
}

void tst_SweepE2E::routedDeviceTakesNewSettings_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("status");
    // The emulator's lines that show the change arrived, in order.
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("torvane") << int(Torvane) << "10.73.4.40"
                             << "Confirmed"
                             << QStringList{"^probe ints from 10\\.72\\.0\\.1:\\d+ on devR4 devices=1$",
                                            "^ints TV4 ok 10\\.73\\.4\\.40 ipmode=fixed address=10\\.73\\.4\\.60 "
                                            "netmask=255\\.255\\.255\\.0 gateway=10\\.73\\.4\\.1 port=10001$",
                                            "^reply into 10\\.73\\.4\\.40 to 10\\.72\\.0\\.1:\\d+ len=8$"};
    QTest::newRow("ostreldevs") << int(OstrelDevs) << "10.73.4.50"
                                << "Success"
                                << QStringList{"^tcp 10\\.73\\.4\\.50 connect from 10\\.72\\.0\\.1:\\d+$",
                                               "^tcp 10\\.73\\.4\\.50 config\\.get id=4858$",
                                               "^config\\.set 10\\.73\\.4\\.50 ipmode=0 address=10\\.73\\.4\\.60 "
                                               "netmask=255\\.255\\.255\\.0 gateway=10\\.73\\.4\\.1$",
                                               "^reboot 10\\.73\\.4\\.50$"};
}

void tst_SweepE2E::routedDeviceTakesNewSettings()
{
    QFETCH(int, type);
    QFETCH(QString, address);
    QFETCH(QString, status);
    QFETCH(QStringList, lines);

    Emulator emulator;
    QVERIFY2(emulator.start({"torvane ip=10.73.4.40 serial=TV4", "ostreldevs ip=10.73.4.50 name=Floor4"}),
             qPrintable(emulator.errors()));
    const BaseDeviceInfo device = recordOf(search({QStringLiteral("10.73.4.0/24")}), type, address);
    QCOMPARE(device.foundInRange, QStringLiteral("10.73.4.0/24"));
#ifndef Q_OS_WIN
    m_tap->clear();
#endif

    BaseDeviceController *controller = m_manager->GetDevice(DeviceTypes(type));
    QVERIFY(controller);
    QSignalSpy ended(controller, &BaseDeviceController::assignmentEnded);
    AddressAssignment assignment;
    assignment.automatic = false;
    assignment.ipAddress = QStringLiteral("10.73.4.60");
    assignment.subnetMask = QStringLiteral("255.255.255.0");
    assignment.gateway = QStringLiteral("10.73.4.1");
    controller->assignAddress(7, device, assignment);
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.first().at(0).toULongLong(), 7u);
    QCOMPARE(ended.first().at(2).toString(), status);
    QVERIFY(ended.first().at(1).toBool());

    // The outcome may be known before the emulator's last line is read.
    const auto inOrder = [&emulator, &lines] {
        const QStringList output = emulator.output();
        int at = 0;
        for (const QString &line : qAsConst(lines)) {
            const QRegularExpression expression(line);
            while (at < output.size() && !expression.match(output.at(at)).hasMatch())
                ++at;
            if (at == output.size())
                return false;
        }
        return true;
    };
    QVERIFY2(QTest::qWaitFor(inOrder, 10000), qPrintable(emulator.output().join(QLatin1Char('\n'))));
#ifndef Q_OS_WIN
    // No settings command went out as a broadcast.
    for (const WireTap::Datagram &d : m_tap->datagrams())
        QVERIFY(!(d.incoming && d.destination == 0xFFFFFFFFu));
#endif
}

void tst_SweepE2E::torvaneDialogReachesTheRoutedDevice()
{
    Emulator emulator;
    QVERIFY2(emulator.start({"torvane ip=10.73.6.40 serial=TV6"}), qPrintable(emulator.errors()));
    const BaseDeviceInfo device = recordOf(search({QStringLiteral("10.73.6.32/27")}), Torvane, "10.73.6.40");
    QCOMPARE(device.foundInRange, QStringLiteral("10.73.6.32/27"));
#ifndef Q_OS_WIN
    m_tap->clear();
#endif

    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    m_manager->SetupDev(&window, device);
    auto *dialog = ModalWaiter::waitForTopLevel<TorvaneSetupDlg>();
    QVERIFY(dialog);
    QVERIFY(dialog->findChild<QRadioButton *>(QStringLiteral("radioAuto"))->isChecked());
    QTest::mouseClick(dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);

    QMessageBox *box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = ModalWaiter::waitForTopLevel<QMessageBox>(100)) != nullptr, 15000);
    QCOMPARE(box->windowTitle(), QStringLiteral("Settings applied"));
    QVERIFY2(box->text().contains(QStringLiteral("S/N TV6")), qPrintable(box->text()));
    box->button(QMessageBox::Ok)->click();
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("ints TV6 ")),
             QStringList{QStringLiteral("ints TV6 ok 10.73.6.40 ipmode=auto port=10001")});
#ifndef Q_OS_WIN
    const QMap<QString, int> commands = unicastsOf(m_tap->datagrams(), 10000, "INTS:TV6,32999,1,10001");
    QCOMPARE(commands, (QMap<QString, int>{{QStringLiteral("10.73.6.40"), 1}}));
#endif
}

// The routed device loses the first settings command: the worker sends it
// again, the device takes the second, and the change is reported once.
void tst_SweepE2E::lostSettingsCommandIsSentAgain()
{
    Emulator emulator;
    QVERIFY2(emulator.start({"torvane ip=10.73.5.40 serial=TV5 lose_first=1"}), qPrintable(emulator.errors()));
    const BaseDeviceInfo device = recordOf(search({QStringLiteral("10.73.5.32/28")}), Torvane, "10.73.5.40");
    QCOMPARE(device.foundInRange, QStringLiteral("10.73.5.32/28"));
#ifndef Q_OS_WIN
    m_tap->clear();
#endif

    BaseDeviceController *controller = m_manager->GetDevice(Torvane);
    QVERIFY(controller);
    QSignalSpy ended(controller, &BaseDeviceController::assignmentEnded);
    MessageCapture log;
    AddressAssignment assignment;
    assignment.automatic = true;
    controller->assignAddress(9, device, assignment);
    QVERIFY(ended.wait(30000));
    QCOMPARE(ended.first().at(0).toULongLong(), 9u);
    QVERIFY(ended.first().at(1).toBool());
    QCOMPARE(ended.first().at(2).toString(), QStringLiteral("Confirmed"));

    const auto applied = [&emulator] { return !emulator.outputStartingWith(QStringLiteral("ints TV5 ok ")).isEmpty(); };
    QVERIFY2(QTest::qWaitFor(applied, 10000), qPrintable(emulator.output().join(QLatin1Char('\n'))));
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("lost 10000 to 10.73.5.40 ")).size(), 1);
    QCOMPARE(log.count(QStringLiteral(
                 "Settings for SN: \"TV5\" not confirmed yet; command sent again to 10.73.5.40 (1 of 3).")),
             1);
    QCOMPARE(log.count(QStringLiteral("Settings applied successfully for device SN: \"TV5\"")), 1);
    // Nothing more comes of the request once it has ended: no second
    // outcome, however long the worker's own deadline.
    QCOMPARE(ended.size(), 1);
#ifndef Q_OS_WIN
    // The first command and its one repetition, each to the device alone.
    int commands = 0;
    for (const WireTap::Datagram &d : m_tap->datagrams()) {
        if (d.incoming && d.destinationPort == 10000 && d.payload.startsWith("INTS:TV5,")) {
            QCOMPARE(dotted(d.destination), QStringLiteral("10.73.5.40"));
            ++commands;
        }
    }
    QCOMPARE(commands, 2);
#endif
}

QTEST_MAIN(tst_SweepE2E)
#include "tst_sweep_e2e.moc"
