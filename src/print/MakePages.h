#pragma once

// The layout pass: records a range of lines onto the page surface's pages
// in the print font, while the progress dialog, when there is one, shows
// and can stop it.

#include "print/PrintJob.h"

#include <QColor>
#include <QFont>

namespace tw {

class PageSurface;
class PrintProgressDialog;

struct PageRequest {
    LineSource line;
    int first = 0;
    int last = -1; // none when below first
    PageLayoutSettings layout;
    int tabWidth = 8;
    Encoding encoding = Encoding::ShiftJis; // the document's, which the lines' bytes are in
    QFont font;
    QColor colour = Qt::black;
};

// Begins the surface's pages anew and lays the lines out onto them; false
// when the progress dialog stopped the pass. Without a dialog the user's
// input is held back until the pass ends. Throws PreviewError without a
// printer; the dialog is hidden and the surface's document ended either way.
bool makePages(PageSurface& surface, const PageRequest& request, PrintProgressDialog* progress);

} // namespace tw
