#pragma once

// The watch's part of the settings file, the group [Watch]: how often a
// watch searches ("intervalSeconds", from the start of one search to the
// start of the next) and how many searches in a row a device may miss before
// it is gone ("missedSearches"). A value that is not a whole number in its
// range is logged, and the default taken.
//
// Three misses by default: behind a router that loses 5 % of the datagrams
// each way, an old-protocol device (four datagrams per find) is missed by a
// search of three sweep rounds with odds of about 1 in 160, so two misses in
// a row raised about one false "gone" an hour among 800 devices; three make
// it about one in 160 hours.
class WatchSettings
{
public:
    static constexpr int DefaultIntervalSeconds = 30;
    static constexpr int MaxIntervalSeconds = 86400;
    static constexpr int DefaultMissedSearches = 3;
    static constexpr int MaxMissedSearches = 1000;

    static int intervalSeconds();
    static int missedSearches();
};
