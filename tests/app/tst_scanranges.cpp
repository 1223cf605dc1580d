/*
 * Runs the built command-line program as a separate process and checks how it searches address
 * ranges, given as arguments or read from a settings file. One emulator, started before the first
 * test, plays devices on routed networks, and the tests share it. Every run goes through one
 * helper that gives the program a fresh data folder and brings back its exit code, output, error
 * text and log. The tests compare the devices in the JSON output with sorted lists and look for
 * exact messages in the error text. The expected exit codes are 0 when devices are found, 2 when
 * none answer and 1 for a range that cannot be used.
 */
#include "Emulator.h"
#include "NetLab.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Behind the lab's router, where no broadcast of the PC reaches.
const QStringList devices{
    QStringLiteral("torvane    ip=10.73.1.40 serial=TV1 name1=Floor1 name2=1"),
    QStringLiteral("new        ip=10.73.2.15 name1=Amp name2=F2 serial=NP2 mac=00-1A-2B-73-02-0F"),
    QStringLiteral("old        ip=10.73.2.25 serial=OP-2 name=Floor2 mac=00-80-A3-73-02-19"),
    QStringLiteral("ostreldevs ip=10.73.3.50 name=Floor3 mac=00-50-C2-73-03-32"),
};

// A settings file written by hand, with entries that cannot be searched
// between those that can.
const QByteArray savedSettings = "[Search]\n"
                                 "ranges=10.73.1.0/24, banana, 10.73.2.10-10.73.2.20, 10.73.9.0/33, "
                                 "10.73.2.200-10.73.2.100\n";
// The bad entries of savedSettings, each with its reason.
const QStringList savedProblems{
    QStringLiteral("banana: Not an address: write a network (10.20.30.0/24), a span (10.20.30.10-10.20.30.200) or "
                   "one address."),
    QStringLiteral("10.73.9.0/33: The prefix after / must be from 0 to 32."),
    QStringLiteral("10.73.2.200-10.73.2.100: The span runs backwards: its first address is after its last."),
};

struct Run
{
    // Stays -1 when the run could not be prepared, did not end within the time limit or crashed.
    // No test expects -1, so such a run fails at the exit code check.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Read from the run's own data folder before that folder is deleted; empty when there is no
    // log file to open.
    QByteArray log;
};
} // namespace

// skerrow --scan with search ranges, against devices behind the lab's router.
class tst_ScanRanges final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rangesOnTheCommandLine_data();
    void rangesOnTheCommandLine();
    void badRangeIsAUsageError_data();
    void badRangeIsAUsageError();
    void longBadRangeIsCut();
    void savedRanges_data();
    void savedRanges();

private:
    // Runs the program with ARGS and a data folder of its own, holding
    // SETTINGS as its settings file when given.
    static Run skerrow(const QStringList &args, const QByteArray &settings = QByteArray());
    // "Family address" of every device in a JSON listing, sorted.
    static QStringList listed(const QByteArray &json);

    // Started once in initTestCase() and kept for the life of the test object, so its devices
    // answer the searches of every test function.
    Emulator m_emulator;
};

void tst_ScanRanges::initTestCase()
{
    NetLab::requireRouted();
    QVERIFY2(m_emulator.start(devices), qPrintable(m_emulator.errors()));
}

