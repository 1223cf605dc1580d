/*
 * Searches the application's top-level widgets for dialogs, for tests that must wait for, read or
 * dismiss them.
 */
#include "ModalWaiter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

namespace ModalWaiter {

QWidget *waitForModal(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        if (QWidget *w = QApplication::activeModalWidget())
            return w;
        // Keeps the event loop running, so the dialog can open during the wait. The check comes
        // first, so even a zero timeout looks once.
        QTest::qWait(10);
    } while (!deadline.hasExpired());
    return nullptr;
}

QList<QMessageBox *> visibleMessageBoxes()
{
    QList<QMessageBox *> out;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            out << box;
    }
    return out;
}

void closeAllDialogs()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        // A QMessageBox is a QDialog too, so this cast covers both.
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            dialog->reject();
    }
}

} // namespace ModalWaiter
