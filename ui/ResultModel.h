#pragma once

#include "model/BaseDeviceInfo.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>

#include <vector>

// The rows of the results list: one per listed record, repeats kept, in the
// text order of the sort column (compared locale-aware), rows of equal text in
// the order they came in. A record joins the model waiting and is listed with
// the others waiting when listWaiting() is called: each at the place a full
// sort would give it, announced to the view one contiguous run of new rows at
// a time, so that a beat of replies costs one layout of the list however many
// it brings.
//
// A filter text shows only the rows that contain it in any column; the rows
// hidden stay listed and in order, and come back when the filter changes.
// Row numbers are those of the rows shown.
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { AddressColumn, NameColumn, SerialColumn, FirmwareColumn, MacColumn, ColumnCount };

    // What the address cell shows besides the address: an icon, a tool tip
    // and the same text for screen readers. Rows marked alike share one, so a
    // burst of replies from one address costs a pointer per row.
    struct Mark
    {
        QIcon icon;
        QString toolTip;
        QString description;
    };

    explicit ResultModel(QObject *parent = nullptr);

    // Takes RECORD as a waiting row and returns its number, by which it is
    // marked; numbers count up from 0 from the last clear().
    int add(const BaseDeviceInfo &record);
    // Lists every waiting row at its sorted place.
    void listWaiting();
    int waitingCount() const { return int(m_entries.size()) - m_listed.size(); }
    // Empties the model, waiting rows included.
    void clear();

    // Shows MARK (none when null) in the address cell of the row numbered ID,
    // waiting or listed.
    void setMark(int id, const QSharedPointer<const Mark> &mark);

    void setFilterText(const QString &text);
    QString filterText() const { return m_filter; }
    // Every listed row, shown or not.
    int listedCount() const { return m_listed.size(); }

    // The row at which the row numbered ID is shown, or -1 (waiting, or
    // hidden by the filter).
    int rowOf(int id) const;
    // The record of the row shown at ROW.
    BaseDeviceInfo record(int row) const;
    // The records of the rows shown, in the order shown.
    QList<BaseDeviceInfo> shownRecords() const;
    // Every record added since the last clear, shown, hidden or waiting.
    QList<BaseDeviceInfo> allRecords() const;

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // A column of -1 lists the rows in the order they came in.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    // The number of rows listed or shown may have changed.
    void countsChanged();

private:
    struct Entry
    {
        BaseDeviceInfo record;
        QSharedPointer<const Mark> mark;
    };

    static const QString &textOf(const BaseDeviceInfo &record, int column);
    // The sort column's texts of rows A and B compared in the list's order:
    // negative when A's comes first, 0 when the collation finds them equal.
    int collated(int a, int b) const;
    // The list's order: by the sort column's text, then by arrival. A total
    // order, so that a row's place is found by a binary search.
    bool before(int a, int b) const;
    bool matches(int id) const;
    // The waiting rows, from FIRST_WAITING on, in list order.
    QVector<int> sortedWaiting(int firstWaiting) const;
    // The rows shown: all listed rows, or those the filter lets through.
    const QVector<int> &shown() const { return m_filter.isEmpty() ? m_listed : m_filtered; }
    QVector<int> &shown() { return m_filter.isEmpty() ? m_listed : m_filtered; }
    // Puts IDS (in list order) into TARGET (in list order), announcing each
    // run of rows that lands in one gap when ANNOUNCE is set.
    void merge(QVector<int> &target, const QVector<int> &ids, bool announce);
    // Rebuilds the order by CHANGE, keeping every persistent index (the
    // view's selection and current row) on its record, or dropping it where
    // its row is no longer shown.
    template <typename Change> void relayout(Change change, LayoutChangeHint hint);

    // A std::vector moves its records as it grows, where a QVector would
    // copy every one of them.
    std::vector<Entry> m_entries;
    // Listed rows by number, in list order.
    QVector<int> m_listed;
    // Shown rows by number, in list order, while a filter is set.
    QVector<int> m_filtered;
    QString m_filter;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
