#include "ui/ResultModel.h"
#include "commissioning/Site.h"
#include "services/ListExport.h"
#include "model/DeviceTypes.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {
using Records = QList<BaseDeviceInfo>;
using Batches = QVector<int>;

// The record's arrival number rides in its type, which no column shows: two
// rows of equal texts are told apart by it.
BaseDeviceInfo record(int number, const QStringList &texts)
{
    // value() gives an empty string past the end of the list, so a test may name only the first
    // columns: {"b"} is a record with an address and four empty texts.
    BaseDeviceInfo info;
    info.deviceType = number;
    info.ipAddress = texts.value(0);
    info.name = texts.value(1);
    info.serialNumber = texts.value(2);
    info.firmwareVersion = texts.value(3);
    info.macAddress = texts.value(4);
    return info;
}

QString textOf(const BaseDeviceInfo &info, int column)
{
    // The order of this list is the order of the model's columns. The reference sort, the filter
    // scan and rows() all read it, so a column added to or moved in the model has to be changed
    // here too.
    const QStringList texts{info.ipAddress, info.name, info.serialNumber, info.firmwareVersion, info.macAddress};
    return texts.at(column);
}

// A text as the list draws it: the NUL characters of zero padding left out.
QString drawnText(const BaseDeviceInfo &info, int column)
{
    return textOf(info, column).remove(QChar(0));
}

// Few texts per column, so that most rows share their sort text with others:
// case, letters beyond ASCII, an embedded zero, empty texts, addresses.
Records randomRecords(quint32 seed, int count)
{
    const QList<QStringList> pools{
        {"10.0.0.9", "10.0.0.10", "192.168.1.2", "2.0.0.1", "", "10.0.0.9"},
        {"Rack", "rack", QString::fromUtf8("Größe"), "Grosse", "", QString::fromUtf8("Zähler"), "a"},
        {"SN1", "SN10", "SN2", "sn1", QString::fromLatin1("a\0b", 3), QString::fromLatin1("a\0a", 3)},
        {"1.0", "1.07", "", "1.0"},
        {"00:1A:2B:3C:4D:5E", "00-1a-2b-3c-4d-5e", "", "AA:BB"}};
    // The same seed gives the same records on each run, so a failing row can be run again with the
    // same data.
    QRandomGenerator random(seed);
    Records records;
    for (int i = 0; i < count; ++i) {
        QStringList texts;
        for (const QStringList &pool : pools)
            texts.append(pool.at(random.bounded(pool.size())));
        // The number is also the record's index in the returned list; the selection test relies on
        // this to find a record again by its number.
        records.append(record(i, texts));
    }
    return records;
}

// The plain reference: all records in arrival order, sorted by a stable sort
// on the column's text compared locale-aware.
Records referenceOrder(Records records, int column, Qt::SortOrder order)
{
    // Descending swaps the operands instead of turning the result round, so equal texts keep their
    // arrival order in both directions: records 0 and 1 with the same name stand as 0, 1 either
    // way, where a reversed ascending list would give 1, 0.
    std::stable_sort(records.begin(), records.end(), [column, order](const BaseDeviceInfo &a, const BaseDeviceInfo &b) {
        const QString first = textOf(a, column);
        const QString second = textOf(b, column);
        return order == Qt::AscendingOrder ? first.localeAwareCompare(second) < 0
                                           : second.localeAwareCompare(first) < 0;
    });
    return records;
}

Records passing(const Records &records, const QString &filter)
{
    Records out;
    for (const BaseDeviceInfo &info : records) {
        for (int column = 0; column < ResultModel::ColumnCount; ++column) {
            if (drawnText(info, column).contains(filter, Qt::CaseInsensitive)) {
                out.append(info);
                break;
            }
        }
    }
    return out;
}

