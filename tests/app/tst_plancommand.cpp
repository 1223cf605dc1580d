/*
 * Runs the program with --plan as a child process and judges it from outside: by exit status,
 * standard output, standard error and the files it writes. A typical test starts an emulator with
 * a few device descriptions, writes a CSV plan into a shared temporary folder, calls skerrow() and
 * compares the returned Run. It then stops the emulator and reads what the devices logged, which
 * shows whether a settings command really reached them. The log is read after stop() because the
 * checks that nothing was sent need the complete output. The two tests that interrupt a run drive
 * their own QProcess instead, since skerrow() returns only once the program has ended.
 */
#include "Emulator.h"
#include "NetLab.h"

#include "services/CsvReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/types.h>
#endif

namespace {

// What one finished run left behind. A run that did not start, timed out or crashed comes back
// with these defaults, without the output it may have produced.
struct Run
{
    // No test expects -1, so a run that never ended normally fails at the comparison of its exit
    // status.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// A site of five devices on lanB, to be moved into 10.71.1.0/24 (lanA): P1
// and Hall1 take their addresses and answer from them, P2 takes its address
// and goes on answering from its old one, Hall2 refuses its settings, Hall3
// answers from its old address as the plan wants it to.
const QStringList site{
    "torvane    ip=192.168.71.100 serial=P1 name1=Rack name2=1 after_change=move",
    "torvane    ip=192.168.71.101 serial=P2 name1=Rack name2=2 after_change=stay",
    "ostreldevs ip=192.168.71.110 mac=00-50-C2-00-01-01 name=Hall1 after_change=move",
    "ostreldevs ip=192.168.71.111 mac=00-50-C2-00-01-02 name=Hall2 tcp=seterror set_error=\"Address in use\"",
    "ostreldevs ip=192.168.71.112 mac=00-50-C2-00-01-03 name=Hall3 after_change=move",
};

// Hall3 is planned onto the address P2 answers from.
const QByteArray sitePlan = "serial,mac,ip,gateway\n"
                            "P1,,10.71.1.101,10.71.1.1\n"
                            "P2,,10.71.1.102,10.71.1.1\n"
                            ",00-50-C2-00-01-01,10.71.1.111,10.71.1.1\n"
                            ",00-50-C2-00-01-02,10.71.1.112,10.71.1.1\n"
                            ",00-50-C2-00-01-03,192.168.71.101,\n";

// The lab's devices namespace carries every address a device may move to
// (10.71.1.100 to 10.71.1.131), so the address check rightly finds a host on
// each: the runs that move devices assign them even so, as a user who knows
// the address is about to be free would.
const QString assignInUse = QStringLiteral("--assign-in-use");

// The lines of TEXT, with the MAC address the check names in parentheses (a
// veth's, new each run) written as X.
QStringList lines(const QByteArray &text)
{
    // The parentheses are part of the pattern on purpose: "(MAC 02-00-00-00-00-0A)" becomes "(MAC
    // X)", while a device's own "MAC 00-50-C2-00-01-01 at" has none and stays comparable. Being
    // static, the expression is compiled once.
    static const QRegularExpression mac(QStringLiteral("\\(MAC [0-9A-F]{2}(-[0-9A-F]{2}){5}\\)"));
    // A Windows console program ends its lines with CR LF.
    QStringList result = QString::fromUtf8(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : result)
        line.replace(mac, QStringLiteral("(MAC X)"));
    return result;
}

} // namespace

// skerrow --plan, run as a site's automation runs it, against the device
// emulator in the lab.
class tst_PlanCommand final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this first and then the other slots in the order declared; a slot ending in
    // _data fills the table for the test of the same name.
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void helpListsThePlanOptions();
    void previewSendsNothing();
    void applyVerifiesAndRetries();
    void stopWaitsForTheDeviceBeingChanged();
    void addressInUseIsRefused();
    void exitStatuses_data();
    void exitStatuses();
    void reservationsOfThePlan_data();
    void reservationsOfThePlan();
    void reservationsNotWrittenWhenStopped();

private:
    // An empty dataHome selects the folder shared by the whole class; a test that must read the
    // log of its own run alone passes another.
    QProcessEnvironment environment(const QString &dataHome = QString()) const;
    // An empty locale leaves LC_ALL as the test inherited it.
    Run skerrow(const QStringList &args, int timeoutMs = 120000, const QString &locale = QString());
    QString writeFile(const QString &name, const QByteArray &bytes);
    // Static, as it needs neither of the temporary folders.
    static QString pdfTool(const QString &name, const QStringList &args = {});

    // Given to the program as XDG_DATA_HOME, so that its data and log stay out of the user's own
    // folder. Both folders are removed with the test object.
    QTemporaryDir m_dataHome;
    // Holds the plans and most of the outputs. Several tests reuse a name such as site.csv, each
    // writing it anew before its run.
    QTemporaryDir m_files;
};

