#pragma once

#include "engine/DeviceManager.h"

#include <QString>
#include <QStringList>
#include <QVector>

// What the window says above the list about the search ranges a search
// could not search: a saved entry that is left out (a settings file written
// by hand), and a range without a route from this PC. One sentence each;
// none when everything is searched.
class SearchRangeNotices
{
public:
    // ENTRIES as the settings hold them, OUTCOMES the search's own.
    static QStringList make(const QStringList &entries, const QVector<DeviceManager::RangeOutcome> &outcomes);

    // "Search range "x" left out: <reason>", one for each entry the search
    // cannot take.
    static QStringList leftOut(const QStringList &entries);
    // "No route to 10.99.0.0/24: not searched.", and a range that this PC
    // reaches only in part.
    static QStringList unsearched(const QVector<DeviceManager::RangeOutcome> &outcomes);
};
