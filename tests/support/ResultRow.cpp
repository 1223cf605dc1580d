/*
 * Gives tests a row-based view of the results list: a row is found by number or address, and its
 * cells are then read through the model's roles. No cell widget or painting is involved.
 */
#include "ResultRow.h"

#include <QTreeView>

// Any cell of a row may be passed in; the index is moved to column 0, so all cells of a row lead
// to the same starting point.
ResultRow::ResultRow(const QModelIndex &index)
    : m_index(index.sibling(index.row(), 0))
{
}

QTreeView *ResultRow::list(const QWidget *window)
{
    return window->findChild<QTreeView *>(QStringLiteral("treeResults"));
}

int ResultRow::count(const QTreeView *list)
{
    return list->model()->rowCount();
}

ResultRow ResultRow::at(const QTreeView *list, int row)
{
    return ResultRow(list->model()->index(row, 0));
}

// Returns the first match from the top. An empty name matches any name, and a default ResultRow
// means that no row fits.
ResultRow ResultRow::withAddress(const QTreeView *list, const QString &ip, const QString &name)
{
    for (int row = 0; row < count(list); ++row) {
        const ResultRow candidate = at(list, row);
        if (candidate.text(0) == ip && (name.isEmpty() || candidate.text(1) == name))
            return candidate;
    }
    return ResultRow();
}

QList<ResultRow> ResultRow::allWithAddress(const QTreeView *list, const QString &ip)
{
    QList<ResultRow> rows;
    for (int row = 0; row < count(list); ++row) {
        const ResultRow candidate = at(list, row);
        if (candidate.text(0) == ip)
            rows.append(candidate);
    }
    return rows;
}

QModelIndex ResultRow::index(int column) const
{
    return m_index.sibling(m_index.row(), column);
}

QVariant ResultRow::data(int column, int role) const
{
    return index(column).data(role);
}

QString ResultRow::text(int column) const
{
    return data(column, Qt::DisplayRole).toString();
}

QIcon ResultRow::icon(int column) const
{
    return qvariant_cast<QIcon>(data(column, Qt::DecorationRole));
}

QString ResultRow::toolTip(int column) const
{
    return data(column, Qt::ToolTipRole).toString();
}

// The whole record hangs on column 0 under Qt::UserRole; if the model holds no such value there, a
// default-constructed record comes back.
BaseDeviceInfo ResultRow::record() const
{
    return data(0, Qt::UserRole).value<BaseDeviceInfo>();
}
