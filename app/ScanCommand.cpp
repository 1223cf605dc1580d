/*
 * Runs one device search, prints the replies on standard output and puts notes and errors on
 * standard error, so a script can read the output alone. The constructor ties the device manager's
 * replies to m_records and its end signal to finish(), which renders, writes the optional files,
 * sets the flags exitCode() reads and emits finished(). Ranges and pace go straight to the
 * manager, while site, comparison, reservations and report files wait as members until finish().
 * The render() overloads and writeReservations() are static and need no search.
 */
#include "app/ScanCommand.h"

#include "commissioning/HandoverReport.h"
#include "commissioning/ListComparison.h"
#include "commissioning/ReservationList.h"
#include "commissioning/Site.h"
#include "services/FamilyRegistry.h"
#include "services/ListExport.h"
#include "engine/DeviceManager.h"
#include "engine/LocalNetworks.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace {
// Numeric address order for an inventory; text that is no IPv4 address last.
quint64 addressOrder(const QString &text)
{
    QHostAddress address;
    // IPv6 text parses too, so the protocol is checked as well; without that such an address would
    // not reliably sort last.
    if (address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol)
        return address.toIPv4Address();
    return quint64(1) << 32;
}

QString printable(const QString &text)
{
    return ScanCommand::printable(text);
}

// A device's text on a line of its own: as a file holds it (no zero
// padding), and harmless to a terminal.
QString shown(const QString &text)
{
    return printable(ListExport::fileText(text));
}

QList<BaseDeviceInfo> byAddress(const QList<BaseDeviceInfo> &records)
{
    QList<BaseDeviceInfo> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [](const BaseDeviceInfo &a, const BaseDeviceInfo &b) {
        return addressOrder(a.ipAddress) < addressOrder(b.ipAddress);
    });
    return sorted;
}

// The texts as the list draws them: the old protocol's zero padding is
// the record's, not the device's name.
QJsonObject jsonOf(const BaseDeviceInfo &record)
{
    // QJsonObject keeps its keys sorted, so the printed order is alphabetical whatever the order
    // here.
    return QJsonObject{{QStringLiteral("family"), ListExport::familyName(record.deviceType)},
                       {QStringLiteral("ipAddress"), ListExport::withoutPadding(record.ipAddress)},
                       {QStringLiteral("name"), ListExport::withoutPadding(record.name)},
                       {QStringLiteral("serialNumber"), ListExport::withoutPadding(record.serialNumber)},
                       {QStringLiteral("firmwareVersion"), ListExport::withoutPadding(record.firmwareVersion)},
                       {QStringLiteral("macAddress"), ListExport::withoutPadding(record.macAddress)}};
}

// One device a line, led by a word a script can match on.
QString differenceLine(const ListComparison::Difference &difference)
{
    const BaseDeviceInfo &record = difference.record;
    QString device = shown(ListComparison::deviceName(record));
    // A record that gives no identifying text still gets a line of the same shape, so the word
    // after "new" or "missing" is not simply absent.
    if (device.isEmpty())
        device = QStringLiteral("(no MAC address or serial number)");
    const QString family = ListExport::familyName(record.deviceType);
    // Without a family name only the quoted device name is left, with no stray space before it.
    const QString what = family.isEmpty() ? QStringLiteral("\"%1\"").arg(shown(record.name))
                                          : QStringLiteral("%1 \"%2\"").arg(family, shown(record.name));
    // Filled for every kind, but only the moved and changed lines print it. A device that moved
    // and was renamed gets one line, led by "moved" and ending in "; name was ..." with the old
    // name in quotes.
    QStringList changes;
    if (difference.outcome.nameChanged)
        changes.append(QStringLiteral("name was \"%1\"").arg(shown(difference.outcome.savedName)));
    if (difference.outcome.firmwareChanged)
        changes.append(QStringLiteral("firmware was %1").arg(shown(difference.outcome.savedFirmware)));
    const QString address = shown(record.ipAddress);
    // Each line's texts go in with a single arg() call. Chained calls would search the text
    // already inserted, so a device named "%2" would have its own name replaced by the next value.
    switch (difference.kind) {
    case ListComparison::New:
        return QStringLiteral("new %1 at %2 (%3)").arg(device, address, what);
    case ListComparison::Moved:
        return QStringLiteral("moved %1 to %2, was %3 (%4)%5")
            .arg(device, address, shown(difference.outcome.savedAddress), what,
                 changes.isEmpty() ? QString() : QStringLiteral("; ") + changes.join(QLatin1String(", ")));
    case ListComparison::Changed:
        return QStringLiteral("changed %1 at %2 (%3): %4")
            .arg(device, address, what, changes.join(QLatin1String(", ")));
    case ListComparison::Missing:
        return QStringLiteral("missing %1, was at %2 (%3)").arg(device, address, what);
    case ListComparison::AsSaved:
        break;
    }
    return QString();
}

