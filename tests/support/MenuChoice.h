#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Chooses an entry of a menu a test opens. A menu runs its own event loop,
// so the entry is chosen from a timer inside it.
namespace MenuChoice {

// Calls OPEN, which shows a menu that is a child of WINDOW, clicks its entry
// ENTRY where there is one and it is enabled (none when ENTRY is empty),
// closes the menu if it is still open, and returns the menu's entries, the
// separators left out.
QStringList choose(QWidget *window, const QString &entry, const std::function<void()> &open);

} // namespace MenuChoice
