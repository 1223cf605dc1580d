/*
 * Runs the logger against a real file in a prepared data folder and reads that file back after
 * logging. Qt Test calls initTestCase before the other slots, so Logger::init has run by then. The
 * later tests share one growing log, so they look at its last lines or count from a total taken
 * beforehand. Their checks rest on fixed columns: a 19-character timestamp, a space, an
 * 8-character level, a space, then the message from column 29.
 */
#include "services/Logger.h"
#include "services/Settings.h"
#include "DataHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <unistd.h>

class tst_Logger final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lineLayout_data();
    void lineLayout();
    void percentSignsStayAsWritten();
    void linesFromSeveralThreadsNeverInterleave();
    void secondInitChangesNothing();
    void lineEndsFollowThePlatform();
    void settingsLiveBesideTheLog();

private:
    QStringList readLines() const;
    QString logPath() const;

    // Constructed with the test object, so the application names are already set when initTestCase
    // calls Logger::init.
    DataHome m_home;
};

void tst_Logger::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The folder does not exist yet: init must create it.
    QVERIFY(!QDir(m_home.path() + QStringLiteral("/Ostrel Engineering")).exists());
    Logger::init();
    // No message has been logged yet, so init itself must have created the file.
    QVERIFY(QFile::exists(logPath()));
}

QString tst_Logger::logPath() const
{
    return m_home.path() + QStringLiteral("/Ostrel Engineering/Skerrow/Skerrow.log");
}

// Text ending in a line feed splits into one extra empty string, which is dropped so that the list
// size equals the number of lines: "a\nb\n" splits into three pieces and returns two. A file that
// cannot be opened gives an empty list.
QStringList tst_Logger::readLines() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void tst_Logger::lineLayout_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("level");
    // Each level is padded to eight characters so that the message starts in the same column for
    // every type.
    QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral(" DEBUG  ");
    QTest::newRow("info") << int(QtInfoMsg) << QStringLiteral("  INFO  ");
    QTest::newRow("warning") << int(QtWarningMsg) << QStringLiteral("WARNING ");
    QTest::newRow("critical") << int(QtCriticalMsg) << QStringLiteral("CRITICAL");
}

void tst_Logger::lineLayout()
{
    QFETCH(int, type);
    QFETCH(QString, level);
    // The last letter takes two bytes in UTF-8 but counts as one character here, so the length
    // check also shows that the text was written and decoded as UTF-8.
    const QString text = QStringLiteral("Search started. ü");
    switch (type) {
    case QtDebugMsg:
        qDebug().noquote() << text;
        break;
    case QtInfoMsg:
        qInfo().noquote() << text;
        break;
    case QtWarningMsg:
        qWarning().noquote() << text;
        break;
    default:
        qCritical().noquote() << text;
        break;
    }
    // Flushed per line: the line is on disk as soon as the call returns.
    const QString line = readLines().value(readLines().size() - 1);
    // 29 is 19 + 1 + 8 + 1, the width before the message. This text has 17 characters, so the line
    // must have 46.
    QCOMPARE(line.size(), 29 + text.size());
    static const QRegularExpression timestamp(QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    QVERIFY2(timestamp.match(line.left(19)).hasMatch(), qPrintable(line));
    QCOMPARE(line.mid(19, 1), QStringLiteral(" "));
    QCOMPARE(line.mid(20, 8), level);
    QCOMPARE(line.mid(28, 1), QStringLiteral(" "));
    QCOMPARE(line.mid(29), text);
}

void tst_Logger::percentSignsStayAsWritten()
{
    // QDebug puts quotes around a QString but not around a char literal, hence the quoted %3 in
    // the expected text. A logger that passed the message through further arg() calls could
    // replace these markers.
    qDebug() << "100% done, %1 and %2 stay" << QStringLiteral("%3");
    QCOMPARE(readLines().last().mid(29), QStringLiteral("100% done, %1 and %2 stay \"%3\""));
}

void tst_Logger::linesFromSeveralThreadsNeverInterleave()
{
    const int before = readLines().size();
    const int threads = 4;
    const int perThread = 300;
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while earlier workers are still
        // running.
        workers << QThread::create([t] {
            for (int i = 0; i < perThread; ++i)
                qDebug().noquote()
                    << QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, QLatin1Char('x')));
        });
        workers.last()->start();
    }
    for (QThread *w : workers) {
        // Each worker must have ended before the lines are counted, or some could still be missing
        // from the file.
        QVERIFY(w->wait(30000));
        delete w;
    }
    const QStringList lines = readLines().mid(before);
    QCOMPARE(lines.size(), threads * perThread);
    // The two spaces before DEBUG are the separator and the level's own leading space; the three
    // after it are two of padding and the next separator.
    static const QRegularExpression whole(
        QStringLiteral("^\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}:\\d{2}:\\d{2}  DEBUG   thread \\d line \\d+ x{40}$"));
    QVector<int> next(threads, 0);
    for (const QString &line : lines) {
        QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
        // Each thread's own lines keep their order.
        const QStringList words = line.mid(29).split(QLatin1Char(' '));
        const int t = words.at(1).toInt();
        QCOMPARE(words.at(3).toInt(), next[t]++);
    }
}

