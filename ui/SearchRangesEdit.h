#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QVector>

// The search ranges as the user writes them, one entry a line, each line
// checked as it is typed. Beside a wrong line a margin shows why it is
// wrong, level with the line, and the line's text is underlined; blank
// lines are ignored.
class SearchRangesEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    struct Problem
    {
        // Counted from 1, as the user counts lines.
        int line = 0;
        QString reason;
    };

    explicit SearchRangesEdit(QWidget *parent = nullptr);

    // Shows ENTRIES one a line, as they are written.
    void setEntries(const QStringList &entries);
    // The lines that are not blank, without the blanks around them.
    QStringList entries() const;
    const QVector<Problem> &problems() const { return m_problems; }
    // The reason painted beside the line numbered LINE (from 1); empty for a
    // good or blank line.
    QString reasonAt(int line) const;

    QSize sizeHint() const override;
    // Room for a few lines beside the column of text, so that the reasons
    // named below the list never squeeze it to nothing.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The lines have been checked again after a change.
    void checked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void check();
    void placeMargin();
    void paintMargin();
    int textColumnWidth() const;
    int widestReason() const;

    QWidget *m_margin = nullptr;
    // By block number: what is wrong with each line, empty when nothing is.
    QVector<QString> m_reasons;
    QVector<Problem> m_problems;
};
