/*
 * Runs a site watch as a command: it builds a DeviceManager and a SiteWatch on top of it, and
 * turns the events the watch reports into lines on stdout. Settings go to the manager, a saved
 * list to the watch. Once start() has set the watch going, each searched signal leads through
 * print() to line(), which formats one event. Notices go to stderr, so that a program reading
 * stdout meets event lines alone.
 */
#include "app/WatchCommand.h"

#include "app/ScanCommand.h"
#include "commissioning/ListComparison.h"
#include "commissioning/SiteWatch.h"
#include "services/FamilyRegistry.h"
#include "services/ListExport.h"
#include "engine/DeviceManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdio>

namespace {
// A device's text on a line for people: as a file holds it, harmless to a
// terminal, and unable to end the line, so that a name cannot pass for an
// event of its own.
QString shown(const QString &text)
{
    QString result = ScanCommand::printable(ListExport::fileText(text));
    for (QChar &c : result) {
        // U+2028 and U+2029 are not control characters, yet a viewer may break the line at them;
        // each becomes the replacement character.
        if (c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            c = QChar(0xFFFD);
    }
    return result;
}

// A text as the list draws it, without the old protocol's zero padding.
QString bare(const QString &text)
{
    return ListExport::withoutPadding(text);
}

// Null says that the event is not about this field; an empty string says that it is, and that the
// earlier text was empty.
QJsonValue previous(bool applies, const QString &text)
{
    return applies ? QJsonValue(text) : QJsonValue(QJsonValue::Null);
}
} // namespace

WatchCommand::WatchCommand(int seconds, int intervalSeconds, int missedSearches, Format format, QObject *parent)
    : QObject(parent)
    , m_format(format)
{
    m_manager = new DeviceManager(nullptr, seconds * 1000);
    FamilyRegistry::addAllFamilies(m_manager);
    m_watch = new SiteWatch(m_manager, missedSearches, this);
    m_watch->setInterval(intervalSeconds * 1000);
    connect(m_watch, &SiteWatch::searched, this, &WatchCommand::print);
    connect(m_watch, &SiteWatch::full, this, &WatchCommand::noteFull);
}

WatchCommand::~WatchCommand()
{
    // The watch was built on the manager, so it goes first. Left to its parent, it would be
    // deleted only after this body, with the manager already gone.
    delete m_watch;
    delete m_manager;
}

QStringList WatchCommand::setSearchRanges(const QStringList &ranges)
{
    return m_manager->setSearchRanges(ranges);
}

void WatchCommand::setProbesPerSecond(int probesPerSecond)
{
    m_manager->setProbesPerSecond(probesPerSecond);
}

void WatchCommand::setSweepRounds(int rounds)
{
    m_manager->setSweepRounds(rounds);
}

void WatchCommand::startFrom(const QList<BaseDeviceInfo> &saved)
{
    m_watch->startFrom(saved);
}

void WatchCommand::start()
{
    m_watch->start();
    // Said once: a range without a route is never searched.
    for (const DeviceManager::RangeOutcome &range : m_manager->rangeOutcomes()) {
        if (range.hasNoRoute())
            std::fprintf(stderr, "No route to %s: not searched.\n", qPrintable(ScanCommand::printable(range.text)));
    }
    std::fflush(stderr);
}

void WatchCommand::stop(const QString &name)
{
    if (m_done)
        return;
    // Set before the watch is stopped, so that a second request, even one made during that call,
    // neither prints nor emits finished() again.
    m_done = true;
    m_watch->stop();
    std::fprintf(stderr, "%s: watch stopped.\n", qPrintable(name));
    std::fflush(stderr);
    Q_EMIT finished();
}

void WatchCommand::noteFull(int maxDevices)
{
    std::fprintf(stderr, "%d devices known, the most a watch keeps: new devices are not watched.\n", maxDevices);
    std::fflush(stderr);
}

void WatchCommand::print(const QVector<WatchList::Event> &events)
{
    for (const WatchList::Event &event : events) {
        const QByteArray text = line(event, m_format);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        // A reader on a pipe sees each event as it happens.
        std::fflush(stdout);
    }
}

QByteArray WatchCommand::line(const WatchList::Event &event, Format format)
{
    const BaseDeviceInfo &device = event.device;
    const QString time = event.time.toUTC().toString(Qt::ISODate);
    if (format == JsonLines) {
        // QJsonObject keeps its keys sorted, so the fields come out alphabetically and not in this
        // order: readers must go by name.
        const QJsonObject object{
            {QStringLiteral("time"), time},
            {QStringLiteral("event"), WatchList::kindName(event.kind)},
            {QStringLiteral("family"), ListExport::familyName(device.deviceType)},
            {QStringLiteral("mac"), bare(device.macAddress)},
            {QStringLiteral("serial"), bare(device.serialNumber)},
            {QStringLiteral("ip"), bare(device.ipAddress)},
            {QStringLiteral("previous_ip"), previous(event.kind == WatchList::Moved, bare(event.previousAddress))},
            {QStringLiteral("name"), bare(device.name)},
            {QStringLiteral("firmware"), bare(device.firmwareVersion)},
            {QStringLiteral("previous_name"), previous(event.nameChanged, bare(event.previousName))},
            {QStringLiteral("previous_firmware"), previous(event.firmwareChanged, bare(event.previousFirmware))},
        };
        // Compact output has no line breaks and escapes those inside texts, so the one added here
        // is the line's only one.
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }
    QString id = shown(ListComparison::deviceName(device));
    if (id.isEmpty())
        id = QStringLiteral("(no MAC address or serial number)");
    // One arg() call fills all seven places in a single pass: a device named "%7" is printed as
    // such and not replaced by the firmware.
    QString text = QStringLiteral("%1 %2 %3 %4 at %5 \"%6\" firmware %7")
                       .arg(time, WatchList::kindName(event.kind), ListExport::familyName(device.deviceType), id,
                            shown(device.ipAddress), shown(device.name), shown(device.firmwareVersion));
    // The fields above say all there is to an Appeared or Back event; the other kinds add their
    // own detail.
    if (event.kind != WatchList::Appeared && event.kind != WatchList::Back)
        text += QStringLiteral(": ") + shown(WatchList::text(event));
    return text.toUtf8() + '\n';
}
