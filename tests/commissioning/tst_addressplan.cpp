/*
 * Checks how AddressPlan turns a selection of devices and one form into a row per device: an
 * address to set, or a reason why not. Devices are written as short texts, which device() turns
 * into records, and describe() turns each planned row back into text, so a case in rows_data()
 * reads as input and expected output. rows() runs those cases against the families Torvane and
 * OstrelDevs; a separate test looks at the assignment a row carries.
 */
#include "commissioning/AddressPlan.h"
#include "engine/DottedQuad.h"
#include "model/DeviceTypes.h"

#include "DeviceRecord.h"

#include <QTest>

namespace {

// "torvane 10.0.0.5 SN1", "ostrel 10.0.0.5 00-50-C2-00-00-01", "old 10.0.0.9":
// family, address and the family's identity (serial number or MAC address).
BaseDeviceInfo device(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    BaseDeviceInfo info;
    info.deviceType = deviceFamily(parts.value(0));
    info.ipAddress = parts.value(1);
    if (info.deviceType == OstrelDevs) {
        info.macAddress = parts.value(2);
        // The same serial number for each OstrelDevs device: only the MAC address tells two of
        // them apart, so a plan that went by the serial number would call the second one a
        // duplicate.
        info.serialNumber = QStringLiteral("0000002A");
    } else {
        info.serialNumber = parts.value(2);
    }
    info.name = QStringLiteral("Device");
    return info;
}

QList<BaseDeviceInfo> devices(const QStringList &texts)
{
    QList<BaseDeviceInfo> list;
    for (const QString &text : texts)
        list.append(device(text));
    return list;
}

quint32 address(const char *text)
{
    quint32 value = 0;
    // A mistyped address in the test data ends the whole run here, rather than going on as
    // 0.0.0.0.
    if (!DottedQuad::parse(QLatin1String(text), &value))
        qFatal("no address: %s", text);
    return value;
}

// One row as the table would show it: "change 10.0.0.10", "refused
// 10.0.0.255: <words of the reason>", "not changeable", "duplicate of 1".
QString describe(const AddressPlan::Row &row)
{
    // There is no default label, so that a compiler can warn when an action is added and not
    // handled here. Only changed and refused rows show an address; in an automatic plan
    // addressText() gives "Automatic" in its place.
    switch (row.action) {
    case AddressPlan::Action::Change:
        return QStringLiteral("change ") + AddressPlan::addressText(row);
    case AddressPlan::Action::NotChangeable:
        return QStringLiteral("not changeable");
    case AddressPlan::Action::Duplicate:
        return QStringLiteral("duplicate: ") + row.reason;
    case AddressPlan::Action::Refused:
        return QStringLiteral("refused ") + AddressPlan::addressText(row) + QStringLiteral(": ") + row.reason;
    }
    return QString();
}

} // namespace

// The rules are tested as data rows; the content of a fixed assignment, which describe() does not
// show in full, has a test of its own.
class tst_AddressPlan final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_data();
    void rows();
    void fixedAssignmentCarriesMaskAndGateway();
};

