#include "Emulator.h"
#include "NetLab.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
// Each device on lanA answers once per address the PC has there: repeated
// replies, as on a real site's link.
const QStringList devices{
    QStringLiteral("old ip=10.71.1.101 serial=OP-000101 name=Stage-Left firmware=3.00 mac=00-80-A3-D1-EA-01"),
    QStringLiteral("new ip=10.71.1.102 name1=Mixer name2=A1 serial=NP0001 firmware=3.00 mac=00-1A-2B-3C-4D-01"),
    QStringLiteral("torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.07"),
    QStringLiteral("ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 firmware=2.a name=Hall"),
};

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Why the program did not end by itself, if it did not.
    QString failure;
};

// Text lines end with CR LF on Windows.
QStringList linesOf(const QByteArray &bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}
} // namespace

// skerrow --scan --compare, run as a site's script runs it, against the
// device emulator in the lab: the list of the last visit, saved by the
// program itself, with one device taken out, one moved and one added.
class tst_CompareCommand final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lastVisit();
    void lastVisitAsCsv();
    void nothingMissing();
    void badFiles_data();
    void badFiles();
    void notAFile_data();
    void notAFile();
    void notesOnStandardError();
    void help();

private:
    Run skerrow(const QStringList &args, const QString &dataHome = QString());
    QString write(const QString &name, const QByteArray &bytes);

    QTemporaryDir m_dataHome;
    QTemporaryDir m_files;
    Emulator m_emulator;
    // This visit's list, as --scan --format csv writes it.
    QByteArray m_scanned;
    // The last visit's list.
    QString m_lastVisit;
};

void tst_CompareCommand::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QVERIFY(m_files.isValid());
    QVERIFY2(m_emulator.start(devices), qPrintable(m_emulator.errors()));

    const Run scan = skerrow({"--scan", "--seconds", "2", "--format", "csv"});
    QVERIFY2(scan.exitCode == 0, qPrintable(scan.failure + QLatin1Char(' ') + QString::fromUtf8(scan.err)));
    m_scanned = scan.out;
    QStringList lines = QString::fromUtf8(m_scanned).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 5,
             qPrintable(QString::number(lines.size())
                        + QString::fromUtf8(m_scanned).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    QVERIFY(lines.first().endsWith(QStringLiteral(",Family")));
    // The last visit: no Torvane device yet, the OstrelDevs device at
    // another address, the old-protocol device under its old name, and a
    // device since taken away. Every repeated row changed alike.
    QStringList last{lines.first()};
    for (int i = 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.startsWith(QLatin1String("10.71.1.103,")))
            continue;
        line.replace(QLatin1String("10.71.1.104,"), QLatin1String("10.71.1.140,"));
        line.replace(QLatin1String(",Stage-Left,"), QLatin1String(",Stage-L,"));
        last.append(line);
    }
    last.append(QStringLiteral("10.71.1.150,Gone,GONE1,1.0,00-11-22-33-44-55,New protocol"));
    m_lastVisit = write(QStringLiteral("last-visit.csv"), "\xEF\xBB\xBF" + last.join(QStringLiteral("\r\n")).toUtf8());
}

QString tst_CompareCommand::write(const QString &name, const QByteArray &bytes)
{
    QFile file(m_files.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

Run tst_CompareCommand::skerrow(const QStringList &args, const QString &dataHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.isEmpty() ? m_dataHome.path() : dataHome);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(SKERROW_PROGRAM), args);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        run.failure = process.errorString();
        process.kill();
        process.waitForFinished();
        run.err = process.readAllStandardError();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

void tst_CompareCommand::lastVisit()
{
    const Run run = skerrow({"--scan", "--seconds", "2", "--compare", m_lastVisit});
    QCOMPARE(run.exitCode, 3);
    // One line a device, in address order, repeated replies once.
    QCOMPARE(linesOf(run.out),
             (QStringList{"changed 00-80-A3-D1-EA-01 at 10.71.1.101 (Old protocol \"Stage-Left\"): name was "
                          "\"Stage-L\"",
                          "new SN42 at 10.71.1.103 (Torvane \"Rack ,12\")",
                          "moved 00-50-C2-00-10-04 to 10.71.1.104, was 10.71.1.140 (OstrelDevs \"Hall\")",
                          "missing 00-11-22-33-44-55, was at 10.71.1.150 (New protocol \"Gone\")"}));
    QVERIFY2(run.err.contains(": 1 new, 1 moved, 1 changed, 1 missing."), run.err.constData());
    QVERIFY2(run.err.contains(QDir::toNativeSeparators(m_lastVisit).toUtf8()), run.err.constData());
}

void tst_CompareCommand::lastVisitAsCsv()
{
    // One search gives this visit's list with its marks, for the next.
    const Run run = skerrow({"--scan", "--seconds", "2", "--format", "csv", "--compare", m_lastVisit});
    QCOMPARE(run.exitCode, 3);
    const QStringList lines = QString::fromUtf8(run.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 6, run.out.constData());
    QVERIFY(lines.first().endsWith(QStringLiteral(",Family,Compared with saved list")));
    QCOMPARE(lines.last(), QStringLiteral("10.71.1.150,Gone,GONE1,1.0,00-11-22-33-44-55,New protocol,Not found"));
    // Each row's mark is its last field (a text with quotes quoted as CSV
    // quotes it), whatever commas a device's name holds.
    const QList<QPair<QString, QString>> marks{{"10.71.1.101,", ",\"Changed: name (was \"\"Stage-L\"\")\""},
                                               {"10.71.1.102,", ",As saved"},
                                               {"10.71.1.103,", ",New"},
                                               {"10.71.1.104,", ",Moved from 10.71.1.140"}};
    for (int i = 1; i + 1 < lines.size(); ++i) {
        const QString &line = lines.at(i);
        bool marked = false;
        for (const auto &[address, mark] : marks)
            marked = marked || (line.startsWith(address) && line.endsWith(mark));
        QVERIFY2(marked, qPrintable(line));
    }
}

void tst_CompareCommand::nothingMissing()
{
    // This visit's own list: nothing differs, and the status is a search's.
    const QString same = write(QStringLiteral("same.csv"), m_scanned);
    const Run run = skerrow({"--scan", "--seconds", "2", "--compare", same});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.isEmpty(), run.out.constData());
    QVERIFY2(run.err.contains(": 0 new, 0 moved, 0 changed, 0 missing."), run.err.constData());
}

