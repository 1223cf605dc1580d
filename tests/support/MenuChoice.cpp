/*
 * Polls from a timer while open() blocks in the menu's event loop, and handles the first visible
 * menu found; closing it lets open() return. With no menu shown, the list stays empty.
 */
#include "MenuChoice.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace MenuChoice {

QStringList choose(QWidget *window, const QString &entry, const std::function<void()> &open)
{
    QStringList entries;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        for (QMenu *menu : window->findChildren<QMenu *>()) {
            if (!menu->isVisible())
                continue;
            // Stopped before the click: an action that runs an event loop of its own would
            // otherwise let another tick add entries twice.
            poll.stop();
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                entries << action->text();
                if (!entry.isEmpty() && action->text() == entry && action->isEnabled())
                    chosen = action;
            }
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(chosen).center());
            if (menu->isVisible())
                menu->close();
            return;
        }
    });
    poll.start();
    open();
    return entries;
}

} // namespace MenuChoice
