#pragma once

// What a print pass works from, apart from any screen: the printer's
// resolution and printable height, the layout in printer pixels that
// follows from them, and the number of pages a text will take, which the
// print dialog offers before any page is made.

#include "print/PageLayout.h"

#include <QByteArray>

#include <functional>
#include <optional>

namespace tw {

// The text a pass reads, a line at a time, without the line's end.
using LineSource = std::function<QByteArray(int)>;

// What the layout needs to know of a printer.
struct PrinterFacts {
    int dpiX = 0;
    int dpiY = 0;
    int pageHeight = 0; // the printable area's height, printer pixels; 0 when unknown
};

// The layout's settings for that printer, for text in `encoding`. Tabs stop
// every tabWidth cells of the print font, where the editor shows them, so
// the printed page looks the same on any printer.
PageMetrics printMetrics(const PageLayoutSettings& settings, const PrinterFacts& printer, int tabWidth,
                         Encoding encoding);

// The pages lines 0..lineCount-1 will take, so that the print dialog offers
// every page: counting lines alone (a rough estimate, truncated) offers too
// few whenever the last page is not full, lines are cut or rows do not all
// fit on the paper, and what is not offered is not printed. With a printer
// of known resolution the layout counts them for text `textHeight` high;
// without one, a page for every PrintRowMax lines begun. At least 1.
int estimatePages(const LineSource& line, int lineCount, const PageLayoutSettings& settings, int tabWidth,
                  Encoding encoding, const std::optional<PrinterFacts>& printer, int textHeight);

} // namespace tw
