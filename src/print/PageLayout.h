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

// The layout's settings as the user gives them. The options record holds
// them whole, so they go by the names the settings file gives their keys;
// these initial values are the defaults of those keys.
struct PageLayoutSettings {
    int leftMargin = 10; // millimetres
    int upperMargin = 10;
    int lineMargin = 5;
    int printColMax = 80; // bytes a row holds before the line is cut
    int printRowMax = 40; // rows on one page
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
    // Tab stops every tabWidth cells, as in the editor; a cell is the width
    // the sink gives for one single-byte column of the print font.
    int tabWidth = 8;

    static PageMetrics from(const PageLayoutSettings& s, int dpiX, int dpiY);
};

// How one line of `length` bytes becomes rows: a line longer than colMax is
// cut into rows of `width` bytes (colMax + 1), else it is one row. `measured`
// tells whether the line's rows take the line's text height; an empty or
// one-byte line that fits keeps the height measured before it.
struct LineCut {
    qsizetype width = 0;
    bool measured = false;
};
LineCut cutLine(qsizetype length, int colMax);

// Where the row that starts at `from` (a character boundary) ends: `width`
// bytes on, or one byte sooner where the cut would split a double-byte
// character, which then begins the next row. A row holds one character at
// least, so a double-byte character in rows of one byte takes a row whole.
qsizetype rowEnd(QByteArrayView line, qsizetype from, qsizetype width);

// Where the rows go. The layout calls these in order; drawRow's bytes are
// a view into the line that is valid only during the call.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void newPage() = 0;
    // One piece of a row: the row's bytes between its tabs, each piece at
    // its own place. A row with no tab is one piece, an empty row an empty one.
    virtual void drawRow(int x, int y, QByteArrayView bytes) = 0;
    // The height of the whole line's text in the print font.
    virtual int textHeight(QByteArrayView line) = 0;
    // The width of one cell (a single-byte column) in the print font.
    virtual int cellWidth() { return 0; }
    // Asked before each line; true stops the layout there.
    virtual bool cancelled() { return false; }
};

// The pieces of a row between its tabs, with the cell each begins at: tab
// stops every tabWidth cells from the row's start, a double-byte character
// two cells wide, as the editor lays a row out. Empty pieces are left out,
// but a row without any text gives one empty piece at cell 0, so that every
// row is drawn.
struct RowPiece {
    qsizetype offset = 0;
    qsizetype length = 0;
    int cell = 0;
    friend bool operator==(const RowPiece&, const RowPiece&) = default;
};
void forEachRowPiece(QByteArrayView row, int tabWidth, const std::function<void(const RowPiece&)>& onPiece);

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
