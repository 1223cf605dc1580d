#pragma once

#include <QString>
#include <QStringList>

// The site files opened or saved last, newest first, for the window's site
// menu: settings.ini's "Sites/recent".
class RecentSites
{
public:
    static constexpr int MaxCount = 5;

    // At most MaxCount, each once; a hand-written entry that is no path
    // (empty) is passed over.
    static QStringList paths();
    // Puts PATH first.
    static void add(const QString &path);
    static void remove(const QString &path);
};
