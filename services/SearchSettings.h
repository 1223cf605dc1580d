#pragma once

#include <QStringList>

// The search's part of the settings file, the group [Search]: the ranges a
// search probes beyond the PC's own networks ("ranges", a list of texts,
// each checked by the search), and the pace of that sweep
// ("probesPerSecond", all families together), and how many rounds the sweep
// makes over the addresses that have not answered ("sweepRounds"). A file
// without them searches the PC's own networks alone, at the usual pace.
class SearchSettings
{
public:
    static QStringList ranges();
    static void setRanges(const QStringList &ranges);
    // The pace, or the usual one when the file holds none, or a value that is
    // no whole number from 1 to MaxProbesPerSecond (logged).
    static int probesPerSecond();
    static constexpr int MaxProbesPerSecond = 100000;
    // The rounds, or the usual number when the file holds none, or a value
    // that is no whole number from 1 to SweepPlan::MaxRounds (logged).
    static int sweepRounds();
};