// The arrival numbers of the rows as the view reads them, top to bottom,
// each with its texts.
QStringList shown(const QAbstractItemModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        // The number comes from the whole record under Qt::UserRole, the texts from the display
        // role, so both ways of reading a row are covered.
        QStringList cells{QString::number(model.index(row, 0).data(Qt::UserRole).value<BaseDeviceInfo>().deviceType)};
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList rows(const Records &records)
{
    QStringList out;
    for (const BaseDeviceInfo &info : records) {
        QStringList cells{QString::number(info.deviceType)};
        for (int column = 0; column < ResultModel::ColumnCount; ++column)
            cells << drawnText(info, column);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Lists RECORDS in batches of the given sizes (the rest in a last batch),
// calling CHECK after each.
template <typename Check>
void listInBatches(ResultModel &model, const Records &records, const Batches &batches, Check check)
{
    int next = 0;
    for (int b = 0; next < records.size(); ++b) {
        // Once the given sizes are used up, the rest goes in as one batch. With 400 records and
        // sizes 1, 2, 50, 3, 120, 7, 1 the first seven batches take 184, and the eighth takes the
        // other 216.
        const int size = b < batches.size() ? batches.at(b) : records.size() - next;
        for (int i = 0; i < size && next < records.size(); ++i)
            model.add(records.at(next++));
        model.listWaiting();
        // The check gets the number of records listed so far, not the size of the batch, so it can
        // take the same first part of the records as its reference.
        check(next);
    }
}
} // namespace

class tst_ResultModel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void orderIsAStableSort_data();
    void orderIsAStableSort();
    void sortsAsAPlainItem_data();
    void sortsAsAPlainItem();
    void newRowsAnnouncedByRun();
    void unsortedListKeepsArrival();
    void filterShowsMatchingRowsWhileRowsArrive_data();
    void filterShowsMatchingRowsWhileRowsArrive();
    void paddedTextsShownWithoutPadding();
    void selectionAndCurrentStayOnTheirRecords();
    void markReachesTheView();
    void headerNamesTheColumns();
    void comparedWithSavedList_data();
    void comparedWithSavedList();
    void filterTakesTheMarks();
    void watchedRowsUpdatedInPlace();
    void labelsFollowTheirDevice();
};

void tst_ResultModel::orderIsAStableSort_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("count");
    QTest::addColumn<Batches>("batches");

    // No sizes given, so listInBatches() puts all 300 records into its closing batch.
    QTest::newRow("one batch") << 1u << 300 << Batches{};
    QTest::newRow("a row at a time") << 2u << 60 << Batches(60, 1);
    QTest::newRow("batches of every size") << 3u << 400 << Batches{1, 2, 50, 3, 120, 7, 1};
    // Five rows, then 400 at once, then the remaining 95: the second batch is far larger than the
    // list it joins.
    QTest::newRow("small list, big batch after") << 4u << 500 << Batches{5, 400};
}

// After each batch, and after sorting again by every column, the rows stand
// as a stable sort of all records in arrival order puts them.
void tst_ResultModel::orderIsAStableSort()
{
    QFETCH(quint32, seed);
    QFETCH(int, count);
    QFETCH(Batches, batches);
    const Records records = randomRecords(seed, count);

    for (int column = 0; column < ResultModel::ColumnCount; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            ResultModel model;
            // Listens to the model while it changes and fails the test when its signals, row
            // counts and indexes do not agree, which the comparison of texts alone would not
            // notice.
            QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            model.sort(column, order);
            listInBatches(model, records, batches, [&](int listed) {
                QCOMPARE(shown(model), rows(referenceOrder(records.mid(0, listed), column, order)));
            });
            for (int other = 0; other < ResultModel::ColumnCount; ++other) {
                for (const Qt::SortOrder otherOrder : {Qt::DescendingOrder, Qt::AscendingOrder}) {
                    // The model is not filled again between sorts, yet the reference starts from
                    // arrival order each time. Rows that tie must therefore return to arrival
                    // order: if a sort by name put record 7 above record 3 and both have one
                    // address, a sort by address has to put 3 first again. Sorting the current
                    // rows stably would not be enough.
                    model.sort(other, otherOrder);
                    QCOMPARE(model.sortColumn(), other);
                    QCOMPARE(model.sortOrder(), otherOrder);
                    QCOMPARE(shown(model), rows(referenceOrder(records, other, otherOrder)));
                }
            }
        }
    }
}

void tst_ResultModel::sortsAsAPlainItem_data()
{
    QTest::addColumn<QList<QStringList>>("texts");

    QTest::newRow("addresses") << QList<QStringList>{{"192.168.1.2", "b", "1"},
                                                     {"10.0.0.9", "a", "1"},
                                                     {"2.0.0.1", "c", "2"},
                                                     {"10.0.0.10", "a", "2"},
                                                     {"10.0.0.9", "d", "3"}};
    QTest::newRow("empty and case") << QList<QStringList>{
        {"", "x", "b"}, {"", "X", "B"}, {"a", "", ""}, {"A", "y", "a"}};
    QTest::newRow("texts") << QList<QStringList>{{QString::fromUtf8("Größe"), "1", "a"},
                                                 {"Grosse", "2", "b"},
                                                 {QString::fromUtf8("Z\u00e4hler"), "3", "c"},
                                                 {QString::fromLatin1("a\0b", 3), "4", "d"},
                                                 {QString::fromLatin1("a\0a", 3), "5", "e"}};
}

// The order a plain sorted list of Qt's own gives the same texts.
void tst_ResultModel::sortsAsAPlainItem()
{
    QFETCH(QList<QStringList>, texts);
    QTreeWidget plain;
    plain.setColumnCount(3);
    plain.setSortingEnabled(true);
    ResultModel model;
    for (int i = 0; i < texts.size(); ++i) {
        auto *item = new QTreeWidgetItem(texts.at(i));
        // The item's place in the input, kept where no column shows it. The model's side has the
        // same number in deviceType, so the two orders are compared as lists of numbers, even for
        // rows whose texts are equal.
        item->setData(0, Qt::UserRole, i);
        plain.addTopLevelItem(item);
        model.add(record(i, texts.at(i)));
    }
    model.listWaiting();
    for (int column = 0; column < 3; ++column) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            plain.sortByColumn(column, order);
            model.sort(column, order);
            QList<int> expected;
            QList<int> actual;
            for (int row = 0; row < plain.topLevelItemCount(); ++row) {
                expected << plain.topLevelItem(row)->data(0, Qt::UserRole).toInt();
                actual << model.record(row).deviceType;
            }
            QCOMPARE(actual, expected);
        }
    }
}

