/*
 * Tests how a device heard now is matched to a saved list and how the result is worded. A MAC
 * address decides when both sides have one, otherwise serial number and family do; address, name
 * and firmware then tell whether a matched device is as saved, moved or changed. The table tests
 * share one saved visit, so their expected results depend on its order and on its last two records
 * being the same device. Single replies go through compare(), and whole searches through
 * differences(), which also finds the devices that did not answer.
 */
#include "commissioning/ListComparison.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"

#include <QTest>

namespace {
using Records = QList<BaseDeviceInfo>;

// A saved visit: two MAC-addressed devices, two Torvane devices known by
// serial number alone, and one device saved twice (two replies).
const Records saved{
    deviceRecord(NewProtocol, "10.1.2.3", "Mixer A1", "NP0001", "3.00", "00-1A-2B-3C-4D-01"),
    deviceRecord(OldProtocol, "10.1.2.4", "Stage-Left", "OP-000101", "3.00", "00-80-A3-D1-EA-01"),
    deviceRecord(Torvane, "10.1.2.5", "Rack 12", "SN42", "1.07", ""),
    deviceRecord(Torvane, "10.1.2.6", "Tower 3", "123456789", "2.00", ""),
    deviceRecord(OstrelDevs, "10.1.2.7", "Ostrel Hall", "0x2A", "2.a", "00-50-C2-00-10-04"),
    deviceRecord(OstrelDevs, "10.1.2.7", "Ostrel Hall", "0x2A", "2.a", "00-50-C2-00-10-04"),
};

QString line(const ListComparison::Difference &difference)
{
    // Indexed by the kind's number, so the words must stand in the order of the enum's values; a
    // further kind needs its word here, or the index runs past the end.
    static const char *const kinds[] = {"new", "moved", "changed", "as saved", "missing"};
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(kinds[difference.kind]), ListComparison::deviceName(difference.record),
             difference.record.ipAddress);
}
} // namespace

class tst_ListComparison final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data();
    void compare();
    void macSpellings_data();
    void macSpellings();
    void differences_data();
    void differences();
    void savedTwiceAtTwoAddresses();
    void listWithoutFamilies();
};

void tst_ListComparison::compare_data()
{
    QTest::addColumn<BaseDeviceInfo>("heard");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("as saved") << saved.at(0) << int(ListComparison::AsSaved) << "As saved";
    QTest::newRow("new MAC") << deviceRecord(NewProtocol, "10.1.2.9", "Amp", "NP0009", "4.10", "00-1A-2B-3C-4D-09")
                             << int(ListComparison::New) << "New";
    QTest::newRow("moved by MAC") << deviceRecord(NewProtocol, "10.1.2.30", "Mixer A1", "NP0001", "3.00",
                                                  "00-1A-2B-3C-4D-01")
                                  << int(ListComparison::Moved) << "Moved from 10.1.2.3";
    QTest::newRow("moved by serial and family") << deviceRecord(Torvane, "10.1.9.5", "Rack 12", "SN42", "1.07", "")
                                                << int(ListComparison::Moved) << "Moved from 10.1.2.5";
    // A move outranks a change: the kind is Moved, and the changed name is only added to the text.
    QTest::newRow("moved and renamed") << deviceRecord(Torvane, "10.1.9.5", "Rack 13", "SN42", "1.07", "")
                                       << int(ListComparison::Moved)
                                       << "Moved from 10.1.2.5; changed: name (was \"Rack 12\")";
    QTest::newRow("name changed") << deviceRecord(Torvane, "10.1.2.5", "Rack 13", "SN42", "1.07", "")
                                  << int(ListComparison::Changed) << "Changed: name (was \"Rack 12\")";
    QTest::newRow("firmware changed") << deviceRecord(OldProtocol, "10.1.2.4", "Stage-Left", "OP-000101", "3.10",
                                                      "00-80-A3-D1-EA-01")
                                      << int(ListComparison::Changed) << "Changed: firmware (was 3.00)";
    QTest::newRow("name and firmware changed")
        << deviceRecord(OstrelDevs, "10.1.2.7", "Foyer", "0x2A", "2.b", "00-50-C2-00-10-04")
        << int(ListComparison::Changed) << "Changed: name (was \"Ostrel Hall\"), firmware (was 2.a)";
    // The same serial number in another family is another device.
    QTest::newRow("serial of another family")
        << deviceRecord(OstrelDevs, "10.1.2.5", "Rack 12", "SN42", "1.07", "") << int(ListComparison::New) << "New";
    // Two MAC addresses that differ are two devices, whatever the serial.
    QTest::newRow("same serial, other MAC")
        << deviceRecord(NewProtocol, "10.1.2.3", "Mixer A1", "NP0001", "3.00", "00-1A-2B-3C-4D-99")
        << int(ListComparison::New) << "New";
    // A MAC address on one side only: the serial number and family decide.
    QTest::newRow("MAC heard, none saved")
        << deviceRecord(Torvane, "10.1.2.6", "Tower 3", "123456789", "2.00", "00-11-22-33-44-55")
        << int(ListComparison::AsSaved) << "As saved";
    // The reverse of the row above: with no MAC address heard, NP0001 and its family find the
    // record.
    QTest::newRow("MAC saved, none heard") << deviceRecord(NewProtocol, "10.1.2.3", "Mixer A1", "NP0001", "3.00", "")
                                           << int(ListComparison::AsSaved) << "As saved";
    // Address, name, firmware and family equal the saved SN42 record, yet the device is new: a
    // match needs a MAC address or a serial number.
    QTest::newRow("neither MAC nor serial")
        << deviceRecord(Torvane, "10.1.2.5", "Rack 12", "", "1.07", "") << int(ListComparison::New) << "New";
    // An old-protocol reply keeps the zero padding of its fixed fields; the
    // saved list holds the texts without it.
    QTest::newRow("zero padded texts") << deviceRecord(
        OldProtocol, "10.1.2.4", QString::fromLatin1("Stage-Left\0\0\0", 13), QString::fromLatin1("OP-000101\0\0", 11),
        QString::fromLatin1("3.00\0", 5), "00-80-A3-D1-EA-01")
                                       << int(ListComparison::AsSaved) << "As saved";
    // There is no MAC address here, so the padded serial number is itself the key; with its zeros
    // left on, the device would be new.
    QTest::newRow("zero padded serial number")
        << deviceRecord(Torvane, "10.1.2.5", "Rack 12", QString::fromLatin1("SN42\0\0", 6), "1.07", "")
        << int(ListComparison::AsSaved) << "As saved";
    // Saved twice at one address: one device, as saved.
    QTest::newRow("saved twice") << saved.at(4) << int(ListComparison::AsSaved) << "As saved";
}