void tst_CompareCommand::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no file") << QByteArray() << "Cannot open";
    QTest::newRow("no known column") << QByteArray("Device,Where\nRack,Hall\n") << "Line 1: no known column";
    QTest::newRow("NUL bytes") << QByteArray("IP address,MAC address\n10.1.2.3,00\0-1A\n", 37)
                               << "Line 2: a NUL byte at column 12: not a text file.";
    QTest::newRow("line of 1 MB") << QByteArray("IP address,Name,MAC address\n10.1.2.3,") + QByteArray(1 << 20, 'x')
                                  << "Line 2: the line is longer than 64 KiB.";
}

void tst_CompareCommand::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString path = bytes.isEmpty() ? m_files.filePath(QStringLiteral("nowhere/list.csv"))
                                         : write(QString::fromLatin1(QTest::currentDataTag()) + ".csv", bytes);
    QTemporaryDir dataHome;
    QVERIFY(dataHome.isValid());
    const Run run = skerrow({"--scan", "--compare", path}, dataHome.path());
    // As the other usage errors: status 1, the reason and where to look.
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(QStringLiteral("--compare %1: ").arg(QDir::toNativeSeparators(path))), run.err.constData());
    QVERIFY2(err.contains(reason), run.err.constData());
    QVERIFY(err.contains(QStringLiteral("Try 'skerrow --help'.")));
#ifndef Q_OS_WIN
    // Nothing searched: the program stopped before its log was opened.
    QVERIFY(!QDir(dataHome.path()).exists(QStringLiteral("Ostrel Engineering")));
#endif
}

void tst_CompareCommand::notAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder") << "folder"
                            << "is a folder, not a file.";
#ifndef Q_OS_WIN
    // A pipe no one writes to made open() wait for ever: the program must
    // end by itself, with the reason.
    QTest::newRow("named pipe") << "pipe"
                                << "is a named pipe, not a file.";
    QTest::newRow("device") << "/dev/null"
                            << "is a device, not a file.";
#endif
}

void tst_CompareCommand::notAFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("list.csv"));
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
#ifndef Q_OS_WIN
    else if (kind == QLatin1String("pipe"))
        QVERIFY2(mkfifo(QFile::encodeName(path).constData(), 0600) == 0, strerror(errno));
#endif
    else
        path = kind;
    const Run run = skerrow({"--scan", "--compare", path}, dir.path());
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    const QString native = QDir::toNativeSeparators(path);
    QVERIFY2(QString::fromUtf8(run.err).startsWith(QStringLiteral("--compare %1: %1 %2").arg(native, reason)),
             run.err.constData());
}

void tst_CompareCommand::notesOnStandardError()
{
    // The last visit's list as a spreadsheet on Windows saves it, with
    // twenty devices that cannot be told apart added at its end: one line
    // says how it was read, five name devices left out, one counts the rest.
    QByteArray bytes = QByteArray("IP address;Name;MAC address\r\n10.71.1.102;Caf\xE9;00-1A-2B-3C-4D-01\r\n");
    for (int i = 0; i < 20; ++i)
        bytes += "10.71.1.200;Blank;\r\n";
    const QString path = write(QStringLiteral("windows.csv"), bytes);
    const Run run = skerrow({"--scan", "--seconds", "2", "--compare", path});
    QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
    const QString prefix = QStringLiteral("--compare %1: ").arg(QDir::toNativeSeparators(path));
    QStringList notes =
        linesOf(run.err).filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
    for (QString &note : notes)
        note.remove(0, prefix.size());
    QStringList expected{QStringLiteral("Not UTF-8: read as Windows-1252.")};
    for (int line = 3; line < 8; ++line)
        expected.append(QStringLiteral("Line %1: left out: no MAC address and no serial number.").arg(line));
    expected.append(QStringLiteral("... and 15 more lines left out."));
    QCOMPARE(notes, expected);
    // The name as saved, letters and all: the device's own differs from it.
    QVERIFY2(run.out.contains(QString::fromUtf8("name was \"Caf\xC3\xA9\"").toUtf8()), run.out.constData());
}

void tst_CompareCommand::help()
{
    const Run run = skerrow({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains("--compare <FILE>"));
    QVERIFY(run.out.contains("3 when a device of the"));
}

QTEST_GUILESS_MAIN(tst_CompareCommand)
#include "tst_comparecommand.moc"
