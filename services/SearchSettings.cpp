/*
 * Reads the search's options from the shared settings store and writes its ranges. Nothing is
 * cached here: each call asks the store again. The two numbers are checked on reading, and one
 * that does not parse or is out of range is logged and replaced by the engine's default, so
 * callers need no check of their own. Ranges are passed on unparsed.
 */
#include "services/SearchSettings.h"

#include "services/Settings.h"
#include "engine/DeviceManager.h"
#include "engine/LogText.h"
#include "engine/SweepPlan.h"

#include <QSettings>

namespace {
const char *const rangesKey = "Search/ranges";
const char *const paceKey = "Search/probesPerSecond";
const char *const roundsKey = "Search/sweepRounds";
} // namespace

QStringList SearchSettings::ranges()
{
    // A list of one is read back as a plain text, and a hand-written line may
    // hold anything: every entry is text for the search to check.
    const QVariant value = Settings::instance()->value(QLatin1String(rangesKey));
    QStringList ranges = value.toStringList();
    if (ranges.isEmpty() && !value.toString().isEmpty())
        ranges.append(value.toString());
    // Blank entries are what a trailing comma or an empty editor line leave.
    ranges.removeAll(QString());
    return ranges;
}

void SearchSettings::setRanges(const QStringList &ranges)
{
    // An empty list removes the key instead of storing an empty value.
    if (ranges.isEmpty())
        Settings::instance()->remove(QLatin1String(rangesKey));
    else
        Settings::instance()->setValue(QLatin1String(rangesKey), ranges);
}

int SearchSettings::probesPerSecond()
{
    const QVariant value = Settings::instance()->value(QLatin1String(paceKey));
    // A missing key is the normal case and gives the default without a log line.
    if (!value.isValid())
        return DeviceManager::DefaultProbesPerSecond;
    bool ok = false;
    const int pace = value.toString().trimmed().toInt(&ok);
    // A value out of range is not clamped: 100001 gives the default, not 100000. Text that is no
    // whole number, or too large for an int, leaves ok false and ends the same way.
    if (ok && pace >= 1 && pace <= MaxProbesPerSecond)
        return pace;
    LogText::debug(QStringLiteral("Settings: [Search] probesPerSecond ") + LogText::quoted(value.toString())
                   + QStringLiteral(" is no whole number from 1 to %1; the search probes %2 addresses a second.")
                         .arg(MaxProbesPerSecond)
                         .arg(DeviceManager::DefaultProbesPerSecond));
    return DeviceManager::DefaultProbesPerSecond;
}

int SearchSettings::sweepRounds()
{
    const QVariant value = Settings::instance()->value(QLatin1String(roundsKey));
    if (!value.isValid())
        return DeviceManager::DefaultSweepRounds;
    bool ok = false;
    const int rounds = value.toString().trimmed().toInt(&ok);
    // Zero is refused like any other value out of range, so the result is at least one round
    // whenever the file's value is used.
    if (ok && rounds >= 1 && rounds <= SweepPlan::MaxRounds)
        return rounds;
    LogText::debug(QStringLiteral("Settings: [Search] sweepRounds ") + LogText::quoted(value.toString())
                   + QStringLiteral(" is no whole number from 1 to %1; the sweep makes %2 rounds.")
                         .arg(SweepPlan::MaxRounds)
                         .arg(DeviceManager::DefaultSweepRounds));
    return DeviceManager::DefaultSweepRounds;
}
