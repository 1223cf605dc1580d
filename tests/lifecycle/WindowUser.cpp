#include "WindowUser.h"

#include "ui/MainWindow.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

WindowUser::WindowUser(MainWindow *window)
    : m_window(window)
{
}

QTreeWidget *WindowUser::list() const
{
    return m_window->findChild<QTreeWidget *>(QStringLiteral("treeResults"));
}

int WindowUser::rows() const
{
    return list()->topLevelItemCount();
}

QStringList WindowUser::addresses() const
{
    QStringList texts;
    for (int row = 0; row < list()->topLevelItemCount(); ++row)
        texts << list()->topLevelItem(row)->text(0);
    return texts;
}

bool WindowUser::doubleClickRow(const QString &address) const
{
    QTreeWidget *tree = list();
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = tree->topLevelItem(row);
        if (item->text(0) != address)
            continue;
        tree->scrollToItem(item);
        const QPoint centre = tree->visualItemRect(item).center();
        QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           tree->viewport()->mapTo(m_window, centre));
        return true;
    }
    return false;
}

void WindowUser::click(const char *buttonName) const
{
    auto *button = m_window->findChild<QPushButton *>(QLatin1String(buttonName));
    QTest::mouseClick(button, Qt::LeftButton);
}
