#include "print/PageLayout.h"

#include "editor/RowMap.h"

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
    m.colMax = std::max(s.printColMax, 0);
    m.rowsPerPage = std::max(s.printRowMax, 1);
    return m;
}

LineCut cutLine(qsizetype cells, int colMax)
{
    LineCut cut;
    colMax = std::max(colMax, 0);
    if (cells <= colMax) {
        cut.width = cells;
        cut.measured = cells > 1;
    } else {
        cut.width = qsizetype(colMax) + 1;
        cut.measured = true;
    }
    return cut;
}

qsizetype rowEnd(QByteArrayView line, qsizetype from, qsizetype width)
{
    return rowEnd<ShiftJisRules>(line, from, width);
}

namespace {

template <class Rules>
void forEachPiece(QByteArrayView row, int tabWidth, const std::function<void(const RowPiece&)>& onPiece)
{
    tabWidth = std::max(tabWidth, 1);
    qsizetype start = 0;
    int startCell = 0;
    int cell = 0;
    bool any = false;
    Pos i = 0;
    while (i < row.size()) {
        int n = 1;
        const int w = cellWidthAt<Rules>(row.data(), row.size(), i, cell, tabWidth, &n);
        if (row[i] == '\t') {
            if (i > start) {
                onPiece(RowPiece{start, i - start, startCell});
                any = true;
            }
            start = i + 1;
            startCell = cell + w;
        }
        cell += w;
        i += n;
    }
    if (i > start)
        onPiece(RowPiece{start, i - start, startCell});
    else if (!any)
        onPiece(RowPiece{0, 0, 0});
}

template <class Rules>
bool layOut(const std::function<QByteArray(int)>& line, int first, int last, const PageMetrics& metrics, PageSink& sink)
{
    int y = metrics.top;
    int rowsOnPage = 0;
    int h = 0;
    for (int i = first; i <= last; ++i) {
        if (sink.cancelled())
            return false;
        const QByteArray bytes = line(i);
        const qsizetype cells = lineCells<Rules>(bytes, metrics.colMax);
        const LineCut cut = cutLine(cells, metrics.colMax);
        // A line that fits is one row: no second walk to find where it ends.
        const bool fits = cells <= metrics.colMax;
        // Every row of a measured line has the whole line's height; measure once.
        const int lineHeight = cut.measured ? sink.textHeight(bytes) : h;
        // Tabs need the cell width; a text without tabs never asks for it.
        int cellWidth = -1;
        qsizetype from = 0;
        do {
            const qsizetype to = fits ? bytes.size() : rowEnd<Rules>(bytes, from, cut.width);
            // The row count alone lets rows run off the paper when the rows
            // are taller than the page allows; what runs off never prints.
            const bool full = rowsOnPage >= metrics.rowsPerPage
                || (rowsOnPage > 0 && metrics.pageHeight > 0 && y + lineHeight > metrics.pageHeight);
            if (full) {
                sink.newPage();
                y = metrics.top;
                rowsOnPage = 0;
            }
            const QByteArrayView row(bytes.constData() + from, to - from);
            if (!row.contains('\t')) {
                sink.drawRow(metrics.left, y, row);
            } else {
                if (cellWidth < 0)
                    cellWidth = sink.cellWidth();
                forEachPiece<Rules>(row, metrics.tabWidth, [&](const RowPiece& piece) {
                    sink.drawRow(metrics.left + piece.cell * cellWidth, y, row.sliced(piece.offset, piece.length));
                });
            }
            h = lineHeight;
            y += h + metrics.gap;
            ++rowsOnPage;
            from = to;
        } while (from < bytes.size());
    }
    return true;
}

} // namespace

void forEachRowPiece(QByteArrayView row, int tabWidth, const std::function<void(const RowPiece&)>& onPiece)
{
    forEachPiece<ShiftJisRules>(row, tabWidth, onPiece);
}

bool layOutLines(const std::function<QByteArray(int)>& line, int first, int last, const PageMetrics& metrics,
                 PageSink& sink)
{
    // The encoding is chosen once for the whole pass: the loops over the
    // characters are compiled for each.
    return withRules(metrics.encoding,
                     [&](auto rules) { return layOut<decltype(rules)>(line, first, last, metrics, sink); });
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