// A batch's rows reach the view as one insertion per gap they fill, never
// as a re-sort of all rows.
void tst_ResultModel::newRowsAnnouncedByRun()
{
    // No sort() call here: the expected rows rest on a new model sorting by its first column,
    // ascending.
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.add(record(0, {"b"}));
    model.add(record(1, {"d"}));
    model.listWaiting();
    // The spies start after the first two rows are listed, so they count the second batch alone.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy relaid(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy counts(&model, &ResultModel::countsChanged);
    for (const char *text : {"e", "a", "c", "a", "d", "f"})
        model.add(record(0, {QString::fromLatin1(text)}));
    // add() only queues: the six records count as waiting and the list still has its two rows
    // until listWaiting().
    QCOMPARE(model.waitingCount(), 6);
    QCOMPARE(model.rowCount(), 2);
    model.listWaiting();
    QCOMPARE(model.waitingCount(), 0);

    // a a | b | c | d | d e f
    QList<QPair<int, int>> runs;
    // Arguments 1 and 2 of rowsInserted are the first and last new row; argument 0 is the parent.
    for (const QList<QVariant> &arguments : qAsConst(inserted))
        runs.append({arguments.at(1).toInt(), arguments.at(2).toInt()});
    // The numbers also fix the order of the insertions, top to bottom, each counted with the
    // earlier ones in place. From the bottom up, the same rows would be announced as 2 to 4, 1 to
    // 1 and 0 to 1. The new d goes below the listed one, having arrived later, and so joins e and
    // f in one run.
    QCOMPARE(runs, (QList<QPair<int, int>>{{0, 1}, {3, 3}, {5, 7}}));
    QCOMPARE(relaid.count(), 0);
    // One signal for the whole batch, not one per row or run.
    QCOMPARE(counts.count(), 1);
    QStringList addresses;
    for (int row = 0; row < model.rowCount(); ++row)
        addresses << model.record(row).ipAddress;
    QCOMPARE(addresses, (QStringList{"a", "a", "b", "c", "d", "d", "e", "f"}));
}

void tst_ResultModel::unsortedListKeepsArrival()
{
    ResultModel model;
    // Column -1 means no sorting. The "0" that comes last would stand first in a list sorted by
    // text, so its place at the end shows that later batches are appended too.
    model.sort(-1);
    for (const char *text : {"c", "a", "b"})
        model.add(record(0, {QString::fromLatin1(text)}));
    model.listWaiting();
    model.add(record(0, {QStringLiteral("0")}));
    model.listWaiting();
    QStringList addresses;
    for (int row = 0; row < model.rowCount(); ++row)
        addresses << model.record(row).ipAddress;
    QCOMPARE(addresses, (QStringList{"c", "a", "b", "0"}));
}

void tst_ResultModel::filterShowsMatchingRowsWhileRowsArrive_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");

    QTest::newRow("part of an address") << "10.0" << 0 << Qt::AscendingOrder;
    QTest::newRow("another case") << "RACK" << 1 << Qt::DescendingOrder;
    QTest::newRow("beyond ASCII, another case") << QString::fromUtf8("GRÖSS") << 2 << Qt::AscendingOrder;
    QTest::newRow("in a MAC address") << "1a-2B" << 4 << Qt::DescendingOrder;
    QTest::newRow("in no row") << "nowhere" << 3 << Qt::AscendingOrder;
    // "a\0b" reads "ab" in the list.
    QTest::newRow("across a zero") << "AB" << 2 << Qt::AscendingOrder;
}

