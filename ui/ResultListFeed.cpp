#include "ui/ResultListFeed.h"

#include "ui/ResultModel.h"

ResultListFeed::ResultListFeed(ResultModel *model, QObject *parent, int paceMs, int quietMs)
    : QObject(parent)
    , m_model(model)
    , m_paceMs(paceMs)
    , m_quietMs(quietMs)
{
    m_beat.setSingleShot(true);
    connect(&m_beat, &QTimer::timeout, this, &ResultListFeed::flush);
    m_quiet.setSingleShot(true);
    m_quiet.setTimerType(Qt::PreciseTimer);
    connect(&m_quiet, &QTimer::timeout, this, &ResultListFeed::quietCheck);
}

int ResultListFeed::add(const BaseDeviceInfo &record)
{
    const int id = m_model->add(record);
    m_sinceAdd.start();
    if (m_beat.isActive()) {
        // Not restarted for every row: the check looks at the time of the last.
        if (!m_quiet.isActive())
            m_quiet.start(m_quietMs);
        return id;
    }
    // After a quiet moment a row is listed as soon as the event loop turns;
    // in a stream of rows, at the pace.
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : m_paceMs;
    m_beat.start(since >= m_paceMs ? 0 : int(m_paceMs - since));
    return id;
}

void ResultListFeed::quietCheck()
{
    const qint64 since = m_sinceAdd.elapsed();
    if (since >= m_quietMs)
        flush();
    else
        m_quiet.start(int(m_quietMs - since));
}

void ResultListFeed::flush()
{
    m_beat.stop();
    m_quiet.stop();
    if (m_model->waitingCount() == 0)
        return;
    m_sinceFlush.start();
    m_model->listWaiting();
}

int ResultListFeed::waitingCount() const
{
    return m_model->waitingCount();
}

void ResultListFeed::clear()
{
    m_beat.stop();
    m_quiet.stop();
    m_model->clear();
}
