// The main window's colour palette commands.

#include "app/MainWindow.h"
#include "palette/PaletteWindow.h"
#include "ui/WindowKit.h"

#include <QAction>

namespace tw {

void MainWindow::setPaletteShown(bool shown)
{
    mnColor->setChecked(shown);
    mnWColor->setEnabled(shown);
    mainMenuChange();
}

void MainWindow::mnColorClick()
{
    if (!dlgColor)
        return;
    if (mnColor->isChecked()) {
        // The menu follows the palette's closed(); a palette whose section
        // cannot be written stays open, and the menu goes on saying so.
        dlgColor->close();
        return;
    }
    setPaletteShown(true);
    dlgColor->show();
}

void MainWindow::mnWColorClick()
{
    if (!dlgColor)
        return;
    showInFront(dlgColor);
}

} // namespace tw
