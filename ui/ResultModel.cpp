/*
 * Supplies a table view with device records and keeps them sorted and filtered while more come in.
 * A record goes into m_entries and is known by its position there; m_listed and m_filtered hold
 * such positions in display order, and the missing devices' rows follow them. add() leaves a row
 * waiting, and listWaiting() sorts the waiting rows and merges them into the list. Cell texts for
 * display, sorting and filtering come from textOf(), which first turns the column into a kind,
 * because columns move as a comparison, a watch or a site comes and goes.
 */
#include "ui/ResultModel.h"

#include "commissioning/SiteFile.h"
#include "services/ListExport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>

#include <algorithm>
#include <functional>
#include <iterator>
#include <numeric>

ResultModel::ResultModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Nothing is announced to the view here, since the row is in neither m_listed nor m_filtered until
// listWaiting(). Its comparison and annotation are worked out at once, so both are ready when it
// is listed.
int ResultModel::add(const BaseDeviceInfo &record)
{
    m_entries.push_back(Entry{record, -1, -1});
    const int id = int(m_entries.size()) - 1;
    if (m_comparison)
        compare(id);
    // A site without labels or notes costs the rows nothing.
    if (!m_annotationByKey.isEmpty()) {
        m_annotationOf.resize(m_entries.size(), -1);
        m_annotationOf[size_t(id)] = annotationSlot(record);
    }
    return id;
}

void ResultModel::listWaiting()
{
    // Rows are listed in whole batches, so m_listed holds the numbers 0 to size - 1 in some order
    // and its size is the number of the first waiting row. With 5 listed and 8 entries, rows 5, 6
    // and 7 wait.
    const int firstWaiting = m_listed.size();
    if (firstWaiting == int(m_entries.size()))
        return;
    const QVector<int> ids = sortedWaiting(firstWaiting);
    // A device listed missing that answers after all is no longer missing.
    bool found = false;
    // compare() raised m_heard when add() took the reply, so a count above 0 means that the device
    // has a row by now.
    for (const Entry &entry : m_missing)
        found = found || (m_heard.at(entry.device) > 0);
    if (found) {
        // The missing rows go before the merge, and listMissing() builds them anew after it,
        // without the devices heard by now. When none was heard they stay, and the new rows are
        // inserted above them.
        dropMissing();
        m_missingListed = true;
    }

    if (m_filter.isEmpty()) {
        merge(m_listed, ids, true);
    } else {
        // While a filter is set the view shows m_filtered, so m_listed is merged silently: its
        // positions are not the view's row numbers.
        merge(m_listed, ids, false);
        QVector<int> passing;
        std::copy_if(ids.cbegin(), ids.cend(), std::back_inserter(passing),
                     [this](int id) { return matches(m_entries[size_t(id)]); });
        merge(m_filtered, passing, true);
    }
    if (found)
        listMissing();
    Q_EMIT countsChanged();
}

