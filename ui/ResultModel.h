#pragma once

#include "commissioning/ListComparison.h"
#include "commissioning/Site.h"
#include "model/BaseDeviceInfo.h"

#include <QAbstractTableModel>
#include <QHash>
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
// A device's texts are shown, and filtered, without the zero padding of
// fixed-size fields, which the records keep.
//
// A filter text shows only the rows that contain it in any column; the rows
// hidden stay listed and in order, and come back when the filter changes.
// Row numbers are those of the rows shown.
//
// Compared with a saved list, each row says in one more column what its
// device is against that list (new, moved, changed, as saved), and the
// saved devices that no row is from follow the rows heard, once asked for,
// in grey: always last, in the sort column's order among themselves.
//
// While a site is open, two columns after all others hold the installer's
// label and note of each row's device, edited in place and kept in the site
// by device: every row of that device shows them.
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { AddressColumn, NameColumn, SerialColumn, FirmwareColumn, MacColumn, ColumnCount };
    // After the device's own columns, while a comparison is set.
    static constexpr int ComparedColumn = ColumnCount;
    // While watching: the status in the compared column, then these two
    // (a site's label and note after them).
    static constexpr int FirstHeardColumn = ComparedColumn + 1;
    static constexpr int LastHeardColumn = ComparedColumn + 2;

    // What the address cell shows besides the address: an icon, a tool tip
    // and the same text for screen readers. Rows marked alike share one, so a
    // burst of replies from one address costs a pointer per row.
    struct Mark
    {
        QIcon icon;
        QString toolTip;
        QString description;
    };

    // A watched device's cells besides its record.
    struct WatchCells
    {
        QString status;
        QString firstHeard;
        QString lastHeard;
        // Greyed, as a device not heard.
        bool gone = false;
    };

    explicit ResultModel(QObject *parent = nullptr);

    // Watching, each row is a device fed once and updated in place
    // (setWatchRow), with its status and when it was first and last heard
    // in three more columns. Off, the columns go and the rows stay. Not
    // while a comparison is set or cleared.
    void setWatching(bool on);
    bool isWatching() const { return m_watching; }
    // The row numbered ID takes RECORD and CELLS; the list keeps its order
    // until resort().
    void setWatchRow(int id, const BaseDeviceInfo &record, const WatchCells &cells);
    // Puts every listed row at its place by the sort and the filter again.
    void resort();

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

    // Compares every row, listed, waiting or to come, with COMPARISON (none
    // when null), in a column of its own that exists only meanwhile.
    void setComparison(const QSharedPointer<const ListComparison> &comparison);
    bool hasComparison() const { return !m_comparison.isNull(); }
    QSharedPointer<const ListComparison> comparison() const { return m_comparison; }
    // Lists the compared list's devices that no row is from, after the
    // rows; until clear() or another comparison, and only while a
    // comparison is set. A row added later for one of them takes its place.
    void listMissing();
    // The missing devices listed, shown or not.
    int missingCount() const { return int(m_missing.size()); }
    // Whether the row shown at ROW is a missing device's, not a reply's.
    bool isMissing(int row) const;
    // Whether the row shown at ROW is a reply from a device the compared
    // list does not hold.
    bool isNew(int row) const;
    // The comparison column's texts of the rows shown, in the order shown;
    // empty without a comparison.
    QStringList shownComparison() const;

    // Shows and edits the labels and notes of SITE (none when null), which
    // outlives its use here.
    void setSite(Site *site);
    bool hasSite() const { return m_site != nullptr; }
    // Shows the site's labels and notes again, after they changed there.
    void reloadSite();
    // The label's and the note's column while a site is open, else -1.
    int labelColumn() const;
    int noteColumn() const;

    void setFilterText(const QString &text);
    QString filterText() const { return m_filter; }
    // Every listed row, shown or not.
    int listedCount() const { return m_listed.size(); }

    // The row at which the row numbered ID is shown, or -1 (waiting, or
    // hidden by the filter).
    int rowOf(int id) const;
    // The record of the row shown at ROW.
    BaseDeviceInfo record(int row) const;
    // The record of the row numbered ID, waiting, listed or hidden; an
    // empty one when there is none.
    BaseDeviceInfo recordOf(int id) const;
    // The records of the rows shown, in the order shown, missing devices'
    // last.
    QList<BaseDeviceInfo> shownRecords() const;
    // Every record added since the last clear, shown, hidden or waiting.
    QList<BaseDeviceInfo> allRecords() const;

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // A column of -1 lists the rows in the order they came in.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    // The number of rows listed or shown may have changed.
    void countsChanged();

