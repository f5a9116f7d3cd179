// The main window's colour palette commands.

#include "app/MainWindow.h"
#include "palette/ColorSet.h"
#include "ui/WindowKit.h"

#include <QAction>

namespace tw {

void TForm1::mnColorClick()
{
    if (!dlgColor)
        return;
    const bool open = !mnColor->isChecked();
    mnColor->setChecked(open);
    mnWColor->setEnabled(open);
    if (open) {
        dlgColor->show();
        return;
    }
    // The palette stays open when its section cannot be written; the menu
    // must go on saying so.
    if (!dlgColor->close()) {
        mnColor->setChecked(true);
        mnWColor->setEnabled(true);
    }
}

void TForm1::mnWColorClick()
{
    if (!dlgColor)
        return;
    showInFront(dlgColor);
}

} // namespace tw
