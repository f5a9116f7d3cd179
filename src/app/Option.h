#pragma once

// The main window's settings record: print, browser and group viewer values,
// read from the settings file at start and written back at every close request.

#include <QString>

namespace tw {

struct TOption {
    int LeftMargin = 10;   // print margins and line spacing, millimetres
    int UpperMargin = 10;
    int LineMargin = 5;
    int MojiMax = 80;      // editor wrap width as entered; the editor clamps what it uses
    int PrintColMax = 80;  // bytes per printed row
    int PrintRowMax = 40;  // rows per printed page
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
