/*
 * Runs the program's --scan as a child process against three emulated devices and checks what it
 * prints as text, CSV and JSON and what it writes as reservations and reports. One emulator,
 * started in initTestCase(), serves the whole class, because a scan leaves the devices as they
 * are. The last test stops it to see a scan without answers, so a test that needs devices has to
 * be declared before that one. CSV, JSON and HTML are read back by Python, so that a mistake
 * shared by Qt's writer and reader cannot hide.
 */
#include "Emulator.h"
#include "NetLab.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace {
// One device of each family, spread over two networks. The last name is percent-encoded: %3D is
// "=" and %2C is a comma, which gives =SUM(A1,A2), a name that a spreadsheet would calculate and
// that a careless CSV writer would split in two.
const QStringList devices{
    QStringLiteral("torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.07"),
    QStringLiteral("new ip=192.168.71.102 name1=Amp name2=B2 serial=NP0002 firmware=4.10 mac=00-1A-2B-3C-4D-02"),
    QStringLiteral("ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 firmware=2.a name=%3DSUM(A1%2CA2)"),
};

struct Run
{
    // Stays -1 when the program did not start, timed out or crashed, a value that no test accepts.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
} // namespace

// The built program's command line, run as a script runs it, against the
// device emulator in the lab.
class tst_ScanCommand final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion();
    void text();
    void csv();
    void json();
    void reservations();
    void handoverReport();
    // Has to stay the last slot, since it stops the emulator the others share.
    void noDeviceAnswers();

private:
    Run skerrow(const QStringList &args, int timeoutMs = 30000);
    // Sets *ok to false when Python is missing, takes longer than ten seconds or ends with an
    // error.
    QByteArray python(const QString &script, const QByteArray &input, bool *ok);

    // Shared by all runs, so the log in it grows from test to test.
    QTemporaryDir m_dataHome;
    // Runs from initTestCase() until noDeviceAnswers() stops it.
    Emulator m_emulator;
};

void tst_ScanCommand::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QVERIFY2(m_emulator.start(devices), qPrintable(m_emulator.errors()));
}

// Runs the program to its end and returns its status and output, or an untouched Run if it did not
// end normally within timeoutMs.
Run tst_ScanCommand::skerrow(const QStringList &args, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome.path());
    // No window: the command line must not need a display.
    env.remove(QStringLiteral("DISPLAY"));
    // Removed so that an inherited offscreen platform cannot hide a need for a window system.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    process.setProcessEnvironment(env);
    process.start(NetLab::builtProgram(QStringLiteral("skerrow")), args);
    Run run;
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray tst_ScanCommand::python(const QString &script, const QByteArray &input, bool *ok)
{
    QProcess process;
    process.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    process.write(input);
    // The scripts read standard input to its end; without this they would wait for more until the
    // timeout.
    process.closeWriteChannel();
    *ok = process.waitForFinished(10000) && process.exitCode() == 0;
    if (!*ok)
        qWarning() << process.readAllStandardError();
    return process.readAllStandardOutput();
}

