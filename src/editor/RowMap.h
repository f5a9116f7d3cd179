#pragma once

// Display rows: each logical line takes one row, or with word wrap as many
// rows as it needs at `wrapColumns` display cells. A character never splits
// across rows; its cells come from the document's encoding (a wide
// character two, a narrow one one; in Shift-JIS as many as its bytes); a
// tab reaches the next multiple of the tab width, counted from the row's
// start.
//
// The first row of every line is kept in a Partitioning, so row <-> line is
// O(log n) and a change re-wraps only the lines it touched. Reads are const:
// the row starts sampled along a long line are a cache, filled by the read
// that needs them.

#include "editor/TextDocument.h"

#include <vector>

namespace tw {

struct RowCol {
    RowIndex row = 0;
    Pos col = 0; // byte column within the row
    bool operator==(const RowCol&) const = default;
};

struct LineOffset {
    LineIndex line = 0;
    Pos offset = 0; // byte offset within the line
    bool operator==(const LineOffset&) const = default;
};

// Width in cells of the character at `i` of a row whose first byte is at 0,
// with `col` cells already used; sets `bytes` to the character's length.
// Inline over the encoding's rules, for loops that dispatch once per row.
template <class Rules>
int cellWidthAt(const char* row, Pos len, Pos i, int col, int tabWidth, int* bytes) noexcept
{
    if (row[i] == '\t') {
        *bytes = 1;
        return tabWidth - col % tabWidth;
    }
    *bytes = static_cast<int>(Rules::charLength(row, len, i));
    return Rules::cells(row, len, i);
}

// The same in a Shift-JIS row, and in a row of any encoding.
int cellWidthAt(const char* row, Pos len, Pos i, int col, int tabWidth, int* bytes) noexcept;
int cellWidthAt(Encoding encoding, const char* row, Pos len, Pos i, int col, int tabWidth, int* bytes) noexcept;

// Cells from the row's start to byte offset `offset` (on a boundary).
int cellOfOffset(Encoding encoding, const char* row, Pos len, Pos offset, int tabWidth) noexcept;

// The boundary whose cell is nearest at or before `cell`; the row's length
// when the cell lies beyond its end. `pastEnd` receives the cells beyond it.
Pos offsetOfCell(Encoding encoding, const char* row, Pos len, int cell, int tabWidth, int* pastEnd = nullptr) noexcept;

// The column the user is told (the status bar, Col, SelStartCol): the cells
// of the characters before `offset`, a tab counting as one like any other
// narrow character, so that in Shift-JIS a column is a byte count. Offsets
// past the row's end count one column a byte.
Pos columnOfOffset(Encoding encoding, const char* row, Pos len, Pos offset) noexcept;

// The boundary at the column, or the last one before it when the column
// falls inside a character; the row's length when it lies beyond its end.
Pos offsetOfColumn(Encoding encoding, const char* row, Pos len, Pos column) noexcept;

class RowMap : public DocumentListener {
public:
    explicit RowMap(TextDocument& doc);
    ~RowMap() override;

    bool wordWrap() const noexcept { return m_wrap; }
    int wrapColumns() const noexcept { return m_wrapColumns; }
    int tabWidth() const noexcept { return m_tabWidth; }
    // Each change re-wraps the whole text.
    void setLayout(bool wordWrap, int wrapColumns, int tabWidth);
    // Re-wraps the whole text after the document's encoding changed.
    void rewrap() { rebuild(); }

    RowIndex rowCount() const noexcept { return m_rows.total(); }
    RowIndex firstRowOfLine(LineIndex line) const noexcept { return m_rows.positionFromPartition(line); }
    int rowsOfLine(LineIndex line) const noexcept { return m_rows.lengthOf(line); }
    LineIndex lineOfRow(RowIndex row) const noexcept;

    // Offset within its line where `row` starts, and where it ends.
    Pos rowStartOffset(RowIndex row) const;
    Pos rowEndOffset(RowIndex row) const;
    bool isLastRowOfLine(RowIndex row) const noexcept;

    // A line offset as a row and column; an offset on a row boundary belongs to the later row.
    RowCol toRowCol(LineOffset pos) const;
    // A row and column (clamped to the row) as a line offset.
    LineOffset toLineOffset(RowCol rc) const;

    void documentChanged(const DocumentChange& change) override;

    bool checkInvariants() const;

private:
    int computeRows(LineIndex line) const;
    int rowsOf(const char* p, Pos len, LineIndex line) const;
    // The same without keeping a long line's samples, so safe to run on
    // another thread while nothing edits the text.
    int plainRowsOf(const char* p, Pos len) const;
    void rebuild();
    // Row starts of a long line, every kSample rows, kept for the last such line.
    const std::vector<Pos>& samplesFor(LineIndex line) const;

    TextDocument& m_doc;
    Partitioning<int> m_rows;
    bool m_wrap = false;
    int m_wrapColumns = 80;
    int m_tabWidth = 8;

    mutable LineIndex m_sampledLine = -1;
    mutable std::vector<Pos> m_samples;
};

} // namespace tw