void tst_Logger::secondInitChangesNothing()
{
    Logger::init();
    const int before = readLines().size();
    qDebug("once");
    // A message written twice after the second init would raise the total by two.
    QCOMPARE(readLines().size(), before + 1);
    QCOMPARE(readLines().last().mid(29), QStringLiteral("once"));

#ifdef Q_OS_LINUX
    // Still exactly one open descriptor on the log file. Only Linux lists a
    // process's open files where a test can read them.
    int handles = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The entries are symbolic links named by descriptor number, so the link target tells which
    // file is open. readLines adds none to the count, as its QFile is closed on return.
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == logPath())
            ++handles;
    }
    QCOMPARE(handles, 1);
#endif
}

void tst_Logger::lineEndsFollowThePlatform()
{
    qDebug("first");
    qDebug("second");
    QFile file(logPath());
    // Opened without the Text flag, so that CR bytes reach the test unchanged.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The log is opened in text mode, so each line ends as the platform's
    // text files do: CR LF on Windows, where Notepad and its kin expect it.
#ifdef Q_OS_WIN
    const QByteArray end("\r\n");
    // Equal counts mean that no line feed stands without a CR before it.
    QCOMPARE(bytes.count(end), bytes.count('\n'));
#else
    const QByteArray end("\n");
    QCOMPARE(bytes.count('\r'), 0);
#endif
    // The leading space is the separator after the level, so the message must match from its first
    // character.
    QVERIFY(bytes.contains(" first" + end));
    QVERIFY(bytes.endsWith(" second" + end));
}

void tst_Logger::settingsLiveBesideTheLog()
{
    QSettings *settings = Settings::instance();
    QCOMPARE(Settings::instance(), settings);
    QCOMPARE(settings->format(), QSettings::IniFormat);
    QCOMPARE(QFileInfo(settings->fileName()).absolutePath(), QFileInfo(logPath()).absolutePath());
    QCOMPARE(QFileInfo(settings->fileName()).fileName(), QStringLiteral("settings.ini"));
    settings->setValue(QStringLiteral("MainWindow/geometry"), QByteArray("\x01\x02", 2));
    // Writes pending values out now, so that status() can report a failed write.
    settings->sync();
    QCOMPARE(settings->status(), QSettings::NoError);
    QSettings reread(settings->fileName(), QSettings::IniFormat);
    QCOMPARE(reread.value(QStringLiteral("MainWindow/geometry")).toByteArray(), QByteArray("\x01\x02", 2));
}

QTEST_GUILESS_MAIN(tst_Logger)
#include "tst_logger.moc"