// Every row must end with status 1, an empty standard output and a message containing the given
// text.
void tst_ScanCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("unknown option") << QStringList{"--scan", "--bogus"} << "Unknown option 'bogus'";
    QTest::newRow("bad format") << QStringList{"--scan", "--format", "xml"} << "--format takes text, csv or json";
    QTest::newRow("no seconds value") << QStringList{"--scan", "--seconds"} << "Missing value after '--seconds'";
    // 0 and 61 lie just outside the accepted range on either side.
    QTest::newRow("seconds zero") << QStringList{"--scan", "--seconds", "0"} << "--seconds takes a whole number";
    QTest::newRow("seconds too many") << QStringList{"--scan", "--seconds", "61"} << "--seconds takes a whole number";
    QTest::newRow("seconds text") << QStringList{"--scan", "--seconds", "two"} << "--seconds takes a whole number";
    QTest::newRow("options without scan") << QStringList{"--format", "csv"} << "Options need --scan";
    QTest::newRow("positional") << QStringList{"--scan", "extra"} << "Unexpected argument: extra";
    QTest::newRow("reservations format") << QStringList{"--scan", "--reservations", "dhcpd", "out.conf"}
                                         << "--reservations dhcpd: the format is one of dnsmasq, isc, kea";
    QTest::newRow("reservations without file")
        << QStringList{"--scan", "--reservations", "kea"} << "--reservations takes a format and a file";
    // The word after the format is an option, and it must not be taken for the file's name.
    QTest::newRow("reservations file an option") << QStringList{"--scan", "--reservations", "kea", "--seconds", "2"}
                                                 << "--reservations takes a format and a file";
    QTest::newRow("reservations twice") << QStringList{"--scan", "--reservations", "kea", "a", "--reservations", "isc",
                                                       "b"}
                                        << "--reservations can be given once";
    // The complaint comes before any list is printed, as usageErrors() requires an empty standard
    // output, so a mistyped folder does not cost a whole scan.
    QTest::newRow("reservations folder missing")
        << QStringList{"--scan", "--reservations", "kea", "/nonexistent-folder/site.json"}
        << "--reservations /nonexistent-folder/site.json: no file can be written there";
    // --reservations takes exactly two values, so the third word counts as a stray argument.
    QTest::newRow("reservations and another argument")
        << QStringList{"--scan", "--reservations", "kea", "site.json", "extra"} << "Unexpected argument: extra";
    QTest::newRow("report without scan") << QStringList{"--report-pdf", "x.pdf"} << "Options need --scan";
}

void tst_ScanCommand::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, complaint);
    const Run run = skerrow(args);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(QString::fromUtf8(run.err).contains(complaint), run.err.constData());
}

void tst_ScanCommand::helpAndVersion()
{
    Run run;
    // All three spellings must lead to the same kind of help, with status 0.
    for (const QString &help : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--help-all")}) {
        run = skerrow({help});
        QCOMPARE(run.exitCode, 0);
        for (const char *option : {"--scan", "--seconds <N>", "--format <text|csv|json>", "--version"})
            QVERIFY2(run.out.contains(option), option);
    }
    run = skerrow({QStringLiteral("--version")});
    QCOMPARE(run.exitCode, 0);
    // Compared whole, line end included, so a script can rely on the version being the only thing
    // printed.
    QCOMPARE(run.out, QByteArray("Skerrow 1.0.0\n"));
}

void tst_ScanCommand::text()
{
    const Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("2")});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The heading and at least one line for each of the three devices; it also guards the access
    // to lines.at(1).
    QVERIFY2(lines.size() >= 4, run.out.constData());
    QVERIFY(lines.first().startsWith(QStringLiteral("IP address")));
    // In address order, numerically.
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("10.71.1.103 ")), qPrintable(lines.at(1)));
    QVERIFY(lines.last().startsWith(QStringLiteral("192.168.71.102 ")));
    QVERIFY(run.out.contains("Torvane"));
    QVERIFY(run.out.contains("SN42"));

    // The same log as the window's.
    QFile log(m_dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow/Skerrow.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY(logged.contains("Search started."));
    QVERIFY(logged.contains("Found"));
}

