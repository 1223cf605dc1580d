/*
 * Stores every record in order of arrival in m_entries and shows them through lists of record
 * numbers: m_listed and, while a filter is set, m_filtered. add only appends; listWaiting later
 * sorts the new numbers and merges them in, telling the view of each insertion. Both lists stay in
 * the order of before(), which merging and the binary search in rowOf depend on. Waiting rows are
 * all listed together, so numbers below m_listed.size() are listed and the rest wait.
 */
#include "ui/ResultModel.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <iterator>
#include <numeric>

ResultModel::ResultModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// The returned number is the record's index in m_entries and holds until clear(), because records
// are only appended. No signal is sent: the row stays out of the view until listWaiting().
int ResultModel::add(const BaseDeviceInfo &record)
{
    m_entries.push_back(Entry{record, {}});
    return int(m_entries.size()) - 1;
}

void ResultModel::listWaiting()
{
    const int firstWaiting = m_listed.size();
    if (firstWaiting == int(m_entries.size()))
        return;
    const QVector<int> ids = sortedWaiting(firstWaiting);

    if (m_filter.isEmpty()) {
        merge(m_listed, ids, true);
    } else {
        // With a filter set the view shows m_filtered, so the full list grows silently and only
        // the passing rows are announced. Those are still sorted, as copy_if keeps the order of
        // ids.
        merge(m_listed, ids, false);
        QVector<int> passing;
        std::copy_if(ids.cbegin(), ids.cend(), std::back_inserter(passing), [this](int id) { return matches(id); });
        merge(m_filtered, passing, true);
    }
    Q_EMIT countsChanged();
}

// For texts B, A, B in waiting rows 10, 11, 12 the groups are 0, 1, 0 and, sorted ascending, A
// gets rank 0 and B rank 1. The running sums in rowsOfRank are 0, 1, 3, so row 11 goes to place 0
// and rows 10 and 12 to places 1 and 2.
QVector<int> ResultModel::sortedWaiting(int firstWaiting) const
{
    const int count = int(m_entries.size()) - firstWaiting;
    QVector<int> ids(count);
    if (m_sortColumn < 0) {
        std::iota(ids.begin(), ids.end(), firstWaiting);
        return ids;
    }
    // A beat's rows share few texts (replies of one address, one name): each
    // text is sorted once, and the rows are put in its place by a counting
    // sort in the order they came in, where a sort of the rows compared the
    // same texts over and over.
    QHash<QString, int> groupOf;
    groupOf.reserve(std::min(count, 1024));
    QVector<int> groups(count);
    QVector<int> firstOfGroup;
    for (int i = 0; i < count; ++i) {
        const int id = firstWaiting + i;
        const auto found = groupOf.constFind(textOf(m_entries[size_t(id)].record, m_sortColumn));
        if (found != groupOf.cend()) {
            groups[i] = found.value();
        } else {
            groups[i] = firstOfGroup.size();
            groupOf.insert(textOf(m_entries[size_t(id)].record, m_sortColumn), firstOfGroup.size());
            firstOfGroup.append(id);
        }
    }
    QVector<int> order = firstOfGroup;
    std::sort(order.begin(), order.end(), [this](int a, int b) { return before(a, b); });
    // Texts that differ but collate as equal share a rank: their rows then
    // keep the order they came in, as a comparison of the rows would have it.
    QVector<int> rankOfGroup(firstOfGroup.size());
    QVector<int> rowsOfRank(order.size() + 1, 0);
    int rank = -1;
    for (int i = 0; i < order.size(); ++i) {
        if (i == 0 || collated(order.at(i - 1), order.at(i)) != 0)
            ++rank;
        rankOfGroup[groups.at(order.at(i) - firstWaiting)] = rank;
    }
    for (int i = 0; i < count; ++i) {
        groups[i] = rankOfGroup.at(groups.at(i));
        ++rowsOfRank[groups.at(i) + 1];
    }
    // The counts were stored one slot up, so after summing, slot r holds the first place of rank
    // r. The loop below moves it on with each row placed.
    std::partial_sum(rowsOfRank.cbegin(), rowsOfRank.cend(), rowsOfRank.begin());
    for (int i = 0; i < count; ++i)
        ids[rowsOfRank[groups.at(i)]++] = firstWaiting + i;
    return ids;
}

