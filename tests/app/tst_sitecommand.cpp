#include "commissioning/SiteFile.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"
#include "Emulator.h"
#include "NetLab.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QStringList devices{
    QStringLiteral("torvane ip=10.71.1.103 f0=TV name1=Rack name2=12 serial=SN42 firmware=1.07"),
    QStringLiteral("ostreldevs ip=10.71.1.104 serial=0x2A mac=00-50-C2-00-10-04 firmware=2.a name=Gateway"),
};

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Where the last visit was: the OstrelDevs device, labelled, and a device
// that is gone since, labelled too.
Site lastVisit()
{
    Site site;
    site.name = QStringLiteral("Hall 4");
    // Not reachable from the lab: the search says it is not searched, so
    // the site's ranges were taken.
    site.ranges = QStringList{QStringLiteral("10.99.0.0/24")};
    const BaseDeviceInfo gateway =
        deviceRecord(OstrelDevs, "10.71.1.104", "Gateway", "0x2A", "2.a", "00-50-C2-00-10-04");
    const BaseDeviceInfo gone = deviceRecord(NewProtocol, "10.71.1.150", "Amp", "NP9", "4.1", "00-1A-2B-3C-4D-99");
    site.setLastVisit({gateway, gone});
    site.setAnnotation(gateway, {QStringLiteral("GW roof"), QStringLiteral("Reboot after changes")});
    site.setAnnotation(gone, {QStringLiteral("Spare"), QString()});
    return site;
}

QByteArray digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}
} // namespace

// skerrow --scan --site and --update-site, run as a script runs them,
// against the device emulator in the lab.
class tst_SiteCommand final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scanComparesWithLastVisit();
    void updateSiteKeepsLabels();
    void reportTakesSiteNameAndLabels();
    void unusableSiteChangesNothing_data();
    void unusableSiteChangesNothing();
    void fullDiskKeepsOldFile();

private:
    Run skerrow(const QStringList &args, const QStringList &wrapper = {});
    QString writeSite(const Site &site);

    QTemporaryDir m_dataHome;
    QTemporaryDir m_files;
    Emulator m_emulator;
};

void tst_SiteCommand::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QVERIFY(m_files.isValid());
    QVERIFY2(m_emulator.start(devices), qPrintable(m_emulator.errors()));
}

Run tst_SiteCommand::skerrow(const QStringList &args, const QStringList &wrapper)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dataHome.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    // The program of this build: under Wine the build folder the tests are
    // told of is the Linux one, which holds the emulator.
    const QString program = QStringLiteral(SKERROW_PROGRAM);
    if (wrapper.isEmpty())
        process.start(program, args);
    else
        process.start(wrapper.first(), wrapper.mid(1) + QStringList{program} + args);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString tst_SiteCommand::writeSite(const Site &site)
{
    const QString path = m_files.filePath(QStringLiteral("%1.skerrow-site").arg(QTest::currentTestFunction()));
    QString error;
    if (!SiteFile::write(path, site, &error))
        qWarning("%s", qPrintable(error));
    return path;
}

void tst_SiteCommand::scanComparesWithLastVisit()
{
    const QString path = writeSite(lastVisit());
    const QByteArray before = digest(path);
    const Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("3"),
                             QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--site"), path});
    // The device gone since the last visit is missing.
    QCOMPARE(run.exitCode, 3);
    QVERIFY2(run.err.contains("No route to 10.99.0.0/24: not searched."), run.err.constData());
    QVERIFY2(run.err.contains("1 new, 0 moved, 0 changed, 1 missing."), run.err.constData());
    // Each reply is a row: the lab's PC hears a device on each of its two
    // addresses on that link.
    const QStringList lines = QString::fromUtf8(run.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 4, run.out.constData());
    // The list's own columns where they always are, the site's last.
    QCOMPARE(lines.at(0),
             QStringLiteral("IP address,Name,Serial number,Firmware version,MAC address,Family,"
                            "Compared with saved list,Label,Note"));
    const auto lineOf = [&lines](const QString &start) {
        for (const QString &line : lines) {
            if (line.startsWith(start))
                return line;
        }
        return QString();
    };
    QVERIFY2(lineOf(QStringLiteral("10.71.1.103,")).endsWith(QStringLiteral(",New,,")), run.out.constData());
    QVERIFY2(lineOf(QStringLiteral("10.71.1.104,")).endsWith(QStringLiteral(",As saved,GW roof,Reboot after changes")),
             run.out.constData());
    QVERIFY2(lineOf(QStringLiteral("10.71.1.150,")).endsWith(QStringLiteral(",Not found,Spare,")), run.out.constData());
    // Read, never written, without --update-site.
    QCOMPARE(digest(path), before);
}

