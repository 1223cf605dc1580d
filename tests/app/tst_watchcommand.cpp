#include "app/WatchCommand.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"
#include "Emulator.h"
#include "NetLab.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/types.h>
#endif

namespace {
const QString torvane = QStringLiteral("torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.07");
const QString newProtocol =
    QStringLiteral("new ip=192.168.71.102 name1=Amp name2=B2 serial=NP0002 firmware=4.10 mac=00-1A-2B-3C-4D-02");
const QString ostrel = QStringLiteral("ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 name=Hall");

const QStringList fields{"time",        "event", "family",   "mac",           "serial",           "ip",
                         "previous_ip", "name",  "firmware", "previous_name", "previous_firmware"};

// A watch running as a site's service runs it, its standard output read
// line by line as a pipe's reader reads it.
class Watch
{
public:
    Watch(const QString &dataHome, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        // No window: the command line must not need a display.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        m_process.setProcessEnvironment(env);
        // The program of this build: under Wine the build folder the tests
        // are told of is the Linux one, which holds the emulator.
        m_process.start(QStringLiteral(SKERROW_PROGRAM), QStringList{"--watch"} + args);
    }
    ~Watch()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QProcess &process() { return m_process; }
    const QList<QByteArray> &lines() const { return m_lines; }

    // Reads lines until one not yet returned satisfies WANTED (the events of
    // one search come in no fixed order), and returns its index; -1
    // when the program ends first or the guard runs out.
    int waitFor(const std::function<bool(const QByteArray &)> &wanted, int guardMs = 120000)
    {
        QDeadlineTimer deadline(guardMs);
        for (;;) {
            for (int i = 0; i < m_lines.size(); ++i) {
                if (!m_claimed.contains(i) && wanted(m_lines.at(i))) {
                    m_claimed.insert(i);
                    return i;
                }
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return -1;
            // An event loop rather than waitForReadyRead(): the emulator's
            // output is read meanwhile, so that it never waits on a full pipe.
            if (!m_process.canReadLine()) {
                QEventLoop loop;
                QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
                QObject::connect(&m_process, &QProcess::stateChanged, &loop, &QEventLoop::quit);
                QTimer::singleShot(int(deadline.remainingTime()), &loop, &QEventLoop::quit);
                loop.exec();
            }
            readLines();
        }
    }

    // The first JSON event not yet returned of kind EVENT
    // for the device whose KEY is VALUE; empty when none came.
    QJsonObject waitForEvent(const QString &event, const QString &key, const QString &value)
    {
        const int index = waitFor([&](const QByteArray &line) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            return object.value(QStringLiteral("event")).toString() == event && object.value(key).toString() == value;
        });
        return index < 0 ? QJsonObject() : QJsonDocument::fromJson(m_lines.at(index)).object();
    }

#ifndef Q_OS_WIN
    // Stops it as systemd or Ctrl+C does; true when it ended of its own
    // accord with status 0.
    bool stop(int signalNumber)
    {
        if (::kill(static_cast<pid_t>(m_process.processId()), signalNumber) != 0)
            return false;
        if (!m_process.waitForFinished(60000))
            return false;
        readLines();
        m_rest = m_process.readAllStandardOutput();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
#endif
    // Ends it at once (a console's Ctrl+C cannot be sent to one process),
    // keeping the lines it wrote.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(60000);
        readLines();
    }
    // Output after the last line end: nothing, when every line was whole.
    QByteArray rest() const
    {
        return m_rest;
    }
    // Lines that did not end as lines end here: on Windows standard output
    // is text, each line ending CR LF, as a reader there expects.
    int badEnds() const
    {
        return m_badEnds;
    }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            QByteArray line = m_process.readLine();
#ifdef Q_OS_WIN
            if (line.endsWith("\r\n"))
                line.remove(line.size() - 2, 1);
            else
                ++m_badEnds;
#else
            if (line.endsWith("\r\n"))
                ++m_badEnds;
#endif
            m_lines.append(line);
        }
    }

    QProcess m_process;
    QList<QByteArray> m_lines;
    QByteArray m_rest;
    QSet<int> m_claimed;
    int m_badEnds = 0;
};
} // namespace

