/*
 * Keeps each row's display texts in an array of its own beside the plain tree item's storage, so
 * that sorting can compare strings in place. setData writes both, textAt hands out a pointer to
 * the kept text, and lessThan compares two such texts or falls back to the base class. A mark is
 * laid over the address cell in data() and is not written to the base item.
 */
#include "ui/ResultItem.h"

#include <QTreeWidget>

ResultItem::ResultItem()
    : QTreeWidgetItem(QTreeWidgetItem::Type)
{
}

void ResultItem::setMark(const QSharedPointer<const Mark> &mark)
{
    if (mark == m_mark)
        return;
    m_mark = mark;
    if (treeWidget())
        emitDataChanged();
}

QVariant ResultItem::data(int column, int role) const
{
    if (column == 0 && m_mark) {
        switch (role) {
        case Qt::DecorationRole:
            return m_mark->icon;
        case Qt::ToolTipRole:
            return m_mark->toolTip;
        case Qt::AccessibleDescriptionRole:
            return m_mark->description;
        default:
            break;
        }
    }
    return QTreeWidgetItem::data(column, role);
}

void ResultItem::setData(int column, int role, const QVariant &value)
{
    // A plain item keeps the edit role as the display role.
    if (column >= 0 && column < 64 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
        if (column >= m_texts.size())
            m_texts.resize(column + 1);
        const quint64 bit = quint64(1) << column;
        // The bit follows the latest value: a number set in column 2 sets mask 4 and makes
        // textAt(2) null, and a text set there later clears it. An invalid value counts as empty
        // text.
        if (value.userType() == QMetaType::QString || !value.isValid()) {
            m_notText &= ~bit;
            m_texts[column] = value.toString();
        } else {
            m_notText |= bit;
            m_texts[column] = QString();
        }
    }
    QTreeWidgetItem::setData(column, role, value);
}

const QString *ResultItem::textAt(int column) const
{
    static const QString empty;
    if (column < 0 || column >= 64)
        return nullptr;
    // The array ends at the highest column given a display value, so a column past it is empty.
    if (column >= m_texts.size())
        return &empty;
    return (m_notText >> column) & 1 ? nullptr : &m_texts.at(column);
}

bool ResultItem::operator<(const QTreeWidgetItem &other) const
{
    const QTreeWidget *tree = treeWidget();
    return lessThan(other, tree ? tree->sortColumn() : 0);
}

bool ResultItem::lessThan(const QTreeWidgetItem &other, int column) const
{
    const auto *row = dynamic_cast<const ResultItem *>(&other);
    const QString *mine = textAt(column);
    const QString *theirs = row ? row->textAt(column) : nullptr;
    if (!mine || !theirs)
        return QTreeWidgetItem::operator<(other);
    // Many rows share a text (replies from one address); equal texts are
    // equal to the collation too, and cost no look-up of it.
    if (*mine == *theirs)
        return false;
    return mine->localeAwareCompare(*theirs) < 0;
}
