// The main window's group commands.

#include "app/MainWindow.h"
#include "group/GroupWindow.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QMenu>

namespace tw {

void MainWindow::mnGroupClick()
{
    if (!frmGroup)
        return;
    mnWGroup->setEnabled(true);
    mainMenuChange();
    frmGroup->openWindow();
}

void MainWindow::mnWGroupClick()
{
    if (!frmGroup)
        return;
    showInFront(frmGroup);
}

MsgAnswer MainWindow::confirmSaveGroup()
{
    return frmGroup ? frmGroup->confirmSaveGroup() : MsgAnswer::Yes;
}

} // namespace tw