// skerrow --watch against the device emulator in the lab, which takes
// devices away, brings them back, moves and renames them while it runs.
class tst_WatchCommand final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void help();
    void oneLineAnEvent_data();
    void oneLineAnEvent();
    void eventsThroughAPipe();
    void startsFromASavedList();
    void stopMidSearch();

private:
#ifndef Q_OS_WIN
    QByteArray python(const QString &script, const QByteArray &input, bool *ok);
#endif

    QTemporaryDir m_dataHome;
};

void tst_WatchCommand::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
}

#ifndef Q_OS_WIN
QByteArray tst_WatchCommand::python(const QString &script, const QByteArray &input, bool *ok)
{
    QProcess process;
    process.start(QStringLiteral("python3"), {QStringLiteral("-c"), script});
    process.write(input);
    process.closeWriteChannel();
    *ok = process.waitForFinished(10000) && process.exitCode() == 0;
    if (!*ok)
        qWarning() << process.readAllStandardError();
    return process.readAllStandardOutput();
}
#endif

void tst_WatchCommand::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("complaint");
    QTest::newRow("interval without watch") << QStringList{"--scan", "--interval", "5"} << "--interval needs --watch";
    QTest::newRow("missed without watch") << QStringList{"--missed", "3"} << "--missed needs --watch";
    QTest::newRow("watch and scan") << QStringList{"--watch", "--scan"} << "--watch cannot be combined";
    QTest::newRow("interval zero") << QStringList{"--watch", "--interval", "0"} << "--interval takes a whole number";
    QTest::newRow("interval text") << QStringList{"--watch", "--interval", "1m"} << "--interval takes a whole number";
    QTest::newRow("missed zero") << QStringList{"--watch", "--missed", "0"} << "--missed takes a whole number";
    QTest::newRow("csv") << QStringList{"--watch", "--format", "csv"} << "--watch prints json or text";
    QTest::newRow("report") << QStringList{"--watch", "--report-pdf", "r.pdf"} << "--report-pdf and --report-html go";
    QTest::newRow("reservations") << QStringList{"--watch", "--reservations", "kea", "site.json"}
                                  << "--reservations goes with --scan or --plan";
    QTest::newRow("unreadable list") << QStringList{"--watch", "--compare", "/nonexistent/list.csv"} << "--compare";
}

void tst_WatchCommand::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, complaint);
    QProcess process;
    process.start(QStringLiteral(SKERROW_PROGRAM), args);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 1);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    const QByteArray err = process.readAllStandardError();
    QVERIFY2(QString::fromUtf8(err).contains(complaint), err.constData());
}

