/*
 * An event filter on the application sees the Show event of a widget before the widget does, and
 * hands top-level ones to note(), which appends a line to m_seen. A window shown twice is
 * therefore noted twice.
 */
#include "ShownWindows.h"

#include "families/ostreldevs/OstrelDevsSetupDlg.h"
#include "widgets/IpAddressEdit.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

ShownWindows::ShownWindows(QObject *parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

ShownWindows::~ShownWindows()
{
    qApp->removeEventFilter(this);
}

bool ShownWindows::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // Child widgets get Show events of their own; without this test each field of a dialog
        // would add a line.
        if (widget->isWindow())
            note(widget);
    }
    // False passes the event on, so the window still shows as usual.
    return false;
}

void ShownWindows::note(QWidget *window)
{
    if (auto *box = qobject_cast<QMessageBox *>(window)) {
        m_seen << QStringLiteral("box %1: %2").arg(box->windowTitle(), box->text());
        QPointer<QMessageBox> guard(box);
        // From the box's own event loop, once it runs.
        QTimer::singleShot(0, box, [guard] {
            if (guard)
                guard->button(QMessageBox::Ok)->click();
        });
        return;
    }
    if (auto *dialog = qobject_cast<OstrelDevsSetupDlg *>(window)) {
        auto text = [dialog](const char *name) {
            auto *edit = dialog->findChild<IpAddressEdit *>(QLatin1String(name));
            // "?" tells a missing field from an empty one; auto=0 below covers both an unchecked
            // and a missing button.
            return edit ? edit->text() : QStringLiteral("?");
        };
        auto *automatic = dialog->findChild<QRadioButton *>(QStringLiteral("radioAuto"));
        m_seen << QStringLiteral("dialog ip=%1 mask=%2 gateway=%3 auto=%4")
                      .arg(text("lineIP"), text("lineMask"), text("lineGateway"))
                      .arg(automatic && automatic->isChecked() ? 1 : 0);
        return;
    }
    // Other windows are noted by class name alone.
    m_seen << QStringLiteral("window %1").arg(QString::fromLatin1(window->metaObject()->className()));
}
