#pragma once

#include "model/BaseDeviceInfo.h"

#include <QIcon>
#include <QPersistentModelIndex>
#include <QString>
#include <QVariant>

class QTreeView;
class QWidget;

// One row of the window's results list as a test reads it: its cells as the
// view shows them, through the view's model. Null when no row was found.
class ResultRow
{
public:
    ResultRow() = default;
    // The row of INDEX, which may be any cell of it.
    explicit ResultRow(const QModelIndex &index);

    // The list of WINDOW ("treeResults").
    static QTreeView *list(const QWidget *window);
    static int count(const QTreeView *list);
    static ResultRow at(const QTreeView *list, int row);
    // The first row, top to bottom, listing IP (and NAME when given).
    static ResultRow withAddress(const QTreeView *list, const QString &ip, const QString &name = QString());
    // Every row listing IP, top to bottom.
    static QList<ResultRow> allWithAddress(const QTreeView *list, const QString &ip);

    bool isNull() const { return !m_index.isValid(); }
    explicit operator bool() const { return !isNull(); }
    bool operator==(const ResultRow &other) const { return m_index == other.m_index; }

    int row() const { return m_index.row(); }
    QModelIndex index(int column = 0) const;
    QVariant data(int column, int role) const;
    QString text(int column) const;
    QIcon icon(int column) const;
    QString toolTip(int column) const;
    BaseDeviceInfo record() const;

private:
    QPersistentModelIndex m_index;
};
