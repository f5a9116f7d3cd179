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
struct Options : PageLayoutSettings {
    int mojiMax = 80;      // editor wrap width as entered; the editor clamps what it uses
    QString webB;          // the browser command
    bool webSave = false;  // save the document before showing it in the browser
    int viewerLeft = 1;    // group window bounds, pixels
    int viewerTop = 1;
    int viewerHeight = 500;
    int viewerWidth = 300;
    int maxCol = 80;       // group viewer wrap column when leftReturn is off
    bool leftReturn = true;
    QString viewerFontName = QStringLiteral("FixedSys");
    int viewerFontSize = 9;
    bool newTagwright = false;
};

} // namespace tw
