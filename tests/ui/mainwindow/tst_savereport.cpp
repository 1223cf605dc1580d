#include "ui/MainWindow.h"
#include "ui/ReportSaver.h"
#include "commissioning/ReportWriter.h"
#include "engine/BaseDeviceController.h"
#include "engine/DeviceManager.h"
#include "model/DeviceTypes.h"
#include "DeviceRecord.h"

#include "DataHome.h"
#include "MenuChoice.h"
#include "ModalWaiter.h"
#include "NetLab.h"
#include "ResultRow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <atomic>
#include <memory>

namespace {

using Step = HandoverReportPdf::Step;

constexpr int Devices = 2000;

// Stands in for a family: the records reach the window the way a family
// controller relays its worker's replies.
class RecordingController final : public BaseDeviceController
{
public:
    DeviceTypes DeviceType() const override { return Torvane; }
    void ShowDialog(QWidget *, BaseDeviceInfo) override { }
    void SettingsApplied(QString) override { }
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// "Save Report..." on a large site's list: the report is written while the
// window goes on, its progress shown, and its Cancel leaves the file that
// was there.
class tst_SaveReport final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void windowGoesOnWhileTheReportIsWritten();
    void cancelLeavesTheFileThatWasThere_data();
    void cancelLeavesTheFileThatWasThere();

private:
    // Save Report... from the list's menu, PATH typed into its file dialog.
    void saveReportAs(const QString &path);
    QTreeView *tree() const { return ResultRow::list(m_window.get()); }
    QProgressDialog *progressDialog() const
    {
        return m_window->findChild<QProgressDialog *>(QStringLiteral("dialogReportProgress"));
    }
    ReportSaver *saver() const { return m_window->findChild<ReportSaver *>(); }

