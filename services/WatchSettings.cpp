#include "services/WatchSettings.h"

#include "services/Settings.h"
#include "engine/LogText.h"

#include <QSettings>

namespace {
int wholeNumber(const char *key, int fallback, int max)
{
    const QVariant value = Settings::instance()->value(QLatin1String(key));
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const int number = value.toString().trimmed().toInt(&ok);
    if (ok && number >= 1 && number <= max)
        return number;
    LogText::debug(QStringLiteral("Settings: [Watch] %1 %2 is no whole number from 1 to %3; %4 is taken.")
                       .arg(QLatin1String(key).mid(6), LogText::quoted(value.toString()))
                       .arg(max)
                       .arg(fallback));
    return fallback;
}
} // namespace

int WatchSettings::intervalSeconds()
{
    return wholeNumber("Watch/intervalSeconds", DefaultIntervalSeconds, MaxIntervalSeconds);
}

int WatchSettings::missedSearches()
{
    return wholeNumber("Watch/missedSearches", DefaultMissedSearches, MaxMissedSearches);
}
