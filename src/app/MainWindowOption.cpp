// The main window's option commands.

#include "app/MainWindow.h"

#include "options/OptionSet.h"

namespace tw {

void TForm1::mnOptionClick()
{
    if (!dlgOption)
        return;
    dlgOption->loadValues();
    if (dlgOption->exec() == QDialog::Accepted)
        dlgOption->applyValues();
}

} // namespace tw
