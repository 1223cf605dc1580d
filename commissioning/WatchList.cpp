/*
 * Keeps a table of known devices and turns the replies of each search into events. searched()
 * assigns each reply to a device by MAC address, serial number or, lacking both, address; it then
 * picks one reply per device, compares it with what was known, and finally counts a miss for the
 * devices that did not answer. Devices are referred to by their position in m_devices, which the
 * three lookup tables store, so entries are appended and never removed one by one. startFrom may
 * fill the table from a saved list first.
 */
#include "commissioning/WatchList.h"

#include "services/ListExport.h"

#include <QCoreApplication>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("WatchList", text);
}

// Texts compared as a file holds them (no zero padding), as the saved
// list's comparison compares them.
bool same(const QString &a, const QString &b)
{
    // The plain comparison comes first because it settles the usual case without building two
    // cleaned texts.
    return a == b || ListExport::fileText(a) == ListExport::fileText(b);
}

QString clock(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

// Both numbers are raised to at least 1. With one missed search allowed, a device is gone after
// the first search it does not answer.
WatchList::WatchList(int missedSearches, int maxDevices)
    : m_missedSearches(qMax(1, missedSearches))
    , m_maxDevices(qMax(1, maxDevices))
{
}

void WatchList::startFrom(const QList<BaseDeviceInfo> &saved)
{
    m_devices.clear();
    m_byMac.clear();
    m_bySerial.clear();
    m_byAddress.clear();
    m_full = false;
    m_becameFull = false;
    m_saved = ListComparison(saved);
    // Position i in m_devices is also the device number i in m_saved. searched() relies on this
    // when it matches an outcome's device with its own number, so saved devices must come first
    // and in this order.
    for (int i = 0; i < m_saved.deviceCount(); ++i) {
        Device device;
        device.record = m_saved.savedDevice(i);
        device.fromList = true;
        m_devices.append(device);
        index(i, device.record);
    }
}

// The family is passed apart from the record, so that find() can also ask for the entry of a
// device whose family is unknown (-1).
QString WatchList::serialKey(const BaseDeviceInfo &record, int deviceType)
{
    return QString::number(deviceType) + QLatin1Char(' ') + ListExport::fileText(record.serialNumber);
}

QString WatchList::addressKey(const BaseDeviceInfo &record)
{
    return QString::number(record.deviceType) + QLatin1Char(' ') + record.ipAddress;
}

void WatchList::index(int device, const BaseDeviceInfo &record)
{
    const QString mac = ListComparison::normalisedMac(record.macAddress);
    const bool serial = !ListExport::fileText(record.serialNumber).isEmpty();
    if (!mac.isEmpty())
        m_byMac.insert(mac, device);
    // The first device with a serial number keeps it: a second one with another MAC address is
    // found by that address and must not take over the entry.
    if (serial && !m_bySerial.contains(serialKey(record, record.deviceType)))
        m_bySerial.insert(serialKey(record, record.deviceType), device);
    // The address serves only devices that have nothing better, since another unit may take it
    // over later.
    if (mac.isEmpty() && !serial)
        m_byAddress.insert(addressKey(record), device);
}

int WatchList::find(const BaseDeviceInfo &record) const
{
    const QString mac = ListComparison::normalisedMac(record.macAddress);
    if (!mac.isEmpty()) {
        const auto found = m_byMac.constFind(mac);
        // An unknown MAC address is not yet a new device: the serial number may lead to an entry
        // that was saved or heard without one.
        if (found != m_byMac.cend())
            return found.value();
    }
    if (!ListExport::fileText(record.serialNumber).isEmpty()) {
        // A list saved without its family column names serial numbers alone.
        for (const int family : {record.deviceType, -1}) {
            const auto found = m_bySerial.constFind(serialKey(record, family));
            if (found == m_bySerial.cend())
                continue;
            // Two MAC addresses that differ are two devices, whatever their
            // serial numbers say.
            const bool knownMac =
                !ListComparison::normalisedMac(m_devices.at(found.value()).record.macAddress).isEmpty();
            // A saved row with serial number 1234 and no MAC address matches a reply that has
            // both. If the row has a different MAC address, the answer is -1 and the reply becomes
            // a device of its own.
            return mac.isEmpty() || !knownMac ? found.value() : -1;
        }
        return -1;
    }
    // A reply with a MAC address that got this far is unknown; matching it by address would
    // mistake a replacement unit for the old one.
    if (!mac.isEmpty())
        return -1;
    return m_byAddress.value(addressKey(record), -1);
}

int WatchList::add(const BaseDeviceInfo &record)
{
    Device device;
    device.record = record;
    m_devices.append(device);
    index(m_devices.size() - 1, record);
    return m_devices.size() - 1;
}

BaseDeviceInfo WatchList::representative(const Device &device, const QList<BaseDeviceInfo> &replies) const
{
    // A device may answer more than once and from several addresses. Preferred is the reply that
    // shows no difference from the known record, then the first from the known address, then the
    // first of all, so that an extra address is not reported as a move. REPLIES must not be empty.
    const BaseDeviceInfo *atAddress = nullptr;
    for (const BaseDeviceInfo &reply : replies) {
        if (reply.ipAddress != device.record.ipAddress)
            continue;
        if (same(reply.name, device.record.name) && same(reply.firmwareVersion, device.record.firmwareVersion))
            return reply;
        if (!atAddress)
            atAddress = &reply;
    }
    return atAddress ? *atAddress : replies.first();
}

void WatchList::moveAndChange(QVector<Event> &events, const Event &base, const ListComparison::Outcome &outcome)
{
    // A device that moved and changed its name in the same search gives two events, the move
    // first.
    if (outcome.kind == ListComparison::Moved) {
        Event moved = base;
        moved.kind = Moved;
        moved.previousAddress = outcome.savedAddress;
        events.append(moved);
    }
    if (outcome.nameChanged || outcome.firmwareChanged) {
        Event changed = base;
        changed.kind = Changed;
        changed.nameChanged = outcome.nameChanged;
        changed.firmwareChanged = outcome.firmwareChanged;
        changed.previousName = outcome.savedName;
        changed.previousFirmware = outcome.savedFirmware;
        events.append(changed);
    }
}

QVector<WatchList::Event> WatchList::searched(const QList<BaseDeviceInfo> &heard, const QDateTime &end)
{
    QVector<Event> events;
    // Each device's replies, in the order the devices were first heard; a
    // device heard for the first time is listed at once, so that its
    // repeated replies join it.
    QVector<int> order;
    QHash<int, QList<BaseDeviceInfo>> replies;
    // Runs parallel to m_devices: each add() below is paired with an append here, or
    // isNew.at(number) would be out of range.
    QVector<bool> isNew(m_devices.size(), false);
    m_becameFull = false;
    for (const BaseDeviceInfo &record : heard) {
        int device = find(record);
        // A full table turns away unknown devices only; replies from known ones go on below.
        if (device < 0 && m_devices.size() >= m_maxDevices) {
            // True only for the search in which the first device is turned away: m_full stays set
            // afterwards, until startFrom clears it.
            m_becameFull = m_becameFull || !m_full;
            m_full = true;
            continue;
        }
        if (device < 0) {
            device = add(record);
            isNew.append(true);
        }
        auto found = replies.find(device);
        if (found == replies.end()) {
            order.append(device);
            found = replies.insert(device, {});
        }
        found->append(record);
    }

    for (const int number : qAsConst(order)) {
        // The reference stays valid because nothing is added to m_devices in this loop.
        Device &device = m_devices[number];
        const QList<BaseDeviceInfo> &its = replies.value(number);
        Event base;
        base.time = end;
        // A new device has nothing to be compared with, so it gives this one event and no move or
        // change.
        if (isNew.at(number)) {
            base.kind = Appeared;
            base.device = its.first();
            events.append(base);
        } else {
            ListComparison::Outcome outcome;
            if (device.fromList) {
                // The reply that says most in its favour against every row
                // saved for it (a reply from any saved address is no move).
                outcome.kind = ListComparison::New;
                for (const BaseDeviceInfo &reply : its) {
                    const ListComparison::Outcome candidate = m_saved.compare(reply);
                    // An outcome for another saved device is ignored. Among the rest the higher
                    // kind wins, which makes the order of ListComparison's values matter here.
                    if (candidate.device == number
                        && (outcome.kind == ListComparison::New || candidate.kind > outcome.kind)) {
                        outcome = candidate;
                        base.device = reply;
                    }
                }
                if (outcome.kind == ListComparison::New)
                    base.device = representative(device, its);
            } else {
                base.device = representative(device, its);
            }
            // Compared with the last known record when the device is no longer judged by the saved
            // list, or when no reply was matched to its row there.
            if (!device.fromList || outcome.kind == ListComparison::New) {
                const BaseDeviceInfo &was = device.record;
                // Changed is set even if nothing differs; moveAndChange then adds no event, as it
                // goes by the two flags.
                outcome.kind = base.device.ipAddress == was.ipAddress ? ListComparison::Changed : ListComparison::Moved;
                outcome.savedAddress = was.ipAddress;
                outcome.nameChanged = !same(base.device.name, was.name);
                outcome.firmwareChanged = !same(base.device.firmwareVersion, was.firmwareVersion);
                outcome.savedName = outcome.nameChanged ? was.name : QString();
                outcome.savedFirmware = outcome.firmwareChanged ? was.firmwareVersion : QString();
            }
            // Back precedes any move or change, and takes lastHeard before it is overwritten
            // below.
            if (device.gone) {
                Event back = base;
                back.kind = Back;
                back.lastHeard = device.lastHeard;
                events.append(back);
            }
            moveAndChange(events, base, outcome);
            // A record that learnt a MAC address is found by it from now on.
            if (ListComparison::normalisedMac(device.record.macAddress).isEmpty())
                index(number, base.device);
        }
        // Replaced only after the comparisons, which need the old record; the next search is
        // compared with this one.
        device.record = base.device;
        if (!device.firstHeard.isValid())
            device.firstHeard = end;
        device.lastHeard = end;
        device.missed = 0;
        device.gone = false;
        // The saved list has had its say once the device was heard. Were this left set, the same
        // move would be reported after each search.
        device.fromList = false;
    }

    for (int number = 0; number < m_devices.size(); ++number) {
        Device &device = m_devices[number];
        // A device already gone is skipped, so Gone is given once per absence; its entry stays,
        // which is what makes a later reply Back and not Appeared.
        if (replies.contains(number) || device.gone)
            continue;
        // With 3 missed searches allowed, the first two pass silently and the third gives Gone.
        // Any reply in between sets the count back to 0.
        if (++device.missed < m_missedSearches)
            continue;
        device.gone = true;
        Event gone;
        gone.kind = Gone;
        gone.time = end;
        gone.device = device.record;
        // Still invalid for a saved device that never answered; text() then says it is missing
        // instead of naming a time.
        gone.lastHeard = device.lastHeard;
        events.append(gone);
    }
    return events;
}

QString WatchList::kindName(Kind kind)
{
    switch (kind) {
    case Appeared:
        return QStringLiteral("appeared");
    case Gone:
        return QStringLiteral("gone");
    case Back:
        return QStringLiteral("back");
    case Moved:
        return QStringLiteral("moved");
    case Changed:
        break;
    }
    return QStringLiteral("changed");
}

QString WatchList::timeText(const QDateTime &time)
{
    return clock(time);
}

QString WatchList::text(const Event &event)
{
    // Moves and changes are put back into an Outcome, so that a watch words them exactly as the
    // comparison of lists does.
    ListComparison::Outcome outcome;
    switch (event.kind) {
    case Appeared:
        return tr("New at %1").arg(clock(event.time));
    case Gone:
        return event.lastHeard.isValid() ? tr("Gone since %1").arg(clock(event.lastHeard))
                                         : ListComparison::missingText();
    case Back:
        return tr("Back at %1").arg(clock(event.time));
    case Moved:
        outcome.kind = ListComparison::Moved;
        outcome.savedAddress = event.previousAddress;
        return ListComparison::text(outcome);
    case Changed:
        break;
    }
    outcome.kind = ListComparison::Changed;
    outcome.nameChanged = event.nameChanged;
    outcome.firmwareChanged = event.firmwareChanged;
    outcome.savedName = event.previousName;
    outcome.savedFirmware = event.previousFirmware;
    return ListComparison::text(outcome);
}
