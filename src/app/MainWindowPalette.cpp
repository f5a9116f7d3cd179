// The main window's colour palette commands.

#include "app/MainWindow.h"
#include "palette/ColorSet.h"
#include "ui/WindowKit.h"

#include <QAction>

namespace tw {

void TForm1::setPaletteShown(bool shown)
{
    mnColor->setChecked(shown);
    mnWColor->setEnabled(shown);
    mainMenuChange();
}

void TForm1::mnColorClick()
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

void TForm1::mnWColorClick()
{
    if (!dlgColor)
        return;
    showInFront(dlgColor);
}

} // namespace tw
