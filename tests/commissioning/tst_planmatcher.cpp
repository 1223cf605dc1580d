/*
 * Plan file texts and device lists are run through AddressPlanFile::read and PlanMatcher::match,
 * and the resulting rows are compared with expected texts. device() builds records from short
 * strings and describe() turns rows back into strings, so a case is plain data on both sides.
 * match() takes its cases from match_data() and compares the start of each description. Masks and
 * gateways do not show in that text, so assignmentCarriesThePlannedSettings() reads them from the
 * row itself.
 */
#include "commissioning/PlanMatcher.h"
#include "model/DeviceTypes.h"

#include "DeviceRecord.h"

#include <QTest>

namespace {

// "torvane 10.0.0.5 T1 00-50-C2-00-00-01": family, address, serial number,
// MAC address.
BaseDeviceInfo device(const QString &text)
{
    // parts.value(i) gives an empty string past the end, so a text with fewer than four parts
    // makes a record with empty fields instead of an assertion.
    const QStringList parts = text.split(QLatin1Char(' '));
    BaseDeviceInfo info;
    info.deviceType = deviceFamily(parts.value(0));
    info.ipAddress = parts.value(1);
    info.serialNumber = parts.value(2);
    info.macAddress = parts.value(3);
    // The name follows from the serial number, so a reason that names a device can be written out
    // in advance: D1 becomes "Device D1".
    info.name = QStringLiteral("Device ") + info.serialNumber;
    return info;
}

// A row as one text: "line change|refused|not changeable serial address: reason".
QString describe(const AddressPlan::Row &row)
{
    QString text = QString::number(row.line) + QLatin1Char(' ');
    // There is no default: an action without a case here adds no word, and the text then fails
    // against an expectation that has one.
    switch (row.action) {
    case AddressPlan::Action::Change:
        text += QStringLiteral("change ");
        break;
    case AddressPlan::Action::NotChangeable:
        text += QStringLiteral("not changeable ");
        break;
    case AddressPlan::Action::Duplicate:
        text += QStringLiteral("duplicate ");
        break;
    case AddressPlan::Action::Refused:
        text += QStringLiteral("refused ");
        break;
    }
    text += (row.device.serialNumber.isEmpty() ? QStringLiteral("-") : row.device.serialNumber) + QLatin1Char(' ')
        + AddressPlan::addressText(row);
    // An expectation that stops before the colon does not prove that the reason is empty, because
    // only the start of the text is compared.
    if (!row.reason.isEmpty())
        text += QStringLiteral(": ") + row.reason;
    return text;
}

// The family written as "old" in the device texts is left out, so its device can be matched but
// not changed.
const QSet<int> changeable{Torvane, OstrelDevs};

} // namespace

class tst_PlanMatcher final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void match_data();
    void match();
    void assignmentCarriesThePlannedSettings();
};