QVector<int> ResultModel::sortedWaiting(int firstWaiting) const
{
    const int count = int(m_entries.size()) - firstWaiting;
    QVector<int> ids(count);
    // Without a sort column before() compares bare numbers, so the order of arrival is already the
    // list order.
    if (m_sortColumn < 0) {
        std::iota(ids.begin(), ids.end(), firstWaiting);
        return ids;
    }
    // A beat's rows share few texts (replies of one address, one name): each
    // text is sorted once, and the rows are put in its place by a counting
    // sort in the order they came in, where a sort of the rows compared the
    // same texts over and over. The texts are told apart by an open-addressed
    // table of the groups, which allocates nothing per row.
    int buckets = 16;
    // A power of two lets the mask stand in for a modulo, and at least twice as many slots as rows
    // leaves free ones, so that the probing below comes to an end. Nine rows ask for 18 slots and
    // get 32.
    while (buckets < 2 * count)
        buckets *= 2;
    const uint mask = uint(buckets - 1);
    const uint seed = uint(qGlobalQHashSeed());
    std::vector<int> table(size_t(buckets), -1);
    // Pointers to the model's own texts, valid because nothing in this method changes the rows
    // they point into.
    std::vector<const QString *> texts;
    QVector<int> groups(count);
    for (int i = 0; i < count; ++i) {
        const QString &text = textOf(m_entries[size_t(firstWaiting + i)], m_sortColumn);
        uint slot = qHash(text, seed) & mask;
        for (;;) {
            int &group = table[slot];
            if (group < 0) {
                group = int(texts.size());
                texts.push_back(&text);
                break;
            }
            if (*texts[size_t(group)] == text)
                break;
            // Another text holds this slot: try the next one, wrapping from the last to the first.
            slot = (slot + 1) & mask;
        }
        groups[i] = table[slot];
    }
    // In the order they came in, so that texts the collation finds equal
    // keep it.
    std::vector<int> order(texts.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [this, &texts](int a, int b) { return collated(*texts[size_t(a)], *texts[size_t(b)]) < 0; });
    // Texts that differ but collate as equal share a rank: their rows then
    // keep the order they came in, as a comparison of the rows would have it.
    std::vector<int> rankOfGroup(texts.size());
    QVector<int> rowsOfRank(int(order.size()) + 1, 0);
    int rank = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        // Comparing neighbours is enough, as texts that collate as equal lie side by side after
        // the sort.
        if (i == 0 || collated(*texts[size_t(order[i - 1])], *texts[size_t(order[i])]) != 0)
            ++rank;
        rankOfGroup[size_t(order[i])] = rank;
    }
    for (int i = 0; i < count; ++i) {
        groups[i] = rankOfGroup[size_t(groups.at(i))];
        // Counted one place up, so that the running sum turns the counts into the first position
        // of each rank.
        ++rowsOfRank[groups.at(i) + 1];
    }
    // Rows 5, 6 and 7 with the texts b, a, b, ascending, have the ranks 1, 0, 1. The counts 0, 1,
    // 2 become the starts 0, 1, 3; the loop then puts 5 at 1, 6 at 0 and 7 at 2, so the result is
    // 6, 5, 7.
    std::partial_sum(rowsOfRank.cbegin(), rowsOfRank.cend(), rowsOfRank.begin());
    for (int i = 0; i < count; ++i)
        ids[rowsOfRank[groups.at(i)]++] = firstWaiting + i;
    return ids;
}

// Both lists must be in before() order. With ANNOUNCE, TARGET has to be the list that shown()
// returns, since its positions are given to the view as row numbers.
void ResultModel::merge(QVector<int> &target, const QVector<int> &ids, bool announce)
{
    if (ids.isEmpty())
        return;
    // With no view to tell, one pass over both lists builds the result, instead of shifting the
    // tail of TARGET for each run.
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
    // With a, d, f listed and b, c, e new: b lands at 1 and c also sorts before d, so both go in
    // as rows 1 to 2. The search goes on from 3, and e lands at 4, before f.
    for (int first = 0; first < ids.size();) {
        const int place =
            int(std::upper_bound(target.cbegin() + from, target.cend(), ids.at(first), less) - target.cbegin());
        int last = first + 1;
        if (place < target.size()) {
            const int next = target.at(place);
            while (last < ids.size() && before(ids.at(last), next))
                ++last;
        } else {
            // Past the last listed row nothing can split the run, so the rest goes in at once.
            last = ids.size();
        }
        const int count = last - first;
        beginInsertRows(QModelIndex(), place, place + count - 1);
        target.insert(place, count, 0);
        std::copy(ids.cbegin() + first, ids.cbegin() + last, target.begin() + place);
        endInsertRows();
        // IDS is sorted, so no later row belongs above the run just put in.
        from = place + count;
        first = last;
    }
}

// The sort, the filter, the comparison, the site and the watching mode outlast this; what belongs
// to single rows goes. Numbers start from 0 again, so those handed out earlier no longer name the
// same rows.
void ResultModel::clear()
{
    beginResetModel();
    m_entries.clear();
    m_listed.clear();
    m_filtered.clear();
    m_missing.clear();
    m_missingShown.clear();
    m_missingListed = false;
    // Set to zero rather than emptied: the comparison stays, and compare() indexes this by its
    // device numbers.
    m_heard.fill(0);
    m_watch.clear();
    m_compared.clear();
    m_marks.clear();
    m_markIndex.clear();
    m_annotationOf.clear();
    m_missingAnnotationOf.clear();
    endResetModel();
    Q_EMIT countsChanged();
}

