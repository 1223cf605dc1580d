/*
 * Turns saved entries and a search's outcomes into translated sentences, left-out entries first,
 * each group in its input's order; nothing is kept between calls.
 */
#include "ui/SearchRangeNotices.h"

#include "engine/SearchRange.h"

#include <QCoreApplication>

namespace {
// The class is no QObject and has no tr() of its own; translations are found under this fixed
// context.
QString tr(const char *text)
{
    return QCoreApplication::translate("SearchRangeNotices", text);
}
} // namespace

QStringList SearchRangeNotices::make(const QStringList &entries, const QVector<DeviceManager::RangeOutcome> &outcomes)
{
    return leftOut(entries) + unsearched(outcomes);
}

QStringList SearchRangeNotices::leftOut(const QStringList &entries)
{
    // The same check the manager makes when it takes the entries.
    QStringList notices;
    for (const QString &entry : entries) {
        const SearchRange range = SearchRange::parse(entry);
        // One arg() call fills both places, so a "%2" inside a hand-written entry stays as
        // written.
        if (!range.isValid())
            notices.append(tr("Search range \"%1\" left out: %2").arg(range.text(), range.reason()));
    }
    return notices;
}

QStringList SearchRangeNotices::unsearched(const QVector<DeviceManager::RangeOutcome> &outcomes)
{
    QStringList notices;
    for (const DeviceManager::RangeOutcome &outcome : outcomes) {
        if (outcome.hasNoRoute()) {
            notices.append(tr("No route to %1: not searched.").arg(outcome.text));
        } else if (outcome.withoutRoute > 0) {
            // The count goes in first: 6 leaves "No route to 6 of the addresses of %2", then the
            // text fills %2. A count of 0 adds no notice.
            notices.append(tr("No route to %1 of the addresses of %2: those are not searched.")
                               .arg(outcome.withoutRoute)
                               .arg(outcome.text));
        }
    }
    return notices;
}