    DataHome m_dataHome;
    QTemporaryDir m_files;
    std::unique_ptr<MainWindow> m_window;
};

void tst_SaveReport::initTestCase()
{
    NetLab::require();
    QVERIFY(m_dataHome.isValid());
    QVERIFY(m_files.isValid());
    m_window = std::make_unique<MainWindow>();
    auto *feeder = new RecordingController;
    m_window->manager()->AddDevice(feeder);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    for (int i = 0; i < Devices; ++i) {
        const BaseDeviceInfo record =
            deviceRecord(Torvane, QStringLiteral("10.20.%1.%2").arg(i / 200).arg(i % 200 + 10),
                         QStringLiteral("Pump %1").arg(i), QStringLiteral("T%1").arg(i));
        Q_EMIT feeder->dataReady(record, m_window->manager()->currentSearch());
    }
    QTRY_COMPARE_WITH_TIMEOUT(ResultRow::count(tree()), Devices, 60000);
    // A report is of a search that has ended.
    auto *stop = m_window->findChild<QPushButton *>(QStringLiteral("pushStop"));
    QVERIFY(stop && stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(!stop->isEnabled());
}

void tst_SaveReport::cleanupTestCase()
{
    ModalWaiter::closeAllDialogs();
    m_window.reset();
}

void tst_SaveReport::cleanup()
{
    QTRY_VERIFY_WITH_TIMEOUT(!saver(), 120000);
    ReportWriter::setStepHook({});
    for (QMessageBox *box : ModalWaiter::visibleMessageBoxes())
        box->close();
    for (const QString &name : QDir(m_files.path()).entryList(QDir::Files | QDir::Hidden))
        QFile::remove(m_files.filePath(name));
}

void tst_SaveReport::saveReportAs(const QString &path)
{
    MenuChoice::choose(m_window.get(), QStringLiteral("Save Report..."), [this] {
        QMetaObject::invokeMethod(m_window.get(), "ShowContextMenu",
                                  Q_ARG(QPoint, tree()->visualRect(ResultRow::at(tree(), 0).index()).center()));
    });
    QPointer<QFileDialog> dialog = ModalWaiter::waitForTopLevel<QFileDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->objectName(), QStringLiteral("dialogSaveReport"));
    dialog->setDirectory(QFileInfo(path).absolutePath());
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    // Set whole: typed, the dialog's completer would offer the file that is
    // there as each letter comes.
    name->setText(QFileInfo(path).fileName());
    // Over a file, the dialog first asks in a box of its own, which runs its
    // own event loop: answered from a timer.
    QTimer confirm;
    confirm.setInterval(20);
    connect(&confirm, &QTimer::timeout, &confirm, [&] {
        for (QMessageBox *box : dialog->findChildren<QMessageBox *>()) {
            if (box->isVisible() && box->button(QMessageBox::Yes)) {
                confirm.stop();
                box->button(QMessageBox::Yes)->click();
            }
        }
    });
    confirm.start();
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(buttons && buttons->button(QDialogButtonBox::Save));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
    confirm.stop();
    QTRY_VERIFY(!dialog || !dialog->isVisible());
}

void tst_SaveReport::windowGoesOnWhileTheReportIsWritten()
{
    // Each step of the writer waits for ten turns of the window's event
    // loop, counted by a timer of the window's thread that ticks only while
    // the report is being written. A writer on the window's thread would
    // wait in vain (the guard of the wait ends it, and the test fails).
    QSemaphore ticks;
    QSemaphore dialogSeen;
    std::atomic<int> steps{0};
    std::atomic<bool> starved{false};
    ReportWriter::setStepHook([&](Step step, int done, int) {
        ++steps;
        if (!starved && !ticks.tryAcquire(10, 30000))
            starved = true;
        // The first page is held until the progress shows over the window.
        if (step == Step::Pages && done == 0 && !starved && !dialogSeen.tryAcquire(1, 60000))
            starved = true;
    });
    int ticked = 0;
    bool seen = false;
    bool finishedSeen = false;
    QStringList labels;
    int lastValue = -1;
    bool valuesRose = true;
    QTimer tick;
    tick.setInterval(0);
    connect(&tick, &QTimer::timeout, &tick, [&] {
        if (!saver())
            return;
        ++ticked;
        ticks.release();
        QProgressDialog *progress = progressDialog();
        if (!progress || !progress->isVisible())
            return;
        if (!seen) {
            seen = true;
            dialogSeen.release();
        }
        if (labels.isEmpty() || labels.last() != progress->labelText())
            labels.append(progress->labelText());
        auto *bar = progress->findChild<QProgressBar *>();
        if (bar && bar->maximum() > 0) {
            valuesRose = valuesRose && bar->value() >= lastValue;
            lastValue = bar->value();
        }
        finishedSeen = finishedSeen || progress->labelText() == QLatin1String("Finishing the file...");
    });
    tick.start();

    const QString path = m_files.filePath(QStringLiteral("handover.pdf"));
    saveReportAs(path);
    QVERIFY(saver());
    QTRY_VERIFY_WITH_TIMEOUT(!saver(), 300000);
    tick.stop();

    QVERIFY2(!starved, "the writer waited in vain for the window's event loop");
    QVERIFY2(steps > Devices / 64 + 40, qPrintable(QString::number(steps)));
    QVERIFY2(ticked >= 10 * steps, qPrintable(QStringLiteral("%1 ticks, %2 steps").arg(ticked).arg(steps.load())));
    // The progress as it went: the layout, then page after page.
    QVERIFY(seen);
    QVERIFY2(labels.contains(QStringLiteral("Laying out the pages...")), qPrintable(labels.join('\n')));
    QVERIFY2(labels.filter(QRegularExpression(QStringLiteral("^Writing page \\d+ of \\d+$"))).size() >= 2,
             qPrintable(labels.join('\n')));
    QVERIFY(valuesRose);
    QVERIFY(!progressDialog() || !progressDialog()->isVisible());
    // Saved, and nothing to say about it.
    QVERIFY(ModalWaiter::visibleMessageBoxes().isEmpty());
    const QByteArray pdf = contents(path);
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
}

void tst_SaveReport::cancelLeavesTheFileThatWasThere_data()
{
    QTest::addColumn<bool>("existed");
    QTest::newRow("over the last visit's report") << true;
    QTest::newRow("no file before") << false;
}

void tst_SaveReport::cancelLeavesTheFileThatWasThere()
{
    QFETCH(bool, existed);
    const QString path = m_files.filePath(QStringLiteral("handover.pdf"));
    const QByteArray old("the report of the last visit");
    if (existed) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    // The writer held on its third page until the test lets it go.
    QSemaphore reached;
    QSemaphore go;
    ReportWriter::setStepHook([&](Step step, int done, int) {
        if (step == Step::Pages && done == 2) {
            reached.release();
            go.tryAcquire(1, 120000);
        }
    });
    saveReportAs(path);
    QTRY_VERIFY_WITH_TIMEOUT(reached.available() == 1, 120000);
    QTRY_VERIFY_WITH_TIMEOUT(progressDialog() && progressDialog()->isVisible(), 30000);
    QVERIFY2(progressDialog()->labelText().startsWith(QLatin1String("Writing page 2 of ")),
             qPrintable(progressDialog()->labelText()));
    auto *cancel = progressDialog()->findChild<QPushButton *>();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);

    // Said at once, while the writer is still held at its page.
    QMessageBox *box = nullptr;
    QTRY_VERIFY(!ModalWaiter::visibleMessageBoxes().isEmpty() && (box = ModalWaiter::visibleMessageBoxes().first()));
    QCOMPARE(box->objectName(), QStringLiteral("boxSaveReport"));
    const QString shown = QDir::toNativeSeparators(path);
    QCOMPARE(box->text(),
             existed ? QStringLiteral("Saving the report was cancelled: %1 is as it was.").arg(shown)
                     : QStringLiteral("Saving the report was cancelled: nothing was written to %1.").arg(shown));
    QVERIFY(!progressDialog() || !progressDialog()->isVisible());
    QVERIFY(saver());
    box->accept();

    go.release();
    QTRY_VERIFY_WITH_TIMEOUT(!saver(), 120000);
    QCOMPARE(QFile::exists(path), existed);
    if (existed)
        QCOMPARE(contents(path), old);
    // Nothing half-written beside it either.
    QCOMPARE(QDir(m_files.path()).entryList(QDir::Files | QDir::Hidden).size(), existed ? 1 : 0);
    QVERIFY(ModalWaiter::visibleMessageBoxes().isEmpty());
}

QTEST_MAIN(tst_SaveReport)
#include "tst_savereport.moc"
