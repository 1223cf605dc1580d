/*
 * Turns the arguments into one scan, one address plan or one watch and gives back the exit status.
 * run() builds the Qt application, parses the options, refuses wrong or clashing ones through
 * usageError() and reads the files named, all before a device is searched for. A scan then runs in
 * run() itself, while runPlan() and runWatch() set up their command and hand it to
 * runUntilFinished(), which turns the event loop until the command reports that it has finished.
 * Remarks go to standard error, which leaves standard output to the results.
 */
#include "app/CommandLine.h"

#include "app/PlanCommand.h"
#include "app/ReportFiles.h"
#include "app/ScanCommand.h"
#include "app/StopSignals.h"
#include "app/WatchCommand.h"
#include "commissioning/AddressPlanFile.h"
#include "commissioning/ListComparison.h"
#include "commissioning/ReservationExport.h"
#include "commissioning/SavedList.h"
#include "commissioning/SiteFile.h"
#include "services/Logger.h"
#include "services/SearchSettings.h"
#include "services/WatchSettings.h"
#include "engine/SearchRange.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPair>
#include <QVector>

#include <cstdio>
#include <memory>

// Windows starts a program linked for the window without a console and
// without standard output, unless the caller redirected it.
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// A value the caller gave, echoed in a message: cut, so that a mistaken
// paste of a whole file gives one readable line. Three dots rather than an
// ellipsis: messages go out in the system's 8-bit code page, which on
// Windows need not have one.
QString echoed(const QString &value)
{
    // A value of 60 characters is shown whole; one of 61 becomes its first 60, three dots and "(61
    // characters)".
    constexpr int shown = 60;
    if (value.size() <= shown)
        return value;
    // One arg() call with both values: they are filled in at a single pass, so a %2 inside the
    // caller's text stays as typed. Two calls in a row would put the length there as well.
    return QStringLiteral("%1... (%2 characters)").arg(value.left(shown), QLocale().toString(value.size()));
}

// Prints MESSAGE and gives the exit status 1, for run() to return directly. The text goes in as an
// argument, not as the format, so a percent sign in an echoed value prints as itself.
int usageError(const QString &message)
{
    std::fprintf(stderr, "%s\nTry 'skerrow --help'.\n", qPrintable(message));
    return 1;
}

// Whether A and B name one file: the same path, or links to one file.
bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
#ifdef Q_OS_WIN
    // R.csv and r.csv count as one file here, and as two in the branch below.
    constexpr Qt::CaseSensitivity names = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    // canonicalFilePath() follows links but gives an empty text for a file that does not exist.
    // Without this condition two missing files would both give an empty text and count as the
    // same.
    if (first.exists() && second.exists())
        return first.canonicalFilePath().compare(second.canonicalFilePath(), names) == 0;
    // At least one of the two is not there yet, as an output may well not be, so only the names
    // can be compared. Made absolute and cleaned, out/../plan.csv and plan.csv in the current
    // folder are equal.
    return QDir::cleanPath(first.absoluteFilePath()).compare(QDir::cleanPath(second.absoluteFilePath()), names) == 0;
}

// Runs COMMAND (a plan or a watch) until it finishes. A stop from outside
// (Ctrl+C, SIGTERM, a service manager's stop) goes to the command, which
// ends the search under way cleanly and waits for a device being changed:
// cut in the middle, a device is left half set up.
template <typename Command> int runUntilFinished(Command &command, const QStringList &ranges)
{
    // A range that cannot be used is named and left out, and the command goes on with the others.
    // run() has refused wrong --range values by then, so the message speaks of saved ones.
    const QStringList problems = command.setSearchRanges(ranges);
    for (const QString &problem : problems)
        std::fprintf(stderr, "Saved search range left out: %s\n", qPrintable(problem));
    // Lives in this function, as long as the event loop runs. The connections are made before
    // start(), so neither a stop nor an early end is missed.
    StopSignals stops;
    QString error;
    if (!stops.install(&error))
        std::fprintf(stderr, "Stop requests cannot be caught (%s): a stop ends the program at once.\n",
                     qPrintable(error));
    QObject::connect(&stops, &StopSignals::stopRequested, &command, &Command::stop);
    // Queued, so that quit() is called by the event loop and not inside the command's signal. A
    // command that finishes already in start() would otherwise call quit() before exec() runs,
    // where it has no effect, and exec() would then not return.
    QObject::connect(&command, &Command::finished, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    command.start();
    QCoreApplication::exec();
    return command.exitCode();
}
} // namespace

