/*
 * A missing unit and a new one are paired by ReplacementPair::make, and the tests check the
 * problem text of pairs refused and the plan line of pairs allowed. planLine() hands that line on
 * to PlanMatcher::match to show that it leads to the new unit. settings() covers where mask and
 * gateway come from, and partners() covers the choice of candidates from either side. Devices and
 * networks are written as short texts, which device(), address() and network() turn into values.
 */
#include "commissioning/PlanMatcher.h"
#include "commissioning/ReplacementPair.h"
#include "engine/DottedQuad.h"
#include "model/DeviceTypes.h"

#include "DeviceRecord.h"

#include <QTest>

namespace {

// "torvane 10.71.1.120 T1 00-50-C2-00-00-01": family, address, serial
// number, MAC address; "-" for none.
BaseDeviceInfo device(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    // The whole part is compared with "-", so the dashes inside a MAC address are untouched. A
    // missing part comes out empty as well.
    const auto part = [&parts](int i) {
        const QString value = parts.value(i);
        return value == QLatin1String("-") ? QString() : value;
    };
    BaseDeviceInfo info;
    info.deviceType = deviceFamily(part(0));
    info.ipAddress = part(1);
    info.serialNumber = part(2);
    info.macAddress = part(3);
    // All records carry the same name, so no result here can depend on telling devices apart by
    // it.
    info.name = QStringLiteral("Unit");
    return info;
}

quint32 address(const char *text)
{
    // QVERIFY cannot be used in a function that returns a value, so a mistyped address in a test
    // shows up as this warning.
    quint32 value = 0;
    if (!DottedQuad::parse(QString::fromLatin1(text), &value))
        qWarning("not an address: %s", text);
    return value;
}

// "10.71.1.1/24" as the PC's network.
LocalNetworks::Network network(const QString &text)
{
    LocalNetworks::Network net;
    net.adapter = QStringLiteral("lan");
    net.address = QHostAddress(text.section(QLatin1Char('/'), 0, 0));
    net.prefixLength = text.section(QLatin1Char('/'), 1).toInt();
    return net;
}

// The family written as "old" is not in the set, which is what the "family that only answers" case
// needs.
const QSet<int> changeable{Torvane, OstrelDevs};

} // namespace

// Which missing unit a new one may take the place of, and the plan line that
// gives it the missing unit's settings.
class tst_ReplacementPair final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pairing_data();
    void pairing();
    void planLine();
    void settings_data();
    void settings();
    void partners();
};

void tst_ReplacementPair::pairing_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("replacement");
    // The start of the problem; empty for a pair allowed.
    QTest::addColumn<QString>("problem");

    QTest::newRow("torvane by serial") << "torvane 10.71.1.120 T1 -"
                                       << "torvane 192.168.71.100 T2 -"
                                       << "";
    // Neither unit has a serial number, and the new one writes its MAC address with colons in
    // lower case: a MAC address in either spelling is enough to name a unit.
    QTest::newRow("ostrel by mac") << "ostrel 10.71.1.121 - 00-50-C2-00-00-01"
                                   << "ostrel 192.168.71.110 - 00:50:c2:00:00:02"
                                   << "";
    // The two units need not be known by the same kind of identity: the missing one has just a
    // serial number, the new one a MAC address too.
    QTest::newRow("saved without mac, new with mac") << "torvane 10.71.1.120 T1 -"
                                                     << "torvane 192.168.71.100 T2 00-50-C2-00-00-09"
                                                     << "";
    QTest::newRow("other family") << "torvane 10.71.1.120 T1 -"
                                  << "ostrel 192.168.71.110 - 00-50-C2-00-00-02"
                                  << "The new device is of the family OstrelDevs, the missing one of Torvane";
    // The families agree here, so the refusal comes from the family being outside the changeable
    // set.
    QTest::newRow("family that only answers") << "old 10.71.1.120 A1 00-50-C2-00-00-01"
                                              << "old 192.168.71.100 A2 00-50-C2-00-00-02"
                                              << "Not changeable";
    // A plan line names its device by MAC address or serial number, so a new unit with neither
    // could not be found by it.
    QTest::newRow("no mac and no serial") << "torvane 10.71.1.120 T1 -"
                                          << "torvane 192.168.71.100 - -"
                                          << "The new device has no MAC address and no serial number";
    // "zz" is not empty but is no MAC address either, and it counts as having none. The serial
    // number is absent too, so nothing is left to name the unit by.
    QTest::newRow("mac that is none") << "ostrel 10.71.1.121 - 00-50-C2-00-00-01"
                                      << "ostrel 192.168.71.110 - zz"
                                      << "The new device has no MAC address";
    QTest::newRow("saved without an address") << "torvane - T1 -"
                                              << "torvane 192.168.71.100 T2 -"
                                              << "The saved list gives no address";
    // "10.71.1" has three octets and does not parse as an address, so it is treated like the empty
    // one in the case before.
    QTest::newRow("saved with no usable address") << "torvane 10.71.1 T1 -"
                                                  << "torvane 192.168.71.100 T2 -"
                                                  << "The saved list gives no address";
}

