/*
 * Keeps its own row count, starting from the rows already listed, so that readers need not touch
 * the model. Insertions and layout changes pass through changed(), which stamps the time and
 * leaves the CPU reading to the next tick().
 */
#include "RowWatch.h"

#include "ProcessFigures.h"

#include <QAbstractItemView>

RowWatch::RowWatch(QAbstractItemView *list, QObject *parent)
    : QObject(parent)
{
    QAbstractItemModel *model = list->model();
    m_rows = model->rowCount();
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (parent.isValid())
            return;
        // The first time stays when the list is emptied and filled again.
        if (m_rows == 0 && m_firstRowNs == 0) {
            m_firstRowNs = ProcessFigures::monotonicNs();
            m_cpuAtFirstRowMs = ProcessFigures::cpuMs();
        }
        // Both ends are included: rows 0 to 4 make five.
        m_rows += last - first + 1;
        changed();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &parent, int first, int last) {
        if (!parent.isValid())
            m_rows -= last - first + 1;
    });
    connect(model, &QAbstractItemModel::modelReset, this, [this, model] { m_rows = model->rowCount(); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { changed(); });
    m_tick.setInterval(50);
    connect(&m_tick, &QTimer::timeout, this, &RowWatch::tick);
    m_tick.start();
}

void RowWatch::changed()
{
    m_lastChangeNs = ProcessFigures::monotonicNs();
    m_dirty = true;
}

void RowWatch::tick()
{
    if (!m_dirty)
        return;
    // All changes since the last tick share one reading.
    m_dirty = false;
    m_cpuAtLastChangeMs = ProcessFigures::cpuMs();
}
