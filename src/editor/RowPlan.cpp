#include "editor/RowPlan.h"

#include "common/TextEncoding.h"

#include <algorithm>
#include <type_traits>

namespace tw {

namespace {

// Lines up to this length are scanned for tag words from their start; longer
// ones from a row start just far enough back, so a paint never reads a whole
// long line to colour one row of it.
constexpr Pos kShortLine = 4096;

bool isControlByte(unsigned char b)
{
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

void appendCodePoint(QString& text, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        text += QChar(QChar::highSurrogate(c));
        text += QChar(QChar::lowSurrogate(c));
    } else {
        text += QChar(char16_t(c));
    }
}

// Adds one character to the runs, joining the last run when it looks the same
// and the character follows it directly.
void addChar(std::vector<RowRun>& runs, RunKind kind, bool tagWord, bool selected, int cell, int cells, char32_t ch = 0)
{
    const bool hasText = kind == RunKind::Text || kind == RunKind::Preedit;
    if (!runs.empty()) {
        RowRun& last = runs.back();
        if (last.kind == kind && last.tagWord == tagWord && last.selected == selected && last.charCells == cells
            && last.cell + last.cells == cell) {
            last.cells += cells;
            if (hasText)
                appendCodePoint(last.text, ch);
            return;
        }
    }
    RowRun run{kind, tagWord, selected, cell, cells, cells, {}};
    if (hasText)
        appendCodePoint(run.text, ch);
    runs.push_back(std::move(run));
}

// Whether the bytes of a character that decoded to U+FFFD are that character
// itself (spelled out in UTF-8) rather than bytes of no character.
template <class Rules>
bool isReplacementCharacter(int bytes) noexcept
{
    return std::is_same_v<Rules, Utf8Rules> && bytes == 3;
}

template <class Rules>
RowPlan planRowBy(const EditorModel& model, RowIndex row, const RowLook& look);

} // namespace

int preeditCells(Encoding encoding, char32_t c) noexcept
{
    if (encoding != Encoding::Utf8)
        return (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) ? 1 : 2;
    const char32_t units[] = {c};
    const QByteArray bytes = QString::fromUcs4(units, 1).toUtf8();
    return Utf8Rules::cells(bytes.constData(), bytes.size(), 0);
}

RowPlan planRow(const EditorModel& model, RowIndex row, const RowLook& look)
{
    return withRules(model.encoding(), [&](auto rules) { return planRowBy<decltype(rules)>(model, row, look); });
}

namespace {

template <class Rules>
RowPlan planRowBy(const EditorModel& model, RowIndex row, const RowLook& look)
{
    RowPlan plan;
    const RowMap& rows = model.rows();
    const TextDocument& doc = model.document();
    const int tab = rows.tabWidth();
    const LineIndex line = rows.lineOfRow(row);
    const Pos rowStart = rows.rowStartOffset(row);
    const Pos rowEnd = rows.rowEndOffset(row);
    const Pos lineStart = doc.lineStart(line);
    const Pos lineLen = doc.lineLength(line);
    const Pos len = rowEnd - rowStart;
    const int leftCell = model.leftCell();
    const int endCell = look.endCell;

    // Text composing at the caret pushes the rest of the caret's row aside.
    // Found before the bytes are read: finding the caret's row may move the gap.
    Pos shiftFrom = len + 1;
    int shift = 0;
    if (!look.preedit.isEmpty()) {
        RowCol rc = model.caretRowCol();
        if (rc.row == row) {
            shiftFrom = rc.col;
            for (const char32_t ch : look.preedit.toUcs4())
                shift += preeditCells(Rules::kEncoding, ch);
        }
    }

    // One read of the line covers the row and, for tag words, enough on either
    // side that a word crossing the row's edges is seen whole.
    const bool colour = look.tagWords && !look.tagWords->isEmpty();
    Pos scanFrom = rowStart;
    Pos limit = rowEnd;
    if (colour) {
        const Pos reach = look.tagWords->maxLength() + 1;
        limit = std::min(lineLen, rowEnd + reach);
        if (rowStart > 0) {
            if (lineLen <= kShortLine) {
                scanFrom = 0;
            } else {
                RowIndex first = rows.firstRowOfLine(line);
                for (RowIndex r = row; r > first && scanFrom > rowStart - reach;)
                    scanFrom = rows.rowStartOffset(--r);
            }
        }
    }
    const char* base = doc.rangePointer(lineStart + scanFrom, limit - scanFrom);
    const char* text = base + (rowStart - scanFrom);

    struct VisibleChar {
        Pos offset; // in the row
        int bytes;
        int cell; // from the row's start
        int cells;
    };
    std::vector<VisibleChar> chars;
    int cell = 0;
    Pos i = 0;
    while (i < len && cell < endCell) {
        int n;
        int w = cellWidthAt<Rules>(text, len, i, cell, tab, &n);
        if (cell + w > leftCell)
            chars.push_back({i, n, cell, w});
        cell += w;
        i += n;
    }
    const bool reachedEnd = i >= len;

    std::vector<ByteSpan> spans;
    if (colour && !chars.empty()) {
        Pos from = chars.front().offset + (rowStart - scanFrom);
        Pos to = chars.back().offset + chars.back().bytes + (rowStart - scanFrom);
        spans = tagWordSpans(base, limit - scanFrom, 0, from, to, *look.tagWords);
    }

    const Pos selStart = model.selStart();
    const Pos selEnd = model.selEnd();
    const Pos rowPos = lineStart + rowStart;
    size_t span = 0;
    for (const VisibleChar& c : chars) {
        // A character belongs to a tag word, and to the selection, by its first byte.
        const Pos spanPos = c.offset + (rowStart - scanFrom);
        while (span < spans.size() && spans[span].end <= spanPos)
            ++span;
        const bool tagWord = span < spans.size() && spans[span].start <= spanPos;
        const bool selected = rowPos + c.offset >= selStart && rowPos + c.offset < selEnd;
        const int at = c.cell + (c.offset >= shiftFrom ? shift : 0);

        const auto b0 = static_cast<unsigned char>(text[c.offset]);
        if (b0 == '\t') {
            addChar(plan.runs, RunKind::Tab, tagWord, selected, at, c.cells);
            continue;
        }
        if (c.bytes == 1 && isControlByte(b0)) {
            addChar(plan.runs, RunKind::ControlByte, tagWord, selected, at, c.cells);
            continue;
        }
        const char32_t u = Rules::decode(text, len, c.offset);
        if (u == 0xFFFD && !isReplacementCharacter<Rules>(c.bytes))
            addChar(plan.runs, RunKind::Undecodable, tagWord, selected, at, c.cells);
        else
            addChar(plan.runs, RunKind::Text, tagWord, selected, at, c.cells, u);
    }

    if (!reachedEnd || !rows.isLastRowOfLine(row))
        return plan;
    const bool hasEnd = doc.lineHasEnd(line);
    plan.endCell = cell + (len >= shiftFrom ? shift : 0);
    plan.endSelected = hasEnd && selStart <= lineStart + lineLen && lineStart + lineLen < selEnd;
    plan.returnMark = hasEnd && look.returnMark;
    plan.eofMark = look.eofMark && line == doc.lineCount() - 1;
    return plan;
}

} // namespace

std::vector<RowRun> planPreedit(const EditorModel& model, QStringView preedit)
{
    std::vector<RowRun> runs;
    int cell = model.cellOfCaret();
    for (const char32_t ch : preedit.toUcs4()) {
        const int w = preeditCells(model.encoding(), ch);
        addChar(runs, RunKind::Preedit, false, false, cell, w, ch);
        cell += w;
    }
    return runs;
}

} // namespace tw