void tst_WatchCommand::help()
{
    QProcess process;
    process.start(QStringLiteral(SKERROW_PROGRAM), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray out = process.readAllStandardOutput();
    for (const char *option : {"--watch", "--interval <SECONDS>", "--missed <N>", "--watch exits 0 when stopped"})
        QVERIFY2(out.contains(option), option);
}

// A device's texts are the device's: whatever they hold, an event stays one
// line, JSON that reads back as sent, or text that no name can end.
void tst_WatchCommand::oneLineAnEvent_data()
{
    QTest::addColumn<QString>("name");
    // The name as the JSON line carries it.
    QTest::addColumn<QString>("written");
    const auto row = [](const char *title, const QString &name) { QTest::newRow(title) << name << name; };
    row("plain", QStringLiteral("Rack 12"));
    row("forged event",
        QStringLiteral("x\n2027-01-04T14:00:00Z gone Torvane SN1 at 10.0.0.1 \"y\"\r{\"event\":\"gone\"}"));
    row("quotes and backslashes", QStringLiteral("\"\\\" \\u000a"));
    row("escape and separators",
        QStringLiteral("\x1b[2J") + QChar(0x2028) + QChar(0x2029) + QChar(0x85) + QChar(0x202E));
    // The old protocol's fields come padded with zeros: the padding is the
    // record's, not the name.
    QTest::newRow("zero padding") << QStringLiteral("Stage-Left") + QString(6, QChar(0))
                                  << QStringLiteral("Stage-Left");
}

void tst_WatchCommand::oneLineAnEvent()
{
    QFETCH(QString, name);
    QFETCH(QString, written);
    WatchList::Event event;
    event.kind = WatchList::Changed;
    event.time = QDateTime(QDate(2027, 1, 4), QTime(14, 3, 12), Qt::UTC);
    event.device = deviceRecord(Torvane, "10.71.1.103", name, "SN42", "1.07");
    event.nameChanged = true;
    event.previousName = name + QLatin1Char('\n');

    const QByteArray json = WatchCommand::line(event, WatchCommand::JsonLines);
    QCOMPARE(json.count('\n'), 1);
    QVERIFY(json.endsWith('\n'));
#ifdef Q_OS_WIN
    // Python is a Unix program, whose output does not reach a Windows
    // test under Wine: Qt's reader, as the other tests of the program
    // read it there.
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(json, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    QJsonArray back{object.value("time"), object.value("name"), object.value("previous_name"),
                    object.value("previous_ip")};
    QStringList objectKeys = object.keys();
    objectKeys.sort();
    back.append(QJsonArray::fromStringList(objectKeys));
#else
    bool ok = false;
    const QByteArray read =
        python(QStringLiteral("import json, sys\n"
                              "lines = sys.stdin.buffer.read().split(b'\\n')\n"
                              "assert lines[-1] == b'' and len(lines) == 2\n"
                              "event = json.loads(lines[0])\n"
                              "sys.stdout.buffer.write(json.dumps([event['time'], event['name'], "
                              "event['previous_name'], event['previous_ip'], sorted(event)]).encode())\n"),
               json, &ok);
    QVERIFY(ok);
    const QJsonArray back = QJsonDocument::fromJson(read).array();
#endif
    QCOMPARE(back.at(0).toString(), QStringLiteral("2027-01-04T14:03:12Z"));
    QCOMPARE(back.at(1).toString(), written);
    QCOMPARE(back.at(2).toString(), written + QLatin1Char('\n'));
    QVERIFY(back.at(3).isNull());
    QStringList keys;
    for (const QJsonValue &key : back.at(4).toArray())
        keys.append(key.toString());
    QStringList sorted = fields;
    sorted.sort();
    QCOMPARE(keys, sorted);

    const QString text = QString::fromUtf8(WatchCommand::line(event, WatchCommand::Text));
    QCOMPARE(text.count(QLatin1Char('\n')), 1);
    QVERIFY(text.endsWith(QLatin1Char('\n')));
    QVERIFY2(text.startsWith(QLatin1String("2027-01-04T14:03:12Z changed Torvane SN42 at 10.71.1.103 \"")),
             qPrintable(text));
    for (const QChar c : text.chopped(1)) {
        QVERIFY2(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format
                     && c.category() != QChar::Separator_Line && c.category() != QChar::Separator_Paragraph,
                 qPrintable(QString::number(c.unicode(), 16)));
    }
}

// Every event the window will show, as a site's monitoring reads them from
// a pipe: each line as it comes, parsed as JSON.
void tst_WatchCommand::eventsThroughAPipe()
{
    Emulator emulator;
    emulator.enableControl();
    QVERIFY2(emulator.start({torvane, newProtocol, ostrel}), qPrintable(emulator.errors()));
    Watch watch(m_dataHome.path(), {"--seconds", "2", "--interval", "2", "--missed", "2"});
    QVERIFY2(watch.process().waitForStarted(10000), qPrintable(watch.process().errorString()));

    // The first search: each device appeared, once.
    const QJsonObject rack = watch.waitForEvent("appeared", "serial", "SN42");
    const QJsonObject amp = watch.waitForEvent("appeared", "mac", "00-1A-2B-3C-4D-02");
    const QJsonObject hall = watch.waitForEvent("appeared", "mac", "00-50-C2-00-10-04");
    QVERIFY2(!rack.isEmpty() && !amp.isEmpty() && !hall.isEmpty(), watch.lines().join().constData());
    QCOMPARE(rack.value("family").toString(), QStringLiteral("Torvane"));
    QCOMPARE(rack.value("ip").toString(), QStringLiteral("10.71.1.103"));
    QCOMPARE(rack.value("name").toString(), QStringLiteral("Rack ,12"));
    QCOMPARE(rack.value("firmware").toString(), QStringLiteral("1.07"));
    QCOMPARE(rack.value("mac").toString(), QString());
    QVERIFY(rack.value("previous_ip").isNull());
    QCOMPARE(amp.value("name").toString(), QStringLiteral("Amp-B2"));
    QCOMPARE(amp.value("ip").toString(), QStringLiteral("192.168.71.102"));
    QCOMPARE(hall.value("family").toString(), QStringLiteral("OstrelDevs"));
    const QDateTime time = QDateTime::fromString(rack.value("time").toString(), Qt::ISODate);
    QVERIFY2(time.isValid() && time.timeSpec() == Qt::UTC, qPrintable(rack.value("time").toString()));

    // Taken away: gone once it has missed two searches; brought back: back.
    QVERIFY2(emulator.command("away 10.71.1.103"), qPrintable(emulator.errors()));
    const QJsonObject gone = watch.waitForEvent("gone", "serial", "SN42");
    QVERIFY2(!gone.isEmpty(), watch.lines().join().constData());
    QCOMPARE(gone.value("ip").toString(), QStringLiteral("10.71.1.103"));
    QVERIFY2(emulator.command("back 10.71.1.103"), qPrintable(emulator.errors()));
    QVERIFY2(!watch.waitForEvent("back", "serial", "SN42").isEmpty(), watch.lines().join().constData());

    // Moved to another address of its link, and renamed with a name that
    // tries to end the line.
    QVERIFY2(emulator.command("move 10.71.1.104 10.71.1.110"), qPrintable(emulator.errors()));
    QVERIFY2(emulator.command("set 192.168.71.102 name1=Hall%0A%22x%22"), qPrintable(emulator.errors()));
    const QJsonObject moved = watch.waitForEvent("moved", "mac", "00-50-C2-00-10-04");
    QVERIFY2(!moved.isEmpty(), watch.lines().join().constData());
    QCOMPARE(moved.value("ip").toString(), QStringLiteral("10.71.1.110"));
    QCOMPARE(moved.value("previous_ip").toString(), QStringLiteral("10.71.1.104"));
    const QJsonObject changed = watch.waitForEvent("changed", "mac", "00-1A-2B-3C-4D-02");
    QVERIFY2(!changed.isEmpty(), watch.lines().join().constData());
    QCOMPARE(changed.value("name").toString(), QStringLiteral("Hall\n\"x\"-B2"));
    QCOMPARE(changed.value("previous_name").toString(), QStringLiteral("Amp-B2"));
    QVERIFY(changed.value("previous_firmware").isNull());

#ifdef Q_OS_WIN
    watch.kill();
    // Every line one object with every field, and no device appeared twice.
    QStringList appeared;
    for (const QByteArray &line : watch.lines()) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        QStringList keys = event.keys();
        QStringList sorted = fields;
        keys.sort();
        sorted.sort();
        QVERIFY2(keys == sorted, line.constData());
        if (event.value("event").toString() == QLatin1String("appeared"))
            appeared << event.value("serial").toString() + event.value("mac").toString();
    }
    QCOMPARE(QSet<QString>(appeared.cbegin(), appeared.cend()).size(), appeared.size());
#else
    QVERIFY(watch.stop(SIGINT));
    QVERIFY2(watch.rest().isEmpty(), watch.rest().constData());
    QVERIFY(watch.process().readAllStandardError().contains("SIGINT: watch stopped."));

    // Python's parser, independent of Qt's: every line one object with
    // every field, and no device appeared twice.
    bool ok = false;
    const QByteArray count =
        python(QStringLiteral("import json, sys\n"
                              "fields = set('%1'.split(','))\n"
                              "events = [json.loads(line) for line in sys.stdin.buffer.read().split(b'\\n') if line]\n"
                              "assert all(set(e) == fields for e in events), events\n"
                              "appeared = [e['serial'] for e in events if e['event'] == 'appeared']\n"
                              "assert len(appeared) == len(set(appeared)), appeared\n"
                              "print(len(events))\n")
                   .arg(fields.join(QLatin1Char(','))),
               watch.lines().join(), &ok);
    QVERIFY(ok);
    QCOMPARE(count.trimmed().toInt(), watch.lines().size());
#endif
    QCOMPARE(watch.badEnds(), 0);
}

// Started from the last visit's list: its devices heard as saved raise
// nothing, one not heard is gone after the misses, one not in it appeared.
void tst_WatchCommand::startsFromASavedList()
{
    Emulator emulator;
    QVERIFY2(emulator.start({torvane, newProtocol}), qPrintable(emulator.errors()));
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString saved = files.filePath(QStringLiteral("last-visit.csv"));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("IP address,Name,Serial number,Firmware version,MAC address,Family\n"
               "10.71.1.103,\"Rack ,12\",SN42,1.07,,Torvane\n"
               "10.71.1.109,Stage-Left,OP-000101,3.00,00-80-A3-D1-EA-09,Old protocol\n");
    file.close();

    Watch watch(m_dataHome.path(),
                {"--seconds", "2", "--interval", "2", "--missed", "2", "--compare", saved, "--format", "text"});
    const int gone = watch.waitFor([](const QByteArray &line) { return line.contains(" gone "); });
    QVERIFY2(gone >= 0, watch.lines().join().constData());
#ifdef Q_OS_WIN
    watch.kill();
#else
    QVERIFY(watch.stop(SIGTERM));
#endif
    QCOMPARE(watch.badEnds(), 0);
    const QList<QByteArray> &lines = watch.lines();
    QVERIFY2(lines.size() == 2 && gone == 1, lines.join().constData());
    QVERIFY2(lines.at(0).contains(" appeared New protocol 00-1A-2B-3C-4D-02 at 192.168.71.102 \"Amp-B2\" firmware "
                                  "4.10\n"),
             lines.at(0).constData());
    QVERIFY2(lines.at(1).endsWith(" gone Old protocol 00-80-A3-D1-EA-09 at 10.71.1.109 \"Stage-Left\" firmware "
                                  "3.00: Not found\n"),
             lines.at(1).constData());
}

// A stop from outside during a search ends that search and the program,
// with status 0 and nothing half printed; the settings' values are taken,
// and a value that is no number is named in the log.
void tst_WatchCommand::stopMidSearch()
{
#ifdef Q_OS_WIN
    QSKIP("SIGTERM is a POSIX signal; a Windows console sends Ctrl+C, which a test cannot send to one process. "
          "Its data folder is also XDG_DATA_HOME, which Windows does not read.");
#else
    Emulator emulator;
    QVERIFY2(emulator.start({torvane}), qPrintable(emulator.errors()));
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const QString folder = dataHome.path() + QStringLiteral("/Ostrel Engineering/Skerrow");
    QVERIFY(QDir().mkpath(folder));
    QFile settings(folder + QStringLiteral("/settings.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[Watch]\nintervalSeconds=45\nmissedSearches=two\n");
    settings.close();

    Watch watch(dataHome.path(), {"--seconds", "60"});
    QVERIFY2(watch.process().waitForStarted(10000), qPrintable(watch.process().errorString()));
    // The search is under way once the device has been asked.
    QTRY_VERIFY_WITH_TIMEOUT(!emulator.outputStartingWith(QStringLiteral("probe torvane ")).isEmpty(), 60000);
    QVERIFY(watch.stop(SIGTERM));
    QVERIFY(watch.lines().isEmpty());
    QVERIFY(watch.rest().isEmpty());
    QVERIFY(watch.process().readAllStandardError().contains("SIGTERM: watch stopped."));

    QFile log(folder + QStringLiteral("/Skerrow.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    QVERIFY2(logged.contains("Watch: a search every 45 s, a device gone after 2 searches without it."),
             logged.constData());
    QVERIFY(logged.contains("Settings: [Watch] missedSearches \"two\" is no whole number from 1 to 1000"));
    const int stopped = logged.indexOf("Watch stopped.");
    QVERIFY(stopped > 0);
    QVERIFY(logged.indexOf("Search stoped.", logged.lastIndexOf("Search started.")) > 0);
    QVERIFY(logged.indexOf("Shutdown.", stopped) > stopped);
    QVERIFY(!logged.contains("Search ended."));
#endif
}

QTEST_GUILESS_MAIN(tst_WatchCommand)
#include "tst_watchcommand.moc"
