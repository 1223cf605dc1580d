#pragma once

// The watch's part of the settings file, the group [Watch]: how often a
// watch searches ("intervalSeconds", from the start of one search to the
// start of the next) and how many searches in a row a device may miss before
// it is gone ("missedSearches"). A value that is not a whole number in its
// range is logged, and the default taken.
class WatchSettings
{
public:
    static constexpr int DefaultIntervalSeconds = 30;
    static constexpr int MaxIntervalSeconds = 86400;
    static constexpr int DefaultMissedSearches = 2;
    static constexpr int MaxMissedSearches = 1000;

    static int intervalSeconds();
    static int missedSearches();
};