// When a check fails here Qt Test runs none of the tests. That matters for the folders: an invalid
// QTemporaryDir has an empty path, and an empty XDG_DATA_HOME would send the program to the user's
// real data folder.
void tst_PlanCommand::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QVERIFY(m_files.isValid());
}

QProcessEnvironment tst_PlanCommand::environment(const QString &dataHome) const
{
    // Built on the inherited environment, so that PATH and the library paths the program needs
    // remain set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.isEmpty() ? m_dataHome.path() : dataHome);
    // No window: the command line must not need a display.
    env.remove(QStringLiteral("DISPLAY"));
    // An inherited platform such as offscreen would let a run pass that in truth needs a window
    // system, so this goes as well.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

// Starts the program, waits for its end and collects both output channels. The process is local to
// the call: if the wait times out, QProcess's destructor kills the program, so no run lives on
// into the next test.
Run tst_PlanCommand::skerrow(const QStringList &args, int timeoutMs, const QString &locale)
{
    QProcess process;
    QProcessEnvironment env = environment();
    // LC_ALL overrides the other locale variables, so setting it alone decides the locale, such as
    // the paper size of a PDF.
    if (!locale.isEmpty())
        env.insert(QStringLiteral("LC_ALL"), locale);
    process.setProcessEnvironment(env);
    // The program of this build: under Wine the build folder the tests are
    // told of is the Linux one, which holds the emulator.
    process.start(QStringLiteral(SKERROW_PROGRAM), args);
    Run run;
    // waitForFinished() is also false when the program could not be started, so this one condition
    // covers a failed start, a timeout and a crash.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// What a poppler tool prints for ARGS; without ARGS, the tool's path, empty
// when it is not installed.
QString tst_PlanCommand::pdfTool(const QString &name, const QStringList &args)
{
    const QString path = QStandardPaths::findExecutable(name);
    // The call without arguments is how a test asks whether the tool is there. With arguments and
    // no tool the result is empty too, and a contains() check on it would fail, so callers ask
    // first.
    if (args.isEmpty() || path.isEmpty())
        return path;
    QProcess process;
    process.start(path, args);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Replaces a file of the same name in m_files and returns its full path, which a test can pass
// straight to the program. A failed write is only warned about, and the path is returned all the
// same.
QString tst_PlanCommand::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = m_files.filePath(name);
    QFile file(path);
    // The byte count is compared as well because write() can take fewer bytes than it was given,
    // or return -1.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Each row pairs a command line with a piece of the complaint it must cause. No emulator runs
// here: these command lines have to be turned down without any device.
void tst_PlanCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("complaint");
    // A well-formed plan, so that in the rows using it the complaint can come only from the
    // options around it.
    const QString plan = writeFile(QStringLiteral("usage.csv"), "serial,ip\nP1,10.71.1.101\n");
    QTest::newRow("apply without plan") << QStringList{"--apply"} << "--apply needs --plan";
    QTest::newRow("report without plan") << QStringList{"--scan", "--report", "x.csv"} << "--report needs --plan";
    QTest::newRow("retries without apply")
        << QStringList{"--plan", plan, "--retries", "2"} << "--retries needs --apply";
    // 11 is the first value above the permitted 0 to 10.
    QTest::newRow("retries too many") << QStringList{"--plan", plan, "--apply", "--retries", "11"}
                                      << "--retries takes a whole number from 0 to 10";
    QTest::newRow("retries text") << QStringList{"--plan", plan, "--apply", "--retries", "once"}
                                  << "--retries takes a whole number";
    QTest::newRow("scan and plan") << QStringList{"--scan", "--plan", plan} << "cannot be combined";
    QTest::newRow("plan and compare") << QStringList{"--plan", plan, "--compare", plan} << "--compare goes with --scan";
    QTest::newRow("plan without file") << QStringList{"--plan"} << "Missing value after '--plan'";
    // Only the format is given; --reservations consumes two values.
    QTest::newRow("plan, reservations without file")
        << QStringList{"--plan", plan, "--reservations", "dnsmasq"} << "--reservations takes a format and a file";
    // An output on a file that is read, or on another output, would lose it.
    const QString samePlan = QFileInfo(plan).absolutePath() + QStringLiteral("/./") + QFileInfo(plan).fileName();
    // samePlan names the plan with an extra "/./" in its path. Comparing the two arguments as text
    // would find them different, so this row passes only if both spellings are recognised as one
    // file.
    QTest::newRow("reservations over the plan")
        << QStringList{"--plan", plan, "--reservations", "netbox", samePlan} << "--plan names that file too";
    // The expected text includes the path in native separators, since that is how the program
    // prints it on Windows as well.
    QTest::newRow("report over the plan")
        << QStringList{"--plan", plan, "--report", plan} << "--report " + QDir::toNativeSeparators(plan);
    // Nothing has created "out" beforehand, so the clash has to be found from the two names alone
    // and not from a file already on disk.
    QTest::newRow("two reports on one file") << QStringList{"--plan",        plan,
                                                            "--report-pdf",  m_files.filePath(QStringLiteral("out")),
                                                            "--report-html", m_files.filePath(QStringLiteral("out"))}
                                             << "--report-html names that file too";
    // Only the option's name is compared.
    QTest::newRow("plan missing") << QStringList{"--plan", m_files.filePath(QStringLiteral("none.csv"))} << "--plan ";
    // The length 9 is given because the bytes end in two zeros: a QByteArray built from the bare
    // pointer would stop at the first and hold 7. The literal is split after \x7F since the E that
    // follows is a hexadecimal digit and would be read into the escape.
    QTest::newRow("plan not CSV") << QStringList{"--plan",
                                                 writeFile(QStringLiteral("binary.csv"),
                                                           QByteArray("\x7F"
                                                                      "ELF\x02\x01\x01\0\0",
                                                                      9))}
                                  << "not a text file";
    // A readable CSV whose headings name neither a serial number nor a MAC address, so no line
    // could be matched to a device.
    QTest::newRow("plan without its columns")
        << QStringList{"--plan", writeFile(QStringLiteral("columns.csv"), "Name,Address\nHall,1\n")}
        << "is this an address plan?";
}

// Standard output must stay empty on a usage error, so that a script reading it does not take a
// complaint for a result.
void tst_PlanCommand::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, complaint);
    const Run run = skerrow(args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(QString::fromUtf8(run.err).contains(complaint), run.err.constData());
}

// The options are searched with their value placeholders, and the last entry is part of the exit
// status list, so the meaning of status 4 has to stay in the help.
void tst_PlanCommand::helpListsThePlanOptions()
{
    const Run run = skerrow({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    for (const char *option :
         {"--plan <FILE>", "--apply", "--retries <N>", "--report <FILE>", "4 when a plan line was"})
        QVERIFY2(run.out.contains(option), option);
}

// Without --apply a plan is only judged. The test compares every printed line, then the PDF, and
// last the emulator's log, which has to show the search and no settings command.
void tst_PlanCommand::previewSendsNothing()
{
    // Each test has its own emulator, because a device that has moved would otherwise answer from
    // its new address in the next test.
    Emulator emulator;
    QVERIFY2(emulator.start(site), qPrintable(emulator.errors()));
    const QString plan = writeFile(QStringLiteral("site.csv"), sitePlan + "P9,,10.71.1.130,\n");
    const QString pdf = m_files.filePath(QStringLiteral("preview.pdf"));
    // The report on the paper of the locale's country.
    const Run run = skerrow({QStringLiteral("--plan"), plan, QStringLiteral("--seconds"), QStringLiteral("2"),
                             assignInUse, QStringLiteral("--report-pdf"), pdf},
                            120000, QStringLiteral("en_US.UTF-8"));
    // Two lines refused.
    QCOMPARE(run.exitCode, 4);
    QCOMPARE(lines(run.out),
             (QStringList{
                 "line 2: ready: Torvane \"Rack ,1\" S/N P1 at 192.168.71.100 -> 10.71.1.101 mask 255.255.255.0 "
                 "gateway 10.71.1.1: Ready, although 10.71.1.101 is in use by another host (MAC X).",
                 "line 3: ready: Torvane \"Rack ,2\" S/N P2 at 192.168.71.101 -> 10.71.1.102 mask 255.255.255.0 "
                 "gateway 10.71.1.1: Ready, although 10.71.1.102 is in use by another host (MAC X).",
                 "line 4: ready: OstrelDevs \"Hall1\" S/N 0000006E MAC 00-50-C2-00-01-01 at 192.168.71.110 -> "
                 "10.71.1.111 mask 255.255.255.0 gateway 10.71.1.1: Ready, although 10.71.1.111 is in use by another "
                 "host (MAC X).",
                 "line 5: ready: OstrelDevs \"Hall2\" S/N 0000006F MAC 00-50-C2-00-01-02 at 192.168.71.111 -> "
                 "10.71.1.112 mask 255.255.255.0 gateway 10.71.1.1: Ready, although 10.71.1.112 is in use by another "
                 "host (MAC X).",
                 "line 6: refused: OstrelDevs \"Hall3\" S/N 00000070 MAC 00-50-C2-00-01-03 at 192.168.71.112 -> "
                 "192.168.71.101 mask 255.255.255.0 gateway 0.0.0.0: Another listed device already answers from "
                 "192.168.71.101 (Rack ,2, serial number P2).",
                 "line 7: refused: S/N P9 -> 10.71.1.130 mask 255.255.255.0 gateway 0.0.0.0: No listed device has "
                 "the serial number P9.",
             }));
    QVERIFY2(run.err.contains("4 of 6 plan lines would be changed; nothing was sent."), run.err.constData());
    // These checks are passed over without the poppler tools, and the log checks after them still
    // run. simplified() turns each line break of the extracted text into one space, so a sentence
    // wrapped in its table cell is still found whole.
    if (!pdfTool(QStringLiteral("pdfinfo")).isEmpty()) {
        QVERIFY2(pdfTool(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("(letter)")), qPrintable(pdf));
        const QString text =
            pdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}).simplified();
        QVERIFY2(text.contains(QStringLiteral("Plan lines refused")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("No listed device has the serial number P9.")), qPrintable(text));
    }
    // All the emulator wrote, once it has ended: it heard the search.
    emulator.stop();
    // The replies are checked before the absences: an emulator that heard nothing would have an
    // empty log and pass the checks below for the wrong reason.
    QVERIFY(!emulator.outputStartingWith(QStringLiteral("reply torvane 192.168.71.101 ")).isEmpty());
    QVERIFY(!emulator.outputStartingWith(QStringLiteral("reply ostreldevs 192.168.71.111 ")).isEmpty());
    // No settings command reached any device: no Torvane command at all,
    // no JSON-RPC connection.
    QVERIFY2(emulator.outputStartingWith(QStringLiteral("ints ")).isEmpty(),
             qPrintable(emulator.outputStartingWith(QStringLiteral("ints ")).join(QLatin1Char('\n'))));
    QVERIFY2(emulator.outputStartingWith(QStringLiteral("tcp ")).isEmpty(),
             qPrintable(emulator.outputStartingWith(QStringLiteral("tcp ")).join(QLatin1Char('\n'))));
    // The last way to see a change: no device went to another address.
    QVERIFY(emulator.outputStartingWith(QStringLiteral("moved ")).isEmpty());
}

// Carries the plan out on devices that behave differently and follows the results through every
// output: the JSON, the emulator's log, the progress messages, the CSV report and the handover
// report in HTML and PDF. All of them must tell the same story of two devices moved, one not
// moved, one failing and one refused.
void tst_PlanCommand::applyVerifiesAndRetries()
{
    Emulator emulator;
    QVERIFY2(emulator.start(site), qPrintable(emulator.errors()));
    const QString plan = writeFile(QStringLiteral("site.csv"), sitePlan);
    const QString report = m_files.filePath(QStringLiteral("results.csv"));
    const QString pdf = m_files.filePath(QStringLiteral("handover.pdf"));
    const QString html = m_files.filePath(QStringLiteral("handover.html"));
    // --retries is left out, so the run uses its default; the message "retry 1 of 1" checked
    // further down shows that to be one retry.
    const Run run =
        skerrow({QStringLiteral("--plan"), plan, QStringLiteral("--apply"), QStringLiteral("--seconds"),
                 QStringLiteral("2"), QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--report"),
                 report, assignInUse, QStringLiteral("--report-pdf"), pdf, QStringLiteral("--report-html"), html});
    // Three of the five lines did not end verified, and one would be enough for status 4.
    QCOMPARE(run.exitCode, 4);
    // fromJson() gives an empty document for bad input, whose array is empty too. Checking the
    // error first tells broken JSON from a run with no results.
    QJsonParseError error;
    const QJsonArray outcome = QJsonDocument::fromJson(run.out, &error).array();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    // Also guards the loop below: QCOMPARE leaves the function on a mismatch, so at(i) is not
    // reached with an index out of range.
    QCOMPARE(outcome.size(), 5);
    const struct
    {
        // The line in the plan file, counted with its header, so the first device is on 2.
        int line;
        const char *outcome;
        // What came of sending the settings; for a refused line, to which nothing is sent, the
        // reason for refusing it.
        const char *status;
        // Filled only where the device accepted its settings and was looked for afterwards, so it
        // is empty for the failed and the refused line.
        const char *verification;
    } expected[] = {
        {2, "verified", "Confirmed", "Verified at 10.71.1.101"},
        // Tried once more, and still where it was.
        {3, "not verified", "Confirmed", "Not found at 10.71.1.102 (answers from 192.168.71.101)"},
        {4, "verified", "Success", "Verified at 10.71.1.111"},
        {5, "failed", "Configuration error: Address in use", ""},
        {6, "refused", "Another listed device already answers from 192.168.71.101 (Rack ,2, serial number P2).", ""},
    };
    for (int i = 0; i < 5; ++i) {
        const QJsonObject line = outcome.at(i).toObject();
        QCOMPARE(line.value(QStringLiteral("line")).toInt(), expected[i].line);
        QCOMPARE(line.value(QStringLiteral("outcome")).toString(), QString::fromUtf8(expected[i].outcome));
        QCOMPARE(line.value(QStringLiteral("status")).toString(), QString::fromUtf8(expected[i].status));
        QCOMPARE(line.value(QStringLiteral("verification")).toString(), QString::fromUtf8(expected[i].verification));
    }
    // ipAddress keeps the address the device had before the change, even on a verified line, so
    // that the old and the new one can both be read from the result.
    QCOMPARE(outcome.at(0).toObject().value(QStringLiteral("ipAddress")).toString(), QStringLiteral("192.168.71.100"));
    QCOMPARE(outcome.at(0).toObject().value(QStringLiteral("newIpAddress")).toString(), QStringLiteral("10.71.1.101"));

    // The devices as the emulator saw them: P1 and Hall1 changed once, P2
    // and Hall2 once more on the retry, Hall3 never.
    emulator.stop();
    // Counts the settings commands a Torvane device accepted. The space that ends the prefix
    // belongs to it, and the serial number is followed by one too, so P1 would not match a P10.
    const auto taken = [&emulator](const QString &serial) {
        return emulator.outputStartingWith(QStringLiteral("ints %1 ok ").arg(serial)).size();
    };
    QCOMPARE(taken(QStringLiteral("P1")), 1);
    // One attempt and one retry: the device confirmed both times but went on answering from its
    // old address.
    QCOMPARE(taken(QStringLiteral("P2")), 2);
    // Hall1 was verified after its first change, so the retry must not send it the settings again.
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("tcp 192.168.71.110 config.set")).size(), 1);
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("tcp 192.168.71.111 config.set")).size(), 2);
    // The prefix stops at the address, so this rules out any connection to Hall3 and not just a
    // config.set.
    QVERIFY(emulator.outputStartingWith(QStringLiteral("tcp 192.168.71.112")).isEmpty());
    // P1 and Hall1. P2 accepted its settings twice without moving and adds nothing here.
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("moved ")).size(), 2);
    // The two are P2, not verified, and Hall2, failed. The verified lines are finished, and the
    // refused one is not tried again.
    QVERIFY2(run.err.contains("Retrying 2 plan lines (retry 1 of 1)."), run.err.constData());
    QVERIFY2(run.err.contains("2 of 5 plan lines changed and verified."), run.err.constData());

    // The report: the window's results file, read back.
    const CsvReader::Table results = CsvReader::readFile(report);
    QVERIFY2(results.ok(), qPrintable(results.error.text()));
    QCOMPARE(results.rows.size(), 5);
    // Cells are found by their column's heading, so the check does not depend on the order of the
    // columns.
    QCOMPARE(results.cell(results.rows.at(0), results.column(QStringLiteral("Verification"))),
             QStringLiteral("Verified at 10.71.1.101"));
    QCOMPARE(results.cell(results.rows.at(3), results.column(QStringLiteral("Status"))),
             QStringLiteral("Configuration error: Address in use"));
    QCOMPARE(results.cell(results.rows.at(4), results.column(QStringLiteral("Plan line"))), QStringLiteral("6"));

    // The handover report: its summary, and each device's old and new
    // address, in the PDF (A4 in the C locale) and the HTML.
    const QString summary = QStringLiteral("5 devices, 2 verified at their planned addresses, 1 not found, 1 failed, "
                                           "1 plan line refused");
    QFile page(html);
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString htmlText = QString::fromUtf8(page.readAll());
    // The counts add up to the five devices, each in one group: P1 and Hall1 verified, P2 not
    // found, Hall2 failed, Hall3 refused.
    QVERIFY2(htmlText.contains(summary), qPrintable(htmlText));
    // The cells are matched with their tags, which proves that old address, new address, status
    // and verification stand side by side in one row.
    QVERIFY(htmlText.contains(QStringLiteral("<td>192.168.71.100</td><td>10.71.1.101</td><td>Confirmed</td>"
                                             "<td>Verified at 10.71.1.101</td>")));
    // QSKIP leaves the function and marks the test as skipped, so the checks that need no PDF tool
    // all come before it.
    if (pdfTool(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are not installed: the PDF is not read back");
    QVERIFY(pdfTool(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("(A4)")));
    // A cell's text wraps at the cell's width.
    const QString text =
        pdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")}).simplified();
    QVERIFY2(text.contains(summary), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Verified at 10.71.1.101")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Configuration error: Address in use")), qPrintable(text));
}

