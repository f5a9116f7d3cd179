#pragma once

// The main window's options record: print, browser and group viewer values,
// read from the settings file at start and written back at every close request
// (options/Settings.h). Each member's initial value is its key's default.

#include "print/PageLayout.h"

#include <QString>

namespace tw {

// The print margins, line spacing, bytes per printed row and rows per printed
// page are the page layout's settings, held as one value that the layout
// takes whole.
struct TOption : PageLayoutSettings {
    int MojiMax = 80;      // editor wrap width as entered; the editor clamps what it uses
    QString WebB;          // the browser command
    bool WebSave = false;  // save the document before showing it in the browser
    int ViewerLeft = 1;    // group window bounds, pixels
    int ViewerTop = 1;
    int ViewerHeight = 500;
    int ViewerWidth = 300;
    int MaxCol = 80;       // group viewer wrap column when LeftReturn is off
    bool LeftReturn = true;
    QString ViewerFontName = QStringLiteral("FixedSys");
    int ViewerFontSize = 9;
    bool NewTagwright = false;
};

} // namespace tw
