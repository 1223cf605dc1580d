#include "ui/ResultListFeed.h"

#include "ui/ResultItem.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

ResultListFeed::ResultListFeed(QTreeWidget *tree, QObject *parent, int paceMs, int quietMs)
    : QObject(parent)
    , m_tree(tree)
    , m_paceMs(paceMs)
    , m_quietMs(quietMs)
{
    m_beat.setSingleShot(true);
    connect(&m_beat, &QTimer::timeout, this, &ResultListFeed::flush);
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &ResultListFeed::quietCheck);
}

ResultListFeed::~ResultListFeed()
{
    qDeleteAll(m_waiting);
}

void ResultListFeed::add(ResultItem *row)
{
    m_waiting.append(row);
    m_sinceAdd.start();
    if (m_beat.isActive()) {
        // Not restarted for every row: the check looks at the time of the last.
        if (!m_quiet.isActive())
            m_quiet.start(m_quietMs);
        return;
    }
    // After a quiet moment a row is listed as soon as the event loop turns;
    // in a stream of rows, at the pace.
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : m_paceMs;
    m_beat.start(since >= m_paceMs ? 0 : int(m_paceMs - since));
}

void ResultListFeed::quietCheck()
{
    const qint64 since = m_sinceAdd.elapsed();
    if (since >= m_quietMs)
        flush();
    else
        m_quiet.start(int(m_quietMs - since));
}

void ResultListFeed::flush()
{
    m_beat.stop();
    m_quiet.stop();
    if (m_waiting.isEmpty())
        return;
    m_sinceFlush.start();
    QVector<ResultItem *> rows;
    rows.swap(m_waiting);

    if (!m_tree->isSortingEnabled()) {
        for (ResultItem *row : qAsConst(rows))
            m_tree->addTopLevelItem(row);
        return;
    }

    // The order the list sorts in: a row before another when it is less, or,
    // descending, when the other is less; equal rows keep the order they came in.
    const bool ascending = m_tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    const int column = m_tree->sortColumn();
    const auto before = [ascending, column](const ResultItem *a, const QTreeWidgetItem *b) {
        // Every row of the list came through here: all are ours.
        return ascending ? a->lessThan(*b, column) : static_cast<const ResultItem *>(b)->lessThan(*a, column);
    };
    std::stable_sort(rows.begin(), rows.end(), before);

    // Each new row's place among the rows listed now (after those it does not
    // sort before), found before the first goes in; the new rows before it
    // shift it by their number.
    const int listed = m_tree->topLevelItemCount();
    QVector<int> places(rows.size());
    int low = 0;
    for (int i = 0; i < rows.size(); ++i) {
        int high = listed;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (before(rows.at(i), m_tree->topLevelItem(middle)))
                high = middle;
            else
                low = middle + 1;
        }
        places[i] = low + i;
    }
    for (int i = 0; i < rows.size(); ++i)
        m_tree->insertTopLevelItem(places.at(i), rows.at(i));

    // Every insertion into a sorted list also asks for all rows to be sorted
    // again once the event loop turns; they are in order already. Sorting by
    // no column drops that request and moves nothing.
    m_tree->model()->sort(-1);
}

void ResultListFeed::clear()
{
    m_beat.stop();
    m_quiet.stop();
    qDeleteAll(m_waiting);
    m_waiting.clear();
    m_tree->clear();
}
