#pragma once

// What one display row shows, decided before anything is drawn. The row's
// characters in view, read by the document's encoding, become runs that share
// one look (plain text, a tag word, selected, a control byte, bytes that are
// no character of the encoding, a tab),
// each with its cells on the character grid; after the line's last character
// come the line end's highlight and the return and [EOF] marks. Text that the
// input method is composing at the caret is planned apart: it is drawn over
// the rows after all of them, and the caret's row makes room for it.
//
// Cells count from the row's first cell, not from the view's left edge. A run
// starting left of the view is kept whole; nothing is planned from
// RowLook::endCell on, except the end marks of a row that ends before it.
// Every character of a run has the same width, so character k of a run
// starts at cell + k * charCells; a change of width starts a new run. A
// character of no width (a combining mark) is a run of its own with no
// cells at the cell after the character it marks, and is drawn over it.

#include "editor/EditorModel.h"
#include "editor/TagWords.h"

#include <QString>
#include <QStringView>
#include <climits>
#include <vector>

namespace tw {

enum class RunKind {
    Text,        // characters drawn as glyphs
    Tab,         // blank cells, with a background only when selected or in a tag word
    ControlByte, // a byte below 0x20 (a tab aside) or 0x7F, kept as it is: a hollow box each
    Undecodable, // bytes that are no character of the encoding: a crossed box each
    Preedit,     // text being composed at the caret, not part of the text yet
};

struct RowRun {
    RunKind kind = RunKind::Text;
    bool tagWord = false;  // the tag-word font, and its colours unless selected
    bool selected = false; // the highlight colours
    int cell = 0;
    int cells = 0;
    int charCells = 1;
    // Text and Preedit: the characters, one code point each (two UTF-16
    // units outside the BMP); empty for the others.
    QString text;

    bool operator==(const RowRun&) const = default;
};

struct RowPlan {
    std::vector<RowRun> runs; // left to right
    // The cell after the line's last character when the row shows the line's
    // end, or -1. The marks below are drawn from there.
    int endCell = -1;
    bool endSelected = false; // the line end is inside the selection: one highlighted cell
    bool returnMark = false;  // a downward arrow in that cell
    bool eofMark = false;     // "[EOF]" from that cell on
};

// What the view shows besides the text.
struct RowLook {
    const TagWordSet* tagWords = nullptr; // the words to colour; none when null or empty
    int endCell = INT_MAX;                // the first cell right of the view
    QString preedit;                      // text being composed at the caret
    bool returnMark = false;
    bool eofMark = false;
};

// Cells a composing character will take once committed. In Shift-JIS and
// EUC-JP the narrow characters are ASCII and half-width katakana, everything
// else is double width; in UTF-8 the character's own width.
int preeditCells(Encoding encoding, char32_t c) noexcept;

RowPlan planRow(const EditorModel& model, RowIndex row, const RowLook& look);

// The composing text as runs on the caret's row, from the caret's cell, in
// the document's encoding's widths.
std::vector<RowRun> planPreedit(const EditorModel& model, QStringView preedit);

} // namespace tw