void tst_SiteCommand::updateSiteKeepsLabels()
{
    const QString path = writeSite(lastVisit());
    const Run update = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("3"),
                                QStringLiteral("--site"), path, QStringLiteral("--update-site")});
    QCOMPARE(update.exitCode, 3);
    QVERIFY2(update.err.contains("updated: 2 devices on this visit."), update.err.constData());
    const SiteFile::Result read = SiteFile::read(path);
    QVERIFY2(read.ok(), qPrintable(read.error));
    QCOMPARE(read.site.name, QStringLiteral("Hall 4"));
    QCOMPARE(read.site.ranges, QStringList{QStringLiteral("10.99.0.0/24")});
    // The devices heard are the last visit now; every label stays with its
    // device, heard or not.
    QCOMPARE(read.site.lastVisit().size(), 2);
    QStringList heard;
    for (const BaseDeviceInfo &record : read.site.lastVisit())
        heard.append(record.ipAddress);
    heard.sort();
    QCOMPARE(heard, (QStringList{QStringLiteral("10.71.1.103"), QStringLiteral("10.71.1.104")}));
    QCOMPARE(read.site.annotations().size(), 2);
    QCOMPARE(read.site.annotation(deviceRecord(OstrelDevs, "", "", "", "", "00:50:c2:00:10:04")).label,
             QStringLiteral("GW roof"));
    QCOMPARE(read.site.annotation(deviceRecord(NewProtocol, "", "", "", "", "00-1A-2B-3C-4D-99")).label,
             QStringLiteral("Spare"));

    // The next visit finds every device as it was.
    const Run again = skerrow(
        {QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("3"), QStringLiteral("--site"), path});
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.isEmpty(), again.out.constData());
    QVERIFY2(again.err.contains("0 new, 0 moved, 0 changed, 0 missing."), again.err.constData());
}

void tst_SiteCommand::reportTakesSiteNameAndLabels()
{
    const QString path = writeSite(lastVisit());
    const QString report = m_files.filePath(QStringLiteral("report.html"));
    const Run run = skerrow({QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("2"),
                             QStringLiteral("--site"), path, QStringLiteral("--report-html"), report});
    QCOMPARE(run.exitCode, 3);
    QFile file(report);
    QVERIFY2(file.open(QIODevice::ReadOnly), run.err.constData());
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY2(html.contains(QStringLiteral("<p class=\"site\">Hall 4</p>")), qPrintable(html));
    // The device heard and the one gone since, each with its label.
    QVERIFY2(html.contains(QStringLiteral("GW roof")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("Spare")), qPrintable(html));
}

void tst_SiteCommand::unusableSiteChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error");
    const QByteArray good = SiteFile::serialize(lastVisit());
    QTest::newRow("not a site") << QByteArray("IP address,MAC address\n") << QStringList{"--update-site"}
                                << "not a Skerrow site file";
    QTest::newRow("newer version") << QByteArray(good).replace("\"version\": 1", "\"version\": 9")
                                   << QStringList{"--update-site"} << "newer Skerrow";
    QTest::newRow("with --compare") << good << QStringList{"--compare", "list.csv"} << "--compare cannot be given";
}

void tst_SiteCommand::unusableSiteChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    const QString path = m_files.filePath(QStringLiteral("unusable.skerrow-site"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    file.close();
    const Run run = skerrow(QStringList{QStringLiteral("--scan"), QStringLiteral("--site"), path} + options);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(error.toUtf8()), run.err.constData());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);

    const Run alone = skerrow({QStringLiteral("--scan"), QStringLiteral("--update-site")});
    QCOMPARE(alone.exitCode, 1);
    QVERIFY2(alone.err.contains("--update-site needs --site."), alone.err.constData());
}

void tst_SiteCommand::fullDiskKeepsOldFile()
{
    // A Linux mount namespace, which a Windows program cannot make or enter.
    if (qEnvironmentVariableIsSet("SKERROW_LAB_WINE"))
        QSKIP("a full disk is a tmpfs mounted in a Linux mount namespace, which a program under Wine cannot enter");
    // The site lies on a disk that is full: a small tmpfs, mounted for the
    // program alone in a mount namespace of its own and filled up before
    // it starts. The write fails, and the old file is whole afterwards,
    // seen from inside that namespace (the mount goes with it).
    const QString original = writeSite(lastVisit());
    const QString disk = m_files.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    const QStringList wrapper{
        QStringLiteral("unshare"),
        QStringLiteral("--mount"),
        QStringLiteral("sh"),
        QStringLiteral("-c"),
        QStringLiteral("mount -t tmpfs -o size=64k tmpfs \"$0\" && cp \"$1\" \"$0/site\" || exit 90\n"
                       "dd if=/dev/zero of=\"$0/fill\" bs=1k 2>/dev/null\n"
                       "original=$1; program=$2; shift 2\n"
                       "\"$program\" \"$@\" --site \"$0/site\"; status=$?\n"
                       "cmp -s \"$0/site\" \"$original\" || exit 91\n"
                       "[ \"$(ls \"$0\")\" = \"fill\nsite\" ] || exit 92\n"
                       "exit $status"),
        disk,
        original};
    const Run run = skerrow(
        {QStringLiteral("--scan"), QStringLiteral("--seconds"), QStringLiteral("2"), QStringLiteral("--update-site")},
        wrapper);
    QVERIFY2(run.exitCode != 90, "the tmpfs could not be mounted");
    QVERIFY2(run.exitCode != 91, QByteArray("the old site file was not kept whole: " + run.err).constData());
    QVERIFY2(run.exitCode != 92, "a temporary file was left beside the site");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("--update-site") && run.err.contains("not written: "), run.err.constData());
}

QTEST_GUILESS_MAIN(tst_SiteCommand)
#include "tst_sitecommand.moc"
