// The main window's tag list commands and tag insertion.

#include "app/MainWindow.h"

namespace tw {

void TForm1::mnTagViewClick()
{
}

void TForm1::mnWTagClick()
{
}

} // namespace tw
