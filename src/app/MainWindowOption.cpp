// The main window's option commands.

#include "app/MainWindow.h"

#include "options/OptionsDialog.h"

namespace tw {

void MainWindow::mnOptionClick()
{
    if (!dlgOption)
        return;
    dlgOption->loadValues();
    if (dlgOption->exec() == QDialog::Accepted)
        dlgOption->applyValues();
}

} // namespace tw
