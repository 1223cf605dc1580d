#pragma once

#include "commissioning/WatchList.h"
#include "model/BaseDeviceInfo.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QVector>

class DeviceManager;
class QTimer;

// A watch of a site: one search after another through the manager, each
// starting the interval after the last one started (or as it ends, when a
// search lasts longer), and after each the WatchList's events, each logged.
// Holds no widget: skerrow --watch drives it, and the window can.
class SiteWatch : public QObject
{
    Q_OBJECT

public:
    explicit SiteWatch(DeviceManager *manager, int missedSearches = WatchList::DefaultMissedSearches,
                       QObject *parent = nullptr);

    // From the start of one search to the start of the next.
    void setInterval(int ms) { m_intervalMs = ms; }
    int interval() const { return m_intervalMs; }
    // Starts from a saved list (see WatchList::startFrom); before start().
    void startFrom(const QList<BaseDeviceInfo> &saved) { m_list.startFrom(saved); }

    const WatchList &list() const { return m_list; }
    bool isSearching() const { return m_search != 0; }
    int searches() const { return m_searches; }

    // Starts the first search at once.
    void start();
    // Stops the search under way, which counts for nothing, and starts no
    // other.
    void stop();

Q_SIGNALS:
    void searchStarted();
    // After each search, with its events (perhaps none).
    void searched(const QVector<WatchList::Event> &events);
    // Once, after the search that first heard a device the full table left
    // out (see WatchList::maxDevices).
    void full(int maxDevices);

private:
    void beginSearch();
    void onSearchEnded();

    DeviceManager *m_manager;
    WatchList m_list;
    QTimer *m_next;
    QElapsedTimer m_sinceStart;
    QList<BaseDeviceInfo> m_heard;
    int m_intervalMs = 30000;
    // The manager's number of the search under way, 0 when none.
    quint64 m_search = 0;
    int m_searches = 0;
    bool m_stopped = false;
};
