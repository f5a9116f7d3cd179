#pragma once

// The main window's options record: print, browser and group viewer values,
// read from the settings file at start and written back at every close request
// (options/Settings.h). Each member's initial value is its key's default.

#include "common/EncodingDetection.h"
#include "print/PageLayout.h"

#include <QString>

namespace tw {

// The print margins, line spacing, bytes per printed row and rows per printed
// page are the page layout's settings, held as one value that the layout
// takes whole.
struct Options : PageLayoutSettings {
    int wrapWidth = 80;            // the editor's wrap width as entered; the editor clamps what it uses
    QString browserCommand;        // the program the page is shown in
    bool saveBeforeBrowse = false; // save the document before showing it in the browser
    int viewerLeft = 1;            // group window bounds, pixels
    int viewerTop = 1;
    int viewerHeight = 500;
    int viewerWidth = 300;
    int viewerWrapColumn = 80; // the group viewer's wrap column when it does not wrap at its width
    bool viewerWrapsAtWindow = true;
    QString viewerFontName = QStringLiteral("FixedSys");
    int viewerFontSize = 9;
    bool sendToNewInstance = false; // the group window's send starts another program
    // What pure-ASCII pages open as and new documents are: Shift-JIS, EUC-JP
    // or UTF-8 (the encodings a pure-ASCII file can be).
    FileEncoding defaultEncoding = FileEncoding::ShiftJis;
};

} // namespace tw