// A stop from outside lands while the first device's change is under way
// (it never confirms, so its change lasts the family's whole wait): that
// device ends as it would have, the next one is never begun.
void tst_PlanCommand::stopWaitsForTheDeviceBeingChanged()
{
#ifdef Q_OS_WIN
    QSKIP("SIGTERM is a POSIX signal; a Windows console sends Ctrl+C, which a test cannot send to one process.");
#else
    // T1 comes first in the plan and takes long to finish, which leaves time for the signal; T2
    // would move at once if its turn came.
    Emulator emulator;
    QVERIFY2(emulator.start({"torvane ip=192.168.71.100 serial=T1 name1=Rack name2=1 into=silent",
                             "torvane ip=192.168.71.101 serial=T2 name1=Rack name2=2 after_change=move"}),
             qPrintable(emulator.errors()));
    const QString plan = writeFile(QStringLiteral("stop.csv"), "serial,ip\nT1,10.71.1.101\nT2,10.71.1.102\n");
    // Driven directly, since the signal has to be sent while the program is still running.
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(NetLab::builtProgram(QStringLiteral("skerrow")),
                  {QStringLiteral("--plan"), plan, QStringLiteral("--apply"), QStringLiteral("--seconds"),
                   QStringLiteral("1"), assignInUse});
    // The process number used for kill() below exists only once the program has started.
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    // The progress lines come on standard error.
    process.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // Output can arrive in pieces, so it is gathered until the message is complete. The loop also
    // ends when the program does or after a minute of silence. waitForReadyRead() waits on the
    // selected channel only, and with standard output selected it would not wake for these
    // messages.
    while (!err.contains("line 2: changing") && process.state() == QProcess::Running) {
        if (!process.waitForReadyRead(60000))
            break;
        err += process.readAllStandardError();
    }
    QVERIFY2(err.contains("line 2: changing"), err.constData());
    // Makes sure the signal is sent during the first device's change; later, the test would prove
    // nothing about the second.
    QVERIFY(!err.contains("line 3: changing"));
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    QVERIFY(process.waitForFinished(60000));
    // SIGTERM ends a process by default, which QProcess reports as a crash. A normal exit shows
    // that the program handled the signal.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 4);
    // Added to what the loop has already taken from the channel, so that err holds the whole run's
    // messages.
    err += process.readAllStandardError();
    QVERIFY2(err.contains("SIGTERM: stopping after the device being changed."), err.constData());
    const QStringList out = lines(process.readAllStandardOutput());
    QCOMPARE(out.size(), 2);
    // The reason must be the device's own missing confirmation and not the stop: its change was
    // allowed to run to the end.
    QVERIFY2(out.at(0).startsWith(QLatin1String("line 2: failed: "))
                 && out.at(0).endsWith(QLatin1String(": Device did not confirm the new settings.")),
             qPrintable(out.at(0)));
    // The second line is still reported, so the output accounts for every plan line even after a
    // stop.
    QVERIFY2(out.at(1).startsWith(QLatin1String("line 3: not begun: ")) && out.at(1).endsWith(": Cancelled"),
             qPrintable(out.at(1)));
    emulator.stop();
    // A failed device would normally get one retry, as applyVerifiesAndRetries() shows; a single
    // command here means that the stop prevents it as well.
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("ints T1 ok ")).size(), 1);
    QVERIFY(emulator.outputStartingWith(QStringLiteral("ints T2 ")).isEmpty());