void ResultModel::setMark(int id, const QSharedPointer<const Mark> &mark)
{
    if (id < 0 || id >= int(m_entries.size()))
        return;
    // Held here while a row shows it, so that its address names no other.
    qint32 slot = -1;
    if (mark) {
        const auto found = m_markIndex.constFind(mark.data());
        if (found != m_markIndex.cend()) {
            slot = found.value();
        } else {
            // Marks are appended one by one and given up together in clear(), so the index kept in
            // a row stays valid until then.
            slot = qint32(m_marks.size());
            m_marks.push_back(mark);
            m_markIndex.insert(mark.data(), slot);
        }
    }
    if (m_entries[size_t(id)].mark == slot)
        return;
    m_entries[size_t(id)].mark = slot;
    // A waiting row has no place in the view yet; its mark shows once it is listed.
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
            // Set inside the change, not before it: relayout() first reads the ids of the old rows
            // through shown(), which chooses its list by m_filter.
            m_filter = text;
            pickShown();
        },
        NoLayoutChangeHint);
    Q_EMIT countsChanged();
}

// Picks from m_listed in its order, so m_listed must be sorted before this runs. Without a filter
// m_filtered stays empty, as shown() then returns m_listed itself.
void ResultModel::pickShown()
{
    m_filtered.clear();
    if (!m_filter.isEmpty())
        std::copy_if(m_listed.cbegin(), m_listed.cend(), std::back_inserter(m_filtered),
                     [this](int id) { return matches(m_entries[size_t(id)]); });
    m_missingShown.clear();
    for (int i = 0; i < int(m_missing.size()); ++i) {
        if (matches(m_missing[size_t(i)]))
            m_missingShown.append(i);
    }
    sortMissing();
}

void ResultModel::sort(int column, Qt::SortOrder order)
{
    if (column < -1 || column >= columnCount())
        return;
    if (column == m_sortColumn && order == m_sortOrder)
        return;
    relayout(
        [this, column, order] {
            m_sortColumn = column;
            m_sortOrder = order;
            const auto less = [this](int a, int b) { return before(a, b); };
            // std::sort is not stable, yet the result is fixed, as before() breaks ties by number.
            // A new order lets the same rows through the filter, so m_filtered is sorted in place
            // and not picked again.
            std::sort(m_listed.begin(), m_listed.end(), less);
            std::sort(m_filtered.begin(), m_filtered.end(), less);
            sortMissing();
        },
        VerticalSortHint);
}

