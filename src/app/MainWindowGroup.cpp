// The main window's group commands.

#include "app/MainWindow.h"

namespace tw {

void TForm1::mnGroupClick()
{
}

void TForm1::mnWGroupClick()
{
}

} // namespace tw