#endif
}

// The lab's host 10.74.0.10, on a network of the PC, answers ARP and nothing
// else: the check before the change finds it, and the device planned onto
// its address is left alone.
void tst_PlanCommand::addressInUseIsRefused()
{
    Emulator emulator;
    QVERIFY2(emulator.start({site.at(0), site.at(1)}), qPrintable(emulator.errors()));
    // P1 is given a fixed address and has an empty mode. P2 has mode dhcp and no address, so there
    // is nothing to look for on the network.
    const QString plan =
        writeFile(QStringLiteral("inuse.csv"), "serial,ip,gateway,mode\nP1,10.74.0.10,10.74.0.1,\nP2,,,dhcp\n");
    // --assign-in-use is left out here, so a host found on the planned address refuses the line.
    // With no retries, P2's single command in the log is an exact count.
    const Run run = skerrow({QStringLiteral("--plan"), plan, QStringLiteral("--apply"), QStringLiteral("--seconds"),
                             QStringLiteral("1"), QStringLiteral("--retries"), QStringLiteral("0")});
    QCOMPARE(run.exitCode, 4);
    const QStringList out = lines(run.out);
    QCOMPARE(out.size(), 2);
    QVERIFY2(out.at(0).startsWith(QLatin1String("line 2: refused: Torvane \"Rack ,1\" S/N P1 at 192.168.71.100 -> "
                                                "10.74.0.10 mask 255.255.255.0 gateway 10.74.0.1: 10.74.0.10 is in "
                                                "use by another host (MAC ")),
             qPrintable(out.at(0)));
    // An automatic address needs no check.
    QVERIFY2(out.at(1).startsWith(QLatin1String("line 3: verified: ")), qPrintable(out.at(1)));
    emulator.stop();
    QVERIFY(emulator.outputStartingWith(QStringLiteral("ints P1 ")).isEmpty());
    QCOMPARE(emulator.outputStartingWith(QStringLiteral("ints P2 ok ")).size(), 1);
}

