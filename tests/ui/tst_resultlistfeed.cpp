#include "ui/ResultListFeed.h"
#include "ui/ResultModel.h"

#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

namespace {
using Batches = QList<QList<QStringList>>;

constexpr int Columns = 3;

// A plain sorted list of Qt's own: the oracle of the order.
std::unique_ptr<QTreeWidget> sortedList(int column, Qt::SortOrder order)
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setColumnCount(Columns);
    tree->setSortingEnabled(true);
    tree->sortByColumn(column, order);
    return tree;
}

// The results list: a view over the model, sorted by the view's header.
struct List
{
    List(int column, Qt::SortOrder order)
    {
        view.setModel(&model);
        view.setSortingEnabled(true);
        view.sortByColumn(column, order);
    }

    ResultModel model;
    QTreeView view;
};

QTreeWidgetItem *item(const QStringList &texts)
{
    return new QTreeWidgetItem(texts);
}

// The first columns of a record: address, name, serial number.
BaseDeviceInfo row(const QStringList &texts)
{
    BaseDeviceInfo info;
    info.ipAddress = texts.value(0);
    info.name = texts.value(1);
    info.serialNumber = texts.value(2);
    return info;
}

// Each row's cells, top to bottom: the order the user sees.
QStringList order(const QTreeWidget &tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < Columns; ++column)
            cells << tree.topLevelItem(i)->text(column);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

QStringList order(const QAbstractItemModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < Columns; ++column)
            cells << model.index(i, column).data().toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}
} // namespace

class tst_ResultListFeed final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsTakeTheirSortedPlace_data();
    void rowsTakeTheirSortedPlace();
    void rowsWaitForTheBeat();
    void lastRowsWaitOnlyForAQuietMoment();
    void selectionStaysOnItsRow();
    void clearDropsWaitingRows();
    void unsortedListAppends();
};

void tst_ResultListFeed::rowsTakeTheirSortedPlace_data()
{
    QTest::addColumn<Batches>("batches");

    // Rows of one text keep the order they came in, within a batch and
    // across batches; a batch's rows land before, among and after the rows
    // already listed.
    QTest::newRow("addresses in batches")
        << Batches{{{"192.168.1.2", "b", "1"}, {"10.0.0.9", "a", "1"}},
                   {{"2.0.0.1", "c", "2"}, {"10.0.0.10", "a", "2"}, {"10.0.0.9", "d", "3"}},
                   {{"10.0.0.9", "e", "4"}, {"1.1.1.1", "a", "5"}, {"99.0.0.1", "z", "0"}, {"10.0.0.9", "a", "6"}}};
    QTest::newRow("one text only") << Batches{
        {{"x", "1", ""}, {"x", "2", ""}}, {{"x", "3", ""}}, {{"x", "4", ""}, {"x", "5", ""}}};
    QTest::newRow("one row at a time") << Batches{
        {{"c", "c", "c"}}, {{"a", "b", "c"}}, {{"b", "a", "c"}}, {{"a", "a", "a"}}, {{"", "", ""}}};
    QTest::newRow("empty, case and non-ASCII") << Batches{{{"", "x", "b"}, {QString::fromUtf8("Größe"), "X", "B"}},
                                                          {{"a", "", ""}, {"A", "y", "a"}, {"Grosse", "z", "z"}}};
}

// Where a list that sorts all its rows again after each batch puts them.
void tst_ResultListFeed::rowsTakeTheirSortedPlace()
{
    QFETCH(Batches, batches);
    for (int column = 0; column < Columns; ++column) {
        for (const Qt::SortOrder sortOrder : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const auto resorted = sortedList(column, sortOrder);
            List fed(column, sortOrder);
            ResultListFeed feed(&fed.model);
            QSignalSpy resorts(&fed.model, &QAbstractItemModel::layoutChanged);
            for (const QList<QStringList> &batch : batches) {
                for (const QStringList &texts : batch) {
                    resorted->addTopLevelItem(item(texts));
                    feed.add(row(texts));
                }
                // Qt sorts the plain list when its event loop turns.
                QCoreApplication::processEvents();
                feed.flush();
                QCOMPARE(order(fed.model), order(*resorted));
            }
            // No sort of all rows happened, nor is one still to come.
            QTest::qWait(ResultListFeed::PaceMs * 2);
            QCOMPARE(order(fed.model), order(*resorted));
            QCOMPARE(resorts.count(), 0);
        }
    }
}

