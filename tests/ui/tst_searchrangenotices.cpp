/*
 * Feeds saved range entries and the counts of a search to SearchRangeNotices::make() and compares
 * the notices it returns. Each data row fills three columns, which notices() fetches by name and
 * type, so a column must be changed in both methods. The lists are compared whole, so the order of
 * the notices counts as well as their wording.
 */
#include "ui/SearchRangeNotices.h"

#include <QTest>

namespace {
// The three counts share one type, so swapped arguments compile unnoticed: the order is probed,
// local, withoutRoute.
DeviceManager::RangeOutcome outcome(const QString &text, quint32 probed, quint32 local, quint32 withoutRoute)
{
    DeviceManager::RangeOutcome result;
    result.text = text;
    result.probed = probed;
    result.local = local;
    result.withoutRoute = withoutRoute;
    return result;
}
} // namespace

// Lets the vector travel through a QVariant, which addColumn() and QFETCH need.
Q_DECLARE_METATYPE(QVector<DeviceManager::RangeOutcome>)

class tst_SearchRangeNotices final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notices_data();
    void notices();
};

void tst_SearchRangeNotices::notices_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QVector<DeviceManager::RangeOutcome>>("outcomes");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("nothing saved") << QStringList() << QVector<DeviceManager::RangeOutcome>() << QStringList();
    // Addresses counted as local need no notice: the second range has 0 probed, but also 0 without
    // a route.
    QTest::newRow("everything searched") << QStringList{"10.73.1.0/24", "10.71.1.0/24"}
                                         << QVector<DeviceManager::RangeOutcome>{outcome("10.73.1.0/24", 254, 0, 0),
                                                                                 outcome("10.71.1.0/24", 0, 254, 0)}
                                         << QStringList();
    QTest::newRow("no route") << QStringList{"10.73.1.0/24", "10.99.0.0/24"}
                              << QVector<DeviceManager::RangeOutcome>{outcome("10.73.1.0/24", 254, 0, 0),
                                                                      outcome("10.99.0.0/24", 0, 0, 254)}
                              << QStringList{"No route to 10.99.0.0/24: not searched."};
    // 254 probed and 256 without a route make up the 510 host addresses of a /23, so the notice
    // gives a number instead of naming the whole range.
    QTest::newRow("a route to part of a range")
        << QStringList{"10.73.0.0/23"} << QVector<DeviceManager::RangeOutcome>{outcome("10.73.0.0/23", 254, 0, 256)}
        << QStringList{"No route to 256 of the addresses of 10.73.0.0/23: those are not searched."};
    // Saved by hand; the search took the good ones alone.
    QTest::newRow("entries left out")
        << QStringList{"10.73.1.0/24", " rack 12 ", "10.0.0.0/8", "10.99.0.0/24"}
        << QVector<DeviceManager::RangeOutcome>{outcome("10.73.1.0/24", 254, 0, 0), outcome("10.99.0.0/24", 0, 0, 254)}
        << QStringList{"Search range \"rack 12\" left out: Not an address: write a network (10.20.30.0/24), a span "
                       "(10.20.30.10-10.20.30.200) or one address.",
                       "Search range \"10.0.0.0/8\" left out: More than 65,536 addresses in one entry: split it, or "
                       "name a smaller network.",
                       "No route to 10.99.0.0/24: not searched."};
    // Chained arg() calls would replace the %1 inside an inserted entry with the next value; the
    // entry has to come out as written.
    QTest::newRow("an entry that looks like a placeholder")
        << QStringList{"%1 %2"} << QVector<DeviceManager::RangeOutcome>()
        << QStringList{"Search range \"%1 %2\" left out: Not an address: write a network (10.20.30.0/24), a span "
                       "(10.20.30.10-10.20.30.200) or one address."};
}

void tst_SearchRangeNotices::notices()
{
    QFETCH(QStringList, entries);
    QFETCH(QVector<DeviceManager::RangeOutcome>, outcomes);
    QFETCH(QStringList, expected);
    QCOMPARE(SearchRangeNotices::make(entries, outcomes), expected);
}

QTEST_GUILESS_MAIN(tst_SearchRangeNotices)
#include "tst_searchrangenotices.moc"
