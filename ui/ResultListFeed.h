#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

class QTreeWidget;
class ResultItem;

// Puts new rows into the sorted results list at a steady pace. Rows that
// come while the list was updated a moment ago wait, and join it together at
// the next beat: the list is laid out and painted once per beat, not once
// per reply, however fast replies come. Each row goes straight to its sorted
// place, where the list would have put it by sorting all its rows again:
// after the rows of the same sort text that came before it. When rows stop
// coming, those waiting are listed after a short quiet moment rather than at
// the next beat, so the last rows of a burst do not wait for the pace.
class ResultListFeed : public QObject
{
    Q_OBJECT

public:
    // The shortest time between two updates of the list.
    static constexpr int PaceMs = 40;
    // How long no row must come before the waiting ones are listed: longer
    // than the workers' pace of handing records over (5 ms).
    static constexpr int QuietMs = 8;

    explicit ResultListFeed(QTreeWidget *tree, QObject *parent = nullptr, int paceMs = PaceMs,
                            int quietMs = QuietMs);
    ~ResultListFeed() override;

    // Takes ROW, not yet in any list, and lists it at the next beat.
    void add(ResultItem *row);
    // Lists every waiting row now.
    void flush();
    // Empties the list, waiting rows included.
    void clear();

    int waitingCount() const { return m_waiting.size(); }

private:
    QTreeWidget *m_tree;
    QVector<ResultItem *> m_waiting;
    void quietCheck();

    int m_paceMs;
    int m_quietMs;
    QTimer m_beat;
    QTimer m_quiet;
    QElapsedTimer m_sinceFlush;
    QElapsedTimer m_sinceAdd;
};
