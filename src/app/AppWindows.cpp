#include "app/AppWindows.h"

#include "app/AboutBox.h"

namespace tw {

AppWindows::AppWindows(const AppContext& context)
{
    Form1 = std::make_unique<TForm1>(context);
    Form2 = std::make_unique<TForm2>(Form1.get());
    Form1->AboutBox = Form2.get();
}

AppWindows::~AppWindows()
{
    // The About box is a child of the main window; let the window own it.
    Form2.release();
}

} // namespace tw