void tst_ListComparison::compare()
{
    QFETCH(BaseDeviceInfo, heard);
    QFETCH(int, kind);
    QFETCH(QString, text);
    const ListComparison comparison(saved);
    const ListComparison::Outcome outcome = comparison.compare(heard);
    QCOMPARE(int(outcome.kind), kind);
    QCOMPARE(ListComparison::text(outcome), text);
    // outcome.device is negative when no saved device matched, which is the case for New alone, so
    // check it before passing it to savedDevice().
    QCOMPARE(outcome.device >= 0, kind != ListComparison::New);
}

void tst_ListComparison::macSpellings_data()
{
    QTest::addColumn<QString>("spelling");
    QTest::addColumn<QString>("normalised");
    QTest::newRow("dashes") << "00-1A-2B-3C-4D-01"
                            << "00-1A-2B-3C-4D-01";
    QTest::newRow("colons lower case") << "00:1a:2b:3c:4d:01"
                                       << "00-1A-2B-3C-4D-01";
    QTest::newRow("bare") << "001A2B3C4D01"
                          << "00-1A-2B-3C-4D-01";
    QTest::newRow("dotted") << "001a.2b3c.4d01"
                            << "00-1A-2B-3C-4D-01";
    QTest::newRow("spaces around") << " 00-1a-2b-3c-4d-01 "
                                   << "00-1A-2B-3C-4D-01";
    // Not a MAC address: kept as written, to compare as text.
    QTest::newRow("too short") << "00-1A-2B"
                               << "00-1A-2B";
    // Length and grouping are right, but G is no hex digit, so the text comes back unchanged.
    QTest::newRow("not hex") << "00-1A-2B-3C-4D-0G"
                             << "00-1A-2B-3C-4D-0G";
    QTest::newRow("empty") << ""
                           << "";
}

void tst_ListComparison::macSpellings()
{
    QFETCH(QString, spelling);
    QFETCH(QString, normalised);
    QCOMPARE(ListComparison::normalisedMac(spelling), normalised);
    // The remaining rows are not spellings of the first saved device's address, so there is no
    // record for them to find.
    if (normalised != QLatin1String("00-1A-2B-3C-4D-01"))
        return;
    // Any spelling finds the saved device, and an address it was not saved
    // at is a move.
    const ListComparison comparison(saved);
    // The serial number differs from the saved one, so only the MAC address can lead to the
    // record. The outcome is still as saved: a different serial number is not reported as a
    // change.
    const ListComparison::Outcome outcome =
        comparison.compare(deviceRecord(NewProtocol, "10.1.2.3", "Mixer A1", "other serial", "3.00", spelling));
    QCOMPARE(int(outcome.kind), int(ListComparison::AsSaved));
    QCOMPARE(comparison.savedDevice(outcome.device).serialNumber, QStringLiteral("NP0001"));
}

