#include "services/Settings.h"

#include "services/DataFolder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The store holds three small layout values, a few kilobytes at most. A file
// far larger than that is damaged; read and written back whole, as QSettings
// does, it would cost seconds at every start and every exit, and would never
// shrink again. It is set aside, and the layout starts afresh.
constexpr qint64 MaxPlausibleSize = 1024 * 1024;

// The path the store uses: PATH, or none at all (the layout then lives in
// memory only) when a damaged file there cannot be set aside.
QString setAsideIfImplausible(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile() || file.size() <= MaxPlausibleSize)
        return path;
    const QString aside = path + QStringLiteral(".bad");
    QFile::remove(aside);
    const bool moved = QFile::rename(path, aside);
    qWarning() << "Settings file of" << file.size() << "bytes is damaged;"
               << (moved ? "set aside as" : "could not be set aside as") << aside;
    if (moved)
        return path;
    // Loaded, it would be read and written back whole at every start and
    // exit; the file is left as it is instead.
    qWarning() << "The window layout is kept in memory only until the program ends.";
    return QString();
}

} // namespace

Settings::Settings(const QString &path)
    : QSettings(path, QSettings::IniFormat)
{
#if QT_VERSION_MAJOR < 6
    // Qt 6 reads and writes the file as UTF-8 and cannot be told otherwise;
    // Qt 5 reads it as Latin-1 unless told, and a letter of a hand-written
    // search range saved by the one would come back garbled in the other.
    // Both read the escapes (\xe9) that Qt 5 wrote before.
    setIniCodec("UTF-8");
#endif
}

QSettings *Settings::instance()
{
    static const QString path = setAsideIfImplausible(DataFolder::path() + QStringLiteral("/settings.ini"));
    static Settings settings(path);
    static const bool folderMade = path.isEmpty() || QDir().mkpath(QFileInfo(path).absolutePath());
    Q_UNUSED(folderMade)
    return &settings;
}
