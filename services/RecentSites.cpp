/*
 * Keeps a short list of file paths in the settings store. add() and remove() both read the list
 * through paths(), change it and write it back whole, so duplicates and blanks in the stored value
 * vanish at the next change.
 */
#include "services/RecentSites.h"

#include "services/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {
const char *const recentKey = "Sites/recent";

void store(const QStringList &paths)
{
    Settings::instance()->setValue(QLatin1String(recentKey), paths);
}
} // namespace

QStringList RecentSites::paths()
{
    const QVariant value = Settings::instance()->value(QLatin1String(recentKey));
    QStringList stored = value.toStringList();
    // A list of one reads back as a plain text.
    if (stored.isEmpty() && !value.toString().isEmpty())
        stored.append(value.toString());
    QStringList paths;
    for (const QString &path : qAsConst(stored)) {
        if (!path.isEmpty() && !paths.contains(path) && paths.size() < MaxCount)
            paths.append(path);
    }
    return paths;
}

void RecentSites::add(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList list = paths();
    list.removeAll(absolute);
    list.prepend(absolute);
    // With five paths stored, a new one makes six; the oldest is dropped.
    store(list.mid(0, MaxCount));
}

void RecentSites::remove(const QString &path)
{
    QStringList list = paths();
    // Compared exactly as given, so pass a path as paths() returned it.
    list.removeAll(path);
    store(list);
}