// Blocks until the program has ended, but keeps the event loop turning meanwhile. The results are
// filled in only after a normal exit; every earlier return hands back a Run with exit code -1 and
// empty texts.
Run tst_ScanRanges::skerrow(const QStringList &args, const QByteArray &settings)
{
    Run run;
    // Deleted with everything in it when this function returns, so no settings or log pass from
    // one run to the next.
    QTemporaryDir dataHome;
    if (!dataHome.isValid())
        return run;
    const QString folder = dataHome.filePath(QStringLiteral("Ostrel Engineering/Skerrow"));
    // The file object lives only in this block: its destructor flushes and closes the settings
    // before the program starts. Empty settings write no file and create no folder.
    if (!settings.isEmpty()) {
        QFile file(folder + QStringLiteral("/settings.ini"));
        if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
            return run;
    }
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both the settings file and the log are looked for below this folder, so the user's own data
    // is neither read nor changed.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    // The program must manage without a display, and without a platform plugin chosen in the
    // environment of the test.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    // Waited for in the event loop, where the emulator's lines are read: a
    // sweep makes it print a line per probe, and an emulator whose output
    // nobody reads stops once the pipe is full.
    QSignalSpy finished(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    process.start(NetLab::builtProgram(QStringLiteral("skerrow")), args);
    // A program that cannot be started never emits finished(), so that case too waits the full 60
    // seconds before it returns.
    if (!finished.wait(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    QFile log(folder + QStringLiteral("/Skerrow.log"));
    if (log.open(QIODevice::ReadOnly))
        run.log = log.readAll();
    return run;
}

// Text that is not a JSON array gives an empty list, just as an empty array does. Repeats are
// kept, so a device listed twice fails the comparison. Because of the sorting, expected lists must
// be written in sorted order: "New protocol", then "OstrelDevs", then "Torvane".
QStringList tst_ScanRanges::listed(const QByteArray &json)
{
    QStringList found;
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    for (const QJsonValue &value : array) {
        const QJsonObject device = value.toObject();
        found.append(device.value(QStringLiteral("family")).toString() + QLatin1Char(' ')
                     + device.value(QStringLiteral("ipAddress")).toString());
    }
    found.sort();
    return found;
}

void tst_ScanRanges::rangesOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");
    // Lines stderr must hold, each at the start of a line.
    QTest::addColumn<QStringList>("said");

    QTest::newRow("network and span")
        << QStringList{"10.73.1.0/24", "10.73.2.10-10.73.2.20"} << 0
        << QStringList{"New protocol 10.73.2.15", "Torvane 10.73.1.40"}
        << QStringList{"Search range \"10.73.1.0/24\": 254 addresses probed, 1 replies, swept in ",
                       "Search range \"10.73.2.10-10.73.2.20\": 11 addresses probed, 1 replies, "
                       "swept in "};
    QTest::newRow("one address") << QStringList{"10.73.3.50"} << 0 << QStringList{"OstrelDevs 10.73.3.50"}
                                 << QStringList{
                                        "Search range \"10.73.3.50\": 1 addresses probed, 1 replies, swept in "};
    // A range without a route does not fail the search: the other one is still swept and the exit
    // code is 0.
    QTest::newRow("no route") << QStringList{"10.99.0.0/24", "10.73.1.0/24"} << 0 << QStringList{"Torvane 10.73.1.40"}
                              << QStringList{"No route to 10.99.0.0/24: not searched.",
                                             "Search range \"10.99.0.0/24\": no route from this PC, not searched."};
    // The router forwards no broadcast.
    QTest::newRow("no ranges") << QStringList() << 2 << QStringList() << QStringList{"No device answered the search."};
}

void tst_ScanRanges::rangesOnTheCommandLine()
{
    QFETCH(QStringList, ranges);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, said);

    QStringList args{QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("1"),
                     QStringLiteral("--format"), QStringLiteral("json")};
    // The option is repeated for each range; an empty list passes no --range at all.
    for (const QString &range : qAsConst(ranges))
        args << QStringLiteral("--range") << range;
    const Run run = skerrow(args);
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    QCOMPARE(listed(run.out), expected);
    // Split into lines so that ^ anchors at the start of each one. The text is escaped because its
    // dots would otherwise match any character, and exactly one match is asked for, so a message
    // printed twice fails.
    const QStringList lines = QString::fromUtf8(run.err).split(QLatin1Char('\n'));
    for (const QString &line : qAsConst(said)) {
        QVERIFY2(lines.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(line))).size() == 1,
                 qPrintable(line + QStringLiteral(" not once in:\n") + QString::fromUtf8(run.err)));
    }
}

void tst_ScanRanges::badRangeIsAUsageError_data()
{
    QTest::addColumn<QString>("range");
    QTest::addColumn<QString>("reason");

    QTest::newRow("not an address") << "10.73.1"
                                    << "Not an address: write a network (10.20.30.0/24), a span "
                                       "(10.20.30.10-10.20.30.200) or one address.";
    QTest::newRow("prefix") << "10.73.1.0/33"
                            << "The prefix after / must be from 0 to 32.";
    QTest::newRow("backwards") << "10.73.1.200-10.73.1.10"
                               << "The span runs backwards: its first address is after its last.";
    // A /8 covers 16,777,216 addresses, far above the limit of 65,536.
    QTest::newRow("too large") << "10.0.0.0/8"
                               << "More than 65,536 addresses in one entry: split it, or name a smaller network.";
    QTest::newRow("multicast") << "224.0.0.0/24"
                               << "Multicast addresses (224.0.0.0/4) are not devices.";
    QTest::newRow("loopback") << "127.0.0.1"
                              << "Loopback addresses (127.0.0.0/8) are this PC itself.";
}

