#pragma once

#include <QString>
#include <QStringList>

class MainWindow;
class QTreeView;

// Drives the program's main window in-process as a user does: reads the
// list, double-clicks a row, presses a button, each through the window
// system.
class WindowUser
{
public:
    explicit WindowUser(MainWindow *window);

    int rows() const;
    // The address column of every row, in list order.
    QStringList addresses() const;
    // Double-clicks the first row that shows ADDRESS; false when none does.
    bool doubleClickRow(const QString &address) const;
    // Clicks the button of that object name.
    void click(const char *buttonName) const;

private:
    QTreeView *list() const;

    MainWindow *m_window;
};