// Reads the printed CSV with Python's csv module and passes the rows back as JSON, which keeps the
// cells apart whatever characters they contain.
void tst_ScanCommand::csv()
{
    const Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("2"),
                             QStringLiteral("--format"), QStringLiteral("csv")});
    QCOMPARE(run.exitCode, 0);
    bool ok = false;
    const QByteArray parsed =
        python(QStringLiteral("import csv, io, json, sys\n"
                              "rows = list(csv.reader(io.StringIO(sys.stdin.read(), newline='')))\n"
                              "print(json.dumps(rows))\n"),
               run.out, &ok);
    QVERIFY(ok);
    const QJsonArray rows = QJsonDocument::fromJson(parsed).array();
    // The heading row and at least three devices.
    QVERIFY(rows.size() >= 4);
    QCOMPARE(rows.at(0).toArray().at(5).toString(), QStringLiteral("Family"));
    QSet<QString> families;
    // Starts as false, so the test also fails when the device with that name is missing from the
    // list.
    bool formulaKeptAsText = false;
    for (int i = 1; i < rows.size(); ++i) {
        const QJsonArray row = rows.at(i).toArray();
        // Six cells in each row prove that the comma in =SUM(A1,A2) was quoted: unquoted, it would
        // make that row seven cells long.
        QCOMPARE(row.size(), 6);
        families.insert(row.at(5).toString());
        // The expected name has an apostrophe in front, which makes a spreadsheet show the formula
        // as text and not calculate it.
        if (row.at(0).toString() == QLatin1String("10.71.1.104"))
            formulaKeptAsText = row.at(1).toString() == QLatin1String("'=SUM(A1,A2)");
    }
    // Compared as a set, so neither the order of the rows nor a repeated family matters.
    QCOMPARE(families, (QSet<QString>{"Torvane", "New protocol", "OstrelDevs"}));
    QVERIFY(formulaKeptAsText);
}

void tst_ScanCommand::json()
{
    const Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("2"),
                             QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(run.exitCode, 0);
    // Python's parser, independent of Qt's writer.
    bool ok = false;
    // The braces in the script build a set and sorted() orders it, so the result is the same in
    // whatever order the devices answered.
    const QByteArray checked =
        python(QStringLiteral("import json, sys\n"
                              "devices = json.load(sys.stdin)\n"
                              "print(sorted({d['family'] + ' ' + d['ipAddress'] for d in devices}))\n"),
               run.out, &ok);
    QVERIFY(ok);
    QCOMPARE(checked.trimmed(),
             QByteArray("['New protocol 192.168.71.102', 'OstrelDevs 10.71.1.104', 'Torvane 10.71.1.103']"));
    const QJsonArray devicesFound = QJsonDocument::fromJson(run.out).array();
    for (const QJsonValue &device : devicesFound) {
        const QJsonObject object = device.toObject();
        QCOMPARE(object.keys().size(), 6);
        // Only the first 11 characters of the name are compared, the length of =SUM(A1,A2).
        if (object.value(QStringLiteral("ipAddress")).toString() == QLatin1String("10.71.1.104")) {
            // JSON is no spreadsheet: the name stays as the device sent it.
            QCOMPARE(object.value(QStringLiteral("name")).toString().left(11), QStringLiteral("=SUM(A1,A2)"));
            QCOMPARE(object.value(QStringLiteral("macAddress")).toString(), QStringLiteral("00-50-C2-00-10-04"));
        }
    }
}

// Two of the three devices have a MAC address and get a reservation. Their names have to become
// valid host names: characters such as "=", parentheses and commas are dropped or turned into
// hyphens, so =SUM(A1,A2) is written as SUM-A1-A2, and Amp with B2 as Amp-B2.
void tst_ScanCommand::reservations()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("site.json"));
    const Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("2"),
                             QStringLiteral("--reservations"), QStringLiteral("kea"), path, QStringLiteral("--format"),
                             QStringLiteral("csv")});
    QCOMPARE(run.exitCode, 0);
    // The list is printed as without the option.
    QVERIFY(run.out.startsWith("IP address,"));
    // The Torvane device sends no MAC address: left out, and said so.
    QVERIFY2(run.err.contains("Reservation left out: 10.71.1.103 (Torvane \"Rack ,12\"): no MAC address."),
             run.err.constData());
    QVERIFY2(run.err.contains(QStringLiteral("Reservations written to %1: 2.").arg(path).toUtf8()),
             run.err.constData());

    // The script below flattens the file to one text per reservation, with the subnet that
    // contains it, so the nesting is checked along with the values.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    bool ok = false;
    // Python's parser, independent of Qt's writer.
    const QByteArray checked =
        python(QStringLiteral(
                   "import json, sys\n"
                   "config = json.load(sys.stdin)\n"
                   "print(sorted(s['subnet'] + ' ' + r['hw-address'] + ' ' + r['ip-address'] + ' ' + r['hostname']\n"
                   "             for s in config['Dhcp4']['subnet4'] for r in s['reservations']))\n"),
               file.readAll(), &ok);
    QVERIFY(ok);
    // Each at the prefix of the lab network that holds its address.
    QCOMPARE(checked.trimmed(),
             QByteArray("['10.71.1.0/24 00:50:c2:00:10:04 10.71.1.104 SUM-A1-A2', "
                        "'192.168.71.0/24 00:1a:2b:3c:4d:02 192.168.71.102 Amp-B2']"));
}