// Status 0 means that every line is ready or verified, 4 that at least one is not, and 2 that no
// device answered at all. An empty device list stands for a site where no emulator runs.
void tst_PlanCommand::exitStatuses_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");

    const QStringList mover{"torvane ip=192.168.71.100 serial=P1 name1=Rack name2=1 after_change=move"};
    const QStringList stayer{"torvane ip=192.168.71.100 serial=P1 name1=Rack name2=1 after_change=stay"};
    const QStringList refuser{"ostreldevs ip=192.168.71.110 mac=00-50-C2-00-01-01 name=Hall1 tcp=seterror"};
    const QByteArray one = "serial,ip\nP1,10.71.1.101\n";
    // Previews differ from the applied rows by the missing --apply.
    const QStringList preview{assignInUse};
    const QStringList apply{QStringLiteral("--apply"), QStringLiteral("--retries"), QStringLiteral("0"), assignInUse};
    QTest::newRow("preview, every line ready") << mover << one << preview << 0;
    // P1's line alone would give 0; a single line without a device is enough for 4.
    QTest::newRow("preview, a line refused") << mover << (one + "P9,10.71.1.109\n") << preview << 4;
    // The same device and plan as in the first row. Only --assign-in-use is missing, and that
    // turns 0 into 4.
    QTest::newRow("preview, an address in use") << mover << one << QStringList() << 4;
    // The plan's line has no device to go to here either, but status 2 takes precedence over 4.
    QTest::newRow("preview, no device answered") << QStringList() << one << preview << 2;
    QTest::newRow("applied and verified") << mover << one << apply << 0;
    QTest::newRow("applied, not verified") << stayer << one << apply << 4;
    // Matched by MAC address, as an OstrelDevs device; it answers the search and then turns the
    // settings down.
    QTest::newRow("applied, refused by the device")
        << refuser << QByteArray("mac,ip\n00-50-C2-00-01-01,10.71.1.111\n") << apply << 4;
    // The plan names P1 twice, so one of its two lines cannot be carried out even though the
    // device itself would move.
    QTest::newRow("apply, a line refused") << mover << (one + "P1,10.71.1.101\n") << apply << 4;
    QTest::newRow("apply, no device answered") << QStringList() << one << apply << 2;
}

