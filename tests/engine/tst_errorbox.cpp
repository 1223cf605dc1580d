/*
 * Makes a worker report errors from its own thread and checks the message boxes that come up in
 * the GUI thread. A modal box holds up the code that opened it, so a polling timer reads the box
 * and clicks Ok. Timers also fire in a nested event loop, so this works while a box is open. The
 * test function itself waits for the values the poll collects.
 */
#include "TestProbeController.h"
#include "TestProbeWorker.h"

#include "ModalWaiter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>

class tst_ErrorBox final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void workerErrorShowsCriticalBoxInGuiThread();
    void secondErrorOpensABoxAboveTheFirst();

private:
    // Runs check from the GUI event loop every 20 ms until it returns true.
    void pollUntil(const std::function<bool()> &check);
};

// Returns at once; check runs later. The lambda keeps its own copy of check, as the caller's
// temporary is gone by then, but variables that check captures by reference must outlive the
// polling. The timer is removed with deleteLater because it is still emitting timeout at that
// point.
void tst_ErrorBox::pollUntil(const std::function<bool()> &check)
{
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [timer, check] {
        if (check())
            timer->deleteLater();
    });
    timer->start(20);
}

void tst_ErrorBox::workerErrorShowsCriticalBoxInGuiThread()
{
    TestProbeController controller(3);
    controller.CreateThread();
    TestProbeWorker *worker = controller.worker();
    // The tag and the ampersand would change the displayed text if the box took it for rich text.
    const QString text = QStringLiteral("Connection error: <b>refused</b> & gone");

    QString title, shown;
    // The starting values differ from the expected ones, so a property that was never read fails
    // its comparison.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool defaultButton = true;
    bool inGuiThread = false;
    bool seen = false;
    pollUntil([&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return false;
        // Everything is read before the click, because the click closes the box.
        seen = true;
        title = box->windowTitle();
        shown = box->text();
        format = box->textFormat();
        icon = box->icon();
        buttons = box->buttons().size();
        defaultButton = box->defaultButton() != nullptr;
        inGuiThread = box->thread() == QApplication::instance()->thread();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    QMetaObject::invokeMethod(worker, [worker, text] { worker->emitError(text); }, Qt::QueuedConnection);
    QTRY_VERIFY(seen);
    QCOMPARE(title, QStringLiteral("Error"));
    QCOMPARE(shown, text);
    // Device text is shown literally, never as markup.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QVERIFY(!defaultButton);
    QVERIFY(inGuiThread);
    // Waits until the box has gone before the controller is destroyed at the end of the function.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

void tst_ErrorBox::secondErrorOpensABoxAboveTheFirst()
{
    TestProbeController controller(3);
    controller.CreateThread();
    TestProbeWorker *worker = controller.worker();

    QStringList closedInOrder;
    pollUntil([&] {
        const auto boxes = ModalWaiter::visibleMessageBoxes();
        // Closing nothing until two boxes are visible makes sure the second error arrives while
        // the first box is still open.
        if (boxes.size() < 2)
            return false;
        // The box on top is the modal one: the second error's.
        auto *top = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!top)
            return false;
        closedInOrder << top->text();
        top->button(QMessageBox::Ok)->click();
        // A new poll is started for the remaining box, which becomes the active modal one once the
        // top box has closed.
        pollUntil([&] {
            auto *next = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!next)
                return false;
            closedInOrder << next->text();
            next->button(QMessageBox::Ok)->click();
            return true;
        });
        return true;
    });
    // One queued call emits both errors back to back in the worker's thread.
    QMetaObject::invokeMethod(worker, [worker] {
        worker->emitError(QStringLiteral("first"));
        worker->emitError(QStringLiteral("second"));
    }, Qt::QueuedConnection);
    QTRY_COMPARE(closedInOrder, (QStringList{"second", "first"}));
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

// Message boxes are widgets, so this test needs a full QApplication.
QTEST_MAIN(tst_ErrorBox)
#include "tst_errorbox.moc"
