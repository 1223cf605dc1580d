#pragma once

#include "model/BaseDeviceInfo.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class ResultModel;

// Puts new rows into the sorted results list at a steady pace. Rows that
// come while the list was updated a moment ago wait in the model, and join
// the list together at the next beat: the list is laid out and painted once
// per beat, not once per reply, however fast replies come. When rows stop
// coming, those waiting are listed after a short quiet moment rather than at
// the next beat, so the last rows of a burst do not wait for the pace.
class ResultListFeed : public QObject
{
    Q_OBJECT

public:
    // The shortest time between two updates of the list. Each update lays
    // out every row and paints the list, its header and scroll bar again,
    // whatever it brings. Ten a second cost less CPU, but each update then
    // holds the window's thread longer; with 50,000 replies at once on two
    // cores the kernel dropped replies in 2 of 8 runs at ten a second and in
    // 1 of 11 at twenty-five, so the pace stays at twenty-five.
    static constexpr int PaceMs = 40;
    // How long no row must come before the waiting ones are listed: longer
    // than the workers' pace of handing records over (5 ms).
    static constexpr int QuietMs = 8;

    explicit ResultListFeed(ResultModel *model, QObject *parent = nullptr, int paceMs = PaceMs, int quietMs = QuietMs);

    // Adds RECORD to the model as a waiting row, listed at the next beat, and
    // returns the row's number in the model.
    int add(const BaseDeviceInfo &record);
    // Lists every waiting row now.
    void flush();
    // Empties the list, waiting rows included.
    void clear();

    int waitingCount() const;

private:
    void quietCheck();

    ResultModel *m_model;

    int m_paceMs;
    int m_quietMs;
    QTimer m_beat;
    QTimer m_quiet;
    QElapsedTimer m_sinceFlush;
    QElapsedTimer m_sinceAdd;
};