void tst_ScanRanges::badRangeIsAUsageError()
{
    QFETCH(QString, range);
    QFETCH(QString, reason);

    // A good range beside it changes nothing: no search starts.
    const Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--range"), QStringLiteral("10.73.1.0/24"),
                             QStringLiteral("--range"), range});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    const QString complaint = QStringLiteral("--range %1: %2").arg(range, reason);
    QVERIFY2(QString::fromUtf8(run.err).contains(complaint), run.err.constData());
    // The sweep summaries begin with these words, so their absence shows that the good range was
    // not swept either.
    QVERIFY2(!run.err.contains("Search range"), run.err.constData());
}

void tst_ScanRanges::longBadRangeIsCut()
{
    // A whole file pasted by mistake: the complaint stays one short line.
    const QString range = QStringLiteral("10.73.1.").repeated(1250);
    const Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--range"), range});
    QCOMPARE(run.exitCode, 1);
    const QString complaint = QString::fromUtf8(run.err).split(QLatin1Char('\n')).first();
    // The range is 8 x 1250 = 10,000 characters, and its first 60 are seven repeats plus "10.7".
    // The count is written with the locale's digit grouping, "10,000" in English; the program
    // inherits the same locale variables from the environment.
    QCOMPARE(complaint,
             QStringLiteral("--range %1... (%2 characters): Not an address: write a network (10.20.30.0/24), a span "
                            "(10.20.30.10-10.20.30.200) or one address.")
                 .arg(range.left(60), QLocale().toString(range.size())));
}

void tst_ScanRanges::savedRanges_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("expected");
    // Whether the saved entries are read: the bad ones then named.
    QTest::addColumn<bool>("saved");

    QTest::newRow("saved") << QStringList() << 0 << QStringList{"New protocol 10.73.2.15", "Torvane 10.73.1.40"}
                           << true;
    // Ranges from the command line add to the saved ones and do not replace them.
    QTest::newRow("saved and given") << QStringList{"--range", "10.73.3.50"} << 0
                                     << QStringList{"New protocol 10.73.2.15", "OstrelDevs 10.73.3.50",
                                                    "Torvane 10.73.1.40"}
                                     << true;
    QTest::newRow("--no-saved-ranges") << QStringList{"--no-saved-ranges"} << 2 << QStringList() << false;
    QTest::newRow("--no-saved-ranges and given") << QStringList{"--no-saved-ranges", "--range", "10.73.2.10-10.73.2.20"}
                                                 << 0 << QStringList{"New protocol 10.73.2.15"} << false;
}

void tst_ScanRanges::savedRanges()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QStringList, expected);
    QFETCH(bool, saved);

    const Run run = skerrow(QStringList{QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("1"),
                                        QStringLiteral("--format"), QStringLiteral("json")}
                                + args,
                            savedSettings);
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    QCOMPARE(listed(run.out), expected);

    const QString err = QString::fromUtf8(run.err);
    const QString log = QString::fromUtf8(run.log);
    // Also proves that the log was read: with an empty log, the checks below for zero mentions
    // would pass without meaning anything.
    QVERIFY2(log.contains(QLatin1String("Search started.")), qPrintable(log));
    for (const QString &problem : savedProblems) {
        const QString entry = problem.section(QStringLiteral(": "), 0, 0);
        // Takes everything after the first ": ", since a reason can hold that separator itself:
        // "banana: Not an address: write a network..." gives the entry "banana" and the reason
        // "Not an address: write a network...".
        const QString reason = problem.section(QStringLiteral(": "), 1);
        const QString named = QStringLiteral("Saved search range left out: ") + problem;
        const QString logged = QStringLiteral("Search range \"%1\" left out: %2").arg(entry, reason);
        // On stderr the message must be a whole line; in the log, below, it is counted as part of
        // the text, whatever stands around it.
        QVERIFY2(err.split(QLatin1Char('\n')).count(named) == (saved ? 1 : 0), qPrintable(err));
        QVERIFY2(log.count(logged) == (saved ? 1 : 0), qPrintable(log));
    }
    if (!saved)
        QVERIFY2(!err.contains(QLatin1String("10.73.1.0/24")), qPrintable(err));
}

// Provides the event loop that skerrow() waits in, without needing a display.
QTEST_GUILESS_MAIN(tst_ScanRanges)
#include "tst_scanranges.moc"