// The persistent indexes are turned into row ids before CHANGE and looked up again after it.
// CHANGE may reorder or filter, but must leave the contents of m_missing and the columns alone:
// the ids of missing rows are positions in m_missing, and columns are carried over by number.
template <typename Change> void ResultModel::relayout(Change change, LayoutChangeHint hint)
{
    Q_EMIT layoutAboutToBeChanged({}, hint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> ids(before.size());
    for (int i = 0; i < before.size(); ++i)
        ids[i] = idAt(before.at(i).row());
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int row = rowOfAny(ids.at(i));
        after.append(row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, hint);
}

// The binary search needs shown() to be in before() order. For a row hidden by the filter it ends
// at another row's place or at the end, which the last line tells apart from a hit.
int ResultModel::rowOf(int id) const
{
    if (id < 0 || id >= m_listed.size())
        return -1;
    const QVector<int> &rows = shown();
    const auto found = std::lower_bound(rows.cbegin(), rows.cend(), id, [this](int a, int b) { return before(a, b); });
    return found != rows.cend() && *found == id ? int(found - rows.cbegin()) : -1;
}

// Kinds and column numbers overlap and must not be mixed: LabelKind is 6, but column 6 while
// watching is FirstHeardColumn and gives FirstHeardKind, 8. A column of -1, for no sorting, comes
// back as it is.
int ResultModel::kindOf(int column) const
{
    if (column < ColumnCount)
        return column;
    if ((m_comparison || m_watching) && column == ComparedColumn)
        return ComparedColumn;
    if (m_watching && column == FirstHeardColumn)
        return FirstHeardKind;
    if (m_watching && column == LastHeardColumn)
        return LastHeardKind;
    // COLUMN is at least ColumnCount here, so the -1 that labelColumn() and noteColumn() return
    // without a site matches nothing.
    if (column == labelColumn())
        return LabelKind;
    if (column == noteColumn())
        return NoteKind;
    return -1;
}

// The first column after the device's own and those of a comparison or a watch: 5 with neither, 6
// with a comparison, 8 while watching. columnCount() reckons the same way, and the two have to
// stay in step.
int ResultModel::labelColumn() const
{
    if (!m_site)
        return -1;
    return m_watching ? int(LastHeardColumn) + 1 : int(ColumnCount) + (m_comparison ? 1 : 0);
}

int ResultModel::noteColumn() const
{
    return m_site ? labelColumn() + 1 : -1;
}

// Goes by the address of ENTRY, so it must be a reference into m_entries or m_missing; a copy
// would pass for a missing device. std::less orders pointers into different arrays too, where the
// plain operators promise no result.
int ResultModel::idOf(const Entry &entry) const
{
    const std::less<const Entry *> less;
    const Entry *const first = m_entries.data();
    if (less(&entry, first) || !less(&entry, first + m_entries.size()))
        return -1;
    return int(&entry - first);
}

// Returns a reference so that sorting and filtering copy no text. It holds only until the model's
// data changes; where a row has no such text it is the static empty string, which outlives the
// call.
const QString &ResultModel::textOf(const Entry &entry, int column) const
{
    static const QString none;
    const BaseDeviceInfo &record = entry.record;
    switch (kindOf(column)) {
    case AddressColumn:
        return record.ipAddress;
    case NameColumn:
        return record.name;
    case SerialColumn:
        return record.serialNumber;
    case FirmwareColumn:
        return record.firmwareVersion;
    case ComparedColumn: {
        const int id = idOf(entry);
        if (id < 0)
            return m_missingText;
        return size_t(id) < m_compared.size() ? m_compared[size_t(id)] : none;
    }
    case LabelKind:
    case NoteKind: {
        const Site::Annotation *annotation = annotationOf(entry);
        if (!annotation)
            return none;
        return kindOf(column) == LabelKind ? annotation->label : annotation->note;
    }
    case FirstHeardKind:
    case LastHeardKind: {
        // Only the replies' rows are watched, not the saved list's missing.
        const int id = idOf(entry);
        if (id < 0 || size_t(id) >= m_watch.size())
            return none;
        const WatchCells &cells = m_watch[size_t(id)];
        return kindOf(column) == FirstHeardKind ? cells.firstHeard : cells.lastHeard;
    }
    default:
        return record.macAddress;
    }
}

// Goes from the entry to its position in m_entries or m_missing, and from there to a slot in
// m_annotations. The slot vectors are empty while the site holds no annotation, hence the size
// checks.
const Site::Annotation *ResultModel::annotationOf(const Entry &entry) const
{
    qint32 slot = -1;
    const int id = idOf(entry);
    if (id >= 0) {
        if (size_t(id) < m_annotationOf.size())
            slot = m_annotationOf[size_t(id)];
    } else {
        const std::less<const Entry *> less;
        const Entry *const first = m_missing.data();
        if (!less(&entry, first) && less(&entry, first + m_missing.size())
            && size_t(&entry - first) < m_missingAnnotationOf.size())
            slot = m_missingAnnotationOf[size_t(&entry - first)];
    }
    return slot < 0 ? nullptr : &m_annotations[size_t(slot)];
}

qint32 ResultModel::annotationSlot(const BaseDeviceInfo &record) const
{
    if (m_annotationByKey.isEmpty())
        return -1;
    const QString key = Site::deviceKey(record);
    return key.isEmpty() ? -1 : m_annotationByKey.value(key, -1);
}

// Everything is built again, as a slot is a position in m_annotations and one annotation more or
// less can shift the others. The early returns leave the slot vectors empty, which annotationOf()
// reads as no annotation.
void ResultModel::annotateAll()
{
    m_annotations.clear();
    m_annotationByKey.clear();
    m_annotationOf.clear();
    m_missingAnnotationOf.clear();
    if (!m_site)
        return;
    const QMap<QString, Site::Annotation> &annotations = m_site->annotations();
    for (auto it = annotations.cbegin(); it != annotations.cend(); ++it) {
        m_annotationByKey.insert(it.key(), qint32(m_annotations.size()));
        m_annotations.push_back(it.value());
    }
    if (m_annotationByKey.isEmpty())
        return;
    m_annotationOf.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        m_annotationOf.push_back(annotationSlot(entry.record));
    m_missingAnnotationOf.reserve(m_missing.size());
    for (const Entry &entry : m_missing)
        m_missingAnnotationOf.push_back(annotationSlot(entry.record));
}

void ResultModel::setSite(Site *site)
{
    if (site == m_site)
        return;
    if (m_site) {
        // The sort column goes with the columns.
        if (m_sortColumn >= labelColumn())
            sort(AddressColumn, Qt::AscendingOrder);
        // The column numbers are read while m_site is still set, since both become -1 without it.
        beginRemoveColumns(QModelIndex(), labelColumn(), noteColumn());
        m_site = nullptr;
        endRemoveColumns();
    }
    if (site) {
        // columnCount() does not count the site yet, so it is the first new column: with 5 columns
        // before, 5 and 6 come in.
        beginInsertColumns(QModelIndex(), columnCount(), columnCount() + 1);
        m_site = site;
        endInsertColumns();
    }
    reloadSite();
}

void ResultModel::reloadSite()
{
    annotateAll();
    if (m_site && rowCount() > 0)
        Q_EMIT dataChanged(index(0, labelColumn()), index(rowCount() - 1, noteColumn()), {Qt::DisplayRole});
    relayoutAnnotated();
    Q_EMIT countsChanged();
}

void ResultModel::relayoutAnnotated()
{
    // Sorted or filtered by what changed: laid out again.
    const int sortKind = kindOf(m_sortColumn);
    // A filter reads the label and note columns as well, so with one set other rows may pass now,
    // whatever the sort column is.
    if (sortKind != LabelKind && sortKind != NoteKind && m_filter.isEmpty())
        return;
    relayout(
        [this] {
            const auto less = [this](int a, int b) { return before(a, b); };
            std::sort(m_listed.begin(), m_listed.end(), less);
            sortMissing();
            pickShown();
        },
        NoLayoutChangeHint);
}

Qt::ItemFlags ResultModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // A device known by neither a MAC address nor a serial number cannot be
    // told again on the next visit: it takes no label.
    const int kind = index.isValid() ? kindOf(index.column()) : -1;
    if ((kind == LabelKind || kind == NoteKind) && !Site::deviceKey(entryAt(index.row()).record).isEmpty())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ResultModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_site || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const BaseDeviceInfo record = entryAt(index.row()).record;
    // Starts from what the site holds now, so that an edit of the label keeps the note and the
    // other way round.
    Site::Annotation annotation = m_site->annotation(record);
    // One line, as long as a site file keeps it.
    const QString text = value.toString().simplified();
    // A text over the limit is cut to it, not refused.
    if (kindOf(index.column()) == LabelKind)
        annotation.label = text.left(SiteFile::MaxTextLength);
    else
        annotation.note = text.left(SiteFile::MaxNoteLength);
    // The model shows copies of the site's annotations, so the site is written first and the
    // copies are then taken again.
    m_site->setAnnotation(record, annotation);
    // Every row of the device shows it.
    annotateAll();
    Q_EMIT dataChanged(this->index(0, labelColumn()), this->index(rowCount() - 1, noteColumn()),
                       {Qt::DisplayRole, Qt::EditRole});
    relayoutAnnotated();
    return true;
}

