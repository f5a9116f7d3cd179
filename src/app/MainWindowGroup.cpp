// The main window's group commands.

#include "app/MainWindow.h"
#include "group/Group.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QMenu>

namespace tw {

void TForm1::mnGroupClick()
{
    if (!frmGroup)
        return;
    mnWGroup->setEnabled(true);
    mainMenuChange();
    frmGroup->openWindow();
}

void TForm1::mnWGroupClick()
{
    if (!frmGroup)
        return;
    showInFront(frmGroup);
}

MsgAnswer TForm1::confirmSaveGroup()
{
    return frmGroup ? frmGroup->confirmSaveGroup() : MsgAnswer::Yes;
}

} // namespace tw