void tst_ReplacementPair::pairing()
{
    QFETCH(QString, missing);
    QFETCH(QString, replacement);
    QFETCH(QString, problem);
    // The empty braces stand for a saved list that gave neither mask nor gateway. The network is
    // passed in, so the result does not depend on the machine the test runs on.
    const ReplacementPair pair =
        ReplacementPair::make(device(missing), {}, device(replacement), {network("10.71.1.1/24")}, changeable);
    if (problem.isEmpty()) {
        QVERIFY2(pair.ok(), qPrintable(pair.problem));
    } else {
        QVERIFY2(pair.problem.startsWith(problem), qPrintable(pair.problem));
        // A refused pair keeps the address 0, so its line holds no target.
        QCOMPARE(pair.line.address, 0u);
    }
    // The check without settings has to give the same text as make(), including the empty one for
    // a pair allowed; otherwise a pair could be offered by one and refused by the other.
    QCOMPARE(ReplacementPair::pairProblem(device(missing), device(replacement), changeable), pair.problem);
}

void tst_ReplacementPair::planLine()
{
    // The new unit named as a plan file names it, and found by the plan's
    // own matcher among the listed records: one line, changed to the old
    // address.
    const BaseDeviceInfo missing = device("ostrel 10.71.1.121 - 00-50-C2-00-00-01");
    // This unit has both a MAC address and a serial number, and the line below is expected to
    // carry both, with the MAC address brought into the upper-case dashed form.
    const BaseDeviceInfo replacement = device("ostrel 192.168.71.110 S9 00:50:c2:00:00:02");
    const ReplacementPair pair = ReplacementPair::make(missing, {}, replacement, {network("10.71.1.1/24")}, changeable);
    QVERIFY(pair.ok());
    QCOMPARE(pair.line.mac, QStringLiteral("00-50-C2-00-00-02"));
    QCOMPARE(pair.line.serial, QStringLiteral("S9"));
    QCOMPARE(pair.line.family, int(OstrelDevs));
    QVERIFY(!pair.line.automatic);
    QVERIFY(pair.line.error.isEmpty());
    QCOMPARE(pair.line.address, address("10.71.1.121"));
    // The key is that of the missing unit, not the new one: its MAC address where it has one.
    QCOMPARE(pair.missingKey, QStringLiteral("00-50-C2-00-00-01"));
    QCOMPARE(pair.missing.ipAddress, missing.ipAddress);

    // The plan is built in memory from the one line, without going through the file reader, so the
    // line alone must be complete enough for the matcher.
    AddressPlanFile plan;
    plan.lines = {pair.line};
    // The second unit is of the same family and differs in its MAC address, so a match by family
    // alone would be ambiguous.
    const QList<BaseDeviceInfo> listed{replacement, device("ostrel 192.168.71.111 - 00-50-C2-00-00-03")};
    const QVector<AddressPlan::Row> rows = PlanMatcher::match(plan, listed, changeable);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows.first().action), int(AddressPlan::Action::Change));
    QVERIFY(AddressPlan::sameDevice(rows.first().device, replacement));
    QCOMPARE(rows.first().assignment.ipAddress, QStringLiteral("10.71.1.121"));
    QCOMPARE(rows.first().assignment.subnetMask, QStringLiteral("255.255.255.0"));
    QCOMPARE(rows.first().assignment.gateway, QStringLiteral("0.0.0.0"));

    // A saved unit without a MAC address is kept by family and serial.
    const ReplacementPair bySerial = ReplacementPair::make(device("torvane 10.71.1.120 T1 -"), {},
                                                           device("torvane 192.168.71.100 T2 -"), {}, changeable);
    // The family stands in the key as its number, before the slash, so equal serial numbers in two
    // families give different keys.
    QCOMPARE(bySerial.missingKey, QStringLiteral("2/T1"));
    QCOMPARE(bySerial.line.serial, QStringLiteral("T2"));
    QVERIFY(bySerial.line.mac.isEmpty());
}

