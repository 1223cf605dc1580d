/*
 * Reports of made-up devices are written by a ReportWriter in its own thread, and the tests check
 * the files, the signals and what is left on disk. Control runs through the static step hook,
 * called in the writer's thread: it either records the steps or, through a Gate, halts the thread
 * at a chosen one while the test cancels, starts or lets go. The writer signals its outcome with
 * finished and the end of its thread with ended, and stays busy until then. Hook and spies must be
 * in place before start().
 */
#include "commissioning/HandoverReport.h"
#include "commissioning/HandoverReportHtml.h"
#include "commissioning/HandoverReportPdf.h"
#include "commissioning/ReportWriter.h"
#include "model/DeviceTypes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <vector>

// Both enums travel as signal arguments. The declaration lets QSignalSpy keep them in a QVariant
// and value() take them out again.
Q_DECLARE_METATYPE(ReportWriter::Outcome)
Q_DECLARE_METATYPE(HandoverReportPdf::Step)

namespace {

using Step = HandoverReportPdf::Step;

// COUNT devices with families in turn and distinct serial numbers and addresses. The count sets
// how many row steps and pages a test gets.
HandoverReport report(int count)
{
    QList<BaseDeviceInfo> records;
    for (int i = 0; i < count; ++i) {
        BaseDeviceInfo info;
        info.deviceType = i % 2 ? Torvane : OstrelDevs;
        info.serialNumber = QStringLiteral("SN%1").arg(i, 5, 10, QLatin1Char('0'));
        // The last octet runs from 10 to 209 before the third one moves on, so it stays a valid
        // octet: device 299 gets 10.20.1.109.
        info.ipAddress = QStringLiteral("10.20.%1.%2").arg(i / 200).arg(i % 200 + 10);
        info.name = QStringLiteral("Pump %1").arg(i);
        records.append(info);
    }
    HandoverReport report = HandoverReport::fromSearch(records);
    report.siteName = QStringLiteral("Harbour");
    return report;
}

QString pdfText(const QString &path)
{
    QProcess process;
    // The "-" makes pdftotext write to its standard output, so no text file is left in the test
    // folder.
    process.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")), {path, QStringLiteral("-")});
    // A failed run gives an empty text. Two failures would compare as equal, so the caller also
    // looks for a serial number in the text.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same result as an empty one, so a check against known
    // bytes fails in both cases.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Holds the writer at one step, in its own thread, until the test lets it go.
struct Gate
{
    Step at = Step::Rows;
    // The two semaphores work in opposite directions: the writer's thread releases reached and the
    // test waits for it, then the test releases go and the thread waits for that.
    QSemaphore reached;
    QSemaphore go;
    // Makes the gate hold once: Rows and Pages are told many times over, and later calls must run
    // straight through.
    std::atomic<bool> held{false};

    ReportWriter::StepHook hook()
    {
        // The function keeps a pointer to this gate, so the gate has to outlive the writing. The
        // tests declare it before the writer, which destroys it after.
        return [this](Step step, int, int) {
            // The step is compared first. The other way round, an earlier step would set held and
            // the wanted step would no longer stop.
            if (step != at || held.exchange(true))
                return;
            reached.release();
            // A guard only: the test lets it go at once.
            go.tryAcquire(1, 60000);
        };
    }
};

} // namespace

// The report written in a thread of its own, driven as the window drives
// it: what it writes, where its steps run, and cancels at each step.
class tst_ReportWriter final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void writesWhatTheCommandLineWrites_data();
    void writesWhatTheCommandLineWrites();
    void cancelLeavesTheFileThatWasThere_data();
    void cancelLeavesTheFileThatWasThere();
    void failureSaysWhy();
    void oneReportAtATime();
    void deletedWhileWritingLeavesNoPartOfAFile();

private:
    QTemporaryDir m_dir;
};

void tst_ReportWriter::initTestCase()
{
    // The registration at run time is what lets these types pass through queued signals between
    // the writer's thread and the test's.
    qRegisterMetaType<ReportWriter::Outcome>();
    qRegisterMetaType<HandoverReportPdf::Step>();
    QVERIFY(m_dir.isValid());
}

void tst_ReportWriter::cleanup()
{
    // The hook belongs to the class, not to one writer, and refers to locals of the test just
    // ended. It has to be cleared even when that test failed halfway.
    ReportWriter::setStepHook({});
    // Later tests count the files in this shared folder, so each has to begin with an empty one.
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
        QFile::remove(m_dir.filePath(name));
}