// The record's label and note, where a site is given.
QJsonObject annotated(QJsonObject device, const BaseDeviceInfo &record, const Site *site)
{
    // Without a site the two keys are absent; with one, each device gets both, so a reader can
    // tell from any entry whether a site was given.
    if (site) {
        const Site::Annotation annotation = site->annotation(record);
        device.insert(QStringLiteral("label"), annotation.label);
        device.insert(QStringLiteral("note"), annotation.note);
    }
    return device;
}

QString textTable(const QList<BaseDeviceInfo> &records)
{
    QList<QStringList> lines;
    lines.append({QStringLiteral("IP address"), QStringLiteral("Family"), QStringLiteral("Name"),
                  QStringLiteral("Serial number"), QStringLiteral("Firmware version"), QStringLiteral("MAC address")});
    for (const BaseDeviceInfo &record : records) {
        lines.append({printable(record.ipAddress), ListExport::familyName(record.deviceType), printable(record.name),
                      printable(record.serialNumber), printable(record.firmwareVersion), printable(record.macAddress)});
    }
    QVector<int> widths(lines.first().size(), 0);
    for (const QStringList &line : qAsConst(lines)) {
        for (int i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths.at(i), int(line.at(i).size()));
    }
    QString text;
    for (const QStringList &line : qAsConst(lines)) {
        QString row;
        for (int i = 0; i < line.size(); ++i)
            row += i + 1 < line.size() ? line.at(i).leftJustified(widths.at(i) + 2) : line.at(i);
        text += row.trimmed() + QLatin1Char('\n');
    }
    return text;
}
} // namespace

// A terminal takes control characters as commands: a device's name must not
// move the cursor or change colours.
QString ScanCommand::printable(const QString &text)
{
    QString result = text;
    // Line feed, tab and escape are control characters; format characters include those that
    // reverse the direction of text. Each is replaced one for one, so the length stays the same,
    // and a name cannot break its row in two.
    for (QChar &c : result) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = QChar(0xFFFD);
    }
    return result;
}

ScanCommand::ScanCommand(int seconds, Format format, QObject *parent)
    : QObject(parent)
    , m_format(format)
{
    // The search time is passed in milliseconds: 5 seconds become 5000. The manager belongs to
    // this object and is deleted in the destructor.
    m_manager = new DeviceManager(nullptr, seconds * 1000);
    FamilyRegistry::addAllFamilies(m_manager);
    // Replies are kept as heard, duplicates included; sorting is left to the rendering, so
    // records() keeps the order of arrival.
    connect(m_manager, &DeviceManager::dataReady, this, [this](BaseDeviceInfo info) { m_records.append(info); });
    connect(m_manager, &DeviceManager::searchEnded, this, &ScanCommand::finish);
}

ScanCommand::~ScanCommand()
{
    // Deleted in the destructor's body, while the members its signals write to still exist.
    delete m_manager;
}

QStringList ScanCommand::setSearchRanges(const QStringList &ranges)
{
    return m_manager->setSearchRanges(ranges);
}

void ScanCommand::setProbesPerSecond(int probesPerSecond)
{
    m_manager->setProbesPerSecond(probesPerSecond);
}