// The expected texts stand in the order of the plan's lines, one for each line after the header,
// whether it is changed or refused.
void tst_PlanMatcher::match_data()
{
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QByteArray>("plan");
    // Each row's description starts with this text.
    QTest::addColumn<QStringList>("expected");

    const QStringList site{"torvane 192.168.1.254 T1 00-50-C2-00-00-11", "torvane 192.168.1.254 T2 00-50-C2-00-00-12",
                           "ostrel 10.9.9.1 O1 00-1A-2B-3C-4D-01", "ostrel 10.9.9.2 O2 00-1A-2B-3C-4D-02",
                           "old 10.0.0.50 D1 00-20-4A-00-00-01"};

    // The first three lines write the MAC address with dashes, with colons and without separators,
    // in lower or mixed case. The fourth leaves it empty and is matched by serial number. Empty
    // gateway cells are accepted.
    QTest::newRow("MAC spellings and serial numbers") << site
                                                      << QByteArray("mac,serial,ip,gateway\n"
                                                                    "00-50-c2-00-00-11,,10.0.0.11,10.0.0.1\n"
                                                                    "00:50:C2:00:00:12,,10.0.0.12,\n"
                                                                    "001a2b3c4d01,,10.0.0.13,\n"
                                                                    ",O2,10.0.0.14,\n")
                                                      << QStringList{"2 change T1 10.0.0.11", "3 change T2 10.0.0.12",
                                                                     "4 change O1 10.0.0.13", "5 change O2 10.0.0.14"};
    QTest::newRow("a MAC address no device has falls back to the serial number")
        << site << QByteArray("mac,serial,ip\n00-00-00-00-00-99,T1,10.0.0.11\n")
        << QStringList{"2 change T1 10.0.0.11"};
    QTest::newRow("automatic addresses") << site << QByteArray("serial;ip;mode\nT1;;dhcp\nO1;;DHCP\n")
                                         << QStringList{"2 change T1 Automatic", "3 change O1 Automatic"};
    QTest::newRow("a line the file cannot be read at")
        << site << QByteArray("serial,ip\nT1,10.0.0.11\nT2,10.0.0.300\n")
        << QStringList{"2 change T1 10.0.0.11", "3 refused T2 : Line 3: \"10.0.0.300\" is no IP address."};
    // With no device found, the row shows what the plan line gave: "-" where it had no serial
    // number, and T9 although no listed device has it.
    QTest::newRow("matching no listed device")
        << site << QByteArray("mac,serial,ip,family\n00-50-C2-00-00-99,,10.0.0.11,\n,T9,10.0.0.12,Torvane\n")
        << QStringList{"2 refused - 10.0.0.11: No listed device has the MAC address 00-50-C2-00-00-99.",
                       "3 refused T9 10.0.0.12: No listed device has the serial number T9 in the family Torvane."};
    QTest::newRow("a serial number shared by two families")
        << QStringList{"torvane 192.168.1.254 S7 00-50-C2-00-00-11", "ostrel 10.9.9.1 S7 00-1A-2B-3C-4D-01"}
        << QByteArray("serial,ip,family\nS7,10.0.0.11,\nS7,10.0.0.12,OstrelDevs\n")
        << QStringList{"2 refused S7 10.0.0.11: 2 listed devices have the serial number S7 (Torvane 192.168.1.254, "
                       "OstrelDevs 10.9.9.1): a \"family\" column would tell them apart.",
                       "3 change S7 10.0.0.12"};
    // The repeated record has to be merged before matches are counted, or the line would be
    // refused as one that fits two devices.
    QTest::newRow("a device heard twice is one device")
        << QStringList{"torvane 192.168.1.254 T1 00-50-C2-00-00-11", "torvane 192.168.1.254 T1 00-50-C2-00-00-11"}
        << QByteArray("serial,ip\nT1,10.0.0.11\n") << QStringList{"2 change T1 10.0.0.11"};
    QTest::newRow("a discovery-only family")
        << site << QByteArray("mac,ip\n00-20-4A-00-00-01,10.0.0.11\n")
        << QStringList{"2 not changeable D1 : Not changeable: this family's devices only answer the search."};
    // One line finds T1 by MAC address and the other by serial number, so the clash shows only
    // once both are resolved. Both are refused, not just the later one, and T2 between them is
    // unaffected.
    QTest::newRow("two plan lines for one device")
        << site << QByteArray("mac,serial,ip\n00-50-C2-00-00-11,,10.0.0.11\n,T2,10.0.0.12\n,T1,10.0.0.13\n")
        << QStringList{"2 refused T1 10.0.0.11: Lines 2 and 4 plan the same device.", "3 change T2 10.0.0.12",
                       "4 refused T1 10.0.0.13: Lines 2 and 4 plan the same device."};
    QTest::newRow("two devices planned onto one address")
        << site << QByteArray("serial,ip\nT1,10.0.0.11\nT2,10.0.0.11\nO1,10.0.0.011\nO2,10.0.0.14\n")
        << QStringList{"2 refused T1 10.0.0.11: Lines 2, 3 and 4 plan 10.0.0.11 for different devices.",
                       "3 refused T2 10.0.0.11: Lines 2, 3 and 4 plan 10.0.0.11 for different devices.",
                       "4 refused O1 10.0.0.11: Lines 2, 3 and 4 plan 10.0.0.11 for different devices.",
                       "5 change O2 10.0.0.14"};
    QTest::newRow("an unusable address")
        << site << QByteArray("serial,ip,mask\nT1,10.0.0.255,255.255.255.0\nT2,127.0.0.5,\n")
        << QStringList{"2 refused T1 10.0.0.255: 10.0.0.255 is the broadcast address of the subnet 10.0.0.0/24",
                       "3 refused T2 127.0.0.5: 127.0.0.5 is a loopback address"};
    QTest::newRow("a gateway off the subnet, or the address itself")
        << site << QByteArray("serial,ip,gateway\nT1,10.0.0.11,10.0.1.1\nT2,10.0.0.12,10.0.0.12\n")
        << QStringList{"2 refused T1 10.0.0.11: The gateway 10.0.1.1 lies outside the device's subnet 10.0.0.0/24",
                       "3 refused T2 10.0.0.12: 10.0.0.12 is the gateway's address."};
    // D1 is neither in the plan nor changeable, yet its address counts as taken. O1 planned onto
    // its own current address is no clash.
    QTest::newRow("an address another listed device answers from")
        << site << QByteArray("serial,ip\nT1,10.0.0.50\nO1,10.9.9.1\n")
        << QStringList{"2 refused T1 10.0.0.50: Another listed device already answers from 10.0.0.50 (Device D1, "
                       "serial number D1).",
                       "3 change O1 10.9.9.1"};
    // The shared address matters by family: the OstrelDevs line is refused, while the Torvane one
    // at the same address is changed.
    QTest::newRow("an OstrelDevs device sharing its address")
        << QStringList{"ostrel 10.9.9.1 O1 00-1A-2B-3C-4D-01", "torvane 10.9.9.1 T1 00-50-C2-00-00-11"}
        << QByteArray("serial,ip\nO1,10.0.0.13\nT1,10.0.0.11\n")
        << QStringList{"2 refused O1 10.0.0.13: Another device also answers from 10.9.9.1 (Device T1, serial number "
                       "T1): the settings could reach either.",
                       "3 change T1 10.0.0.11"};
    QTest::newRow("an empty plan") << site << QByteArray("mac,ip\n") << QStringList{};
}

