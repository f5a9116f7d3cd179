// The main window's print commands.

#include "app/MainWindow.h"

namespace tw {

void TForm1::mnPrintClick()
{
}

void TForm1::mnPrevXClick()
{
}

void TForm1::mnPrintSetupClick()
{
}

} // namespace tw