void tst_ReportWriter::writesWhatTheCommandLineWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("PDF") << "report.pdf";
    QTest::newRow("HTML") << "report.html";
    // The upper-case ending shows that the format is chosen by the suffix without regard to case.
    QTest::newRow("HTML, .HTM") << "REPORT.HTM";
}

void tst_ReportWriter::writesWhatTheCommandLineWrites()
{
    QFETCH(QString, name);
    const bool html = !name.endsWith(QLatin1String(".pdf"));
    // The PDF is compared through its text and needs the tool; the HTML case runs without it.
    if (!html && QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    const HandoverReport made = report(300);
    // The same locale goes to the writer and to the reference below, so any text that depends on
    // it comes out alike in both.
    const QLocale locale(QLocale::German, QLocale::Germany);

    // Where each step runs, and in which order the steps come.
    std::vector<Step> steps;
    // The vectors have no lock: the hook fills them in the writer's thread, and the test reads
    // them after ended has arrived.
    std::vector<int> pages;
    std::atomic<bool> onGuiThread{false};
    QThread *gui = QThread::currentThread();
    ReportWriter::setStepHook([&](Step step, int done, int) {
        if (QThread::currentThread() == gui)
            onGuiThread = true;
        steps.push_back(step);
        if (step == Step::Pages)
            pages.push_back(done);
    });
    ReportWriter writer;
    // The spies are connected before start(), so that no early signal can be missed.
    QSignalSpy progress(&writer, &ReportWriter::progress);
    QSignalSpy finished(&writer, &ReportWriter::finished);
    QSignalSpy ended(&writer, &ReportWriter::ended);
    const QString path = m_dir.filePath(name);
    QVERIFY(writer.start(made, path, locale));
    QVERIFY(writer.isBusy());
    QVERIFY(ended.wait(60000));
    // The ended signal, not finished, marks the point from which the writer is free again.
    QVERIFY(!writer.isBusy());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<ReportWriter::Outcome>(), ReportWriter::Outcome::Saved);
    QVERIFY(!onGuiThread);
    // Every step told, in the window's thread, as the writer took it.
    QCOMPARE(progress.size(), int(steps.size()));
    for (int i = 0; i < progress.size(); ++i)
        QCOMPARE(progress.at(i).at(0).value<Step>(), steps.at(i));
    QCOMPARE(steps.back(), Step::Finish);

    const QString reference = m_dir.filePath(QStringLiteral("reference.") + (html ? "html" : "pdf"));
    QString error;
    if (html) {
        // HTML has the Finish step and no other, and its file holds the bytes html() returns.
        QCOMPARE(steps.size(), size_t(1));
        QCOMPARE(contents(path), HandoverReportHtml::html(made));
        return;
    }
    // The rows (300: every 64th told), the layout once, each page in turn.
    QCOMPARE(std::count(steps.begin(), steps.end(), Step::Rows), 5);
    QCOMPARE(std::count(steps.begin(), steps.end(), Step::Layout), 1);
    // With fewer pages, the check of their order below would show little.
    QVERIFY(pages.size() > 3);
    for (int i = 0; i < int(pages.size()); ++i)
        QCOMPARE(pages.at(i), i);
    // The last progress signal is Finish, so the one before it is the last page. Its third
    // argument is the page total, which must equal the pages actually told.
    QCOMPARE(progress.at(progress.size() - 2).at(2).toInt(), int(pages.size()));
    QVERIFY2(HandoverReportPdf::write(made, reference, &error, locale), qPrintable(error));
    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("SN00299")));
    // The text is compared and not the bytes, since a PDF can carry its time of creation.
    QCOMPARE(text, pdfText(reference));
}

// The steps are cancelled one by one, with and without a file already at the path. Finish is
// included: a cancel at that step is still in time.
void tst_ReportWriter::cancelLeavesTheFileThatWasThere_data()
{
    QTest::addColumn<Step>("at");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existed");
    QTest::newRow("putting rows in, over a file") << Step::Rows << "report.pdf" << true;
    QTest::newRow("laying out, no file before") << Step::Layout << "report.pdf" << false;
    QTest::newRow("drawing pages, over a file") << Step::Pages << "report.pdf" << true;
    QTest::newRow("finishing, no file before") << Step::Finish << "report.pdf" << false;
    QTest::newRow("HTML, over a file") << Step::Finish << "report.html" << true;
}

