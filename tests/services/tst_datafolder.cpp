/*
 * Checks where the program keeps its log and settings: in "data" beside the program if a file
 * named "portable" lies there, otherwise in the application data folder. One test asks DataFolder
 * for the path directly. Another copies this executable, runs the copy as a child process with an
 * environment variable set, and then inspects what the child left on disk.
 */
#include "services/DataFolder.h"
#include "services/Logger.h"
#include "services/Settings.h"
#include "DataHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class tst_DataFolder final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folderFollowsThePortableFile_data();
    void folderFollowsThePortableFile();
    void portableCopyWritesOnlyBesideItself();
    void writeLogAndSettings();

private:
    // Shared by the tests. Nothing may create its folder before
    // portableCopyWritesOnlyBesideItself, which starts by checking that it does not exist.
    DataHome m_home;
};

void tst_DataFolder::folderFollowsThePortableFile_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<bool>("portable");
    QTest::newRow("no marker") << QString() << false;
    QTest::newRow("a file named portable") << QStringLiteral("file") << true;
    // A folder of that name does not count as the marker, so a test for mere existence would be
    // wrong.
    QTest::newRow("a folder named portable") << QStringLiteral("folder") << false;
}

void tst_DataFolder::folderFollowsThePortableFile()
{
    QFETCH(QString, marker);
    QFETCH(bool, portable);
    QVERIFY(m_home.isValid());
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QString markerPath = program.filePath(QStringLiteral("portable"));
    if (marker == QLatin1String("file")) {
        QFile file(markerPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (marker == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(markerPath));
    }
    const QString expected = portable ? program.filePath(QStringLiteral("data")) : m_home.folder();
    QCOMPARE(QDir::cleanPath(DataFolder::pathFor(program.path())), QDir::cleanPath(expected));
    // With no program folder known, the result is the application data folder, whatever the
    // marker.
    QCOMPARE(QDir::cleanPath(DataFolder::pathFor(QString())), QDir::cleanPath(m_home.folder()));
}

// A copy of this program with "portable" beside it runs writeLogAndSettings
// (the log and the settings through the program's own classes): both land in
// "data" beside the copy, and the application data folder stays as it was.
void tst_DataFolder::portableCopyWritesOnlyBesideItself()
{
    QVERIFY(m_home.isValid());
    QTemporaryDir stick;
    QVERIFY(stick.isValid());
    const QString copy = stick.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    {
        // The inner block closes the marker file before the child starts.
        QFile file(stick.filePath(QStringLiteral("portable")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Without this check, a folder left from earlier would make the last check of this test fail
    // for the wrong reason.
    QVERIFY(!QFileInfo::exists(m_home.folder()));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SKERROW_DATAFOLDER_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    // The argument limits the child to that one test function; without it the child would run this
    // test too and start copies of its own.
    child.start(copy, {QStringLiteral("writeLogAndSettings")});
    QVERIFY2(child.waitForStarted(60000), qPrintable(child.errorString()));
    QVERIFY2(child.waitForFinished(120000), qPrintable(child.errorString()));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    // Qt Test returns the number of failures, and a skipped test is none. The checks on the files
    // below therefore also show that the child did its work.
    QCOMPARE(child.exitCode(), 0);

    QFile log(stick.filePath(QStringLiteral("data/Skerrow.log")));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    QVERIFY(log.readAll().contains("Search started."));
    QSettings settings(stick.filePath(QStringLiteral("data/settings.ini")), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("TreeWidget/headerState")).toByteArray(), QByteArray("abc"));
    const QStringList written = QDir(stick.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList expected = {QStringLiteral("data"), QFileInfo(copy).fileName(), QStringLiteral("portable")};
    // The folder listing comes sorted by name, so the expected names are sorted as well.
    expected.sort();
    QCOMPARE(written, expected);
    QVERIFY2(!QFileInfo::exists(m_home.folder()), qPrintable(m_home.folder()));
}

// The child's part; on its own it has nothing to do.
void tst_DataFolder::writeLogAndSettings()
{
    if (qEnvironmentVariableIsEmpty("SKERROW_DATAFOLDER_CHILD"))
        QSKIP("run by portableCopyWritesOnlyBesideItself in a copy of this program");
    // Has to come before the message, or the message would not reach the log file.
    Logger::init();
    qDebug() << "Search started.";
    Settings::instance()->setValue(QStringLiteral("TreeWidget/headerState"), QByteArray("abc"));
    // Writes the value to disk and brings status() up to date, so that a failed write shows in the
    // next check.
    Settings::instance()->sync();
    QCOMPARE(Settings::instance()->status(), QSettings::NoError);
}

QTEST_GUILESS_MAIN(tst_DataFolder)
#include "tst_datafolder.moc"
