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
    // A window never opened has no tree to lose.
    GroupWindow* group = m_windows.group.existing();
    return group ? group->confirmSaveGroup() : MsgAnswer::Yes;
}

} // namespace tw
