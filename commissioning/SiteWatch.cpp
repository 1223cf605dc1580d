/*
 * Runs searches through a DeviceManager in a loop and feeds the replies of each to a WatchList.
 * beginSearch notes the search's number, dataReady gathers replies while that number is set, and
 * onSearchEnded evaluates them and arms the single-shot timer that leads back to beginSearch. A
 * number of 0 means no search of the watch is under way, and replies or ends that arrive then are
 * ignored.
 */
#include "commissioning/SiteWatch.h"

#include "services/ListExport.h"
#include "engine/DeviceManager.h"

#include <QDebug>
#include <QTimer>

SiteWatch::SiteWatch(DeviceManager *manager, int missedSearches, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    , m_list(missedSearches)
    , m_next(new QTimer(this))
{
    m_next->setSingleShot(true);
    connect(m_next, &QTimer::timeout, this, &SiteWatch::beginSearch);
    connect(m_manager, &DeviceManager::dataReady, this, [this](const BaseDeviceInfo &info) {
        if (m_search != 0)
            m_heard.append(info);
    });
    connect(m_manager, &DeviceManager::searchEnded, this, &SiteWatch::onSearchEnded);
}

void SiteWatch::start()
{
    m_stopped = false;
    qDebug() << "Watch: a search every" << m_intervalMs / 1000.0 << "s, a device gone after" << m_list.missedSearches()
             << "searches without it.";
    beginSearch();
}

void SiteWatch::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_next->stop();
    // The number is cleared before StopAll, so that a searchEnded raised by it is not evaluated:
    // half a search would count devices as missed.
    if (m_search != 0) {
        m_search = 0;
        m_heard.clear();
        m_manager->StopAll();
    }
    qDebug() << "Watch stopped.";
}

void SiteWatch::beginSearch()
{
    if (m_stopped)
        return;
    m_heard.clear();
    // Started with the search, not at its end, since the interval runs from start to start.
    m_sinceStart.start();
    m_manager->StartAll();
    m_search = m_manager->currentSearch();
    Q_EMIT searchStarted();
}

void SiteWatch::onSearchEnded()
{
    // The end of a search someone else started is none of the watch's.
    if (m_search == 0 || m_manager->currentSearch() != m_search)
        return;
    m_search = 0;
    ++m_searches;
    const QVector<WatchList::Event> events = m_list.searched(m_heard, QDateTime::currentDateTimeUtc());
    m_heard.clear();
    for (const WatchList::Event &event : events) {
        const BaseDeviceInfo &device = event.device;
        qDebug().nospace() << "Watch: " << qPrintable(WatchList::kindName(event.kind)) << " "
                           << qPrintable(ListExport::familyName(device.deviceType)) << " MAC " << device.macAddress
                           << " S/N " << device.serialNumber << " at " << device.ipAddress << " name " << device.name
                           << ": " << WatchList::text(event);
    }
    if (m_list.becameFull()) {
        qWarning().nospace() << "Watch: " << m_list.maxDevices()
                             << " devices known, the most a watch keeps: new devices are not kept.";
    }
    // Never sooner than the search's end: a search longer than the interval
    // is followed by the next at once.
    const qint64 left = qMax<qint64>(0, m_intervalMs - m_sinceStart.elapsed());
    if (!m_stopped)
        m_next->start(static_cast<int>(left));
    // Signals come after the timer is armed, so a slot that calls stop() also cancels the next
    // search.
    if (m_list.becameFull())
        Q_EMIT full(m_list.maxDevices());
    Q_EMIT searched(events);
}
