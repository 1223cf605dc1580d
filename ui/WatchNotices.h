#pragma once

#include "commissioning/WatchList.h"
#include "model/BaseDeviceInfo.h"

#include <QCoreApplication>
#include <QString>
#include <QVector>

// The window's words for a watch's events: a device as the events list
// names it, an event as a row's status says it, and a search's events as one
// desktop notification, a burst collapsed into counts ("12 devices gone").
class WatchNotices
{
    Q_DECLARE_TR_FUNCTIONS(WatchNotices)

public:
    // "Rack 12 (10.71.1.103)", or the address alone for a device with no name.
    static QString device(const BaseDeviceInfo &record);
    // As WatchList says it, a move and a change with their time: "Moved from
    // 10.1.2.3 at 14:03:12".
    static QString status(const WatchList::Event &event);
    // One event as "device: status"; several as counts by kind, "3 devices
    // gone, 1 new device"; empty for none.
    static QString message(const QVector<WatchList::Event> &events);
};