void tst_ReportWriter::cancelLeavesTheFileThatWasThere()
{
    QFETCH(Step, at);
    QFETCH(QString, name);
    QFETCH(bool, existed);
    const QString path = m_dir.filePath(name);
    const QByteArray old("the report of the last visit");
    if (existed) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    Gate gate;
    gate.at = at;
    ReportWriter::setStepHook(gate.hook());
    ReportWriter writer;
    QSignalSpy finished(&writer, &ReportWriter::finished);
    QSignalSpy ended(&writer, &ReportWriter::ended);
    QVERIFY(writer.start(report(200), path));
    // Waiting for the gate places the cancel at a known step instead of wherever the thread
    // happens to be.
    QVERIFY(gate.reached.tryAcquire(1, 60000));
    QVERIFY(writer.cancel());
    // Told at once, while the thread is still held at its step.
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.first().at(0).value<ReportWriter::Outcome>(), ReportWriter::Outcome::Cancelled);
    // The outcome is told before the thread has ended, so the writer is still busy, and a second
    // cancel is turned down because one was already taken.
    QVERIFY(writer.isBusy());
    QVERIFY(!writer.cancel());
    gate.go.release();
    QVERIFY(ended.wait(60000));
    // The thread, once let go, must not report an outcome of its own after the cancel.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(QFile::exists(path), existed);
    if (existed)
        QCOMPARE(contents(path), old);
    // Nothing half-written beside it either.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), existed ? 1 : 0);
}

void tst_ReportWriter::failureSaysWhy()
{
    ReportWriter writer;
    QSignalSpy finished(&writer, &ReportWriter::finished);
    QSignalSpy ended(&writer, &ReportWriter::ended);
    // The folder does not exist. start() still succeeds, because the failure arises in the thread
    // and arrives as an outcome.
    QVERIFY(writer.start(report(3), m_dir.filePath(QStringLiteral("no such folder/report.pdf"))));
    QVERIFY(ended.wait(60000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).value<ReportWriter::Outcome>(), ReportWriter::Outcome::Failed);
    QVERIFY(!finished.first().at(1).toString().isEmpty());
    // Folders are listed as well: a failed report must not create the missing one.
    QVERIFY(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void tst_ReportWriter::oneReportAtATime()
{
    Gate gate;
    gate.at = Step::Layout;
    ReportWriter::setStepHook(gate.hook());
    ReportWriter writer;
    QSignalSpy ended(&writer, &ReportWriter::ended);
    QVERIFY(writer.start(report(10), m_dir.filePath(QStringLiteral("first.pdf"))));
    QVERIFY(gate.reached.tryAcquire(1, 60000));
    // The first report is held at its layout, so the writer is certain to be busy. The refusal
    // comes as the return value, and the report in progress goes on.
    QVERIFY(!writer.start(report(10), m_dir.filePath(QStringLiteral("second.pdf"))));
    gate.go.release();
    QVERIFY(ended.wait(60000));
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("first.pdf"))));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("second.pdf"))));
    // And the next once it has ended.
    QVERIFY(writer.start(report(10), m_dir.filePath(QStringLiteral("second.pdf"))));
    // wait() returns on a new signal, so the ended of the first report does not satisfy it.
    QVERIFY(ended.wait(60000));
    QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("second.pdf"))));
}

void tst_ReportWriter::deletedWhileWritingLeavesNoPartOfAFile()
{
    const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
    Gate gate;
    gate.at = Step::Pages;
    ReportWriter::setStepHook(gate.hook());
    // Created on the heap so that the test decides when it is destroyed.
    auto *writer = new ReportWriter;
    QSignalSpy finished(writer, &ReportWriter::finished);
    QVERIFY(writer->start(report(200), path));
    QVERIFY(gate.reached.tryAcquire(1, 60000));
    // The gate opens before the delete: the destructor waits for the thread, and a thread still
    // held would keep it there until the guard runs out.
    gate.go.release();
    // Cancels, unless the file is being put in place, and waits for the
    // thread: either no file, or the whole of it; nothing is told.
    delete writer;
    // The spy keeps its list after the writer is gone, so it can still be asked.
    QVERIFY(finished.isEmpty());
    const QStringList files = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(files.isEmpty() || files == QStringList{QStringLiteral("report.pdf")}, qPrintable(files.join(' ')));
    // The end mark of a PDF is written last, so its presence shows that the file was not cut
    // short.
    if (!files.isEmpty())
        QVERIFY(contents(path).trimmed().endsWith("%%EOF"));
}

QTEST_MAIN(tst_ReportWriter)
#include "tst_reportwriter.moc"
