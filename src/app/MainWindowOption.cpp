// The main window's option commands.

#include "app/MainWindow.h"

namespace tw {

void TForm1::mnOptionClick()
{
}

} // namespace tw
