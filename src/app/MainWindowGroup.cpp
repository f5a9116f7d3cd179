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
    MainMenuChange();
    frmGroup->OpenWindow();
}

void TForm1::mnWGroupClick()
{
    if (!frmGroup)
        return;
    showInFront(frmGroup);
}

MsgAnswer TForm1::ConfirmSaveGroup()
{
    return frmGroup ? frmGroup->ConfirmSaveGroup() : MsgAnswer::Yes;
}

} // namespace tw
