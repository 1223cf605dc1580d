#pragma once

#include <QIcon>
#include <QSharedPointer>
#include <QString>
#include <QTreeWidgetItem>
#include <QVector>

// One row of the results list. It is a plain item (type() is
// QTreeWidgetItem::Type) and sorts exactly as a plain item does: by the
// display value of the sort column, text compared locale-aware. It keeps the
// display texts at hand, so that finding a new row's place among tens of
// thousands, or sorting them all by another column, does not copy two
// QVariants for every comparison. Display values other than text take the
// plain comparison.
//
// Its address cell may carry a mark (an icon, a tool tip and the same text
// for screen readers) shared with every row marked alike: a burst of replies
// from one address then costs a pointer per row, not three values.
class ResultItem : public QTreeWidgetItem
{
public:
    struct Mark
    {
        QIcon icon;
        QString toolTip;
        QString description;
    };

    ResultItem();

    // Shows MARK in the address cell (none when null), and tells the list
    // when the row is in one.
    void setMark(const QSharedPointer<const Mark> &mark);

    QVariant data(int column, int role) const override;
    void setData(int column, int role, const QVariant &value) override;
    bool operator<(const QTreeWidgetItem &other) const override;
    // The same comparison by a given column: a row that is not yet in the
    // list has no sort column of its own to read. Where a display value is
    // not text, this takes the plain comparison, which reads the sort column
    // from the list the row is in.
    bool lessThan(const QTreeWidgetItem &other, int column) const;

private:
    // The display text of a column, or nullptr when its display value is not
    // text (a column never set counts as empty text, as it does for a plain
    // item).
    const QString *textAt(int column) const;

    QVector<QString> m_texts;
    QSharedPointer<const Mark> m_mark;
    // One bit per column whose display value is not text; columns past 63
    // always take the plain comparison.
    quint64 m_notText = 0;
};
