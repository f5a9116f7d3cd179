// The main window's HTML options command and browser view.

#include "app/MainWindow.h"

namespace tw {

void TForm1::mnHtmlSetClick()
{
}

void TForm1::mnWebClick()
{
}

} // namespace tw
