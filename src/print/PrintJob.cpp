/*
 * Turns settings and a printer's facts into layout metrics, and estimates the page count by
 * running the real layout with a sink that draws nothing, or by dividing lines by rows when no
 * resolution is known.
 */
#include "print/PrintJob.h"

#include <algorithm>

namespace tw {

PageMetrics printMetrics(const PageLayoutSettings& settings, const PrinterFacts& printer, int tabWidth,
                         Encoding encoding)
{
    PageMetrics metrics = PageMetrics::from(settings, printer.dpiX, printer.dpiY);
    metrics.pageHeight = printer.pageHeight;
    metrics.tabWidth = tabWidth;
    metrics.encoding = encoding;
    return metrics;
}

int estimatePages(const LineSource& line, int lineCount, const PageLayoutSettings& settings, int tabWidth,
                  Encoding encoding, const std::optional<PrinterFacts>& printer, int textHeight)
{
    if (lineCount < 1)
        return 1;
    if (printer && printer->dpiX > 0 && printer->dpiY > 0)
        return countPages(line, 0, lineCount - 1, printMetrics(settings, *printer, tabWidth, encoding), textHeight);
    const int rowsPerPage = std::max(settings.printRowMax, 1);
    // Rounds up: with 40 rows, 80 lines give 79 / 40 + 1 = 2 pages and 81 give 3.
    return (lineCount - 1) / rowsPerPage + 1;
}

} // namespace tw
