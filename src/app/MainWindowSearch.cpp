// The main window's find and replace commands.

#include "app/MainWindow.h"

namespace tw {

void TForm1::mnFindClick()
{
}

void TForm1::mnReplaceClick()
{
}

} // namespace tw