void ScanCommand::setSweepRounds(int rounds)
{
    m_manager->setSweepRounds(rounds);
}

void ScanCommand::start()
{
    // The outcomes are read after StartAll(), since they describe the search just started.
    m_manager->StartAll();
    // Said at once: a range without a route is not searched at all.
    for (const DeviceManager::RangeOutcome &range : m_manager->rangeOutcomes()) {
        if (range.hasNoRoute())
            std::fprintf(stderr, "No route to %s: not searched.\n", qPrintable(printable(range.text)));
    }
}

void ScanCommand::setSite(const QSharedPointer<const Site> &site)
{
    m_site = site;
}

void ScanCommand::setComparison(const QSharedPointer<const ListComparison> &comparison, const QString &name)
{
    m_comparison = comparison;
    m_comparisonName = name;
}

void ScanCommand::setReservations(ReservationExport::Format format, const QString &path)
{
    m_reservationsFormat = format;
    m_reservationsPath = path;
}

int ScanCommand::exitCode() const
{
    // The order sets which status wins: a file that could not be written hides a missing device,
    // and a missing device hides an empty search. If nobody answers and the compared list held
    // three devices, the status is 3, not 2. The flags are set in finish(), so the value is final
    // only once finished() is emitted.
    if (m_reportFailed || m_reservationsFailed)
        return 1;
    if (m_missing)
        return MissingExitCode;
    return m_records.isEmpty() ? 2 : 0;
}

void ScanCommand::finish()
{
    // The results are printed and the files written once, even if the end of the search is
    // signalled again.
    if (m_done)
        return;
    m_done = true;
    const QByteArray output = m_comparison ? render(m_records, m_format, *m_comparison, m_site.data())
                                           : render(m_records, m_format, m_site.data());
#ifdef Q_OS_WIN
    // CSV lines end with CR LF already: Windows' text mode would make each
    // end CR CR LF, an empty line between rows to other programs' readers.
    if (m_format == Csv)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::fwrite(output.constData(), 1, size_t(output.size()), stdout);
    // Flushed before the notes below, as standard output may be buffered: on a shared console the
    // table then comes before them.
    std::fflush(stdout);
    for (const DeviceManager::RangeOutcome &range : m_manager->rangeOutcomes())
        std::fprintf(stderr, "Search range %s\n", qPrintable(printable(range.describe())));
    if (m_records.isEmpty())
        std::fputs("No device answered the search.\n", stderr);
    // Reservations follow address order, not the order heard, and the networks are those the PC
    // has now, at the end of the search.
    if (!m_reservationsPath.isEmpty())
        m_reservationsFailed =
            !writeReservations(ReservationList::fromRecords(byAddress(m_records), LocalNetworks::current()),
                               m_reservationsFormat, m_reservationsPath);
    if (m_comparison) {
        // The kind is used as an index, so Missing has to stay the highest value of the enum: a
        // kind added after it would count past the end of the vector.
        QVector<int> counts(ListComparison::Missing + 1, 0);
        for (const ListComparison::Difference &difference : m_comparison->differences(m_records))
            ++counts[difference.kind];
        // Only missing devices affect the exit status; new, moved and changed ones are just
        // counted in the note.
        m_missing = counts.at(ListComparison::Missing) > 0;
        std::fprintf(stderr, "Compared with %s: %d new, %d moved, %d changed, %d missing.\n",
                     qPrintable(printable(m_comparisonName)), counts.at(ListComparison::New),
                     counts.at(ListComparison::Moved), counts.at(ListComparison::Changed),
                     counts.at(ListComparison::Missing));
    }
    // Without a comparison the pointer passed is null. The manager goes along for the ranges it
    // searched.
    if (!m_reportFiles.isEmpty())
        m_reportFailed = !m_reportFiles.write(HandoverReport::fromSearch(m_records, m_comparison.data()), m_manager);
    // Comes last because a receiver may read exitCode() at once, and the flags for the
    // reservations, the comparison and the report must be set by then.
    Q_EMIT finished();
}

