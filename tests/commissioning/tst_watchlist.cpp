/*
 * Replays searches against a WatchList and checks which events it raises: appeared, gone, back,
 * moved and changed. The table test feeds it lists of heard devices in order, turns each search's
 * events into one line of text and compares that with the expected line. The other two tests look
 * at what the text leaves out, such as times, miss counts and the limit on devices. A list carries
 * its state from one search to the next, so the order of calls within a test matters; each test or
 * row starts with a new list. Times are fixed values, not the clock.
 */
#include "commissioning/WatchList.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"

#include <QTest>

namespace {
using Records = QList<BaseDeviceInfo>;
using Searches = QList<Records>;

// The devices of a small site, at their first addresses.
const BaseDeviceInfo mixer = deviceRecord(NewProtocol, "10.1.2.3", "Mixer-A1", "NP0001", "3.00", "00-1A-2B-3C-4D-01");
const BaseDeviceInfo stage = deviceRecord(OldProtocol, "10.1.2.4", "Stage-Left", "OP-101", "3.00", "00-80-A3-D1-EA-01");
// Torvane devices have no MAC address: known by serial number and family.
const BaseDeviceInfo rack = deviceRecord(Torvane, "10.1.2.5", "Rack ,12", "SN42", "1.07");
// Neither MAC address nor serial number: one family at one address.
const BaseDeviceInfo bare = deviceRecord(Torvane, "10.1.2.6", "Bare");

BaseDeviceInfo at(BaseDeviceInfo record, const QString &ip)
{
    record.ipAddress = ip;
    return record;
}

BaseDeviceInfo named(BaseDeviceInfo record, const QString &name)
{
    record.name = name;
    return record;
}

BaseDeviceInfo withFirmware(BaseDeviceInfo record, const QString &firmware)
{
    record.firmwareVersion = firmware;
    return record;
}

// Serves two ends: the same address in another spelling, which must stay one device, and a
// different address, which must be another.
BaseDeviceInfo withMac(BaseDeviceInfo record, const QString &mac)
{
    record.macAddress = mac;
    return record;
}

// Given -1, it stands for a saved record that does not say its family.
BaseDeviceInfo withFamily(BaseDeviceInfo record, int family)
{
    record.deviceType = family;
    return record;
}

// One event as the table writes it: the kind, the device's name and
// address, and the window's text where it says more than the kind.
QString line(const WatchList::Event &event)
{
    // All three values go into one arg() call, which fills the places together. Chained calls
    // would search the text again, and a percent sign with a digit in a device name could be taken
    // for a place.
    QString text =
        QStringLiteral("%1 %2 %3").arg(WatchList::kindName(event.kind), event.device.name, event.device.ipAddress);
    // The texts of the other kinds can hold a clock time in the local time zone, which a fixed
    // expected line could not match. They are checked in timesAndTexts instead.
    if (event.kind == WatchList::Moved || event.kind == WatchList::Changed)
        text += QStringLiteral(": ") + WatchList::text(event);
    return text;
}
} // namespace

class tst_WatchList final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void events_data();
    void events();
    void timesAndTexts();
    void bound();
};