int ResultModel::collated(int a, int b) const
{
    return collated(m_entries[size_t(a)], m_entries[size_t(b)]);
}

int ResultModel::collated(const Entry &a, const Entry &b) const
{
    return collated(textOf(a, m_sortColumn), textOf(b, m_sortColumn));
}

// Descending order turns the sign here and not in before(), so rows of equal text stay in order of
// arrival in both directions.
int ResultModel::collated(const QString &first, const QString &second) const
{
    // Many rows share a text (replies from one address); equal texts are
    // equal to the collation too, and cost no look-up of it.
    if (first == second)
        return 0;
    const int compared = first.localeAwareCompare(second);
    return m_sortOrder == Qt::AscendingOrder ? compared : -compared;
}

// Two different rows do not compare as equal: of rows 4 and 9 with the same name, 4 comes first.
// rowOf() and merge() need this to find one exact place.
bool ResultModel::before(int a, int b) const
{
    if (m_sortColumn >= 0) {
        const int compared = collated(a, b);
        if (compared != 0)
            return compared < 0;
    }
    return a < b;
}

// Reads the columns present at the moment, those of a comparison, a watch or a site included, so a
// change to their texts can change which rows pass.
bool ResultModel::matches(const Entry &entry) const
{
    for (int column = 0; column < columnCount(); ++column) {
        if (shownContains(textOf(entry, column), m_filter))
            return true;
    }
    return false;
}