// Writes both report formats in a single run, reads the HTML back in full and checks the PDF for
// its signature, then repeats the scan with a target that cannot be written.
void tst_ScanCommand::handoverReport()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("handover.pdf"));
    const QString html = dir.filePath(QStringLiteral("handover.html"));
    Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("2"),
                       QStringLiteral("--report-pdf"), pdf, QStringLiteral("--report-html"), html});
    QCOMPARE(run.exitCode, 0);
    // The table as Python's HTML parser reads it: each device's row, and the
    // PC's networks of the lab.
    QFile page(html);
    QVERIFY(page.open(QIODevice::ReadOnly));
    bool ok = false;
    const QByteArray cells = python(QStringLiteral("import html.parser, json, sys\n"
                                                   "class P(html.parser.HTMLParser):\n"
                                                   "    cells = []\n"
                                                   "    def handle_data(self, data): self.cells.append(data)\n"
                                                   "p = P(); p.feed(sys.stdin.read()); print(json.dumps(p.cells))\n"),
                                    page.readAll(), &ok);
    QVERIFY(ok);
    // One entry for each piece of text between two tags, so contains() below matches a whole cell
    // and not a part of one.
    QStringList texts;
    for (const QJsonValue &text : QJsonDocument::fromJson(cells).array())
        texts.append(text.toString());
    for (const char *expected : {"Torvane", "SN42", "10.71.1.103", "00-1A-2B-3C-4D-02", "Untitled site"})
        QVERIFY2(texts.contains(QLatin1String(expected)), expected);
    // filter() matches parts of a text, and the count of one shows that the lab network is listed
    // once.
    QVERIFY2(texts.filter(QStringLiteral("10.71.1.1/24 (lanA)")).size() == 1, qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(QFile(pdf).size() > 0);
    QFile pdfFile(pdf);
    QVERIFY(pdfFile.open(QIODevice::ReadOnly));
    // A PDF file begins with these five characters.
    QVERIFY(pdfFile.read(5) == "%PDF-");

    // A report that cannot be written is the command's failure.
    run = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("1"),
                   QStringLiteral("--report-html"), dir.filePath(QStringLiteral("no/such/folder/report.html"))});
    // Status 1 although devices were found: a script must not take the run for a success when the
    // report it asked for is missing.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("--report-html "), run.err.constData());
}

// The same scan with nobody to answer must give status 2 and its message in every format, so a
// script can tell an empty network from a usage error, which is 1.
void tst_ScanCommand::noDeviceAnswers()
{
    m_emulator.stop();
    for (const char *format : {"text", "csv", "json"}) {
        const Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("1"),
                                 QStringLiteral("--format"), QLatin1String(format)});
        // The format is the failure message, since the loop would not otherwise show which of the
        // three went wrong.
        QVERIFY2(run.exitCode == 2, format);
        QVERIFY(run.err.contains("No device answered the search."));
        if (qstrcmp(format, "json") == 0)
            QCOMPARE(QJsonDocument::fromJson(run.out).array().size(), 0);
    }
}

// A main() without a GUI application is enough, as the program under test runs in its own process.
QTEST_GUILESS_MAIN(tst_ScanCommand)
#include "tst_scancommand.moc"