void tst_WatchList::events_data()
{
    QTest::addColumn<Records>("saved");
    // How many searches in a row a device may be missing from before it is gone: with 2, the
    // second miss raises the event.
    QTest::addColumn<int>("missed");
    QTest::addColumn<Searches>("searches");
    // One entry per search: its events joined by "; ".
    QTest::addColumn<QStringList>("expected");

    // Needed as a named value because << does not accept bare braces as its operand.
    const Records none;
    // Events come in the order of the replies, and the second search, hearing the same devices,
    // gives an empty line.
    QTest::newRow("first search: every device appeared")
        << none << 2 << Searches{{mixer, rack}, {mixer, rack}}
        << QStringList{"appeared Mixer-A1 10.1.2.3; appeared Rack ,12 10.1.2.5", ""};
    QTest::newRow("repeated replies are one device")
        << none << 2 << Searches{{mixer, mixer, rack, mixer}}
        << QStringList{"appeared Mixer-A1 10.1.2.3; appeared Rack ,12 10.1.2.5"};
    // The rack's misses are 1 after the second search, 2 and so gone after the third. The fourth
    // raises nothing, as it is gone already.
    QTest::newRow("one miss raises nothing, the second is gone, once")
        << none << 2 << Searches{{mixer, rack}, {mixer}, {mixer}, {mixer}}
        << QStringList{"appeared Mixer-A1 10.1.2.3; appeared Rack ,12 10.1.2.5", "", "gone Rack ,12 10.1.2.5", ""};
    QTest::newRow("three misses set: gone after the third")
        << none << 3 << Searches{{mixer, stage}, {mixer}, {mixer}, {mixer}}
        << QStringList{"appeared Mixer-A1 10.1.2.3; appeared Stage-Left 10.1.2.4", "", "", "gone Stage-Left 10.1.2.4"};
    QTest::newRow("one miss set: gone at once")
        << none << 1 << Searches{{mixer, stage}, {mixer}}
        << QStringList{"appeared Mixer-A1 10.1.2.3; appeared Stage-Left 10.1.2.4", "gone Stage-Left 10.1.2.4"};
    // The count goes back to zero when the stage box is heard in search 3. It is therefore gone in
    // search 5, after misses 4 and 5, and not in search 4, though that is its second miss in all.
    QTest::newRow("misses must be in a row")
        << none << 2 << Searches{{mixer, stage}, {mixer}, {mixer, stage}, {mixer}, {mixer}}
        << QStringList{"appeared Mixer-A1 10.1.2.3; appeared Stage-Left 10.1.2.4", "", "", "",
                       "gone Stage-Left 10.1.2.4"};
    QTest::newRow("gone, then back") << none << 2 << Searches{{stage}, {}, {}, {}, {stage}, {stage}}
                                     << QStringList{"appeared Stage-Left 10.1.2.4", "", "gone Stage-Left 10.1.2.4", "",
                                                    "back Stage-Left 10.1.2.4",     ""};
    // The last address is remembered while the device is gone. Both events then come from one
    // search, back before moved, and both show the new address.
    QTest::newRow("back at another address")
        << none << 1 << Searches{{stage}, {}, {at(stage, "10.1.9.4")}}
        << QStringList{"appeared Stage-Left 10.1.2.4", "gone Stage-Left 10.1.2.4",
                       "back Stage-Left 10.1.9.4; moved Stage-Left 10.1.9.4: Moved from 10.1.2.4"};
    // After the move the new address becomes the one compared with, so hearing it there again is
    // silent.
    QTest::newRow("moved, by MAC address")
        << none << 2 << Searches{{mixer}, {at(mixer, "10.1.2.30")}, {at(mixer, "10.1.2.30")}}
        << QStringList{"appeared Mixer-A1 10.1.2.3", "moved Mixer-A1 10.1.2.30: Moved from 10.1.2.3", ""};
    QTest::newRow("moved, by serial number and family")
        << none << 2 << Searches{{rack}, {at(rack, "10.1.9.5")}}
        << QStringList{"appeared Rack ,12 10.1.2.5", "moved Rack ,12 10.1.9.5: Moved from 10.1.2.5"};
    // Heard from its old address as well (a PC with two addresses on the
    // link, say): it is still there.
    QTest::newRow("a reply from the old address too is no move")
        << none << 2 << Searches{{mixer}, {at(mixer, "10.1.2.30"), mixer}}
        << QStringList{"appeared Mixer-A1 10.1.2.3", ""};
    // The event carries the device as heard now, with the new name; the old one appears only in
    // the text.
    QTest::newRow("renamed") << none << 2 << Searches{{rack}, {named(rack, "Rack ,13")}, {named(rack, "Rack ,13")}}
                             << QStringList{"appeared Rack ,12 10.1.2.5",
                                            "changed Rack ,13 10.1.2.5: Changed: name (was \"Rack ,12\")", ""};
    QTest::newRow("firmware updated") << none << 2 << Searches{{stage}, {withFirmware(stage, "3.10")}}
                                      << QStringList{"appeared Stage-Left 10.1.2.4",
                                                     "changed Stage-Left 10.1.2.4: Changed: firmware (was 3.00)"};
    // A change of address and a change of name are separate events, moved first, and both show the
    // device in its new state.
    QTest::newRow("moved and renamed: both")
        << none << 2 << Searches{{rack}, {at(named(rack, "Hall"), "10.1.9.5")}}
        << QStringList{"appeared Rack ,12 10.1.2.5",
                       "moved Hall 10.1.9.5: Moved from 10.1.2.5; changed Hall 10.1.9.5: Changed: name (was "
                       "\"Rack ,12\")"};
    // Zero padding of a fixed-size field is no new name.
    QTest::newRow("padding is no change")
        << none << 2 << Searches{{stage}, {named(stage, QStringLiteral("Stage-Left") + QChar(0) + QChar(0))}}
        << QStringList{"appeared Stage-Left 10.1.2.4", ""};
    // The two lines look alike because they show only name and address. What differs is the
    // family, which is part of the key when there is no MAC address.
    QTest::newRow("one serial in another family is another device")
        << none << 2 << Searches{{rack}, {rack, withFamily(rack, OstrelDevs)}}
        << QStringList{"appeared Rack ,12 10.1.2.5", "appeared Rack ,12 10.1.2.5"};
    // Serial number and family are equal here, so the MAC address must take precedence over them,
    // or the second device would be missed.
    QTest::newRow("two MAC addresses with one serial are two devices")
        << none << 2 << Searches{{mixer}, {mixer, withMac(mixer, "00-1A-2B-3C-4D-99")}}
        << QStringList{"appeared Mixer-A1 10.1.2.3", "appeared Mixer-A1 10.1.2.3"};
    QTest::newRow("a MAC address in another spelling is the same device")
        << none << 2 << Searches{{mixer}, {withMac(mixer, "00:1a:2b:3c:4d:01")}}
        << QStringList{"appeared Mixer-A1 10.1.2.3", ""};
    // Known by its address alone, it cannot move: at another address it is
    // another device, and the first one goes.
    QTest::newRow("neither MAC nor serial: family and address")
        << none << 2 << Searches{{bare}, {at(bare, "10.1.2.60")}, {at(bare, "10.1.2.60")}}
        << QStringList{"appeared Bare 10.1.2.6", "appeared Bare 10.1.2.60", "gone Bare 10.1.2.6"};

    const Records site{mixer, rack, stage};
    // Saved devices count as known from the start, so hearing them raises no "appeared". The order
    // of the replies makes no difference either.
    QTest::newRow("saved list: heard as saved, nothing")
        << site << 2 << Searches{{mixer, rack, stage}, {rack, stage, mixer}} << QStringList{"", ""};
    QTest::newRow("saved list: one not heard goes gone after the misses")
        << site << 2 << Searches{{mixer, rack}, {mixer, rack}, {mixer, rack}}
        << QStringList{"", "gone Stage-Left 10.1.2.4", ""};
    QTest::newRow("saved list: a device not in it appeared")
        << Records{mixer} << 2 << Searches{{mixer, rack}} << QStringList{"appeared Rack ,12 10.1.2.5"};
    // The saved records are what the first search is compared with, so a move or a new name since
    // the list was saved shows at once.
    QTest::newRow("saved list: moved and changed against it")
        << site << 2 << Searches{{at(mixer, "10.1.2.30"), named(rack, "Rack ,13"), stage}}
        << QStringList{"moved Mixer-A1 10.1.2.30: Moved from 10.1.2.3; changed Rack ,13 10.1.2.5: Changed: name "
                       "(was \"Rack ,12\")"};
    QTest::newRow("saved list: saved twice, heard at either address")
        << Records{mixer, at(mixer, "10.1.2.30")} << 2 << Searches{{at(mixer, "10.1.2.30")}, {mixer}}
        << QStringList{"", "moved Mixer-A1 10.1.2.3: Moved from 10.1.2.30"};
    // With no saved family to compare, a matching serial number is enough; otherwise the rack
    // would appear as new and its saved entry would later be gone.
    QTest::newRow("saved list without families: the serial number alone")
        << Records{withFamily(rack, -1)} << 2 << Searches{{rack}, {rack}} << QStringList{"", ""};
    // Returns as "back", not "appeared", since the saved list had already made it known.
    QTest::newRow("saved list: never heard, then heard")
        << Records{stage} << 1 << Searches{{}, {stage}}
        << QStringList{"gone Stage-Left 10.1.2.4", "back Stage-Left 10.1.2.4"};
}