bool ResultModel::shownContains(const QString &text, const QString &filter)
{
    // The padding of a fixed field is at its end: a view without it costs
    // no copy, so that a filter over many padded rows allocates nothing.
    QStringView view(text);
    while (!view.isEmpty() && view.at(view.size() - 1).isNull())
        view.chop(1);
    if (!view.contains(QChar(0)))
        return view.contains(QStringView(filter), Qt::CaseInsensitive);
    // A zero is left inside the text. This is the function data() shows texts through, so the
    // filter searches what is seen.
    return ListExport::withoutPadding(text).contains(filter, Qt::CaseInsensitive);
}

// Needs a comparison, and m_heard sized for it. It must run once per row and comparison, as it
// adds to the device's count; setComparison() starts the counts from zero before it goes over the
// rows.
void ResultModel::compare(int id)
{
    Entry &entry = m_entries[size_t(id)];
    const ListComparison::Outcome outcome = m_comparison->compare(entry.record);
    if (m_compared.size() < m_entries.size())
        m_compared.resize(m_entries.size());
    m_compared[size_t(id)] = ListComparison::text(outcome);
    entry.device = outcome.device;
    if (entry.device >= 0)
        ++m_heard[entry.device];
}

void ResultModel::setComparison(const QSharedPointer<const ListComparison> &comparison)
{
    if (comparison == m_comparison)
        return;
    // The missing rows carry device numbers of the old comparison, which mean nothing in another.
    dropMissing();
    if (!comparison) {
        // The column goes: a list sorted by it takes the first column's order.
        if (m_sortColumn == ComparedColumn)
            sort(AddressColumn, Qt::AscendingOrder);
        beginRemoveColumns(QModelIndex(), ComparedColumn, ComparedColumn);
        m_comparison.reset();
        m_heard.clear();
        // Swapped with an empty vector to give the memory back, which clear() would keep.
        std::vector<QString>().swap(m_compared);
        for (Entry &entry : m_entries)
            entry.device = -1;
        endRemoveColumns();
    } else {
        const bool added = !m_comparison;
        // A first comparison brings the column in. One that replaces another finds it there, and
        // its new texts are announced by dataChanged() below.
        if (added)
            beginInsertColumns(QModelIndex(), ComparedColumn, ComparedColumn);
        m_comparison = comparison;
        m_heard = QVector<int>(m_comparison->deviceCount(), 0);
        for (int id = 0; id < int(m_entries.size()); ++id)
            compare(id);
        if (added) {
            endInsertColumns();
        } else if (rowCount() > 0) {
            Q_EMIT dataChanged(index(0, ComparedColumn), index(rowCount() - 1, ComparedColumn), {Qt::DisplayRole});
        }
        // The column's texts are new: a list sorted or filtered by them is
        // laid out again.
        if (m_sortColumn == ComparedColumn) {
            relayout(
                [this] {
                    const auto less = [this](int a, int b) { return before(a, b); };
                    std::sort(m_listed.begin(), m_listed.end(), less);
                    std::sort(m_filtered.begin(), m_filtered.end(), less);
                },
                VerticalSortHint);
        }
    }
    // The marks are texts the filter reads: the rows it lets through change
    // with them.
    if (!m_filter.isEmpty())
        relayout([this] { pickShown(); }, NoLayoutChangeHint);
    Q_EMIT countsChanged();
}

void ResultModel::listMissing()
{
    // A watch lists the saved devices as its own rows.
    if (!m_comparison || m_watching || (m_missingListed && !m_missing.empty()))
        return;
    m_missingListed = true;
    std::vector<Entry> missing;
    for (int device = 0; device < m_comparison->deviceCount(); ++device) {
        // No row is from this device, waiting rows included, since add() counts a reply at once.
        if (m_heard.at(device) == 0)
            missing.push_back(Entry{m_comparison->savedDevice(device), -1, device});
    }
    if (missing.empty())
        return;
    // None is shown before its rows are announced below.
    m_missing.swap(missing);
    m_missingText = ListComparison::missingText();
    // m_missing has to be filled before this and the filter below: textOf() and annotationOf()
    // find a missing device's entry by its address in that vector.
    m_missingAnnotationOf.clear();
    if (!m_annotationByKey.isEmpty()) {
        for (const Entry &entry : m_missing)
            m_missingAnnotationOf.push_back(annotationSlot(entry.record));
    }
    QVector<int> shownMissing;
    for (int i = 0; i < int(m_missing.size()); ++i) {
        if (m_filter.isEmpty() || matches(m_missing[size_t(i)]))
            shownMissing.append(i);
    }
    // Missing rows follow the others: after 10 shown rows, 3 missing devices take rows 10 to 12.
    const int first = shown().size();
    if (!shownMissing.isEmpty())
        beginInsertRows(QModelIndex(), first, first + shownMissing.size() - 1);
    // rowCount() counts m_missingShown, so it is set between the begin and the end call, where the
    // view expects the number of rows to change.
    m_missingShown = shownMissing;
    sortMissing();
    if (!shownMissing.isEmpty())
        endInsertRows();
    Q_EMIT countsChanged();
}

