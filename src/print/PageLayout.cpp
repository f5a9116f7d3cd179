#include "print/PageLayout.h"

#include <algorithm>

namespace tw {

int mmToPixel(int tenths, int dpi)
{
    const qint64 n = qint64(tenths) * dpi;
    const bool negative = n < 0;
    const qint64 a = negative ? -n : n;
    qint64 q = a / 254;
    const qint64 r = a % 254;
    if (r * 2 > 254 || (r * 2 == 254 && (q & 1)))
        ++q;
    return int(negative ? -q : q);
}

PageMetrics PageMetrics::from(const PageLayoutSettings& s, int dpiX, int dpiY)
{
    PageMetrics m;
    m.top = mmToPixel(s.upperMargin * 10, dpiY);
    m.left = mmToPixel(s.leftMargin * 10, dpiX);
    m.gap = mmToPixel(s.lineMargin * 10, dpiY);
    // A negative width would cut rows of no bytes (or divide by zero at -1):
    // the narrowest sensible row is one byte, which 0 gives.
    m.colMax = std::max(s.colMax, 0);
    m.rowsPerPage = std::max(s.rowMax, 1);
    return m;
}

LineCut cutLine(qsizetype length, int colMax)
{
    LineCut cut;
    colMax = std::max(colMax, 0);
    if (length <= colMax) {
        cut.rows = 1;
        cut.width = length;
        cut.measured = length > 1;
    } else {
        cut.width = qsizetype(colMax) + 1;
        cut.rows = int((length + cut.width - 1) / cut.width);
        cut.measured = true;
    }
    return cut;
}

bool layOutLines(const std::function<QByteArray(int)>& line, int first, int last, const PageMetrics& metrics,
                 PageSink& sink)
{
    int y = metrics.top;
    int rowsOnPage = 0;
    int h = 0;
    for (int i = first; i <= last; ++i) {
        if (sink.cancelled())
            return false;
        const QByteArray bytes = line(i);
        const LineCut cut = cutLine(bytes.size(), metrics.colMax);
        // Every row of a measured line has the whole line's height; measure once.
        const int lineHeight = cut.measured ? sink.textHeight(bytes) : h;
        for (int k = 0; k < cut.rows; ++k) {
            // The row count alone lets rows run off the paper when the rows
            // are taller than the page allows; what runs off never prints.
            const bool full = rowsOnPage >= metrics.rowsPerPage
                || (rowsOnPage > 0 && metrics.pageHeight > 0 && y + lineHeight > metrics.pageHeight);
            if (full) {
                sink.newPage();
                y = metrics.top;
                rowsOnPage = 0;
            }
            const qsizetype from = qsizetype(k) * cut.width;
            sink.drawRow(metrics.left, y, QByteArrayView(bytes.constData() + from, std::min(cut.width, bytes.size() - from)));
            h = lineHeight;
            y += h + metrics.gap;
            ++rowsOnPage;
        }
    }
    return true;
}

int countPages(const std::function<QByteArray(int)>& line, int first, int last, const PageMetrics& metrics,
               int textHeight)
{
    struct Counter : PageSink {
        int height = 0;
        int pages = 1;
        void newPage() override { ++pages; }
        void drawRow(int, int, QByteArrayView) override {}
        int textHeight(QByteArrayView) override { return height; }
    } counter;
    counter.height = textHeight;
    layOutLines(line, first, last, metrics, counter);
    return counter.pages;
}

} // namespace tw