void tst_WatchList::events()
{
    QFETCH(Records, saved);
    QFETCH(int, missed);
    QFETCH(Searches, searches);
    QFETCH(QStringList, expected);
    // Checked first because the loop reads expected by the index of the search; a row with too few
    // lines would be read past its end.
    QCOMPARE(searches.size(), expected.size());

    WatchList list(missed);
    // Rows without a saved list skip the call, so they test a list as it is constructed.
    if (!saved.isEmpty())
        list.startFrom(saved);
    QDateTime end(QDate(2027, 1, 4), QTime(14, 0, 0), Qt::UTC);
    for (int i = 0; i < searches.size(); ++i) {
        QStringList lines;
        for (const WatchList::Event &event : list.searched(searches.at(i), end)) {
            // Events are stamped with the end time passed in, so a list that read the clock itself
            // would fail here.
            QCOMPARE(event.time, end);
            lines.append(line(event));
        }
        // QVERIFY2 is used so the message can say which search went wrong, counted from 1, and
        // what it gave.
        QVERIFY2(lines.join(QLatin1String("; ")) == expected.at(i),
                 qPrintable(QStringLiteral("search %1: %2").arg(i + 1).arg(lines.join(QLatin1String("; ")))));
        end = end.addSecs(30);
    }
}

// What a device's entry and its events carry besides their kind: when it
// was first and last heard, and the window's texts.
void tst_WatchList::timesAndTexts()
{
    WatchList list(2);
    const QDateTime first(QDate(2027, 1, 4), QTime(14, 0, 0), Qt::UTC);
    const QDateTime second = first.addSecs(30);
    // The device's first reply sets both times; the second search moves only the last one on.
    QCOMPARE(list.searched({rack}, first).size(), 1);
    QVERIFY(list.searched({rack}, second).isEmpty());
    QCOMPARE(list.devices().size(), 1);
    QCOMPARE(list.devices().at(0).firstHeard, first);
    QCOMPARE(list.devices().at(0).lastHeard, second);

    // The first miss is counted in the entry but raises no event. With the limit at 2, the next
    // search makes the device gone.
    QVERIFY(list.searched({}, second.addSecs(30)).isEmpty());
    QCOMPARE(list.devices().at(0).missed, 1);
    const QVector<WatchList::Event> gone = list.searched({}, second.addSecs(60));
    QCOMPARE(gone.size(), 1);
    // This is the time of the last reply, 14:00:30, not 14:01:30, when the second miss made it
    // gone. The text says "since" on that basis.
    QCOMPARE(gone.at(0).lastHeard, second);
    QVERIFY(list.devices().at(0).gone);
    // The expected time is converted just as the window's text is, so the test holds in whatever
    // time zone it runs.
    const QString clock = second.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    QCOMPARE(WatchList::text(gone.at(0)), QStringLiteral("Gone since ") + clock);

    const QDateTime later = second.addSecs(90);
    const QVector<WatchList::Event> back = list.searched({rack}, later);
    QCOMPARE(back.size(), 1);
    QCOMPARE(WatchList::text(back.at(0)),
             QStringLiteral("Back at ") + later.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    // Coming back clears the gone state but keeps the entry, so the first time is still that of
    // the very first reply.
    QCOMPARE(list.devices().at(0).firstHeard, first);
    QVERIFY(!list.devices().at(0).gone);

    WatchList fresh;
    const QVector<WatchList::Event> appeared = fresh.searched({mixer}, first);
    QCOMPARE(WatchList::text(appeared.at(0)),
             QStringLiteral("New at ") + first.toLocalTime().toString(QStringLiteral("HH:mm:ss")));

    // A saved device never heard has no time to be gone since.
    WatchList fromList(1);
    fromList.startFrom({stage});
    QVERIFY(!fromList.devices().at(0).firstHeard.isValid());
    const QVector<WatchList::Event> never = fromList.searched({}, first);
    QCOMPARE(never.size(), 1);
    QCOMPARE(WatchList::text(never.at(0)), QStringLiteral("Not found"));
}

// A full table keeps no new device, says so after one search only, and
// goes on tracking the devices it knows.
void tst_WatchList::bound()
{
    // Gone after two misses, and room for two devices.
    WatchList list(2, 2);
    QCOMPARE(list.maxDevices(), 2);
    QDateTime end(QDate(2027, 1, 4), QTime(14, 0, 0), Qt::UTC);
    // Holds the list and the time by reference: every call is one more search, 30 seconds after
    // the one before, so the calls below build on each other.
    const auto search = [&](const Records &heard) {
        QStringList lines;
        for (const WatchList::Event &event : list.searched(heard, end))
            lines.append(line(event));
        end = end.addSecs(30);
        return lines.join(QLatin1String("; "));
    };

    QCOMPARE(search({mixer, stage}), QStringLiteral("appeared Mixer-A1 10.1.2.3; appeared Stage-Left 10.1.2.4"));
    // Both places are taken, but no device has been turned away yet, and only that makes the list
    // count as full.
    QVERIFY(!list.isFull());
    QVERIFY(!list.becameFull());

    // The rack and the bare device find no room and are dropped without an event; the two known
    // devices are tracked as before.
    QCOMPARE(search({mixer, rack, stage, bare}), QString());
    QVERIFY(list.isFull());
    QVERIFY(list.becameFull());
    QCOMPARE(list.devices().size(), 2);

    // Said once: the next search that hears ever new devices says nothing.
    QCOMPARE(search({rack, at(mixer, "10.1.2.9"), withMac(stage, "00-80-A3-D1-EA-77")}),
             QStringLiteral("moved Mixer-A1 10.1.2.9: Moved from 10.1.2.3"));
    QVERIFY(list.isFull());
    // Being full lasts, while becoming full belongs to the one search that first turned a device
    // away.
    QVERIFY(!list.becameFull());
    QCOMPARE(list.devices().size(), 2);
    QCOMPARE(search({at(mixer, "10.1.2.9")}), QStringLiteral("gone Stage-Left 10.1.2.4"));
    // A gone device keeps its place in a full table; had it been given up, this could not be
    // "back".
    QCOMPARE(search({at(mixer, "10.1.2.9"), stage}), QStringLiteral("back Stage-Left 10.1.2.4"));
    QVERIFY(!list.becameFull());

    // Starting again from a saved list starts with room again.
    list.startFrom({mixer});
    QVERIFY(!list.isFull());
    // One saved device leaves one place free. The rack is heard first and takes it, the bare
    // device is turned away, and so the list becomes full anew.
    QCOMPARE(search({mixer, rack, bare}), QStringLiteral("appeared Rack ,12 10.1.2.5"));
    QVERIFY(list.becameFull());
}

// Runs the tests under a core application without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(tst_WatchList)
#include "tst_watchlist.moc"
