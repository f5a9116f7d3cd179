// The main window's colour palette commands.

#include "app/MainWindow.h"

namespace tw {

void TForm1::mnColorClick()
{
}

void TForm1::mnWColorClick()
{
}

} // namespace tw