bool ScanCommand::writeReservations(const ReservationList &list, ReservationExport::Format format, const QString &path)
{
    // Said before saving, so the reasons appear even when the file then cannot be written.
    for (const QString &reason : list.leftOut)
        std::fprintf(stderr, "Reservation left out: %s\n", qPrintable(printable(reason)));
    // Native separators are for the messages only; the file is saved under the path as given.
    const QString name = QDir::toNativeSeparators(path);
    QString error;
    if (!ReservationExport::save(list, format, path, &error)) {
        std::fprintf(stderr, "Reservations could not be written to %s: %s\n", qPrintable(name), qPrintable(error));
        return false;
    }
    std::fprintf(stderr, "Reservations written to %s: %d.\n", qPrintable(name), int(list.reservations.size()));
    return true;
}

QByteArray ScanCommand::render(const QList<BaseDeviceInfo> &records, Format format, const Site *site)
{
    const QList<BaseDeviceInfo> sorted = byAddress(records);

    switch (format) {
    case Csv:
        // The site's columns are built from the same sorted list as the rows, so each label and
        // note stays beside its device. Passing the unsorted records to either would mix them up.
        return ListExport::table(sorted, ListExport::Csv, {},
                                 site ? site->columns(sorted) : QList<ListExport::Column>())
            .toUtf8();
    case Json: {
        QJsonArray devices;
        for (const BaseDeviceInfo &record : qAsConst(sorted))
            devices.append(annotated(jsonOf(record), record, site));
        return QJsonDocument(devices).toJson(QJsonDocument::Indented);
    }
    case Text:
        break;
    }
    // With no replies the text format prints nothing, not a lone heading row, while JSON still
    // gives an empty array that a parser accepts.
    return sorted.isEmpty() ? QByteArray() : textTable(sorted).toUtf8();
}

QByteArray ScanCommand::render(const QList<BaseDeviceInfo> &records, Format format, const ListComparison &comparison,
                               const Site *site)
{
    if (format == Text) {
        QList<ListComparison::Difference> differences = comparison.differences(records);
        // A missing device is sorted by the address in its saved record, so it stands among the
        // others where it was last known and not in a block at the end.
        std::stable_sort(differences.begin(), differences.end(),
                         [](const ListComparison::Difference &a, const ListComparison::Difference &b) {
                             return addressOrder(a.record.ipAddress) < addressOrder(b.record.ipAddress);
                         });
        QString text;
        for (const ListComparison::Difference &difference : qAsConst(differences))
            text += differenceLine(difference) + QLatin1Char('\n');
        return text.toUtf8();
    }
    // Every reply marked as the window marks its rows, then the saved
    // devices not heard, as the window lists them.
    QList<BaseDeviceInfo> marked = byAddress(records);
    // Runs parallel to the marked list: entry i describes device i, so both must grow together and
    // neither may be sorted from here on. Three replies and one missing device give four entries
    // in each, the missing one at index 3.
    QStringList compared;
    for (const BaseDeviceInfo &record : qAsConst(marked))
        compared.append(ListComparison::text(comparison.compare(record)));
    for (const ListComparison::Difference &difference : comparison.differences(records)) {
        // The other kinds are replies, already in the list with their own mark; adding them again
        // would print them twice.
        if (difference.kind != ListComparison::Missing)
            continue;
        marked.append(difference.record);
        compared.append(ListComparison::missingText());
    }
    if (format == Csv)
        return ListExport::table(marked, ListExport::Csv, compared,
                                 site ? site->columns(marked) : QList<ListExport::Column>())
            .toUtf8();
    QJsonArray devices;
    for (int i = 0; i < marked.size(); ++i) {
        QJsonObject device = annotated(jsonOf(marked.at(i)), marked.at(i), site);
        // The mark is added to JSON as a key of its own, where the CSV table above takes the whole
        // list at once.
        device.insert(QStringLiteral("compared"), compared.at(i));
        devices.append(device);
    }
    return QJsonDocument(devices).toJson(QJsonDocument::Indented);
}
