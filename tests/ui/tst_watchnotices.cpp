/*
 * Checks the text that WatchNotices::message() makes of a list of events. Each row of
 * message_data() spells its events as a string of kind letters, with a device name and the text
 * expected; message() expands the letters through eventsOf() and compares. All events get the same
 * fixed times, so the expected texts can hold exact clock times.
 */
#include "ui/WatchNotices.h"

#include <QTest>

namespace {
// Local time, so that the clock times in the expected texts hold in whatever zone the test runs.
const QDateTime at = QDateTime(QDate(2027, 1, 4), QTime(14, 3, 12), Qt::LocalTime);

// One event per letter: A appeared, G gone, B back, M moved, C changed, each
// of its own device.
QVector<WatchList::Event> eventsOf(const QString &kinds, const QString &name)
{
    QVector<WatchList::Event> events;
    for (int i = 0; i < kinds.size(); ++i) {
        WatchList::Event event;
        // The letter's index is cast straight to the kind, so "AGBMC" must keep the order of the
        // enum: G gives 1. A letter that is not in it would give -1.
        event.kind = WatchList::Kind(QStringLiteral("AGBMC").indexOf(kinds.at(i)));
        // One second after lastHeard, so a text shows which of the two it used: 14:03:12 for gone,
        // 14:03:13 for new, back and moved.
        event.time = at.addSecs(1);
        event.device.name = name;
        event.device.ipAddress = QStringLiteral("10.1.2.%1").arg(10 + i);
        event.lastHeard = at;
        event.previousAddress = QStringLiteral("10.1.2.3");
        event.nameChanged = true;
        event.previousName = QStringLiteral("Rack 12");
        events.append(event);
    }
    return events;
}
} // namespace

// The desktop notification of a search's events: one event said in full, a
// burst collapsed into counts.
class tst_WatchNotices final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void message_data();
    void message();
};

void tst_WatchNotices::message_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QString() << QString() << QString();
    QTest::newRow("one gone, since last heard") << "G"
                                                << "Hall" << QStringLiteral("Hall (10.1.2.10): Gone since 14:03:12");
    QTest::newRow("one new, no name: its address") << "A"
                                                   << "" << QStringLiteral("10.1.2.10: New at 14:03:13");
    QTest::newRow("one back") << "B"
                              << "Hall" << QStringLiteral("Hall (10.1.2.10): Back at 14:03:13");
    QTest::newRow("one moved, with its time")
        << "M"
        << "Hall" << QStringLiteral("Hall (10.1.2.10): Moved from 10.1.2.3 at 14:03:13");
    QTest::newRow("twelve gone") << "GGGGGGGGGGGG"
                                 << "Hall" << QStringLiteral("12 devices gone");
    QTest::newRow("two new") << "AA"
                             << "" << QStringLiteral("2 new devices");
    // The letters are shuffled against the expected order: C comes first here and is told last,
    // and the two Gs, though apart, are counted together.
    QTest::newRow("a mix, by kind in a fixed order")
        << "CMBGAG"
        << "Hall" << QStringLiteral("1 new device, 2 devices gone, 1 device back, 1 device moved, 1 device changed");
    QTest::newRow("moved and changed, several back")
        << "BMBCB"
        << "Hall" << QStringLiteral("3 devices back, 1 device moved, 1 device changed");
}

void tst_WatchNotices::message()
{
    QFETCH(QString, kinds);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(WatchNotices::message(eventsOf(kinds, name)), expected);
}

QTEST_MAIN(tst_WatchNotices)
#include "tst_watchnotices.moc"