void ResultModel::dropMissing()
{
    m_missingListed = false;
    if (m_missing.empty())
        return;
    const int first = shown().size();
    if (!m_missingShown.isEmpty())
        beginRemoveRows(QModelIndex(), first, first + m_missingShown.size() - 1);
    // Kept aside, as m_missingShown is already empty when the end call is due.
    const bool announced = !m_missingShown.isEmpty();
    m_missing.clear();
    m_missingShown.clear();
    m_missingAnnotationOf.clear();
    if (announced)
        endRemoveRows();
    Q_EMIT countsChanged();
}

// Sorts positions in m_missing, so before(), which looks its numbers up in m_entries, cannot serve
// here. Ties keep the order of the saved devices' numbers, in which listMissing() filled
// m_missing.
void ResultModel::sortMissing()
{
    std::sort(m_missingShown.begin(), m_missingShown.end(), [this](int a, int b) {
        if (m_sortColumn >= 0) {
            const int compared = collated(m_missing[size_t(a)], m_missing[size_t(b)]);
            if (compared != 0)
                return compared < 0;
        }
        return a < b;
    });
}

bool ResultModel::isMissing(int row) const
{
    return row >= shown().size() && row < rowCount();
}

bool ResultModel::isNew(int row) const
{
    return m_comparison && row >= 0 && row < shown().size() && entryAt(row).device < 0;
}

// Position 0 in m_missing gives -2 and position 3 gives -5, which rowOfAny() turns back by -2 -
// (-5) = 3. This leaves -1 free to mean no row. ROW must be one that rowCount() covers.
int ResultModel::idAt(int row) const
{
    if (row < shown().size())
        return shown().at(row);
    return -2 - m_missingShown.at(row - shown().size());
}

int ResultModel::rowOfAny(int id) const
{
    if (id >= 0)
        return rowOf(id);
    const int at = m_missingShown.indexOf(-2 - id);
    return at < 0 ? -1 : shown().size() + at;
}

// ROW must be from 0 to rowCount() - 1, as callers check and this does not. The reference holds
// until m_entries or m_missing changes.
const ResultModel::Entry &ResultModel::entryAt(int row) const
{
    if (row < shown().size())
        return m_entries[size_t(shown().at(row))];
    return m_missing[size_t(m_missingShown.at(row - shown().size()))];
}

QStringList ResultModel::shownComparison() const
{
    QStringList texts;
    if (!m_comparison && !m_watching)
        return texts;
    texts.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        texts.append(textOf(entryAt(row), ComparedColumn));
    return texts;
}

BaseDeviceInfo ResultModel::record(int row) const
{
    if (row < 0 || row >= rowCount())
        return BaseDeviceInfo();
    return entryAt(row).record;
}

BaseDeviceInfo ResultModel::recordOf(int id) const
{
    if (id < 0 || id >= int(m_entries.size()))
        return BaseDeviceInfo();
    return m_entries[size_t(id)].record;
}

QList<BaseDeviceInfo> ResultModel::shownRecords() const
{
    QList<BaseDeviceInfo> records;
    records.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        records.append(entryAt(row).record);
    return records;
}

QList<BaseDeviceInfo> ResultModel::allRecords() const
{
    QList<BaseDeviceInfo> records;
    records.reserve(static_cast<int>(m_entries.size()));
    for (const Entry &entry : m_entries)
        records.append(entry.record);
    return records;
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shown().size() + m_missingShown.size();
}

