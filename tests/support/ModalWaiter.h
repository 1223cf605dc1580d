#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>

class QMessageBox;

// Finds the modal dialogs and message boxes a test drives.
namespace ModalWaiter {

// The active modal widget, waiting for it up to timeoutMs.
QWidget *waitForModal(int timeoutMs = 5000);

// The first visible top-level widget of class T, waiting up to timeoutMs.
template <typename T> T *waitForTopLevel(int timeoutMs = 5000);

// Every visible top-level QMessageBox.
QList<QMessageBox *> visibleMessageBoxes();

// Closes every visible top-level dialog and message box.
void closeAllDialogs();

} // namespace ModalWaiter

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace ModalWaiter {

template <typename T> T *waitForTopLevel(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    do {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget *w : widgets) {
            if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
                return t;
        }
        QTest::qWait(10);
    } while (!deadline.hasExpired());
    return nullptr;
}

} // namespace ModalWaiter
