#pragma once

#include <QString>
#include <QTreeWidgetItem>
#include <QVector>

// One row of the results list. It is a plain item (type() is
// QTreeWidgetItem::Type) and sorts exactly as a plain item does: by the
// display value of the sort column, text compared locale-aware. It keeps the
// display texts at hand, so that re-sorting tens of thousands of rows, which
// the list does after every batch of new rows, does not copy two QVariants
// for every comparison. Display values other than text take the plain
// comparison.
class ResultItem : public QTreeWidgetItem
{
public:
    ResultItem();

    void setData(int column, int role, const QVariant &value) override;
    bool operator<(const QTreeWidgetItem &other) const override;

private:
    // The display text of a column, or nullptr when its display value is not
    // text (a column never set counts as empty text, as it does for a plain
    // item).
    const QString *textAt(int column) const;

    QVector<QString> m_texts;
    // One bit per column whose display value is not text; columns past 63
    // always take the plain comparison.
    quint64 m_notText = 0;
};