void tst_ListComparison::differences_data()
{
    QTest::addColumn<Records>("heard");
    QTest::addColumn<QStringList>("lines");

    // Devices that are as saved give no line, so an unchanged visit gives an empty list.
    QTest::newRow("all as saved") << saved << QStringList();
    // Six saved records make five lines, as the last two are one device. A line names a device by
    // its MAC address, or by its serial number when it has none.
    QTest::newRow("nothing heard") << Records()
                                   << QStringList{"missing 00-1A-2B-3C-4D-01 10.1.2.3",
                                                  "missing 00-80-A3-D1-EA-01 10.1.2.4", "missing SN42 10.1.2.5",
                                                  "missing 123456789 10.1.2.6", "missing 00-50-C2-00-10-04 10.1.2.7"};
    // One removed, one moved, one added, one renamed.
    Records visit{saved.at(0), saved.at(2), saved.at(4)};
    // Colons and lower case differ from the saved spelling. Unless both are normalised, the two
    // MAC addresses would count as different and the device as new, even though its serial number
    // and family match.
    visit.append(deviceRecord(OldProtocol, "10.1.2.40", "Stage-Left", "OP-000101", "3.00", "00:80:a3:d1:ea:01"));
    visit.append(deviceRecord(NewProtocol, "10.1.2.9", "Amp", "NP0009", "4.10", "00-1A-2B-3C-4D-09"));
    visit[1].name = QStringLiteral("Rack 13");
    // The expected lines follow the order of the visit, with the silent device last. visit[0] and
    // visit[2] are as saved and give no line; 123456789 is the one saved device left out.
    QTest::newRow("removed, moved, added, changed")
        << visit
        << QStringList{"changed SN42 10.1.2.5", "moved 00-80-A3-D1-EA-01 10.1.2.40", "new 00-1A-2B-3C-4D-09 10.1.2.9",
                       "missing 123456789 10.1.2.6"};
    // Each reply repeated, as a device on a link the PC has two addresses
    // on answers twice: one line a device still.
    Records twice;
    for (const BaseDeviceInfo &record : visit)
        twice << record << record;
    QTest::newRow("repeated replies") << twice
                                      << QStringList{"changed SN42 10.1.2.5", "moved 00-80-A3-D1-EA-01 10.1.2.40",
                                                     "new 00-1A-2B-3C-4D-09 10.1.2.9", "missing 123456789 10.1.2.6"};
    // Heard from its saved address and from another: it has not moved.
    Records both = saved;
    both.append(deviceRecord(NewProtocol, "10.1.2.33", "Mixer A1", "NP0001", "3.00", "00-1A-2B-3C-4D-01"));
    QTest::newRow("heard at the saved address and another") << both << QStringList();
}

void tst_ListComparison::differences()
{
    QFETCH(Records, heard);
    QFETCH(QStringList, lines);
    const ListComparison comparison(saved);
    QStringList got;
    for (const ListComparison::Difference &difference : comparison.differences(heard))
        got.append(line(difference));
    QCOMPARE(got, lines);
}

void tst_ListComparison::savedTwiceAtTwoAddresses()
{
    // A device saved at two addresses (two adapters of the PC on its link,
    // or a move during the saved search) is one device, at home at both.
    Records list = saved;
    list.append(deviceRecord(Torvane, "10.1.3.5", "Rack 12", "SN42", "1.07", ""));
    const ListComparison comparison(list);
    // Seven records make five devices: the Ostrel Hall record stands twice, and SN42 stands at two
    // addresses.
    QCOMPARE(comparison.deviceCount(), 5);
    const ListComparison::Outcome second = comparison.compare(list.last());
    QCOMPARE(int(second.kind), int(ListComparison::AsSaved));
    QCOMPARE(comparison.savedAddresses(second.device), (QStringList{"10.1.2.5", "10.1.3.5"}));
    const ListComparison::Outcome elsewhere =
        comparison.compare(deviceRecord(Torvane, "10.1.4.5", "Rack 12", "SN42", "1.07", ""));
    QCOMPARE(ListComparison::text(elsewhere), QStringLiteral("Moved from 10.1.2.5"));
    // Missing once, at its first address.
    const QList<ListComparison::Difference> none = comparison.differences({});
    QCOMPARE(none.size(), 5);
    // Index 2 is SN42, the third device in saved order; its second record at the end of the list
    // adds no entry of its own.
    QCOMPARE(none.at(2).record.ipAddress, QStringLiteral("10.1.2.5"));
}

void tst_ListComparison::listWithoutFamilies()
{
    // A hand-made list without a family column matches serial numbers alone.
    Records list{deviceRecord(-1, "10.1.2.5", "Rack 12", "SN42", "1.07", "")};
    const ListComparison comparison(list);
    QCOMPARE(int(comparison.compare(deviceRecord(Torvane, "10.1.2.5", "Rack 12", "SN42", "1.07", "")).kind),
             int(ListComparison::AsSaved));
    QCOMPARE(int(comparison.compare(deviceRecord(OstrelDevs, "10.1.2.8", "Rack 12", "SN42", "1.07", "")).kind),
             int(ListComparison::Moved));
}

// These tests compare records and text only, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(tst_ListComparison)
#include "tst_listcomparison.moc"