// The watch's three columns include the compared one, so a comparison adds nothing while watching:
// 8 columns then, 6 with a comparison alone, 5 with neither, and 2 more with a site.
int ResultModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return (m_watching ? int(LastHeardColumn) + 1 : int(ColumnCount) + (m_comparison ? 1 : 0)) + (m_site ? 2 : 0);
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return QVariant();
    const Entry &entry = entryAt(index.row());
    // Missing devices have no mark: listMissing() makes their entries with -1, and setMark()
    // reaches m_entries alone.
    const Mark *const mark = entry.mark < 0 ? nullptr : m_marks[size_t(entry.mark)].data();
    const bool missing = isMissing(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // As a person reads it; the record keeps the padding as sent.
        return ListExport::withoutPadding(textOf(entry, index.column()));
    case Qt::ForegroundRole:
        // A device of the saved list, not a reply: greyed as a disabled text.
        if (missing
            || (m_watching && size_t(idAt(index.row())) < m_watch.size() && m_watch[size_t(idAt(index.row()))].gone))
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        break;
    case Qt::UserRole:
        if (index.column() == AddressColumn)
            return QVariant::fromValue(entry.record);
        break;
    case Qt::DecorationRole:
        if (index.column() == AddressColumn && mark)
            return mark->icon;
        break;
    case Qt::ToolTipRole:
        if (index.column() == AddressColumn && mark)
            return mark->toolTip;
        // Given on all cells of a missing row, while the description for screen readers below is
        // on its address cell alone.
        if (missing)
            return tr("In the saved list, not heard in this search");
        break;
    case Qt::AccessibleDescriptionRole:
        if (index.column() == AddressColumn && mark)
            return mark->description;
        if (missing && index.column() == AddressColumn)
            return tr("Not found: in the saved list, not heard in this search");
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
    switch (kindOf(section)) {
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
    case ComparedColumn:
        return m_watching ? tr("Watch") : ListExport::comparedTitle();
    case FirstHeardKind:
        return tr("First heard");
    case LastHeardKind:
        return tr("Last heard");
    case LabelKind:
        return Site::labelTitle();
    case NoteKind:
        return Site::noteTitle();
    default:
        return QVariant();
    }
}

void ResultModel::setWatching(bool on)
{
    if (on == m_watching)
        return;
    // The columns change in more than one place: the view lays the list out
    // again, as after a new search.
    beginResetModel();
    m_watching = on;
    if (!on) {
        m_watch.clear();
        // The watch's status texts go with its column.
        if (!m_comparison)
            std::vector<QString>().swap(m_compared);
    }
    // columnCount() already goes by the new mode. With no comparison or site, switching off leaves
    // 5 columns, so a list sorted by column 7 goes back to the addresses. The members are set
    // directly, as the model reset covers the new layout.
    if (m_sortColumn >= columnCount()) {
        m_sortColumn = AddressColumn;
        m_sortOrder = Qt::AscendingOrder;
    }
    const auto less = [this](int a, int b) { return before(a, b); };
    std::sort(m_listed.begin(), m_listed.end(), less);
    // Comes after the sort, as the filtered rows are picked in the order of m_listed.
    pickShown();
    endResetModel();
    Q_EMIT countsChanged();
}

void ResultModel::setWatchRow(int id, const BaseDeviceInfo &record, const WatchCells &cells)
{
    if (!m_watching || id < 0 || id >= int(m_entries.size()))
        return;
    // add() does not grow this vector, so rows fed since the last update get their empty cells
    // here.
    if (m_watch.size() < m_entries.size())
        m_watch.resize(m_entries.size());
    if (m_compared.size() < m_entries.size())
        m_compared.resize(m_entries.size());
    // The record alone is replaced; the row keeps its number and its mark.
    m_entries[size_t(id)].record = record;
    m_compared[size_t(id)] = cells.status;
    if (!m_annotationByKey.isEmpty()) {
        // The new record may give another device key, so its annotation is looked up again.
        m_annotationOf.resize(m_entries.size(), -1);
        m_annotationOf[size_t(id)] = annotationSlot(record);
    }
    m_watch[size_t(id)] = cells;
    const int row = rowOf(id);
    if (row >= 0)
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// One layout serves all the setWatchRow() calls made before it. The filter runs again too, as
// changed texts may match it now or no longer.
void ResultModel::resort()
{
    relayout(
        [this] {
            const auto less = [this](int a, int b) { return before(a, b); };
            std::sort(m_listed.begin(), m_listed.end(), less);
            pickShown();
        },
        VerticalSortHint);
    Q_EMIT countsChanged();
}