void tst_AddressPlan::rows_data()
{
    // The column names and types must match the QFETCH lines in rows(), and each case needs one
    // expected text per selected device.
    QTest::addColumn<QStringList>("selected");
    // Listed besides the selected devices.
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    // Each row's description starts with this text.
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    QTest::newRow("factory address, counted up in list order")
        << QStringList{"torvane 192.168.1.254 T1", "ostrel 10.9.9.9 00-50-C2-00-00-01", "torvane 192.168.1.254 T2"}
        << none << false << "10.0.0.10"
        << "255.255.255.0"
        << "10.0.0.1" << QStringList{"change 10.0.0.10", "change 10.0.0.11", "change 10.0.0.12"};
    QTest::newRow("discovery-only families take no address")
        << QStringList{"torvane 10.0.0.200 T1", "old 10.0.0.201 O1", "new 10.0.0.202 N1", "torvane 10.0.0.203 T2"}
        << none << false << "10.0.0.10"
        << "255.255.255.0"
        << "0.0.0.0" << QStringList{"change 10.0.0.10", "not changeable", "not changeable", "change 10.0.0.11"};
    QTest::newRow("the subnet's broadcast address, then past its end")
        << QStringList{"torvane 1.1.1.1 T1", "torvane 1.1.1.1 T2", "torvane 1.1.1.1 T3", "torvane 1.1.1.1 T4"} << none
        << false << "10.0.0.253"
        << "255.255.255.0"
        << "0.0.0.0"
        << QStringList{"change 10.0.0.253", "change 10.0.0.254",
                       "refused 10.0.0.255: 10.0.0.255 is the broadcast address of the subnet 10.0.0.0/24",
                       "refused 10.0.1.0: 10.0.1.0 lies past the end of the subnet"};
    QTest::newRow("a small subnet ends sooner")
        << QStringList{"torvane 1.1.1.1 T1", "torvane 1.1.1.1 T2", "torvane 1.1.1.1 T3"} << none << false
        << "192.168.5.13"
        << "255.255.255.248"
        << "192.168.5.9"
        << QStringList{"change 192.168.5.13", "change 192.168.5.14",
                       "refused 192.168.5.15: 192.168.5.15 is the broadcast address of the subnet 192.168.5.8/29"};
    QTest::newRow("the single dialog's rules: loopback")
        << QStringList{"torvane 1.1.1.1 T1"} << none << false << "127.0.0.5"
        << "255.0.0.0"
        << "0.0.0.0" << QStringList{"refused 127.0.0.5: 127.0.0.5 is a loopback address"};
    // A refused address is still used up: the second row goes on with 10.0.0.1.
    QTest::newRow("the single dialog's rules: network address")
        << QStringList{"torvane 1.1.1.1 T1", "torvane 1.1.1.1 T2"} << none << false << "10.0.0.0"
        << "255.255.255.0"
        << "0.0.0.0"
        << QStringList{"refused 10.0.0.0: 10.0.0.0 is the network address of the subnet 10.0.0.0/24",
                       "change 10.0.0.1"};
    // The fault lies in the form and not in one address, so each row gives the same reason.
    QTest::newRow("a gateway outside the subnet refuses every row")
        << QStringList{"torvane 1.1.1.1 T1", "ostrel 1.1.1.2 00-50-C2-00-00-01"} << none << false << "10.0.0.10"
        << "255.255.255.0"
        << "10.0.1.1"
        << QStringList{"refused 10.0.0.10: The gateway 10.0.1.1 lies outside the device's subnet",
                       "refused 10.0.0.11: The gateway 10.0.1.1 lies outside the device's subnet"};
    // Only the row that lands on the gateway is refused; the count then goes on to 10.0.0.3.
    QTest::newRow("the gateway's own address")
        << QStringList{"torvane 1.1.1.1 T1", "torvane 1.1.1.1 T2", "torvane 1.1.1.1 T3"} << none << false << "10.0.0.1"
        << "255.255.255.0"
        << "10.0.0.2"
        << QStringList{"change 10.0.0.1", "refused 10.0.0.2: 10.0.0.2 is the gateway's address", "change 10.0.0.3"};
    // The other device is not selected and is of a family that cannot be changed, yet its address
    // still counts as taken.
    QTest::newRow("an address another listed device answers from")
        << QStringList{"torvane 1.1.1.1 T1", "torvane 1.1.1.1 T2", "torvane 1.1.1.1 T3"}
        << QStringList{"old 10.0.0.11 O1"} << false << "10.0.0.10"
        << "255.255.255.0"
        << "0.0.0.0"
        << QStringList{"change 10.0.0.10", "refused 10.0.0.11: Another listed device already answers from 10.0.0.11",
                       "change 10.0.0.12"};
    // Addresses are compared as numbers, not as text, and an octet such as 010 is read as decimal
    // ten.
    QTest::newRow("leading zeros in a listed address still count")
        << QStringList{"torvane 1.1.1.1 T1"} << QStringList{"old 010.000.000.010 O1"} << false << "10.0.0.10"
        << "255.255.255.0"
        << "0.0.0.0" << QStringList{"refused 10.0.0.10: Another listed device already answers from 10.0.0.10"};
    // The selected devices are in the list as well, so the plan must not take a device's own entry
    // for another device at that address.
    QTest::newRow("a device may keep its own address")
        << QStringList{"torvane 10.0.0.10 T1", "ostrel 10.0.0.11 00-50-C2-00-00-01"} << none << false << "10.0.0.10"
        << "255.255.255.0"
        << "0.0.0.0" << QStringList{"change 10.0.0.10", "change 10.0.0.11"};
    // Only the OstrelDevs rows are refused for sharing; the Torvane device at the same address is
    // changed, and takes the third address because the refused rows used up two.
    QTest::newRow("OstrelDevs devices sharing an address are refused")
        << QStringList{"ostrel 192.168.1.1 00-50-C2-00-00-01", "ostrel 192.168.1.1 00-50-C2-00-00-02",
                       "torvane 192.168.1.1 T1"}
        << none << false << "10.0.0.10"
        << "255.255.255.0"
        << "0.0.0.0"
        << QStringList{"refused 10.0.0.10: Another device also answers from 192.168.1.1",
                       "refused 10.0.0.11: Another device also answers from 192.168.1.1", "change 10.0.0.12"};
    // The clash is about the address the device has now, so it refuses the row even when no new
    // address is given out.
    QTest::newRow("sharing with an unselected device, automatic addresses too")
        << QStringList{"ostrel 192.168.1.1 00-50-C2-00-00-01", "torvane 192.168.1.1 T1"}
        << QStringList{"new 192.168.1.1 N1"} << true << ""
        << ""
        << "" << QStringList{"refused Automatic: Another device also answers from 192.168.1.1", "change Automatic"};
    // The second mention uses up no address, so the fifth row gets 10.0.0.22. The reason names the
    // first mention, with rows counted from 1.
    QTest::newRow("a device listed twice is changed once")
        << QStringList{"torvane 10.0.0.5 T1", "ostrel 10.0.0.6 00-50-C2-00-00-01", "torvane 10.0.0.5 T1",
                       "ostrel 10.0.0.6 00-50-C2-00-00-01", "torvane 10.0.0.7 T2"}
        << none << false << "10.0.0.20"
        << "255.255.255.0"
        << "0.0.0.0"
        << QStringList{"change 10.0.0.20", "change 10.0.0.21", "duplicate: The same device as row 1",
                       "duplicate: The same device as row 2", "change 10.0.0.22"};
    QTest::newRow("automatic addresses need no first address")
        << QStringList{"torvane 1.1.1.1 T1", "old 1.1.1.2 O1", "ostrel 1.1.1.3 00-50-C2-00-00-01"} << none << true << ""
        << ""
        << "" << QStringList{"change Automatic", "not changeable", "change Automatic"};
}