void tst_PlanMatcher::match()
{
    QFETCH(QStringList, listed);
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, expected);

    QList<BaseDeviceInfo> devices;
    for (const QString &text : listed)
        devices.append(device(text));
    const AddressPlanFile file = AddressPlanFile::read(plan);
    // An error of the whole file ends the case here; an error of a single line passes and turns up
    // as a refused row.
    QVERIFY2(file.ok(), qPrintable(file.error.text()));
    const QVector<AddressPlan::Row> rows = PlanMatcher::match(file, devices, changeable);
    QStringList described;
    for (const AddressPlan::Row &row : rows)
        described.append(describe(row));
    // The sizes are compared first, so that the loop below cannot read past the end of the
    // described rows.
    QCOMPARE(described.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(described.at(i).startsWith(expected.at(i)), qPrintable(described.at(i)));
}

void tst_PlanMatcher::assignmentCarriesThePlannedSettings()
{
    const QList<BaseDeviceInfo> devices{device(QStringLiteral("ostrel 10.9.9.1 O1 00-1A-2B-3C-4D-01"))};
    const AddressPlanFile file =
        AddressPlanFile::read("MAC;IP;Mask;Gateway\n00-1a-2b-3c-4d-01;172.16.005.20;255.255.240.0;172.16.0.1\n");
    const QVector<AddressPlan::Row> rows = PlanMatcher::match(file, devices, changeable);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().action, AddressPlan::Action::Change);
    QCOMPARE(rows.first().device.serialNumber, QStringLiteral("O1"));
    // The device in the row keeps its current address; the planned one is found in the assignment.
    QCOMPARE(rows.first().device.ipAddress, QStringLiteral("10.9.9.1"));
    QVERIFY(!rows.first().assignment.automatic);
    QCOMPARE(rows.first().assignment.ipAddress, QStringLiteral("172.16.5.20"));
    QCOMPARE(rows.first().assignment.subnetMask, QStringLiteral("255.255.240.0"));
    QCOMPARE(rows.first().assignment.gateway, QStringLiteral("172.16.0.1"));
}

QTEST_GUILESS_MAIN(tst_PlanMatcher)
#include "tst_planmatcher.moc"