void tst_PlanCommand::exitStatuses()
{
    QFETCH(QStringList, devices);
    QFETCH(QByteArray, plan);
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    Emulator emulator;
    // With no devices the emulator is not started, and the calls on it below find an empty log.
    if (!devices.isEmpty())
        QVERIFY2(emulator.start(devices), qPrintable(emulator.errors()));
    const Run run = skerrow(QStringList{QStringLiteral("--plan"), writeFile(QStringLiteral("status.csv"), plan),
                                        QStringLiteral("--seconds"), QStringLiteral("1")}
                            + args);
    // QVERIFY2 instead of QCOMPARE, so that a wrong status is reported together with the program's
    // messages.
    QVERIFY2(run.exitCode == exitCode, run.err.constData());
    if (exitCode == 2)
        QVERIFY(run.err.contains("No device answered the search."));
    emulator.stop();
    // A preview must send nothing, whatever its status. A fully verified run must have sent P1
    // exactly one command. The other applied rows are judged by their status alone.
    const bool applied = args.contains(QStringLiteral("--apply"));
    if (!applied)
        QVERIFY(emulator.outputStartingWith(QStringLiteral("ints ")).isEmpty());
    else if (exitCode == 0)
        QCOMPARE(emulator.outputStartingWith(QStringLiteral("ints P1 ok ")).size(), 1);
}