// Both target and ids must already be in the order of before(). With announce set, target must be
// the list the view shows, as its places are reported as view rows.
void ResultModel::merge(QVector<int> &target, const QVector<int> &ids, bool announce)
{
    if (ids.isEmpty())
        return;
    if (!announce) {
        QVector<int> merged;
        merged.reserve(target.size() + ids.size());
        std::merge(target.cbegin(), target.cend(), ids.cbegin(), ids.cend(), std::back_inserter(merged),
                   [this](int a, int b) { return before(a, b); });
        target.swap(merged);
        return;
    }
    // Each run of new rows that falls between the same two listed rows is one
    // insertion for the view; the list is in order after each.
    const auto less = [this](int a, int b) { return before(a, b); };
    int from = 0;
    for (int first = 0; first < ids.size();) {
        // For listed texts A, C, E and new ones B, B, D, the first run is both Bs at place 1. The
        // search for D then starts at 3, just behind them, since ids are sorted, and finds place
        // 4, before E.
        const int place =
            int(std::upper_bound(target.cbegin() + from, target.cend(), ids.at(first), less) - target.cbegin());
        int last = first + 1;
        if (place < target.size()) {
            const int next = target.at(place);
            while (last < ids.size() && before(ids.at(last), next))
                ++last;
        } else {
            last = ids.size();
        }
        const int count = last - first;
        beginInsertRows(QModelIndex(), place, place + count - 1);
        target.insert(place, count, 0);
        std::copy(ids.cbegin() + first, ids.cbegin() + last, target.begin() + place);
        endInsertRows();
        from = place + count;
        first = last;
    }
}

// The filter text and sort order survive. Numbering starts again at 0, so a row number kept from
// before would come to name another record.
void ResultModel::clear()
{
    beginResetModel();
    m_entries.clear();
    m_listed.clear();
    m_filtered.clear();
    endResetModel();
    Q_EMIT countsChanged();
}