void tst_AddressPlan::rows()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, others);
    QFETCH(bool, automatic);
    QFETCH(QString, first);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QStringList, expected);

    AddressPlan::Form form;
    form.automatic = automatic;
    // The address texts are parsed for a fixed plan only, as address() ends the run on text it
    // cannot read.
    if (!automatic) {
        form.first = address(qPrintable(first));
        form.mask = address(qPrintable(mask));
        form.gateway = address(qPrintable(gateway));
    }
    const QList<BaseDeviceInfo> chosen = devices(selected);
    // The selection is part of the list, as AddressPlan::make() compares each device with the
    // listed ones.
    const QList<BaseDeviceInfo> listed = devices(others) + chosen;
    const QVector<AddressPlan::Row> plan = AddressPlan::make(chosen, listed, form, {Torvane, OstrelDevs});

    QCOMPARE(plan.size(), expected.size());
    for (int i = 0; i < plan.size(); ++i) {
        const QString shown = describe(plan.at(i));
        // Only the start is compared, so an expected text may leave out the end of a long reason.
        QVERIFY2(
            shown.startsWith(expected.at(i)),
            qPrintable(QStringLiteral("row %1: \"%2\", expected \"%3...\"").arg(i + 1).arg(shown, expected.at(i))));
        // Rows must keep the order of the selection. A reason is present exactly when nothing is
        // changed, which also covers the "not changeable" rows, whose reason describe() leaves
        // out.
        QCOMPARE(plan.at(i).device.serialNumber, chosen.at(i).serialNumber);
        QCOMPARE(plan.at(i).reason.isEmpty(), plan.at(i).action == AddressPlan::Action::Change);
    }
}

// What is sent: the values without leading zeros, one mask and gateway for
// all.
void tst_AddressPlan::fixedAssignmentCarriesMaskAndGateway()
{
    AddressPlan::Form form;
    form.automatic = false;
    form.first = address("172.16.0.250");
    form.mask = address("255.255.0.0");
    form.gateway = address("172.16.0.1");
    // An empty list of devices leaves no address taken, so both rows can be changed.
    const QVector<AddressPlan::Row> plan =
        AddressPlan::make(devices({"torvane 1.1.1.1 T1", "torvane 1.1.1.1 T2"}), {}, form, {Torvane});
    QCOMPARE(plan.size(), 2);
    const AddressAssignment &second = plan.at(1).assignment;
    QVERIFY(!second.automatic);
    QCOMPARE(second.ipAddress, QStringLiteral("172.16.0.251"));
    QCOMPARE(second.subnetMask, QStringLiteral("255.255.0.0"));
    QCOMPARE(second.gateway, QStringLiteral("172.16.0.1"));
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_AddressPlan)
#include "tst_addressplan.moc"
