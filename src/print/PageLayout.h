#pragma once

// The arithmetic of the plain text page layout, apart from any screen or
// printer: millimetres to printer pixels, cutting lines into rows, and
// placing rows on pages. The caller draws; this decides where.
//
// Rows are measured in display cells, as the editor counts them in the
// document's encoding: a wide character two, a narrow one one, a tab one
// (the cut has always counted a tab as one column), so a page prints alike
// whatever its encoding. In Shift-JIS a cell is a byte. A cut never falls
// inside a character; bytes that are no character of the encoding are
// characters of one byte and one cell, kept and drawn like any other.

#include "common/TextEncoding.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <type_traits>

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
    int printColMax = 80; // cells a row holds before the line is cut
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
    // The rules the lines' bytes are read by: the document's encoding.
    Encoding encoding = Encoding::ShiftJis;

    static PageMetrics from(const PageLayoutSettings& s, int dpiX, int dpiY);
};

// How one line of `cells` cells becomes rows: a line longer than colMax is
// cut into rows of `width` cells (colMax + 1), else it is one row. `measured`
// tells whether the line's rows take the line's text height; an empty or
// one-cell line that fits keeps the height measured before it. A count of
// at least colMax + 1 gives the same cut as the whole line's.
struct LineCut {
    qsizetype width = 0;
    bool measured = false;
};
LineCut cutLine(qsizetype cells, int colMax);

// The cells of `line`, counted no further than `limit`: a longer line gives
// a number above limit, which is all a cut needs to know of it.
template <class Rules>
qsizetype lineCells(QByteArrayView line, qsizetype limit) noexcept
{
    if constexpr (std::is_same_v<Rules, ShiftJisRules>) {
        return line.size();
    } else {
        const char* text = line.data();
        const qsizetype len = line.size();
        qsizetype cells = 0;
        qsizetype i = 0;
        while (i < len && cells <= limit) {
            // Markup is mostly ASCII: one byte, one cell.
            if (static_cast<unsigned char>(text[i]) < 0x80) {
                ++cells;
                ++i;
                continue;
            }
            cells += Rules::cells(text, len, i);
            i += Rules::charLength(text, len, i);
        }
        return cells;
    }
}

// Where the row that starts at `from` (a character boundary) ends: `width`
// cells on, or sooner where the cut would split a wide character, which then
// begins the next row. A row holds one character at least, so a wide
// character in rows of one cell takes a row whole. Characters of no width
// (combining marks) at the cut stay with the character they mark.
template <class Rules>
qsizetype rowEnd(QByteArrayView line, qsizetype from, qsizetype width) noexcept
{
    const char* text = line.data();
    const qsizetype len = line.size();
    width = std::max<qsizetype>(width, 1);
    if constexpr (std::is_same_v<Rules, ShiftJisRules>) {
        // A cell is a byte: only a lead byte just before the cut can move it.
        const qsizetype limit = std::min(len, from + width);
        if (limit >= len)
            return len;
        const qsizetype at = Rules::boundaryAtOrBefore(text, len, from, limit);
        return at > from ? at : limit + 1;
    } else {
        qsizetype cells = 0;
        qsizetype i = from;
        while (i < len) {
            const bool ascii = static_cast<unsigned char>(text[i]) < 0x80;
            const int w = ascii ? 1 : Rules::cells(text, len, i);
            if (cells + w > width && i > from)
                break;
            cells += w;
            i += ascii ? 1 : Rules::charLength(text, len, i);
        }
        return i;
    }
}

// The same in a Shift-JIS line.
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
// stops every tabWidth cells from the row's start, each character as wide as
// the editor shows it in the encoding. Empty pieces are left out, but a row
// without any text gives one empty piece at cell 0, so that every row is
// drawn. The row is Shift-JIS; the layout reads its rows in their own
// encoding.
struct RowPiece {
    qsizetype offset = 0;
    qsizetype length = 0;
    int cell = 0;
    friend bool operator==(const RowPiece&, const RowPiece&) = default;
};
void forEachRowPiece(QByteArrayView row, int tabWidth, const std::function<void(const RowPiece&)>& onPiece);

// Lays out lines first..last (none when last < first), read in
// metrics.encoding, onto the sink, whose first page is already begun. Returns false when the sink cancelled. A page
// takes rowsPerPage rows, or fewer when the next row's text would reach
// below pageHeight; a page's first row goes on it however tall it is.
bool layOutLines(const std::function<QByteArray(int)>& line, int first, int last, const PageMetrics& metrics,
                 PageSink& sink);

// The number of pages layOutLines makes of those lines, for text of one
// height `textHeight`, without drawing anything.
int countPages(const std::function<QByteArray(int)>& line, int first, int last, const PageMetrics& metrics,
               int textHeight);

} // namespace tw