// The plan's lines as a DHCP server's reservations, from the preview: the
// Torvane devices send no MAC address, Hall3's line is refused, and the
// addresses the lab's hosts answer on are reserved only when assigned even
// so.
void tst_PlanCommand::reservationsOfThePlan_data()
{
    QTest::addColumn<QStringList>("args");
    // All the lines of the written file except empty ones; each reservation takes two, a comment
    // and its dhcp-host entry.
    QTest::addColumn<QStringList>("fileLines");
    // The reasons on standard error in the plan's order, without the words that introduce them.
    QTest::addColumn<QStringList>("leftOut");

    const QStringList torvanes{"Line 2: the device has no MAC address.", "Line 3: the device has no MAC address."};
    const QString hall3 = QStringLiteral("Line 6: Another listed device already answers from 192.168.71.101 (Rack ,2, "
                                         "serial number P2).");
    // The MAC address changes form on the way: 00-50-C2-00-01-01 in the plan is written as
    // 00:50:c2:00:01:01 for dnsmasq.
    QTest::newRow("assigned even if in use")
        << QStringList{assignInUse}
        << QStringList{"# OstrelDevs 0000006E Hall1", "dhcp-host=00:50:c2:00:01:01,10.71.1.111,Hall1",
                       "# OstrelDevs 0000006F Hall2", "dhcp-host=00:50:c2:00:01:02,10.71.1.112,Hall2"}
        << torvanes + QStringList{hall3};
    QTest::newRow("in use, refused") << QStringList() << QStringList()
                                     << QStringList{"Line 2: 10.71.1.101 is in use by another host (MAC X).",
                                                    "Line 3: 10.71.1.102 is in use by another host (MAC X).",
                                                    "Line 4: 10.71.1.111 is in use by another host (MAC X).",
                                                    "Line 5: 10.71.1.112 is in use by another host (MAC X).", hall3};
}