void CommandLine::attachToConsole()
{
#ifdef Q_OS_WIN
    // A valid handle means that the caller sent the output to a file or a pipe, which must keep
    // it. Otherwise the streams are opened anew on the parent's console; AttachConsole() fails
    // when the parent has none, and the output then stays as it was.
    const bool redirected =
        GetStdHandle(STD_OUTPUT_HANDLE) != nullptr && GetStdHandle(STD_OUTPUT_HANDLE) != INVALID_HANDLE_VALUE;
    if (!redirected && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
        // The console shows UTF-8 device names as sent.
        SetConsoleOutputCP(CP_UTF8);
    }
#endif
}

// The order of the steps matters: the application object comes before the parser, the checks
// before the search, the log after the names. For 'skerrow --plan site.csv --apply --retries 3'
// the checks leave plan true, retries 3, seconds 8 and format Text; the plan file is read, and
// runPlan() gets the saved ranges followed by those of --range. A return before Logger::init() is
// help, version or a usage error.
int CommandLine::run(int argc, char **argv)
{
    bool ok = false;
    attachToConsole();

    // No window: the search needs no more than an event loop. A PDF needs
    // fonts, which only a QGuiApplication has; it shows nothing, so where a
    // platform would want a display, the one that needs none is taken
    // unless the caller chose.
    std::unique_ptr<QCoreApplication> app;
    // Asked of the raw arguments, since the parser needs an application object to get them from
    // and its kind is chosen here.
    if (ReportFiles::pdfRequested(argc, argv)) {
#ifndef Q_OS_WIN
        // Set before the application object is built, which picks its platform then.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel Engineering"));
    QCoreApplication::setApplicationName(QStringLiteral("Skerrow"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Finds the network devices of Ostrel Engineering on every network of this PC.\n"
                       "Without options, opens the window. With --scan, searches once and prints every reply.\n"
                       "With --compare, prints what differs from a list saved earlier, one device a line.\n"
                       "With --plan, matches an address plan to the devices found and prints what it\n"
                       "would do, one plan line a line; with --apply too, changes the devices, verifies\n"
                       "them by a new search and prints every line's outcome.\n"
                       "With --watch, searches again and again until stopped (SIGINT or SIGTERM) and\n"
                       "prints one line a change: a device appeared, gone, back, moved or changed.\n"
                       "Exit status: 0 when a device answered (--plan: when every plan line would be\n"
                       "applied, or with --apply was applied and verified), 2 when none did,\n"
                       "3 when a device of the compared list did not answer, 4 when a plan line was\n"
                       "refused, failed or was not verified, 1 on a usage error (a compared list or a\n"
                       "plan that cannot be read included) or when the reservations or a report\n"
                       "cannot be written; --watch exits 0 when stopped."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption scanOption(QStringLiteral("scan"), QStringLiteral("Search once without a window."));
    // value() gives the 8 when the option is absent, so the range check further down needs no case
    // for it.
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Search for N seconds, 1 to 60 (default 8)."),
                                           QStringLiteral("N"), QStringLiteral("8"));
    // The default hides whether --format was given; a watch, which prints JSON without it, asks
    // isSet() as well.
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("Print the replies as text (default), csv or json; --watch prints json (default: JSON "
                       "Lines, one object a line) or text."),
        QStringLiteral("text|csv|json"), QStringLiteral("text"));
    const QCommandLineOption rangeOption(
        QStringLiteral("range"),
        QStringLiteral("Also search RANGE, a network behind a router: 10.20.30.0/24, 10.20.30.10-10.20.30.200 or one "
                       "address (repeatable; besides the ranges saved in the window)."),
        QStringLiteral("RANGE"));
    const QCommandLineOption noSavedRangesOption(QStringLiteral("no-saved-ranges"),
                                                 QStringLiteral("Leave out the ranges saved in the window."));
    const QCommandLineOption compareOption(
        QStringLiteral("compare"),
        QStringLiteral("Compare the replies with FILE, a list saved by the window's \"Save List As...\" or by "
                       "--format csv: text prints one line per new, moved, changed or missing device; csv and "
                       "json mark every device."),
        QStringLiteral("FILE"));
    const QCommandLineOption planOption(
        QStringLiteral("plan"),
        QStringLiteral("Search once, match the address plan FILE (CSV: mac or serial, ip, mask, gateway, mode, "
                       "family) to the devices found, check each planned address and print what each line would "
                       "do. Changes nothing without --apply."),
        QStringLiteral("FILE"));
    const QCommandLineOption applyOption(
        QStringLiteral("apply"),
        QStringLiteral("With --plan: change the accepted devices one after another, verify them by a new search "
                       "and print every line's outcome. SIGINT or SIGTERM stops before the next device."));
    const QCommandLineOption retriesOption(
        QStringLiteral("retries"),
        QStringLiteral("With --plan --apply: try the devices that failed or were not verified N times more, 0 "
                       "to 10 (default 1)."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption reportOption(
        QStringLiteral("report"),
        QStringLiteral("With --plan: also write the outcome table to FILE as CSV, as the window's \"Save "
                       "Results...\" does."),
        QStringLiteral("FILE"));
    const QCommandLineOption assignInUseOption(
        QStringLiteral("assign-in-use"),
        QStringLiteral("With --plan: also assign a fixed address that another host answers on, as the window's "
                       "\"Assign even if in use\" (logged); without it such a line is refused."));
    const QCommandLineOption reservationsOption(
        QStringLiteral("reservations"),
        QStringLiteral("Also write the devices that answered and have a MAC address, each at its address, as DHCP "
                       "reservations to FILE in FORMAT: dnsmasq, isc, kea, powershell or netbox. With --plan: the "
                       "plan's accepted lines that set a fixed address, each at its planned address, with the MAC "
                       "address of the line or of the device found. Takes FORMAT and FILE as two values: "
                       "--reservations kea site.json."),
        QStringLiteral("FORMAT"));
    const QCommandLineOption watchOption(
        QStringLiteral("watch"),
        QStringLiteral("Watch the site without a window: search every interval until stopped and print each "
                       "event as it happens (appeared, gone, back, moved, changed), one a line, flushed at "
                       "once. With --compare, the saved list's devices are the known ones."));
    const QCommandLineOption intervalOption(
        QStringLiteral("interval"),
        QStringLiteral("With --watch: from the start of one search to the start of the next, 1 to 86400 "
                       "seconds (default: settings.ini [Watch] intervalSeconds, else 30); never shorter than "
                       "a search."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption missedOption(
        QStringLiteral("missed"),
        QStringLiteral("With --watch: a device is gone after N searches in a row without it, 1 to 1000 "
                       "(default: settings.ini [Watch] missedSearches, else 2)."),
        QStringLiteral("N"));
    const QCommandLineOption siteOption(
        QStringLiteral("site"),
        QStringLiteral("Search the ranges of FILE, a site saved by the window's \"Save Site As...\", instead of "
                       "the saved ones, and compare the replies with its last visit, labels and notes shown."),
        QStringLiteral("FILE"));
    const QCommandLineOption updateSiteOption(
        QStringLiteral("update-site"),
        QStringLiteral("Write this search into the --site file as its last visit, labels and notes kept."));
    // The help lists the options in the order they are added. One that is declared but not added
    // is unknown to the parser, and parse() fails on it.
    parser.addOption(scanOption);
    parser.addOption(watchOption);
    parser.addOption(intervalOption);
    parser.addOption(missedOption);
    parser.addOption(secondsOption);
    parser.addOption(formatOption);
    parser.addOption(rangeOption);
    parser.addOption(noSavedRangesOption);
    parser.addOption(compareOption);
    parser.addOption(planOption);
    parser.addOption(applyOption);
    parser.addOption(retriesOption);
    parser.addOption(reportOption);
    const QCommandLineOption reportPdfOption(
        QStringLiteral("report-pdf"),
        QStringLiteral("With --scan or --plan: also write the handover report to FILE as PDF (A4, or Letter where "
                       "the locale's country uses it): the date, this PC's networks, the ranges searched, every "
                       "device, after --apply its old and new address and verification, and a line to sign."),
        QStringLiteral("FILE"));
    const QCommandLineOption reportHtmlOption(
        QStringLiteral("report-html"), QStringLiteral("With --scan or --plan: the same report as one HTML file."),
        QStringLiteral("FILE"));
    parser.addOption(assignInUseOption);
    parser.addOption(reportPdfOption);
    parser.addOption(reportHtmlOption);
    parser.addOption(reservationsOption);
    parser.addOption(siteOption);
    parser.addOption(updateSiteOption);

    // parse() rather than process(), which would print its own message and end the program by
    // itself: here an error comes back as a text for usageError(), and help and version are
    // handled by hand below.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // --help-all lists Qt's own window options too, which the command line
    // does not take: both print the same help.
    if (parser.isSet(helpOption) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    // Help comes first when both are given. Both come before the checks below, so they are shown
    // even beside options that clash.
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    // --reservations takes two values, FORMAT and FILE: the parser knows
    // options of one, so the file is the positional argument after it.
    QStringList positional = parser.positionalArguments();
    QString reservationsPath;
    ReservationExport::Format reservationsFormat = ReservationExport::Dnsmasq;
    if (parser.isSet(reservationsOption)) {
        const QStringList formats = parser.values(reservationsOption);
        if (formats.size() > 1)
            return usageError(QStringLiteral("--reservations can be given once."));
        if (!ReservationExport::formatFromName(formats.first(), &reservationsFormat))
            return usageError(
                QStringLiteral("--reservations %1: the format is one of %2.")
                    .arg(echoed(formats.first()), ReservationExport::formatNames().join(QStringLiteral(", "))));
        const QStringList arguments = QCoreApplication::arguments();
        // FILE is found by its place after the option. In 'skerrow --scan --reservations kea
        // site.json' the option stands at 2, so FILE is at 2 + 2 = 4. In 'skerrow --scan
        // --reservations=kea site.json' at is -1 and joined is 2, so FILE is at 2 + 1 = 3.
        const int at = arguments.indexOf(QStringLiteral("--reservations"));
        const int joined = arguments.indexOf(QStringLiteral("--reservations=") + formats.first());
        const int fileAt = (at >= 0 ? at + 2 : joined + 1);
        // With neither spelling found, fileAt is -1 + 1 = 0, the program's own name, and is
        // refused. So is an argument that is there but not positional: in '--reservations kea
        // --scan' the place of FILE holds an option.
        if (fileAt <= 0 || fileAt >= arguments.size() || !positional.contains(arguments.at(fileAt)))
            return usageError(QStringLiteral("--reservations takes a format and a file: --reservations kea site.json"));
        reservationsPath = arguments.at(fileAt);
        positional.removeOne(reservationsPath);
        // Said before the search rather than after it.
        const QFileInfo file(reservationsPath);
        // FILE itself need not exist, but its folder must, since no folder is made here.
        if (file.isDir() || !file.absoluteDir().exists())
            return usageError(QStringLiteral("--reservations %1: no file can be written there.")
                                  .arg(QDir::toNativeSeparators(reservationsPath)));
    }
    if (!positional.isEmpty())
        return usageError(QStringLiteral("Unexpected argument: %1").arg(echoed(positional.first())));
    const bool plan = parser.isSet(planOption);
    // Options that do nothing without a plan are refused rather than ignored. The list holds
    // pointers so that no option is copied, and the first name is the one to type: --apply without
    // --plan gives '--apply needs --plan.'
    for (const QCommandLineOption *option : {&applyOption, &retriesOption, &reportOption, &assignInUseOption}) {
        if (!plan && parser.isSet(*option))
            return usageError(QStringLiteral("--%1 needs --plan.").arg(option->names().first()));
    }
    const bool watch = parser.isSet(watchOption);
    for (const QCommandLineOption *option : {&intervalOption, &missedOption}) {
        if (!watch && parser.isSet(*option))
            return usageError(QStringLiteral("--%1 needs --watch.").arg(option->names().first()));
    }
    if (watch && (plan || parser.isSet(scanOption)))
        return usageError(QStringLiteral("--watch cannot be combined with --scan or --plan."));
    if (watch && (parser.isSet(reportPdfOption) || parser.isSet(reportHtmlOption)))
        return usageError(QStringLiteral("--report-pdf and --report-html go with --scan or --plan."));
    if (watch && parser.isSet(reservationsOption))
        return usageError(QStringLiteral("--reservations goes with --scan or --plan."));
    // Reached by '--seconds 5' alone, which says how to search but not what to do.
    if (!parser.isSet(scanOption) && !plan && !watch)
        return usageError(QStringLiteral("Options need --scan, --plan or --watch."));
    if (parser.isSet(scanOption) && plan)
        return usageError(QStringLiteral("--scan and --plan cannot be combined."));
    // A --site may still go with a plan, which then searches its ranges and, with --update-site,
    // gives it labels.
    if (plan && parser.isSet(compareOption))
        return usageError(QStringLiteral("--compare goes with --scan, not --plan."));
    // Without the option this is the default, 1. It is handed on without --apply too, where
    // PlanCommand does not come to the retry.
    const int retries = parser.value(retriesOption).toInt(&ok);
    if (!ok || retries < 0 || retries > 10)
        return usageError(QStringLiteral("--retries takes a whole number from 0 to 10."));
    if (parser.isSet(retriesOption) && !parser.isSet(applyOption))
        return usageError(QStringLiteral("--retries needs --apply."));

    // toInt() clears ok for text that is no whole number or does not fit an int: 8.5 is refused
    // and not cut to 8.
    const int seconds = parser.value(secondsOption).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 60)
        return usageError(QStringLiteral("--seconds takes a whole number from 1 to 60."));
    const QString formatName = parser.value(formatOption);
    // The names are compared exactly, so CSV in capitals is refused.
    ScanCommand::Format format = ScanCommand::Text;
    if (formatName == QLatin1String("csv"))
        format = ScanCommand::Csv;
    else if (formatName == QLatin1String("json"))
        format = ScanCommand::Json;
    else if (formatName != QLatin1String("text"))
        return usageError(QStringLiteral("--format takes text, csv or json."));

    // Zero stands for not given and is outside the range allowed; the call of runWatch() then
    // takes the value from the settings.
    int interval = 0;
    int missed = 0;
    if (parser.isSet(intervalOption)) {
        interval = parser.value(intervalOption).toInt(&ok);
        if (!ok || interval < 1 || interval > WatchSettings::MaxIntervalSeconds)
            return usageError(QStringLiteral("--interval takes a whole number of seconds from 1 to %1.")
                                  .arg(WatchSettings::MaxIntervalSeconds));
    }
    if (parser.isSet(missedOption)) {
        missed = parser.value(missedOption).toInt(&ok);
        if (!ok || missed < 1 || missed > WatchSettings::MaxMissedSearches)
            return usageError(
                QStringLiteral("--missed takes a whole number from 1 to %1.").arg(WatchSettings::MaxMissedSearches));
    }
    if (watch && format == ScanCommand::Csv)
        return usageError(QStringLiteral("--watch prints json or text."));
    // Three cases: no --format leaves format at Text but isSet() false, which gives JSON Lines;
    // '--format text' gives text; '--format json' gives JSON Lines. Csv has been refused just
    // above.
    const WatchCommand::Format watchFormat =
        format == ScanCommand::Text && parser.isSet(formatOption) ? WatchCommand::Text : WatchCommand::JsonLines;

    // A range on the command line is the caller's own: a wrong one is a
    // usage error. A saved one was written for the window, perhaps by hand:
    // a wrong one is named, and the others are searched.
    const QStringList commandRanges = parser.values(rangeOption);
    for (const QString &entry : commandRanges) {
        const SearchRange range = SearchRange::parse(entry);
        if (!range.isValid())
            return usageError(QStringLiteral("--range %1: %2").arg(echoed(entry), range.reason()));
    }

    if (parser.isSet(siteOption) && parser.isSet(compareOption))
        return usageError(QStringLiteral("--site compares with its last visit: --compare cannot be given too."));

    // Read before the search: a list that cannot be compared with is the
    // caller's mistake, and nothing is searched for it.
    QSharedPointer<const ListComparison> comparison;
    // Used by a watch alone, as the devices it knows from the start; a scan takes the comparison
    // instead.
    QList<BaseDeviceInfo> savedDevices;
    const QString comparePath = parser.value(compareOption);
    if (parser.isSet(compareOption)) {
        // A list with notes is still used: they go to standard error, and only an invalid list
        // ends the program.
        const SavedList list = SavedList::read(comparePath);
        if (!list.isValid())
            return usageError(
                QStringLiteral("--compare %1: %2").arg(QDir::toNativeSeparators(comparePath), list.error()));
        for (const QString &note : list.notes())
            std::fprintf(stderr, "--compare %s: %s\n", qPrintable(QDir::toNativeSeparators(comparePath)),
                         qPrintable(note));
        comparison = QSharedPointer<const ListComparison>::create(list.records());
        savedDevices = list.records();
    }

    // Read before the search, for the same reason.
    AddressPlanFile planFile;
    const QString planPath = parser.value(planOption);
    if (plan) {
        planFile = AddressPlanFile::readFile(planPath);
        if (!planFile.ok())
            return usageError(
                QStringLiteral("--plan %1: %2").arg(QDir::toNativeSeparators(planPath), planFile.error.text()));
    }

    // A site is read before the search too; its last visit is the list
    // compared with, and its ranges stand for the saved ones.
    QSharedPointer<Site> site;
    const QString sitePath = parser.value(siteOption);
    // Checked before the site is read. Once the read below has passed, a set --update-site means
    // that site is not null, on which the writes at the end rely.
    if (parser.isSet(updateSiteOption) && !parser.isSet(siteOption))
        return usageError(QStringLiteral("--update-site needs --site."));
    // A watch has no one visit to write back.
    if (parser.isSet(updateSiteOption) && watch)
        return usageError(QStringLiteral("--update-site goes with --scan or --plan, not --watch."));
    if (parser.isSet(siteOption)) {
        const SiteFile::Result read = SiteFile::read(sitePath);
        if (!read.ok())
            return usageError(QStringLiteral("--site %1: %2").arg(QDir::toNativeSeparators(sitePath), read.error));
        // One object from here on, shared by the scan, the reports and the write at the end. Its
        // last visit takes the place of a --compare list, which was refused beside --site.
        site = QSharedPointer<Site>::create(read.site);
        comparison = QSharedPointer<const ListComparison>::create(site->lastVisit());
    }

    // A file written over one that is read, or two outputs on one file,
    // would lose the plan, the list or the site the caller gave.
    const QVector<QPair<QString, QString>> written = {
        {QStringLiteral("--report"), parser.value(reportOption)},
        {QStringLiteral("--report-pdf"), parser.value(reportPdfOption)},
        {QStringLiteral("--report-html"), parser.value(reportHtmlOption)},
        {QStringLiteral("--reservations"), reservationsPath},
    };
    // --site is here although --update-site writes it: that write is meant, while a report on the
    // same file would replace the site.
    const QVector<QPair<QString, QString>> read = {
        {QStringLiteral("--plan"), planPath},
        {QStringLiteral("--compare"), comparePath},
        {QStringLiteral("--site"), sitePath},
    };
    // Each output is compared with the three inputs and with the outputs after it, so every pair
    // of outputs is looked at once. With '--plan a.csv --report a.csv', i = 0 meets the plan's
    // path first and the run is refused. Two inputs may name one file: they are not compared with
    // each other.
    for (int i = 0; i < written.size(); ++i) {
        if (written.at(i).second.isEmpty())
            continue;
        QVector<QPair<QString, QString>> others = read;
        others += written.mid(i + 1);
        for (const auto &other : qAsConst(others)) {
            if (!other.second.isEmpty() && sameFile(written.at(i).second, other.second))
                return usageError(
                    QStringLiteral("%1 %2: %3 names that file too; name another.")
                        .arg(written.at(i).first, QDir::toNativeSeparators(written.at(i).second), other.first));
        }
    }

    // After the names, which the log file's folder derives from: the same
    // log as the window's.
    Logger::init();
    // --no-saved-ranges leaves out the window's ranges only: those of a site replace the list just
    // below either way.
    QStringList savedRanges = parser.isSet(noSavedRangesOption) ? QStringList() : SearchSettings::ranges();
    if (site) {
        savedRanges = site->ranges;
        savedDevices = site->lastVisit();
    }
    // fromList is handed over apart from the devices: a site with an empty last visit still counts
    // as a list given, with no device known.
    if (watch)
        return runWatch(seconds, parser.isSet(intervalOption) ? interval : WatchSettings::intervalSeconds(),
                        parser.isSet(missedOption) ? missed : WatchSettings::missedSearches(), watchFormat,
                        savedRanges + commandRanges, parser.isSet(compareOption) || !site.isNull(), savedDevices);
    ReportFiles reportFiles;
    reportFiles.pdfPath = parser.value(reportPdfOption);
    reportFiles.htmlPath = parser.value(reportHtmlOption);
    reportFiles.site = site;
    if (plan) {
        // Held back until the site is written, because a failed write replaces it with 1.
        const int status = runPlan(planFile, seconds, format, savedRanges + commandRanges, parser.isSet(applyOption),
                                   retries, parser.value(reportOption), parser.isSet(assignInUseOption), reportFiles,
                                   reservationsFormat, reservationsPath);
        // The plan's labels and notes, kept in the site; its last visit is
        // a search's, not a plan's.
        if (parser.isSet(updateSiteOption) && planFile.applyLabels(site.data(), {}) > 0) {
            // Reached whatever the plan's status is: labels are kept even when lines failed. When
            // applyLabels() gives zero, the file is not written at all.
            QString error;
            if (!SiteFile::write(sitePath, *site, &error)) {
                std::fprintf(stderr, "--update-site %s: not written: %s\n",
                             qPrintable(QDir::toNativeSeparators(sitePath)), qPrintable(error));
                return 1;
            }
        }
        return status;
    }
    ScanCommand scan(seconds, format);
    scan.setProbesPerSecond(SearchSettings::probesPerSecond());
    scan.setSweepRounds(SearchSettings::sweepRounds());
    // The name beside the list must be that of its source, the site's file or the --compare file;
    // only one of them can be set.
    if (comparison)
        scan.setComparison(comparison, QDir::toNativeSeparators(site ? sitePath : comparePath));
    if (site)
        scan.setSite(site);
    if (!reservationsPath.isEmpty())
        scan.setReservations(reservationsFormat, reservationsPath);
    // Saved or site ranges come first, then those of --range, which have passed parse() above: the
    // message therefore names the former.
    const QStringList problems = scan.setSearchRanges(savedRanges + commandRanges);
    for (const QString &problem : problems)
        std::fprintf(stderr, "%s search range left out: %s\n", site ? "Site" : "Saved", qPrintable(problem));
    scan.setReportFiles(reportFiles);
    // Queued for the same reason as in runUntilFinished(): a scan that ends within start() must
    // not call quit() before exec() runs.
    QObject::connect(&scan, &ScanCommand::finished, app.get(), &QCoreApplication::quit, Qt::QueuedConnection);
    scan.start();
    QCoreApplication::exec();
    // A search that heard nothing says more of the cable than of the site:
    // the last visit is kept.
    if (parser.isSet(updateSiteOption) && scan.records().isEmpty()) {
        std::fprintf(stderr, "--update-site %s: no device answered; the site is left as it was.\n",
                     qPrintable(QDir::toNativeSeparators(sitePath)));
    } else if (parser.isSet(updateSiteOption)) {
        // Only now, after the loop: the search was compared with the visit replaced here.
        site->setLastVisit(scan.records());
        QString error;
        // A failed write outranks the search's own result: 1 is returned whatever scan.exitCode()
        // says.
        if (!SiteFile::write(sitePath, *site, &error)) {
            std::fprintf(stderr, "--update-site %s: not written: %s\n", qPrintable(QDir::toNativeSeparators(sitePath)),
                         qPrintable(error));
            return 1;
        }
        std::fprintf(stderr, "Site %s updated: %d devices on this visit.\n",
                     qPrintable(QDir::toNativeSeparators(sitePath)), int(site->lastVisit().size()));
    }
    return scan.exitCode();
}

// Hands the checked values to a PlanCommand and runs it to its end. Everything is set before
// runUntilFinished(), which starts the command at once. The two formats come as int because the
// header knows neither enum, and the casts turn back what run() put in.
int CommandLine::runPlan(const AddressPlanFile &planFile, int seconds, int format, const QStringList &ranges,
                         bool apply, int retries, const QString &reportPath, bool assignInUse,
                         const ReportFiles &reportFiles, int reservationsFormat, const QString &reservationsPath)
{
    PlanCommand command(planFile, seconds, static_cast<ScanCommand::Format>(format));
    command.setProbesPerSecond(SearchSettings::probesPerSecond());
    command.setSweepRounds(SearchSettings::sweepRounds());
    command.setApply(apply, retries);
    command.setReportPath(reportPath);
    command.setReportFiles(reportFiles);
    command.setAssignEvenIfInUse(assignInUse);
    if (!reservationsPath.isEmpty())
        command.setReservations(static_cast<ReservationExport::Format>(reservationsFormat), reservationsPath);
    if (assignInUse)
        std::fputs("--assign-in-use: an address another host answers on is assigned even so.\n", stderr);
    return runUntilFinished(command, ranges);
}

// Sets up a WatchCommand in the same way as runPlan() does for a plan. INTERVAL runs from one
// start to the next, SECONDS is the length of a search, and both are whole seconds.
int CommandLine::runWatch(int seconds, int interval, int missed, int format, const QStringList &ranges, bool fromList,
                          const QList<BaseDeviceInfo> &saved)
{
    // Allowed, with a word to the caller: '--seconds 8 --interval 5' searches without a pause.
    // With equal values there is no message.
    if (interval < seconds)
        std::fprintf(stderr,
                     "A search lasts %d s, longer than the interval of %d s: each search starts as the "
                     "last one ends.\n",
                     seconds, interval);
    WatchCommand command(seconds, interval, missed, static_cast<WatchCommand::Format>(format));
    command.setProbesPerSecond(SearchSettings::probesPerSecond());
    command.setSweepRounds(SearchSettings::sweepRounds());
    // Given before runUntilFinished() starts the command, so the first search already has devices
    // to compare with.
    if (fromList)
        command.startFrom(saved);
    return runUntilFinished(command, ranges);
}
