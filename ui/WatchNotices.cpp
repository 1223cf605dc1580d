/*
 * Turns watch events into translated text for display. A lone event is worded in full from its
 * device and status; several are tallied by kind and lose their names, times and addresses.
 * Nothing is kept between calls.
 */
#include "ui/WatchNotices.h"

#include "services/ListExport.h"

#include <QStringList>

QString WatchNotices::device(const BaseDeviceInfo &record)
{
    // As the list shows them, without the padding of fixed fields.
    const QString name = ListExport::withoutPadding(record.name).trimmed();
    const QString address = ListExport::withoutPadding(record.ipAddress);
    // The two-argument arg() fills both places in one pass, so a name that itself contains "%2" is
    // left as it is.
    return name.isEmpty() ? address : tr("%1 (%2)").arg(name, address);
}

QString WatchNotices::status(const WatchList::Event &event)
{
    const QString text = WatchList::text(event);
    if (event.kind == WatchList::Moved || event.kind == WatchList::Changed)
        return tr("%1 at %2").arg(text, WatchList::timeText(event.time));
    return text;
}

QString WatchNotices::message(const QVector<WatchList::Event> &events)
{
    if (events.isEmpty())
        return QString();
    if (events.size() == 1)
        return tr("%1: %2").arg(device(events.first().device), status(events.first()));
    // Indexed by kind, so Changed must stay the highest enumerator: a larger value would write
    // past the end.
    int counts[WatchList::Changed + 1] = {};
    // Events are counted, not distinct devices: one device that goes and comes back adds to both
    // kinds.
    for (const WatchList::Event &event : events)
        ++counts[event.kind];
    QStringList parts;
    // Parts follow the enumerators' order, not the events'; two Gone events alone give "2 devices
    // gone".
    for (int kind = WatchList::Appeared; kind <= WatchList::Changed; ++kind) {
        const int n = counts[kind];
        if (n == 0)
            continue;
        switch (kind) {
        case WatchList::Appeared:
            parts << (n == 1 ? tr("1 new device") : tr("%1 new devices").arg(n));
            break;
        case WatchList::Gone:
            parts << (n == 1 ? tr("1 device gone") : tr("%1 devices gone").arg(n));
            break;
        case WatchList::Back:
            parts << (n == 1 ? tr("1 device back") : tr("%1 devices back").arg(n));
            break;
        case WatchList::Moved:
            parts << (n == 1 ? tr("1 device moved") : tr("%1 devices moved").arg(n));
            break;
        default:
            parts << (n == 1 ? tr("1 device changed") : tr("%1 devices changed").arg(n));
            break;
        }
    }
    return parts.join(tr(", "));
}