// A saved mask or gateway of 0 means that the saved list had none. The note tells where each value
// came from, so every source needs its own text.
void tst_ReplacementPair::settings_data()
{
    QTest::addColumn<quint32>("savedMask");
    QTest::addColumn<quint32>("savedGateway");
    QTest::addColumn<QStringList>("networks");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<quint32>("gateway");
    QTest::addColumn<QString>("note");

    const QStringList lanA{"192.168.71.1/24", "10.71.0.1/16"};
    QTest::newRow("saved mask and gateway")
        << address("255.255.255.128") << address("10.71.1.1") << lanA << address("255.255.255.128")
        << address("10.71.1.1") << "Mask 255.255.255.128 (as saved); gateway 10.71.1.1 as saved.";
    QTest::newRow("the PC's network")
        << 0u << 0u << lanA << address("255.255.0.0") << 0u
        << "Mask 255.255.0.0 (that of this PC's network holding the address); no gateway in the saved list: none "
           "is set.";
    QTest::newRow("saved gateway, network mask")
        << 0u << address("10.71.0.254") << lanA << address("255.255.0.0") << address("10.71.0.254")
        << "Mask 255.255.0.0 (that of this PC's network holding the address); gateway 10.71.0.254 as saved.";
    QTest::newRow("no network holds it")
        << 0u << 0u << QStringList{"192.168.71.1/24"} << address("255.255.255.0") << 0u
        << "Mask 255.255.255.0 (no mask saved and no network of this PC holds the address); no gateway in the "
           "saved list: none is set.";
    QTest::newRow("no networks") << 0u << 0u << QStringList() << address("255.255.255.0") << 0u
                                 << "Mask 255.255.255.0 (no mask saved and no network of this PC holds the "
                                    "address); no gateway in the saved list: none is set.";
    // A host route holds no subnet: the default stands.
    QTest::newRow("host route") << 0u << 0u << QStringList{"10.71.1.121/32"} << address("255.255.255.0") << 0u
                                << "Mask 255.255.255.0 (no mask saved and no network of this PC holds the "
                                   "address); no gateway in the saved list: none is set.";
}

void tst_ReplacementPair::settings()
{
    QFETCH(quint32, savedMask);
    QFETCH(quint32, savedGateway);
    QFETCH(QStringList, networks);
    QFETCH(quint32, mask);
    QFETCH(quint32, gateway);
    QFETCH(QString, note);
    QList<LocalNetworks::Network> nets;
    for (const QString &text : networks)
        nets.append(network(text));
    ReplacementPair::Saved saved;
    saved.mask = savedMask;
    saved.gateway = savedGateway;
    // The units are the same in all cases; just the saved settings and the PC's networks vary.
    const ReplacementPair pair = ReplacementPair::make(device("torvane 10.71.1.121 T1 -"), saved,
                                                       device("torvane 192.168.71.100 T2 -"), nets, changeable);
    QVERIFY2(pair.ok(), qPrintable(pair.problem));
    // Masks and gateways are compared as dotted text, so a failure prints addresses instead of
    // plain numbers.
    QCOMPARE(DottedQuad::format(pair.line.mask), DottedQuad::format(mask));
    QCOMPARE(DottedQuad::format(pair.line.gateway), DottedQuad::format(gateway));
    // The note is compared whole, unlike the problem texts in pairing(), which are compared by
    // their start.
    QCOMPARE(pair.settingsNote, note);
}

void tst_ReplacementPair::partners()
{
    const BaseDeviceInfo missing = device("torvane 10.71.1.120 T1 -");
    // The new rows heard: T2 twice (two replies), an OstrelDevs device, a
    // Torvane device with nothing to name it by.
    const QList<BaseDeviceInfo> heard{device("torvane 192.168.71.100 T2 -"),
                                      device("ostrel 192.168.71.110 - 00-50-C2-00-00-02"),
                                      device("torvane 192.168.71.100 T2 -"), device("torvane 192.168.71.101 - -"),
                                      device("torvane 192.168.71.102 T3 -")};
    // The flag tells which side the first unit is on: true when it is the missing one and the list
    // holds new ones, false the other way round.
    const QList<BaseDeviceInfo> forMissing = ReplacementPair::partners(missing, true, heard, changeable);
    QStringList serials;
    for (const BaseDeviceInfo &partner : forMissing)
        serials.append(partner.serialNumber);
    // T2 appears once in spite of its two replies, and the order is that of the list. The
    // OstrelDevs unit and the one without any identity are left out.
    QCOMPARE(serials, (QStringList{"T2", "T3"}));

    // From the new row's side: the missing ones of its family with an
    // address to take.
    const QList<BaseDeviceInfo> missingOnes{missing, device("ostrel 10.71.1.121 - 00-50-C2-00-00-01"),
                                            device("torvane - T4 -")};
    const QList<BaseDeviceInfo> forNew =
        ReplacementPair::partners(device("torvane 192.168.71.100 T2 -"), false, missingOnes, changeable);
    // Just T1 remains: the second unit is of another family, and T4 has no saved address that
    // could be taken over.
    QCOMPARE(forNew.size(), 1);
    QCOMPARE(forNew.first().serialNumber, QStringLiteral("T1"));
    // A new unit of a family that cannot be changed has none.
    QVERIFY(
        ReplacementPair::partners(device("torvane 192.168.71.100 T2 -"), false, missingOnes, {OstrelDevs}).isEmpty());
}

QTEST_MAIN(tst_ReplacementPair)
#include "tst_replacementpair.moc"