void tst_PlanCommand::reservationsOfThePlan()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, fileLines);
    QFETCH(QStringList, leftOut);
    Emulator emulator;
    QVERIFY2(emulator.start(site), qPrintable(emulator.errors()));
    const QString plan = writeFile(QStringLiteral("site.csv"), sitePlan);
    const QString path = m_files.filePath(QStringLiteral("site.conf"));
    // Both rows use one path. Removing the file first makes sure that what is read below was
    // written by this run.
    QFile::remove(path);
    const Run run =
        skerrow(QStringList{QStringLiteral("--plan"), plan, QStringLiteral("--seconds"), QStringLiteral("2"),
                            QStringLiteral("--reservations"), QStringLiteral("dnsmasq"), path}
                + args);
    // 4 in both rows, because Hall3's line is refused with or without --assign-in-use.
    QCOMPARE(run.exitCode, 4);
    // The preview is printed as without the option.
    QCOMPARE(lines(run.out).size(), 5);
    QVERIFY2(lines(run.out).at(0).startsWith(QLatin1String("line 2: ")), run.out.constData());
    QStringList reasons;
    for (const QString &line : lines(run.err)) {
        // 22 is the length of "Reservation left out: ", so only the reason is kept.
        if (line.startsWith(QLatin1String("Reservation left out: ")))
            reasons.append(line.mid(22));
    }
    QCOMPARE(reasons, leftOut);
    // Two file lines make one reservation: 4 / 2 gives 2 in the first row, 0 / 2 gives 0 in the
    // second.
    QVERIFY2(run.err.contains(QStringLiteral("Reservations written to %1: %2.")
                                  .arg(QDir::toNativeSeparators(path))
                                  .arg(fileLines.size() / 2)
                                  .toUtf8()),
             run.err.constData());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.errorString()));
    QCOMPARE(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts), fileLines);
    // Written from the plan, not by changing anything.
    emulator.stop();
    QVERIFY(emulator.outputStartingWith(QStringLiteral("ints ")).isEmpty());
    QVERIFY(emulator.outputStartingWith(QStringLiteral("tcp ")).isEmpty());
}

// A run stopped during its search has checked no planned address: it writes
// no reservations, and the file of an earlier run stays as it was.
void tst_PlanCommand::reservationsNotWrittenWhenStopped()
{
#ifdef Q_OS_WIN
    QSKIP("SIGTERM is a POSIX signal; a Windows console sends Ctrl+C, which a test cannot send to one process.");
#else
    // A valid entry that the plan would also produce for Hall1, so the file has something to lose
    // if the stopped run touched it.
    const QString path = writeFile(QStringLiteral("earlier.conf"), "dhcp-host=00:50:c2:00:01:01,10.71.1.111,Hall1\n");
    // A data folder of its own, since the shared one may already hold a log in which an earlier
    // run wrote "Search started."
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    QProcess process;
    process.setProcessEnvironment(environment(dataHome.path()));
    // A search far longer than the stop takes to land.
    process.start(NetLab::builtProgram(QStringLiteral("skerrow")),
                  {QStringLiteral("--plan"), writeFile(QStringLiteral("stopped.csv"), sitePlan),
                   QStringLiteral("--seconds"), QStringLiteral("60"), QStringLiteral("--reservations"),
                   QStringLiteral("dnsmasq"), path});
    QVERIFY2(process.waitForStarted(10000), qPrintable(process.errorString()));
    // The stop handler is in place before the search starts.
    QFile log(dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow/Skerrow.log"));
    // The log appears only once the program has created it, so opening is tried again on each
    // call. Once it is open, each call reads it from the start, so a message written in two parts
    // is still found.
    const auto searching = [&log] {
        if (!log.isOpen() && !log.open(QIODevice::ReadOnly))
            return false;
        log.seek(0);
        return log.readAll().contains("Search started.");
    };
    // Polls for up to 30 seconds, well within the 60 the search lasts.
    QTRY_VERIFY_WITH_TIMEOUT(searching(), 30000);
    QCOMPARE(::kill(static_cast<pid_t>(process.processId()), SIGTERM), 0);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 4);
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(err.contains("SIGTERM: stopped."), err.constData());
    // Besides leaving the file alone, the program has to say so, or a user could take the earlier
    // file for a new one.
    QVERIFY2(err.contains(QStringLiteral("Reservations not written to %1: stopped before every planned address was "
                                         "checked.")
                              .arg(QDir::toNativeSeparators(path))
                              .toUtf8()),
             err.constData());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Compared byte for byte, so that neither an emptied file nor an added line would pass.
    QCOMPARE(file.readAll(), QByteArray("dhcp-host=00:50:c2:00:01:01,10.71.1.111,Hall1\n"));
#endif
}

// Supplies a main() with a QCoreApplication, so the test itself needs no display. The moc output
// is included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(tst_PlanCommand)
#include "tst_plancommand.moc"
