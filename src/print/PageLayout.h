#pragma once

// The arithmetic of the plain text page layout, apart from any screen or
// printer: millimetres to printer pixels, cutting lines into rows, and
// placing rows on pages. The caller draws; this decides where.

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace tw {

// v in tenths of a millimetre to pixels at `dpi`, rounded to the nearest
// whole number, halves to the even one.
int mmToPixel(int tenths, int dpi);

// The layout's settings as the user gives them.
struct PageLayoutSettings {
    int upperMargin = 10; // millimetres
    int leftMargin = 10;
    int lineMargin = 5;
    int colMax = 80;      // bytes a row holds before the line is cut
    int rowMax = 40;      // rows on one page
};

// The same in printer pixels and whole rows.
struct PageMetrics {
    int top = 0;
    int left = 0;
    int gap = 0;
    int colMax = 0;      // never below 0
    int rowsPerPage = 1; // never below 1
    // The printable area's height; 0 when unknown. A row whose text would
    // reach below it starts a new page, even before rowsPerPage rows.
    int pageHeight = 0;

    static PageMetrics from(const PageLayoutSettings& s, int dpiX, int dpiY);
};

// How one line of `length` bytes becomes rows: `rows` rows, row k holding
// the bytes from k * width on (the last only what is left). `measured`
// tells whether the line's rows take the line's text height; an empty or
// one-byte line that fits keeps the height measured before it.
struct LineCut {
    int rows = 1;
    qsizetype width = 0;
    bool measured = false;
};
LineCut cutLine(qsizetype length, int colMax);

// Where the rows go. The layout calls these in order; drawRow's bytes are
// a view into the line that is valid only during the call.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void newPage() = 0;
    virtual void drawRow(int x, int y, QByteArrayView bytes) = 0;
    // The height of the whole line's text in the print font.
    virtual int textHeight(QByteArrayView line) = 0;
    // Asked before each line; true stops the layout there.
    virtual bool cancelled() { return false; }
};

// Lays out lines first..last (none when last < first) onto the sink, whose
// first page is already begun. Returns false when the sink cancelled. A page
// takes rowsPerPage rows, or fewer when the next row's text would reach
// below pageHeight; a page's first row goes on it however tall it is.
bool layOutLines(const std::function<QByteArray(int)>& line, int first, int last, const PageMetrics& metrics,
                 PageSink& sink);

// The number of pages layOutLines makes of those lines, for text of one
// height `textHeight`, without drawing anything.
int countPages(const std::function<QByteArray(int)>& line, int first, int last, const PageMetrics& metrics,
               int textHeight);

} // namespace tw