void ResultModel::setMark(int id, const QSharedPointer<const Mark> &mark)
{
    if (id < 0 || id >= int(m_entries.size()) || m_entries[size_t(id)].mark == mark)
        return;
    m_entries[size_t(id)].mark = mark;
    // A waiting row keeps its mark without a signal; the view reads it through data() once the row
    // is listed.
    if (id >= m_listed.size())
        return;
    const int row = rowOf(id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row, AddressColumn), index(row, AddressColumn),
                           {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

void ResultModel::setFilterText(const QString &text)
{
    if (text == m_filter)
        return;
    relayout(
        [this, &text] {
            m_filter = text;
            // m_listed is already in order, so the filtered copy needs no sort. Without a filter
            // m_filtered just stays empty.
            m_filtered.clear();
            if (!m_filter.isEmpty())
                std::copy_if(m_listed.cbegin(), m_listed.cend(), std::back_inserter(m_filtered),
                             [this](int id) { return matches(id); });
        },
        NoLayoutChangeHint);
    Q_EMIT countsChanged();
}

// Column -1 is accepted and brings back the order of arrival, as before() then compares row
// numbers alone.
void ResultModel::sort(int column, Qt::SortOrder order)
{
    if (column < -1 || column >= ColumnCount)
        return;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    relayout(
        [this, column, order] {
            m_sortColumn = column;
            m_sortOrder = order;
            const auto less = [this](int a, int b) { return before(a, b); };
            std::sort(m_listed.begin(), m_listed.end(), less);
            std::sort(m_filtered.begin(), m_filtered.end(), less);
        },
        VerticalSortHint);
}

// Wraps a change to the lists so that persistent indexes, such as a view's selection, follow their
// records. The record numbers must be read before change() runs, since a row may hold another
// record afterwards. A record that the new filter hides gets an invalid index.
template <typename Change> void ResultModel::relayout(Change change, LayoutChangeHint hint)
{
    Q_EMIT layoutAboutToBeChanged({}, hint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> ids(before.size());
    for (int i = 0; i < before.size(); ++i)
        ids[i] = shown().at(before.at(i).row());
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int row = rowOf(ids.at(i));
        after.append(row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, hint);
}

int ResultModel::rowOf(int id) const
{
    if (id < 0 || id >= m_listed.size())
        return -1;
    const QVector<int> &rows = shown();
    // before() never ranks two different numbers as equal, so the search lands on the id itself
    // or, when the filter hides it, on another row or the end, which gives -1.
    const auto found = std::lower_bound(rows.cbegin(), rows.cend(), id, [this](int a, int b) { return before(a, b); });
    return found != rows.cend() && *found == id ? int(found - rows.cbegin()) : -1;
}

const QString &ResultModel::textOf(const BaseDeviceInfo &record, int column)
{
    switch (column) {
    case AddressColumn:
        return record.ipAddress;
    case NameColumn:
        return record.name;
    case SerialColumn:
        return record.serialNumber;
    case FirmwareColumn:
        return record.firmwareVersion;
    default:
        return record.macAddress;
    }
}

int ResultModel::collated(int a, int b) const
{
    const QString &first = textOf(m_entries[size_t(a)].record, m_sortColumn);
    const QString &second = textOf(m_entries[size_t(b)].record, m_sortColumn);
    // Many rows share a text (replies from one address); equal texts are
    // equal to the collation too, and cost no look-up of it.
    if (first == second)
        return 0;
    const int compared = first.localeAwareCompare(second);
    return m_sortOrder == Qt::AscendingOrder ? compared : -compared;
}

// Ties fall back to the row number, which is not reversed for a descending sort: rows with the
// same text stay in order of arrival either way. This gives any two rows a definite order, so
// sorting both lists separately cannot make them disagree.
bool ResultModel::before(int a, int b) const
{
    if (m_sortColumn >= 0) {
        const int compared = collated(a, b);
        if (compared != 0)
            return compared < 0;
    }
    return a < b;
}

bool ResultModel::matches(int id) const
{
    const BaseDeviceInfo &record = m_entries[size_t(id)].record;
    for (int column = 0; column < ColumnCount; ++column) {
        if (textOf(record, column).contains(m_filter, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The row is a place in the shown list, not a number from add(). Out of range gives a default
// record.
BaseDeviceInfo ResultModel::record(int row) const
{
    if (row < 0 || row >= shown().size())
        return BaseDeviceInfo();
    return m_entries[size_t(shown().at(row))].record;
}

QList<BaseDeviceInfo> ResultModel::shownRecords() const
{
    QList<BaseDeviceInfo> records;
    records.reserve(shown().size());
    for (const int id : shown())
        records.append(m_entries[size_t(id)].record);
    return records;
}

// Follows the order of arrival and includes waiting and filtered-out rows, whereas shownRecords
// follows the view.
QList<BaseDeviceInfo> ResultModel::allRecords() const
{
    QList<BaseDeviceInfo> records;
    records.reserve(static_cast<int>(m_entries.size()));
    for (const Entry &entry : m_entries)
        records.append(entry.record);
    return records;
}

// A valid parent is a cell, and the cells of a table have no child rows.
int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown().size();
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= shown().size())
        return QVariant();
    const Entry &entry = m_entries[size_t(shown().at(index.row()))];
    switch (role) {
    case Qt::DisplayRole:
        return textOf(entry.record, index.column());
    case Qt::UserRole:
        if (index.column() == AddressColumn)
            return QVariant::fromValue(entry.record);
        break;
    case Qt::DecorationRole:
        if (index.column() == AddressColumn && entry.mark)
            return entry.mark->icon;
        break;
    case Qt::ToolTipRole:
        if (index.column() == AddressColumn && entry.mark)
            return entry.mark->toolTip;
        break;
    case Qt::AccessibleDescriptionRole:
        if (index.column() == AddressColumn && entry.mark)
            return entry.mark->description;
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The window's translations hold these titles from when its form named them.
    switch (section) {
    case AddressColumn:
        return QCoreApplication::translate("MainWindow", "IP address");
    case NameColumn:
        return QCoreApplication::translate("MainWindow", "Name");
    case SerialColumn:
        return QCoreApplication::translate("MainWindow", "Serial number");
    case FirmwareColumn:
        return QCoreApplication::translate("MainWindow", "Firmware version");
    case MacColumn:
        return QCoreApplication::translate("MainWindow", "MAC address");
    default:
        return QVariant();
    }
}