void tst_ResultListFeed::rowsWaitForTheBeat()
{
    List list(0, Qt::AscendingOrder);
    // A beat and a quiet moment far longer than the test: what waits for
    // them must still wait.
    ResultListFeed feed(&list.model, nullptr, 3600 * 1000, 3600 * 1000);
    QSignalSpy inserted(&list.model, &QAbstractItemModel::rowsInserted);

    // The first row after a quiet moment is listed when the event loop turns.
    feed.add(row({"b"}));
    QCOMPARE(list.model.rowCount(), 0);
    QCOMPARE(feed.waitingCount(), 1);
    QTRY_COMPARE(list.model.rowCount(), 1);

    // Rows right after it wait for the next beat, and join together: one
    // insertion for each place they go to.
    feed.add(row({"c"}));
    feed.add(row({"a"}));
    QTest::qWait(50);
    QCOMPARE(feed.waitingCount(), 2);
    QCOMPARE(list.model.rowCount(), 1);
    feed.flush();
    QCOMPARE(feed.waitingCount(), 0);
    QCOMPARE(order(list.model), (QStringList{"a||", "b||", "c||"}));
    QCOMPARE(inserted.count(), 3);
}

// Rows that stop coming are listed once no row came for a moment, long
// before the next beat.
void tst_ResultListFeed::lastRowsWaitOnlyForAQuietMoment()
{
    List list(0, Qt::AscendingOrder);
    ResultListFeed feed(&list.model, nullptr, 3600 * 1000, 20);
    feed.add(row({"a"}));
    feed.flush();
    feed.add(row({"b"}));
    feed.add(row({"c"}));
    QCOMPARE(feed.waitingCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(list.model.rowCount(), 3, 10000);
    QCOMPARE(order(list.model), (QStringList{"a||", "b||", "c||"}));
}

void tst_ResultListFeed::selectionStaysOnItsRow()
{
    List list(1, Qt::AscendingOrder);
    ResultListFeed feed(&list.model);
    feed.add(row({"10.0.0.5", "m"}));
    feed.add(row({"10.0.0.6", "n"}));
    feed.flush();
    list.view.setCurrentIndex(list.model.index(1, 0));

    feed.add(row({"10.0.0.1", "a"}));
    feed.add(row({"10.0.0.2", "b"}));
    feed.add(row({"10.0.0.9", "z"}));
    feed.flush();
    QCOMPARE(list.view.currentIndex(), list.model.index(3, 0));
    QCOMPARE(list.model.record(3).ipAddress, QStringLiteral("10.0.0.6"));
    QCOMPARE(list.view.selectionModel()->selectedRows(), QModelIndexList{list.model.index(3, 0)});
}

void tst_ResultListFeed::clearDropsWaitingRows()
{
    List list(0, Qt::AscendingOrder);
    ResultListFeed feed(&list.model);
    feed.add(row({"listed"}));
    feed.flush();
    feed.add(row({"waiting"}));
    feed.clear();
    QCOMPARE(feed.waitingCount(), 0);
    QCOMPARE(list.model.rowCount(), 0);
    QCOMPARE(list.model.listedCount(), 0);
    QTest::qWait(ResultListFeed::PaceMs * 2);
    QCOMPARE(list.model.rowCount(), 0);

    // A row that waits when the feed goes stays in the model, waiting.
    auto leftOver = std::make_unique<ResultListFeed>(&list.model);
    leftOver->add(row({"a"}));
    leftOver->flush();
    leftOver->add(row({"b"}));
    leftOver.reset();
    QCOMPARE(list.model.rowCount(), 1);
    QCOMPARE(list.model.waitingCount(), 1);
}

void tst_ResultListFeed::unsortedListAppends()
{
    ResultModel model;
    model.sort(-1);
    ResultListFeed feed(&model);
    for (const char *text : {"c", "a", "b"})
        feed.add(row({QString::fromLatin1(text)}));
    feed.flush();
    QCOMPARE(order(model), (QStringList{"c||", "a||", "b||"}));
}

QTEST_MAIN(tst_ResultListFeed)
#include "tst_resultlistfeed.moc"