void tst_ResultModel::filterShowsMatchingRowsWhileRowsArrive()
{
    QFETCH(QString, filter);
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    const Records records = randomRecords(7, 300);

    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.sort(column, order);
    // Set before any row, then while rows are listed, then taken away and set again.
    model.setFilterText(filter);
    QCOMPARE(model.filterText(), filter);
    // The batches hold 1, 30, 2, 80 and the remaining 87 records; the last 100 of the 300 are kept
    // back for the second filtering below.
    listInBatches(model, records.mid(0, 200), {1, 30, 2, 80}, [&](int listed) {
        const Records expected = passing(referenceOrder(records.mid(0, listed), column, order), filter);
        QCOMPARE(shown(model), rows(expected));
        QCOMPARE(model.rowCount(), expected.size());
        // listedCount() includes the rows that the filter hides, while rowCount() and
        // shownRecords() hold just those that pass.
        QCOMPARE(model.listedCount(), listed);
        QCOMPARE(model.shownRecords().size(), expected.size());
    });
    model.setFilterText(QString());
    // Rows that arrived while hidden must now stand in their sorted places, not at the end.
    QCOMPARE(shown(model), rows(referenceOrder(records.mid(0, 200), column, order)));
    model.setFilterText(filter);
    for (int i = 200; i < records.size(); ++i)
        model.add(records.at(i));
    model.listWaiting();
    QCOMPARE(shown(model), rows(passing(referenceOrder(records, column, order), filter)));
    // Sorted again while filtered.
    model.sort(0, order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    QCOMPARE(shown(model), rows(passing(referenceOrder(records, 0, model.sortOrder()), filter)));
    QCOMPARE(model.shownRecords().size(), model.rowCount());
}

// An old-protocol name keeps the zero padding of its fixed field in the
// record; the list shows and filters it without, and copies and exports it
// as before.
void tst_ResultModel::paddedTextsShownWithoutPadding()
{
    ResultModel model;
    const QString padded = QString::fromLatin1("Stage-Left\0\0\0\0", 14);
    model.add(record(0, {QStringLiteral("10.71.1.101"), padded, QString::fromLatin1("OP-1\0\0", 6)}));
    model.add(record(1, {QStringLiteral("10.71.1.102"), QStringLiteral("Stage-Right")}));
    model.listWaiting();
    QCOMPARE(model.index(0, ResultModel::NameColumn).data().toString(), QStringLiteral("Stage-Left"));
    QCOMPARE(model.index(0, ResultModel::SerialColumn).data().toString(), QStringLiteral("OP-1"));
    QCOMPARE(model.record(0).name, padded);

    // The name as shown finds the row; a filter that only the padding would
    // satisfy finds none, since the filter reads the text as drawn.
    model.setFilterText(QStringLiteral("stage-left"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, ResultModel::NameColumn).data().toString(), QStringLiteral("Stage-Left"));
    model.setFilterText(QStringLiteral("OP-1"));
    QCOMPARE(model.rowCount(), 1);
    model.setFilterText(QString::fromLatin1("Left\0", 5));
    QCOMPARE(model.rowCount(), 0);

    // Copy and export take the record, as they always did.
    model.setFilterText(QString());
    QCOMPARE(model.shownRecords().first().name, padded);
    QVERIFY(ListExport::table(model.shownRecords(), ListExport::Csv)
                .contains(QLatin1String("\r\n10.71.1.101,Stage-Left,OP-1,")));
}

// The view keeps its selection and current row on the same records while
// rows come in around them, while the list is sorted again and while a
// filter hides other rows; a selected row the filter hides leaves the
// selection.
void tst_ResultModel::selectionAndCurrentStayOnTheirRecords()
{
    ResultModel model;
    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    const Records records = randomRecords(11, 120);
    for (int i = 0; i < 40; ++i)
        model.add(records.at(i));
    model.listWaiting();

    QItemSelectionModel *selection = view.selectionModel();
    // Sorted, because the selected rows change their order with each sort and only the set of
    // records matters.
    const auto selectedNumbers = [&] {
        QList<int> numbers;
        for (const QModelIndex &index : selection->selectedRows())
            numbers << model.record(index.row()).deviceType;
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    };
    // This both makes row 5 current and selects it, so with rows 9 and 30 there are three selected
    // records.
    view.setCurrentIndex(model.index(5, 0));
    selection->select(model.index(9, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(model.index(30, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QList<int> chosen = selectedNumbers();
    // Remembered by arrival number, since the row number changes with each insertion and sort.
    const int current = model.record(view.currentIndex().row()).deviceType;
    QCOMPARE(chosen.size(), 3);

    const auto check = [&] {
        QCOMPARE(selectedNumbers(), chosen);
        QVERIFY(view.currentIndex().isValid());
        QCOMPARE(model.record(view.currentIndex().row()).deviceType, current);
    };
    // Rows before, among and after the selected ones.
    for (int i = 40; i < 120; ++i) {
        // Lists 1 row at 40, then 20 each at 60, 80 and 100; the call after the loop lists the
        // last 19.
        model.add(records.at(i));
        if (i % 20 == 0)
            model.listWaiting();
    }
    model.listWaiting();
    check();
    for (int column = 0; column < ResultModel::ColumnCount; ++column) {
        // The selection is kept in persistent indexes, which a sort has to move along with their
        // records. Otherwise the same row numbers would stay selected with other records in them.
        view.sortByColumn(column, Qt::DescendingOrder);
        check();
        view.sortByColumn(column, Qt::AscendingOrder);
        check();
    }

    // A filter that one selected row (not the current one) fails.
    const BaseDeviceInfo hidden = [&] {
        for (const QModelIndex &index : selection->selectedRows()) {
            const BaseDeviceInfo info = model.record(index.row());
            if (info.deviceType != current)
                return info;
        }
        return BaseDeviceInfo();
    }();
    const BaseDeviceInfo kept = model.record(view.currentIndex().row());
    QVERIFY(hidden.deviceType >= 0);
    QString filter;
    // Looks for a text of the current record that no column of the other one contains, so that
    // filtering by it keeps the first and hides the second. Empty texts are passed over because
    // they match all records.
    for (int column = 0; column < ResultModel::ColumnCount && filter.isEmpty(); ++column) {
        const QString text = textOf(kept, column);
        if (!text.isEmpty() && passing({hidden}, text).isEmpty())
            filter = text;
    }
    QVERIFY2(!filter.isEmpty(), "the records give no text that tells the two rows apart");
    model.setFilterText(filter);
    QList<int> stillChosen;
    // The third selected record may pass the filter or not, depending on the text found, so the
    // expected selection is worked out with passing().
    for (int number : chosen) {
        if (!passing({records.at(number)}, filter).isEmpty())
            stillChosen.append(number);
    }
    QVERIFY(!stillChosen.contains(hidden.deviceType));
    QVERIFY(stillChosen.contains(current));
    QCOMPARE(selectedNumbers(), stillChosen);
    QCOMPARE(model.record(view.currentIndex().row()).deviceType, current);
    // Rows arriving under the filter keep it too.
    for (int i = 0; i < 30; ++i)
        model.add(records.at(i));
    // These are the first 30 records once more, so arrival numbers now repeat. The new copies are
    // not selected, and the numbers read from the selection must stay as they were.
    model.listWaiting();
    QCOMPARE(selectedNumbers(), stillChosen);
    QCOMPARE(model.record(view.currentIndex().row()).deviceType, current);
}

void tst_ResultModel::markReachesTheView()
{
    ResultModel model;
    // add() returns a number that stays with the record. setMark() and rowOf() take it, so a
    // record can be marked before it has a row and found after it moved.
    const int waiting = model.add(record(0, {"10.0.0.1"}));
    const int other = model.add(record(1, {"10.0.0.2"}));
    const auto mark = QSharedPointer<const ResultModel::Mark>::create(
        ResultModel::Mark{QIcon(QPixmap(8, 8)), QStringLiteral("<qt>tip</qt>"), QStringLiteral("tip")});
    // Marked while waiting: listed with its mark, and no change announced.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setMark(waiting, mark);
    // A waiting record has no row yet, so there is no cell that a view could be told to draw
    // again.
    QCOMPARE(changed.count(), 0);
    model.listWaiting();
    const QModelIndex first = model.index(model.rowOf(waiting), 0);
    QVERIFY(!qvariant_cast<QIcon>(first.data(Qt::DecorationRole)).isNull());
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), QStringLiteral("<qt>tip</qt>"));
    QCOMPARE(first.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("tip"));
    // Other cells carry no mark.
    QVERIFY(!model.index(model.rowOf(waiting), 1).data(Qt::DecorationRole).isValid());
    const QModelIndex second = model.index(model.rowOf(other), 0);
    QVERIFY(!second.data(Qt::ToolTipRole).isValid());

    // A listed row marked: the view learns it for that cell.
    model.setMark(other, mark);
    QCOMPARE(changed.count(), 1);
    // Both corners of the announced range are the same cell: only the first column carries the
    // mark.
    QCOMPARE(changed.first().at(0).toModelIndex(), second);
    QCOMPARE(changed.first().at(1).toModelIndex(), second);
    QCOMPARE(second.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("tip"));
    // Hidden by the filter: marked all the same, announced to no one.
    model.setFilterText(QStringLiteral("10.0.0.1"));
    model.setMark(other, {});
    QCOMPARE(changed.count(), 1);
    // With the filter gone the record has a row again, and its cell has to show that the mark was
    // removed while it was hidden.
    model.setFilterText(QString());
    QVERIFY(!model.index(model.rowOf(other), 0).data(Qt::ToolTipRole).isValid());
}

void tst_ResultModel::headerNamesTheColumns()
{
    ResultModel model;
    QStringList titles;
    for (int column = 0; column < model.columnCount(); ++column)
        titles << model.headerData(column, Qt::Horizontal).toString();
    // The same order as in textOf(), from the address in column 0 to the MAC address in column 4.
    // The loop runs to columnCount(), so a column too many or too few fails here as well.
    QCOMPARE(titles, (QStringList{"IP address", "Name", "Serial number", "Firmware version", "MAC address"}));
}

namespace {
BaseDeviceInfo device(int family, const QString &ip, const QString &name, const QString &serial, const QString &mac)
{
    BaseDeviceInfo info;
    info.deviceType = family;
    info.ipAddress = ip;
    info.name = name;
    info.serialNumber = serial;
    info.firmwareVersion = QStringLiteral("1.0");
    info.macAddress = mac;
    return info;
}

// The visit saved: two devices known by MAC address, two by serial number.
const Records savedVisit{
    device(NewProtocol, "10.0.0.1", "Alpha", "NP1", "00-1A-2B-3C-4D-01"),
    device(Torvane, "10.0.0.2", "Beta", "SN2", ""),
    device(OstrelDevs, "10.0.0.3", "Gamma", "0x3", "00-50-C2-00-10-03"),
    device(Torvane, "10.0.0.4", "Delta", "SN4", ""),
};

QString cells(const QAbstractItemModel &model, int row)
{
    QStringList out;
    for (int column = 0; column < model.columnCount(); ++column)
        out << model.index(row, column).data().toString();
    return out.join(QLatin1Char('|'));
}

QString cells(const BaseDeviceInfo &info, const QString &compared)
{
    return QStringList{info.ipAddress, info.name, info.serialNumber, info.firmwareVersion, info.macAddress, compared}
        .join(QLatin1Char('|'));
}
} // namespace

void tst_ResultModel::comparedWithSavedList_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    for (const int column :
         {int(ResultModel::AddressColumn), int(ResultModel::NameColumn), ResultModel::ComparedColumn}) {
        for (const int order : {int(Qt::AscendingOrder), int(Qt::DescendingOrder)})
            QTest::addRow("column %d, %s", column, order == Qt::AscendingOrder ? "ascending" : "descending")
                << column << order;
    }
}

void tst_ResultModel::comparedWithSavedList()
{
    QFETCH(int, column);
    QFETCH(int, order);
    const auto sortOrder = Qt::SortOrder(order);
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.sort(column == ResultModel::ComparedColumn ? 0 : column, sortOrder);
    QCOMPARE(model.columnCount(), 5);

    // Rows listed before the comparison are marked at once.
    const BaseDeviceInfo moved = device(Torvane, "10.0.0.20", "Beta", "SN2", "");
    model.add(savedVisit.at(0));
    model.add(moved);
    model.listWaiting();
    model.setComparison(QSharedPointer<const ListComparison>::create(savedVisit));
    QCOMPARE(model.columnCount(), 6);
    QCOMPARE(model.headerData(ResultModel::ComparedColumn, Qt::Horizontal).toString(),
             QStringLiteral("Compared with saved list"));
    if (column == ResultModel::ComparedColumn)
        model.sort(column, sortOrder);

    // Rows that come later, marked as they are listed; the missing device
    // follows once asked for, last whatever the order.
    BaseDeviceInfo renamed = savedVisit.at(2);
    renamed.name = QStringLiteral("Gamma 2");
    const BaseDeviceInfo added = device(NewProtocol, "10.0.0.9", "Epsilon", "NP9", "00:1a:2b:3c:4d:09");
    model.add(renamed);
    model.add(added);
    model.listWaiting();
    model.listMissing();

    QList<QPair<BaseDeviceInfo, QString>> expected{{savedVisit.at(0), "As saved"},
                                                   {moved, "Moved from 10.0.0.2"},
                                                   {renamed, "Changed: name (was \"Gamma\")"},
                                                   {added, "New"}};
    const auto sortText = [column](const QPair<BaseDeviceInfo, QString> &row) {
        return cells(row.first, row.second).split(QLatin1Char('|')).at(column);
    };
    std::stable_sort(expected.begin(), expected.end(), [&](const auto &a, const auto &b) {
        const int compared = sortText(a).localeAwareCompare(sortText(b));
        return sortOrder == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    QStringList wanted;
    for (const auto &row : qAsConst(expected))
        wanted << cells(row.first, row.second);
    wanted << cells(savedVisit.at(3), QStringLiteral("Not found"));
    QStringList got;
    for (int row = 0; row < model.rowCount(); ++row)
        got << cells(model, row);
    QCOMPARE(got, wanted);
    const int last = model.rowCount() - 1;
    QVERIFY(model.isMissing(last));
    QVERIFY(!model.isMissing(last - 1));
    QVERIFY(model.index(last, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model.index(0, 0).data(Qt::ForegroundRole).isValid());
    QCOMPARE(model.listedCount(), 4);
    QCOMPARE(model.missingCount(), 1);
    QCOMPARE(model.shownComparison().size(), model.rowCount());
    QCOMPARE(model.shownRecords().last().serialNumber, QStringLiteral("SN4"));

    // A new row goes among the rows heard, before the missing one; the
    // missing device answering after all takes its place among them.
    model.add(device(OldProtocol, "10.0.0.10", "Zeta", "OP10", "00-80-A3-D1-EA-10"));
    model.listWaiting();
    QVERIFY(model.isMissing(model.rowCount() - 1));
    QCOMPARE(model.rowCount(), 6);
    model.add(savedVisit.at(3));
    model.listWaiting();
    QCOMPARE(model.rowCount(), 6);
    QCOMPARE(model.missingCount(), 0);
    QVERIFY(!model.isMissing(model.rowCount() - 1));

    // Without the comparison the column goes, and a list sorted by it takes
    // the address order.
    model.setComparison({});
    QCOMPARE(model.columnCount(), 5);
    QVERIFY(model.shownComparison().isEmpty());
    if (column == ResultModel::ComparedColumn)
        QCOMPARE(model.sortColumn(), int(ResultModel::AddressColumn));
    QCOMPARE(model.rowCount(), 6);
}

void tst_ResultModel::filterTakesTheMarks()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setComparison(QSharedPointer<const ListComparison>::create(savedVisit));
    model.add(savedVisit.at(0));
    model.add(device(Torvane, "10.0.0.20", "Beta", "SN2", ""));
    model.add(device(Torvane, "10.0.0.30", "Eta", "SN30", ""));
    model.listWaiting();
    model.listMissing();
    QCOMPARE(model.rowCount(), 5);

    const auto shownTexts = [&model] {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row, 0).data().toString() + QLatin1Char(' ')
                    + model.index(row, ResultModel::ComparedColumn).data().toString();
        return out;
    };
    model.setFilterText(QStringLiteral("moved"));
    QCOMPARE(shownTexts(), (QStringList{"10.0.0.20 Moved from 10.0.0.2"}));
    model.setFilterText(QStringLiteral("not found"));
    QCOMPARE(shownTexts(), (QStringList{"10.0.0.3 Not found", "10.0.0.4 Not found"}));
    QVERIFY(model.isMissing(0));
    model.setFilterText(QStringLiteral("10.0.0.3"));
    QCOMPARE(shownTexts(), (QStringList{"10.0.0.30 New", "10.0.0.3 Not found"}));
    // The exports take what is shown, marks included.
    QCOMPARE(model.shownComparison(), (QStringList{"New", "Not found"}));
    QCOMPARE(model.shownRecords().size(), 2);
    model.setFilterText(QString());
    QCOMPARE(model.rowCount(), 5);
    // A filter set before the marks come, or before they go, reads them as
    // they are; the selected row stays on its record.
    QItemSelectionModel selection(&model);
    model.setFilterText(QStringLiteral("moved"));
    selection.setCurrentIndex(model.index(0, 0), QItemSelectionModel::ClearAndSelect);
    model.setComparison({});
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!selection.currentIndex().isValid());
    model.setComparison(QSharedPointer<const ListComparison>::create(savedVisit));
    QCOMPARE(shownTexts(), (QStringList{"10.0.0.20 Moved from 10.0.0.2"}));
    model.setFilterText(QStringLiteral("SN"));
    selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(selection.currentIndex().data().toString(), QStringLiteral("10.0.0.30"));
    model.setComparison(QSharedPointer<const ListComparison>::create(Records{savedVisit.at(1)}));
    QCOMPARE(shownTexts(), (QStringList{"10.0.0.20 Moved from 10.0.0.2", "10.0.0.30 New"}));
    QCOMPARE(selection.currentIndex().data().toString(), QStringLiteral("10.0.0.30"));
    model.setFilterText(QString());

    // A new search empties the list: the missing devices are listed again
    // only when that search is over.
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    model.listMissing();
    QCOMPARE(model.rowCount(), 1);
}

// A watch's rows: one per device, updated in place and placed again by the
// sort and the filter, the current row staying on its device; the time
// columns and the status only while watching, the rows kept after.
void tst_ResultModel::watchedRowsUpdatedInPlace()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setWatching(true);
    QCOMPARE(model.columnCount(), int(ResultModel::LastHeardColumn) + 1);
    QCOMPARE(model.headerData(ResultModel::ComparedColumn, Qt::Horizontal).toString(), QStringLiteral("Watch"));
    const QStringList addresses{QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.8")};
    QVector<int> ids;
    for (const QString &address : addresses) {
        ids.append(model.add(device(OstrelDevs, address, QStringLiteral("Hall"), QString(), QString())));
        ResultModel::WatchCells cells;
        cells.status = QStringLiteral("New at 14:03:12");
        cells.firstHeard = cells.lastHeard = QStringLiteral("14:03:12");
        model.setWatchRow(ids.last(), device(OstrelDevs, address, QStringLiteral("Hall"), QString(), QString()), cells);
    }
    model.listWaiting();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(0, ResultModel::FirstHeardColumn).data().toString(), QStringLiteral("14:03:12"));
    const QPersistentModelIndex current = model.index(0, 0);

    // The first device moves past the others and goes; one stays as it was.
    ResultModel::WatchCells gone;
    gone.status = QStringLiteral("Gone since 14:03:12");
    gone.firstHeard = gone.lastHeard = QStringLiteral("14:03:12");
    gone.gone = true;
    model.setWatchRow(ids.first(), device(OstrelDevs, QStringLiteral("10.0.0.9"), QStringLiteral("Hall"), {}, {}),
                      gone);
    model.resort();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(2, ResultModel::AddressColumn).data().toString(), QStringLiteral("10.0.0.9"));
    QCOMPARE(current.row(), 2);
    QVERIFY(model.index(2, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(!model.index(0, 0).data(Qt::ForegroundRole).isValid());
    QCOMPARE(model.shownComparison(),
             (QStringList{QStringLiteral("New at 14:03:12"), QStringLiteral("New at 14:03:12"),
                          QStringLiteral("Gone since 14:03:12")}));

    // The filter reads the status; the sort takes the time columns.
    model.setFilterText(QStringLiteral("gone since"));
    QCOMPARE(model.rowCount(), 1);
    model.setFilterText(QString());
    model.sort(ResultModel::LastHeardColumn, Qt::DescendingOrder);
    QCOMPARE(model.rowCount(), 3);

    model.setWatching(false);
    QCOMPARE(model.columnCount(), int(ResultModel::ColumnCount));
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.sortColumn(), int(ResultModel::AddressColumn));
    QVERIFY(!model.index(2, 0).data(Qt::ForegroundRole).isValid());
}

void tst_ResultModel::labelsFollowTheirDevice()
{
    ResultModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const BaseDeviceInfo roof = device(OstrelDevs, QStringLiteral("10.0.0.1"), QStringLiteral("Roof"), QString(),
                                       QStringLiteral("00:50:C2:00:10:04"));
    const BaseDeviceInfo hall =
        device(Torvane, QStringLiteral("10.0.0.2"), QStringLiteral("Hall"), QStringLiteral("SN42"), QString());
    const BaseDeviceInfo bare = device(NewProtocol, QStringLiteral("10.0.0.3"), QStringLiteral("Bare"), {}, {});
    // The same device as ROOF, its MAC address written otherwise.
    const BaseDeviceInfo roofAgain =
        device(OstrelDevs, QStringLiteral("10.0.0.4"), QStringLiteral("Roof"), {}, QStringLiteral("00-50-c2-00-10-04"));
    const auto labelOf = [&model](int id) { return model.index(model.rowOf(id), model.labelColumn()).data(); };
    const auto noteOf = [&model](int id) { return model.index(model.rowOf(id), model.noteColumn()).data(); };

    // A site without labels yet: the rows take the first one set.
    Site site;
    model.setSite(&site);
    const int roofId = model.add(roof);
    const int hallId = model.add(hall);
    const int bareId = model.add(bare);
    model.listWaiting();
    QCOMPARE(model.labelColumn(), int(ResultModel::ColumnCount));
    QCOMPARE(labelOf(roofId).toString(), QString());
    QVERIFY(model.setData(model.index(model.rowOf(roofId), model.labelColumn()), QStringLiteral(" Roof  hatch ")));
    QCOMPARE(site.annotation(roof).label, QStringLiteral("Roof hatch"));
    QCOMPARE(labelOf(roofId).toString(), QStringLiteral("Roof hatch"));
    QVERIFY(model.setData(model.index(model.rowOf(hallId), model.noteColumn()), QStringLiteral("Key at desk")));
    QCOMPARE(noteOf(hallId).toString(), QStringLiteral("Key at desk"));
    QCOMPARE(labelOf(hallId).toString(), QString());
    // Known by neither MAC address nor serial number: no label.
    QVERIFY(!(model.flags(model.index(model.rowOf(bareId), model.labelColumn())) & Qt::ItemIsEditable));
    QVERIFY(!model.setData(model.index(model.rowOf(bareId), model.labelColumn()), QStringLiteral("Spare")));
    QCOMPARE(labelOf(bareId).toString(), QString());

    // A row heard later from a labelled device shows its label.
    const int againId = model.add(roofAgain);
    model.listWaiting();
    QCOMPARE(labelOf(againId).toString(), QStringLiteral("Roof hatch"));

    // Sorted and filtered by them.
    model.sort(model.labelColumn(), Qt::DescendingOrder);
    QStringList labels;
    for (int row = 0; row < model.rowCount(); ++row)
        labels << model.index(row, model.labelColumn()).data().toString();
    QCOMPARE(labels, (QStringList{QStringLiteral("Roof hatch"), QStringLiteral("Roof hatch"), QString(), QString()}));
    model.setFilterText(QStringLiteral("at desk"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, ResultModel::NameColumn).data().toString(), QStringLiteral("Hall"));
    model.setFilterText(QString());

    // Changed in the site: shown once reloaded.
    site.setAnnotation(hall, Site::Annotation{QStringLiteral("Hall 4"), QString()});
    site.setAnnotation(roof, Site::Annotation());
    model.reloadSite();
    QCOMPARE(labelOf(hallId).toString(), QStringLiteral("Hall 4"));
    QCOMPARE(noteOf(hallId).toString(), QString());
    QCOMPARE(labelOf(roofId).toString(), QString());
    QCOMPARE(labelOf(againId).toString(), QString());

    // Another site's labels in their place; none once it is closed.
    Site other;
    other.setAnnotation(roof, Site::Annotation{QStringLiteral("Mast"), QStringLiteral("North")});
    model.setSite(&other);
    QCOMPARE(labelOf(againId).toString(), QStringLiteral("Mast"));
    QCOMPARE(noteOf(roofId).toString(), QStringLiteral("North"));
    QCOMPARE(labelOf(hallId).toString(), QString());
    model.setSite(nullptr);
    QCOMPARE(model.labelColumn(), -1);
    QCOMPARE(model.columnCount(), int(ResultModel::ColumnCount));
    QCOMPARE(model.rowCount(), 4);
}

QTEST_MAIN(tst_ResultModel)
#include "tst_resultmodel.moc"
