#pragma once

#include "commissioning/ListComparison.h"
#include "commissioning/SavedList.h"
#include "model/BaseDeviceInfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

// What a watch of a site knows of its devices across searches: one entry per
// device, with when it was first and last heard, and after each search what
// changed. One device is one MAC address when both records carry one, else
// one serial number of one family (as a saved list tells devices apart),
// else one family at one address.
//
// After each search: a device never heard before has appeared; one not heard
// in missedSearches() searches in a row is gone (so one lost reply says
// nothing); a gone one heard again is back; one heard at another address has
// moved; one with another name or firmware has changed. Started from a saved
// list, its devices are known from the start: heard as saved they raise
// nothing, and those never heard go gone after the same number of searches.
//
// Its table is bounded (maxDevices()): a host that answers with ever new
// MAC addresses or serial numbers could otherwise grow it without end. Past
// the bound a device not yet known is not kept (its replies raise nothing);
// the known ones are tracked as before.
//
// No timers and no sockets: the searches are the caller's (SiteWatch), so
// that a table of searches can drive it directly.
class WatchList
{
public:
    enum Kind { Appeared, Gone, Back, Moved, Changed };

    struct Event
    {
        Kind kind = Appeared;
        // The end of the search that raised it.
        QDateTime time;
        // As heard in that search; for a gone device, as last heard (or as
        // saved, when it never was).
        BaseDeviceInfo device;
        // Moved: the address it was heard at before.
        QString previousAddress;
        // Changed: what differs, and what it was.
        bool nameChanged = false;
        bool firmwareChanged = false;
        QString previousName;
        QString previousFirmware;
        // Gone: when it was last heard; null for a saved device never heard.
        QDateTime lastHeard;
    };

    struct Device
    {
        BaseDeviceInfo record;
        // Null until heard.
        QDateTime firstHeard;
        QDateTime lastHeard;
        // Searches in a row that did not hear it.
        int missed = 0;
        bool gone = false;
        // Known from the saved list, not yet heard.
        bool fromList = false;
    };

    static constexpr int DefaultMissedSearches = 2;
    // As many as a saved list holds, so that all a watch knows can be saved
    // and watched again.
    static constexpr int DefaultMaxDevices = SavedList::MaxRows;

    explicit WatchList(int missedSearches = DefaultMissedSearches, int maxDevices = DefaultMaxDevices);

    // Starts from a saved list (its rows as SavedList reads them): each of
    // its devices known, none yet heard.
    void startFrom(const QList<BaseDeviceInfo> &saved);

    // One search's records, repeats and all; returns its events, device by
    // device in the order first heard, the gone ones last.
    QVector<Event> searched(const QList<BaseDeviceInfo> &heard, const QDateTime &end);

    int missedSearches() const { return m_missedSearches; }
    // The device in devices() that RECORD is from (an event's too), or -1.
    int indexOf(const BaseDeviceInfo &record) const { return find(record); }
    // A time as the events say it: local, "14:03:12".
    static QString timeText(const QDateTime &time);
    int maxDevices() const { return m_maxDevices; }
    // Whether a device was left out because the table was full: from the
    // search that first left one out on.
    bool isFull() const { return m_full; }
    // True after the one search that first left a device out, so that it
    // is said once.
    bool becameFull() const { return m_becameFull; }
    const QVector<Device> &devices() const { return m_devices; }

    // The event as the window says it: "New at 14:03:12", "Gone since
    // 14:03:12", "Back at 14:03:12", "Moved from 10.1.2.3", "Changed: name
    // (was "Rack 12")", times in local time.
    static QString text(const Event &event);
    // "appeared", "gone", "back", "moved", "changed".
    static QString kindName(Kind kind);

private:
    int find(const BaseDeviceInfo &record) const;
    void index(int device, const BaseDeviceInfo &record);
    static QString serialKey(const BaseDeviceInfo &record, int deviceType);
    static QString addressKey(const BaseDeviceInfo &record);
    int add(const BaseDeviceInfo &record);
    // The record of DEVICE's replies that says most in its favour: at the
    // address it was last heard at, with the name and firmware it had.
    BaseDeviceInfo representative(const Device &device, const QList<BaseDeviceInfo> &replies) const;
    static void moveAndChange(QVector<Event> &events, const Event &base, const ListComparison::Outcome &outcome);

    int m_missedSearches;
    int m_maxDevices;
    bool m_full = false;
    bool m_becameFull = false;
    QVector<Device> m_devices;
    QHash<QString, int> m_byMac;
    // By family and serial number; a saved row without a family under -1.
    QHash<QString, int> m_bySerial;
    // Neither MAC address nor serial number: by family and address.
    QHash<QString, int> m_byAddress;
    // A saved device heard for the first time is compared with all its
    // saved rows, as the saved list's comparison does: the watch's first
    // devices are the comparison's, in its order.
    ListComparison m_saved;
};
