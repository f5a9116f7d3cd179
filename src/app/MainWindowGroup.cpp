// The main window's group commands.

#include "app/MainWindow.h"
#include "group/GroupWindow.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QMenu>

namespace tw {

void MainWindow::openGroupWindow()
{
    if (!m_windows.group)
        return;
    m_groupWindowItem->setEnabled(true);
    updateWindowMenu();
    m_windows.group->openWindow();
}

void MainWindow::bringGroupWindowToFront()
{
    if (!m_windows.group)
        return;
    showInFront(m_windows.group);
}

void MainWindow::groupWindowClosed()
{
    m_groupWindowItem->setEnabled(false);
    updateWindowMenu();
}

MsgAnswer MainWindow::confirmSaveGroup()
{
    return m_windows.group ? m_windows.group->confirmSaveGroup() : MsgAnswer::Yes;
}

} // namespace tw