private:
    // A row's own record: what every row costs, a search's 50,000 replies
    // alike. What only some rows have, or only while a comparison, a watch
    // or a site is there, is kept beside it (m_compared, m_watch,
    // m_annotationOf), so that a search's rows cost no more for it.
    struct Entry
    {
        BaseDeviceInfo record;
        // In m_marks; -1 when none. Rows marked alike share one.
        qint32 mark = -1;
        // The saved device it is against the comparison (-1 when none).
        qint32 device = -1;
    };

    // What COLUMN shows: one of Column, ComparedColumn, or the label's or
    // the note's, whose columns move with the comparison's.
    enum { LabelKind = ColumnCount + 1, NoteKind, FirstHeardKind, LastHeardKind };
    int kindOf(int column) const;
    const QString &textOf(const Entry &entry, int column) const;
    // The number of ENTRY, a reply's row; -1 for a missing device's.
    int idOf(const Entry &entry) const;
    // The label and note of ENTRY's device in the open site; null when none.
    const Site::Annotation *annotationOf(const Entry &entry) const;
    // Finds the labels and notes of every row in the open site again.
    void annotateAll();
    // Puts the rows in order again where the labels or notes decide it.
    void relayoutAnnotated();
    qint32 annotationSlot(const BaseDeviceInfo &record) const;
    // The sort column's texts of A and B compared in the list's order:
    // negative when A's comes first, 0 when the collation finds them equal.
    int collated(const Entry &a, const Entry &b) const;
    int collated(const QString &first, const QString &second) const;
    int collated(int a, int b) const;
    // The list's order: by the sort column's text, then by arrival. A total
    // order, so that a row's place is found by a binary search.
    bool before(int a, int b) const;
    bool matches(const Entry &entry) const;
    // Whether TEXT, as the list shows it (without zero padding), holds
    // FILTER in any case.
    static bool shownContains(const QString &text, const QString &filter);
    void compare(int id);
    // Rows of missing devices are numbered -2 down (the first -2); other
    // rows by their numbers.
    int idAt(int row) const;
    int rowOfAny(int id) const;
    const Entry &entryAt(int row) const;
    void sortMissing();
    // The rows the filter lets through, rows of missing devices too.
    void pickShown();
    // Removes the rows of missing devices, announcing it.
    void dropMissing();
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
    QSharedPointer<const ListComparison> m_comparison;
    Site *m_site = nullptr;
    // While a site is open: the site's labels and notes, one per device, by
    // the device's key; and by row number (of m_entries and of m_missing),
    // the one of the row's device, -1 when none. Empty otherwise.
    std::vector<Site::Annotation> m_annotations;
    QHash<QString, qint32> m_annotationByKey;
    std::vector<qint32> m_annotationOf;
    std::vector<qint32> m_missingAnnotationOf;
    // The marks the rows show, each once: a row holds its index.
    std::vector<QSharedPointer<const Mark>> m_marks;
    QHash<const Mark *, qint32> m_markIndex;
    // By row number while a comparison is set or while watching: the
    // compared column's text. Empty otherwise.
    std::vector<QString> m_compared;
    // The compared column's text of a missing device's row.
    QString m_missingText;
    // By row number while watching; empty otherwise, so that a search's
    // rows cost no more for it.
    std::vector<WatchCells> m_watch;
    bool m_watching = false;
    // Per saved device, the rows added from it.
    QVector<int> m_heard;
    // The missing devices while listed, and those of them shown by the
    // filter, in list order.
    std::vector<Entry> m_missing;
    QVector<int> m_missingShown;
    bool m_missingListed = false;
    int m_sortColumn = 0;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
