#include "ui/ResultItem.h"

#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
using Rows = QList<QVariantList>;

// A list with sorting on, filled with one kind of item.
template<typename Item>
std::unique_ptr<QTreeWidget> listOf(const Rows &rows)
{
    auto tree = std::make_unique<QTreeWidget>();
    tree->setColumnCount(3);
    tree->setSortingEnabled(true);
    for (const QVariantList &row : rows) {
        auto *item = new Item();
        for (int column = 0; column < row.size(); ++column) {
            if (row.at(column).isValid())
                item->setData(column, Qt::DisplayRole, row.at(column));
        }
        tree->addTopLevelItem(item);
    }
    return tree;
}

// Each row's cells as text, top to bottom: the order the user sees.
QStringList order(const QTreeWidget &tree)
{
    QStringList out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < 3; ++column)
            cells << tree.topLevelItem(i)->data(column, Qt::DisplayRole).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}
} // namespace

class tst_ResultItem final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsAsAPlainItem_data();
    void sortsAsAPlainItem();
    void changedTextTakesItsNewPlace();
    void isAPlainItem();
};

void tst_ResultItem::sortsAsAPlainItem_data()
{
    QTest::addColumn<Rows>("rows");

    // Addresses sort as text; equal keys keep their arrival order.
    QTest::newRow("addresses") << Rows{{"192.168.1.2", "b", "1"}, {"10.0.0.9", "a", "1"}, {"2.0.0.1", "c", "2"},
                                       {"10.0.0.10", "a", "2"}, {"10.0.0.9", "d", "3"}};
    // Empty texts, a cell never set and upper and lower case.
    QTest::newRow("empty and unset") << Rows{{"", "x", "b"}, {QVariant(), "X", "B"}, {"a", "", QVariant()},
                                             {"A", "y", "a"}};
    // Text that is not ASCII, and texts that differ only after a zero.
    QTest::newRow("texts") << Rows{{QString::fromUtf8("Größe"), "1", "a"}, {"Grosse", "2", "b"},
                                   {QString::fromUtf8("Z\u00e4hler"), "3", "c"}, {QString::fromLatin1("a\0b", 3), "4", "d"},
                                   {QString::fromLatin1("a\0a", 3), "5", "e"}};
    // Numbers compare as numbers, and as text against text.
    QTest::newRow("numbers") << Rows{{10, 2.5, "9"}, {9, 10.0, 10}, {"10", -1.0, "8"}, {100, 3, "7"}};
}

void tst_ResultItem::sortsAsAPlainItem()
{
    QFETCH(Rows, rows);
    const auto plain = listOf<QTreeWidgetItem>(rows);
    const auto results = listOf<ResultItem>(rows);
    for (int column = 0; column < 3; ++column) {
        for (const Qt::SortOrder sortOrder : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            plain->sortByColumn(column, sortOrder);
            results->sortByColumn(column, sortOrder);
            QCOMPARE(order(*results), order(*plain));
        }
    }
}

void tst_ResultItem::changedTextTakesItsNewPlace()
{
    const Rows rows{{"b"}, {"c"}, {"d"}};
    const auto plain = listOf<QTreeWidgetItem>(rows);
    const auto results = listOf<ResultItem>(rows);
    for (QTreeWidget *tree : {plain.get(), results.get()}) {
        tree->sortByColumn(0, Qt::AscendingOrder);
        tree->topLevelItem(2)->setText(0, QStringLiteral("a"));
        tree->topLevelItem(1)->setData(0, Qt::EditRole, QStringLiteral("e"));
    }
    QCOMPARE(order(*results), order(*plain));
    QCOMPARE(order(*results), (QStringList{"a||", "c||", "e||"}));
}

void tst_ResultItem::isAPlainItem()
{
    ResultItem item;
    QCOMPARE(item.type(), int(QTreeWidgetItem::Type));
}

QTEST_MAIN(tst_ResultItem)
#include "tst_resultitem.moc"
