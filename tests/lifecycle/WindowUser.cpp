/*
 * Looks the list's view up again for each question and reads its rows through ResultRow. Clicks go
 * in as simulated mouse events, so the window's own handling reacts to them.
 */
#include "WindowUser.h"

#include "ui/MainWindow.h"

#include "ResultRow.h"

#include <QPushButton>
#include <QTest>
#include <QTreeView>

WindowUser::WindowUser(MainWindow *window)
    : m_window(window)
{
}

QTreeView *WindowUser::list() const
{
    return ResultRow::list(m_window);
}

int WindowUser::rows() const
{
    return ResultRow::count(list());
}

QStringList WindowUser::addresses() const
{
    QStringList texts;
    for (int row = 0; row < rows(); ++row)
        texts << ResultRow::at(list(), row).text(0);
    return texts;
}

bool WindowUser::doubleClickRow(const QString &address) const
{
    QTreeView *tree = list();
    const ResultRow row = ResultRow::withAddress(tree, address);
    if (!row)
        return false;
    // Scroll first: visualRect() gives the row's place in the viewport as it is scrolled at that
    // moment. The event goes to the top-level window's handle, so the centre is mapped to window
    // coordinates.
    tree->scrollTo(row.index());
    const QPoint centre = tree->visualRect(row.index()).center();
    QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       tree->viewport()->mapTo(m_window, centre));
    return true;
}

void WindowUser::click(const char *buttonName) const
{
    auto *button = m_window->findChild<QPushButton *>(QLatin1String(buttonName));
    QTest::mouseClick(button, Qt::LeftButton);
}
