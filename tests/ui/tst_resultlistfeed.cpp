#include "ui/ResultItem.h"
#include "ui/ResultListFeed.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
using Batches = QList<QList<QStringList>>;

constexpr int Columns = 3;

std::unique_ptr<QTreeWidget> sortedList(int column, Qt::SortOrder order)
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setColumnCount(Columns);
    tree->setSortingEnabled(true);
    tree->sortByColumn(column, order);
    return tree;
}

template<typename Item>
Item *row(const QStringList &texts)
{
    auto *item = new Item();
    for (int column = 0; column < texts.size(); ++column)
        item->setText(column, texts.at(column));
    return item;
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
    QTest::newRow("one text only") << Batches{{{"x", "1", ""}, {"x", "2", ""}}, {{"x", "3", ""}}, {{"x", "4", ""}, {"x", "5", ""}}};
    QTest::newRow("one row at a time")
        << Batches{{{"c", "c", "c"}}, {{"a", "b", "c"}}, {{"b", "a", "c"}}, {{"a", "a", "a"}}, {{"", "", ""}}};
    QTest::newRow("empty, case and non-ASCII")
        << Batches{{{"", "x", "b"}, {QString::fromUtf8("Größe"), "X", "B"}}, {{"a", "", ""}, {"A", "y", "a"}, {"Grosse", "z", "z"}}};
}

// Where a list that sorts all its rows again after each batch puts them.
void tst_ResultListFeed::rowsTakeTheirSortedPlace()
{
    QFETCH(Batches, batches);
    for (int column = 0; column < Columns; ++column) {
        for (const Qt::SortOrder sortOrder : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            const auto resorted = sortedList(column, sortOrder);
            const auto fed = sortedList(column, sortOrder);
            ResultListFeed feed(fed.get());
            QSignalSpy resorts(fed->model(), &QAbstractItemModel::layoutChanged);
            for (const QList<QStringList> &batch : batches) {
                for (const QStringList &texts : batch) {
                    resorted->addTopLevelItem(row<QTreeWidgetItem>(texts));
                    feed.add(row<ResultItem>(texts));
                }
                // Qt sorts the plain list when its event loop turns.
                QCoreApplication::processEvents();
                feed.flush();
                QCOMPARE(order(*fed), order(*resorted));
            }
            // No sort of all rows happened, nor is one still to come.
            QTest::qWait(ResultListFeed::PaceMs * 2);
            QCOMPARE(order(*fed), order(*resorted));
            QCOMPARE(resorts.count(), 0);
        }
    }
}

void tst_ResultListFeed::rowsWaitForTheBeat()
{
    const auto tree = sortedList(0, Qt::AscendingOrder);
    // A beat and a quiet moment far longer than the test: what waits for
    // them must still wait.
    ResultListFeed feed(tree.get(), nullptr, 3600 * 1000, 3600 * 1000);
    QSignalSpy inserted(tree->model(), &QAbstractItemModel::rowsInserted);

    // The first row after a quiet moment is listed when the event loop turns.
    feed.add(row<ResultItem>({"b"}));
    QCOMPARE(tree->topLevelItemCount(), 0);
    QCOMPARE(feed.waitingCount(), 1);
    QTRY_COMPARE(tree->topLevelItemCount(), 1);

    // Rows right after it wait for the next beat, and join together.
    feed.add(row<ResultItem>({"c"}));
    feed.add(row<ResultItem>({"a"}));
    QTest::qWait(50);
    QCOMPARE(feed.waitingCount(), 2);
    QCOMPARE(tree->topLevelItemCount(), 1);
    feed.flush();
    QCOMPARE(feed.waitingCount(), 0);
    QCOMPARE(order(*tree), (QStringList{"a||", "b||", "c||"}));
    QCOMPARE(inserted.count(), 3);
}

// Rows that stop coming are listed once no row came for a moment, long
// before the next beat.
void tst_ResultListFeed::lastRowsWaitOnlyForAQuietMoment()
{
    const auto tree = sortedList(0, Qt::AscendingOrder);
    ResultListFeed feed(tree.get(), nullptr, 3600 * 1000, 20);
    feed.add(row<ResultItem>({"a"}));
    feed.flush();
    feed.add(row<ResultItem>({"b"}));
    feed.add(row<ResultItem>({"c"}));
    QCOMPARE(feed.waitingCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(tree->topLevelItemCount(), 3, 10000);
    QCOMPARE(order(*tree), (QStringList{"a||", "b||", "c||"}));
}

void tst_ResultListFeed::selectionStaysOnItsRow()
{
    const auto tree = sortedList(1, Qt::AscendingOrder);
    ResultListFeed feed(tree.get());
    feed.add(row<ResultItem>({"10.0.0.5", "m"}));
    feed.add(row<ResultItem>({"10.0.0.6", "n"}));
    feed.flush();
    QTreeWidgetItem *chosen = tree->topLevelItem(1);
    tree->setCurrentItem(chosen);

    feed.add(row<ResultItem>({"10.0.0.1", "a"}));
    feed.add(row<ResultItem>({"10.0.0.2", "b"}));
    feed.add(row<ResultItem>({"10.0.0.9", "z"}));
    feed.flush();
    QCOMPARE(tree->currentItem(), chosen);
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{chosen});
    QCOMPARE(tree->indexOfTopLevelItem(chosen), 3);
}

void tst_ResultListFeed::clearDropsWaitingRows()
{
    const auto tree = sortedList(0, Qt::AscendingOrder);
    ResultListFeed feed(tree.get());
    feed.add(row<ResultItem>({"listed"}));
    feed.flush();
    feed.add(row<ResultItem>({"waiting"}));
    feed.clear();
    QCOMPARE(feed.waitingCount(), 0);
    QCOMPARE(tree->topLevelItemCount(), 0);
    QTest::qWait(ResultListFeed::PaceMs * 2);
    QCOMPARE(tree->topLevelItemCount(), 0);

    // A row that waits when the feed goes is freed with it (the sanitizer
    // build reports a leak otherwise).
    auto leftOver = std::make_unique<ResultListFeed>(tree.get());
    leftOver->add(row<ResultItem>({"a"}));
    leftOver->flush();
    leftOver->add(row<ResultItem>({"b"}));
    leftOver.reset();
    QCOMPARE(tree->topLevelItemCount(), 1);
}

void tst_ResultListFeed::unsortedListAppends()
{
    QTreeWidget tree;
    tree.setColumnCount(Columns);
    ResultListFeed feed(&tree);
    for (const char *text : {"c", "a", "b"})
        feed.add(row<ResultItem>({QString::fromLatin1(text)}));
    feed.flush();
    QCOMPARE(order(tree), (QStringList{"c||", "a||", "b||"}));
}

QTEST_MAIN(tst_ResultListFeed)
#include "tst_resultlistfeed.moc"
