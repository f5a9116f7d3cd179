/*
 * Checks how one display row of an editor model is broken into runs of cells, each with a kind, a
 * place, a width and its text. The tests share a fixture that holds the model, a set of tag words
 * and the look; they change that state, plan a row and compare the result with runs or letter
 * strings written out by hand. Cells are counted from the row's start, so the expected numbers can
 * be worked out from the bytes. Most tests loop over a table of cases on one model, so a setting
 * made for one case stays until a later case sets it again.
 */
#include "editor/RowPlan.h"

#include <gtest/gtest.h>

#include <string>

using namespace tw;

namespace {

// Shift-JIS bytes of the Japanese used below.
const QByteArray kNi("\x93\xfa");  // 日
const QByteArray kHon("\x96\x7b"); // 本

// The two flags after the kind stay false, so this suits tests about kinds, places and text; those
// about tag words or the selection compare looks() instead. charCells is the width of one
// character, not of the run: "日本" is 4 cells at 2 each.
RowRun run(RunKind kind, int cell, int cells, int charCells, const QString& text = {})
{
    return {kind, false, false, cell, cells, charCells, text};
}

// One letter a cell for the look of the runs: '.' plain, 'T' tag word,
// 'S' selected, '#' a selected tag word; ' ' where no run lies.
std::string looks(const RowPlan& plan)
{
    std::string out;
    for (const RowRun& r : plan.runs) {
        // Pads with spaces up to the run's first cell, so a gap between runs shows in the string.
        // This relies on the runs coming in rising cell order: resize would cut off letters
        // already written if a run began further left.
        out.resize(static_cast<size_t>(r.cell), ' ');
        out.append(static_cast<size_t>(r.cells), r.selected ? (r.tagWord ? '#' : 'S') : (r.tagWord ? 'T' : '.'));
    }
    return out;
}

// Used in failure messages. The selected and tag word flags are left out, so two runs that differ
// only in those print alike.
std::string describe(const std::vector<RowRun>& runs)
{
    std::string out;
    for (const RowRun& r : runs)
        out += "{kind " + std::to_string(int(r.kind)) + " cell " + std::to_string(r.cell) + " cells "
            + std::to_string(r.cells) + " x" + std::to_string(r.charCells) + " \"" + r.text.toStdString() + "\"} ";
    return out;
}

// GoogleTest builds a new fixture for each TEST_F, so nothing carries over between tests. The look
// keeps a bare pointer to the words, which works because both are members and live equally long.
struct Plan : ::testing::Test {
    EditorModel m;
    TagWordSet words;
    RowLook look;

    void wrapAt(int columns)
    {
        m.setWordWrap(true);
        m.setWrapByte(columns);
    }
    RowPlan plan(RowIndex row) const { return planRow(m, row, look); }
};

} // namespace

TEST_F(Plan, EachCharacterGetsTheRunOfItsKind)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<RowRun> runs;
    };
    // Tab stops lie 8 cells apart: in "a\t\tb" the first tab fills cells 1 to 7, the second 8 to
    // 15, and "b" lands on 16. Each tab is a run of its own, while neighbouring control bytes such
    // as SOH and DEL share one.
    const std::vector<Case> cases{
        {"a change of width starts a run",
         "ab" + kNi + kHon,
         {run(RunKind::Text, 0, 2, 1, "ab"), run(RunKind::Text, 2, 4, 2, QStringLiteral("日本"))}},
        {"space", " ", {run(RunKind::Text, 0, 1, 1, " ")}},
        {"half-width katakana", "\xb1", {run(RunKind::Text, 0, 1, 1, QStringLiteral("ｱ"))}},
        {"NUL", QByteArray(1, '\0'), {run(RunKind::ControlByte, 0, 1, 1)}},
        {"SOH and DEL", "\x01\x7f", {run(RunKind::ControlByte, 0, 2, 1)}},
        {"undefined pair", "\x85\x40", {run(RunKind::Undecodable, 0, 2, 2)}},
        {"lone lead byte", "a\x81", {run(RunKind::Text, 0, 1, 1, "a"), run(RunKind::Undecodable, 1, 1, 1)}},
        {"tabs reach the next stops",
         "a\t\tb",
         {run(RunKind::Text, 0, 1, 1, "a"), run(RunKind::Tab, 1, 7, 7), run(RunKind::Tab, 8, 8, 8),
          run(RunKind::Text, 16, 1, 1, "b")}},
        {"kinds in turn",
         "a\x01" + kNi + "\x85\x40",
         {run(RunKind::Text, 0, 1, 1, "a"), run(RunKind::ControlByte, 1, 1, 1),
          run(RunKind::Text, 2, 2, 2, QStringLiteral("日")), run(RunKind::Undecodable, 4, 2, 2)}},
    };
    for (const Case& c : cases) {
        m.setText(c.bytes);
        EXPECT_EQ(m.text(), c.bytes) << c.name; // kept as they are, whatever they show
        const RowPlan p = plan(0);
        EXPECT_EQ(p.runs, c.runs) << c.name << ": " << describe(p.runs);
    }
}

TEST_F(Plan, TagWordsAreFoundAcrossRowEdges)
{
    // The words are given in capitals but the text below has "<td>" and "<table>", so the match
    // must ignore case.
    words.setWords({"TD", "TABLE"});
    look.tagWords = &words;
    wrapAt(20);
    // Rows 0-1: "table" is split by the wrap after its "t".
    // Rows 2-3: "TABLE" starts a row but is the tail of a longer word.
    // Rows 4-5: "TABLE" starts a row and is a word of its own.
    m.setText("<td>x</td> xxxxxx <table>\r\n" + QByteArray(20, 'y') + "TABLE\r\n" + QByteArray(19, 'y') + " TABLE");
    const std::vector<std::string> expected{
        ".TT....TT..........T", "TTTT.", std::string(20, '.'), ".....", std::string(20, '.'), "TTTTT",
    };
    // An assertion that ends the test, because the loop below indexes the six expected strings by
    // row.
    ASSERT_EQ(m.rows().rowCount(), 6);
    for (RowIndex r = 0; r < 6; ++r)
        EXPECT_EQ(looks(plan(r)), expected[r]) << "row " << r;

    look.tagWords = nullptr; // colouring switched off
    EXPECT_EQ(looks(plan(0)), std::string(20, '.'));
}

TEST_F(Plan, TagWordsInLongLinesAreFoundFromNearbyRows)
{
    words.setWords({"TABLE"});
    look.tagWords = &words;
    wrapAt(20);
    // Each long line ends in a row holding "TABLE": 250 rows of z before it.
    m.setText(QByteArray(5000, 'z') + "TABLE\r\n" + QByteArray(4999, 'z') + " TABLE\r\n");
    EXPECT_EQ(looks(plan(250)), "....."); // the tail of a 5005-byte word
    // The first line takes rows 0 to 250 and the 4999 z with their space take rows 251 to 500.
    // That space closes the row before, so here "TABLE" is a whole word.
    EXPECT_EQ(looks(plan(501)), "TTTTT");
}

TEST_F(Plan, TheSelectionCoversItsCharactersAndTheLineEnd)
{
    words.setWords({"TD"});
    look.tagWords = &words;
    // "ab<TD>日" then a line end at byte 8.
    struct Case {
        Pos anchor;
        Pos caret;
        std::string looks;
        bool endSelected;
    };
    // The anchor may lie after the caret: {8, 4} selects bytes 4 to 7, which are "D", ">" and both
    // halves of 日. It stops before the CR, so the line end is not selected; {6, 10} takes in CR
    // and LF and so selects it.
    for (const Case& c : {Case{0, 0, "...TT...", false}, Case{1, 5, ".SS##...", false}, Case{8, 4, "...T#SSS", false},
                          Case{6, 10, "...TT.SS", true}, Case{12, 0, "SSS##SSS", true}}) {
        m.setText("ab<TD>" + kNi + "\r\nxy");
        m.select(c.anchor, c.caret);
        const RowPlan p = plan(0);
        EXPECT_EQ(looks(p), c.looks) << c.anchor << ".." << c.caret;
        EXPECT_EQ(p.endSelected, c.endSelected) << c.anchor << ".." << c.caret;
    }
}

TEST_F(Plan, OnlyTheCellsInViewArePlanned)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        // The view runs from leftCell up to but not including endCell: 3 and 6 show "def". A run
        // keeps its cell in the row, so scrolling does not shift it to 0, and 日 on cells 1 and 2
        // is planned whole from cell 1 when the view starts at 2.
        int leftCell;
        int endCell;
        std::vector<RowRun> runs;
        // -1 when the row's end is not reached: "abcdefgh" ends at cell 8, past a view that stops
        // at 6.
        int lineEndCell;
    };
    const std::vector<Case> cases{
        {"scrolled and cut at the right", "abcdefgh", 3, 6, {run(RunKind::Text, 3, 3, 1, "def")}, -1},
        {"a double-byte character half in view",
         "a" + kNi + "b",
         2,
         10,
         {run(RunKind::Text, 1, 2, 2, QStringLiteral("日")), run(RunKind::Text, 3, 1, 1, "b")},
         4},
        {"a line ending left of the view keeps its end", "abc", 5, 20, {}, 3},
    };
    for (const Case& c : cases) {
        m.setText(c.bytes);
        m.setLeftCell(c.leftCell);
        look.endCell = c.endCell;
        const RowPlan p = plan(0);
        EXPECT_EQ(p.runs, c.runs) << c.name << ": " << describe(p.runs);
        EXPECT_EQ(p.endCell, c.lineEndCell) << c.name;
    }
}

TEST_F(Plan, ComposingTextMakesRoomOnTheCaretsRow)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        LineOffset caret;
        QString preedit;
        std::vector<RowRun> row0;
        int endCell;
        std::vector<RowRun> preeditRuns;
    };
    // In "abcd" with the caret at 2, "にほ" needs 4 cells, so "cd" moves from cell 2 to 6 and the
    // end from 4 to 8. The row's own runs leave cells 2 to 5 empty, and planPreedit supplies the
    // runs that fill them.
    const std::vector<Case> cases{
        {"inside the row",
         "abcd",
         {0, 2},
         QStringLiteral("にほ"),
         {run(RunKind::Text, 0, 2, 1, "ab"), run(RunKind::Text, 6, 2, 1, "cd")},
         8,
         {run(RunKind::Preedit, 2, 4, 2, QStringLiteral("にほ"))}},
        {"at the end",
         "abcd",
         {0, 4},
         QStringLiteral("aに"),
         {run(RunKind::Text, 0, 4, 1, "abcd")},
         7,
         {run(RunKind::Preedit, 4, 1, 1, "a"), run(RunKind::Preedit, 5, 2, 2, QStringLiteral("に"))}},
        {"on another row",
         "abcd\r\nxy",
         {1, 1},
         QStringLiteral("に"),
         {run(RunKind::Text, 0, 4, 1, "abcd")},
         4,
         {run(RunKind::Preedit, 1, 2, 2, QStringLiteral("に"))}},
        {"past the end with a free caret",
         "ab",
         {0, 5},
         QStringLiteral("に"),
         {run(RunKind::Text, 0, 2, 1, "ab")},
         2,
         {run(RunKind::Preedit, 5, 2, 2, QStringLiteral("に"))}},
    };
    // Needed for the last case, whose caret stands at offset 5 of a two-byte line. The composing
    // text starts there, and the line's end stays at 2.
    m.setCaretFree(true);
    for (const Case& c : cases) {
        m.setText(c.bytes);
        m.setCaretLineOffset(c.caret);
        look.preedit = c.preedit;
        const RowPlan p = plan(0);
        EXPECT_EQ(p.runs, c.row0) << c.name << ": " << describe(p.runs);
        EXPECT_EQ(p.endCell, c.endCell) << c.name;
        const std::vector<RowRun> composing = planPreedit(m, c.preedit);
        EXPECT_EQ(composing, c.preeditRuns) << c.name << ": " << describe(composing);
    }
}

TEST_F(Plan, MarksFollowTheLineEndAndTheEndOfTheText)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        RowIndex row;
        bool marksOn;
        int endCell;
        bool returnMark;
        bool eofMark;
    };
    const QByteArray z25(25, 'z');
    // With a wrap at 20, the 25 z fill row 0 and leave 5 on row 1. Row 0 therefore reports no end
    // (-1) and no mark even with marks on, and row 1 ends at cell 5. Switching the marks off hides
    // them but still reports the end cell.
    for (const Case& c : {Case{"line with an end", "ab\r\ncd", 0, true, 2, true, false},
                          Case{"last line", "ab\r\ncd", 1, true, 2, false, true},
                          Case{"empty line after the final end", "ab\r\n", 1, true, 0, false, true},
                          Case{"marks switched off", "ab\r\ncd", 0, false, 2, false, false},
                          Case{"a wrapped row before its line's end", z25 + "\r\n", 0, true, -1, false, false},
                          Case{"the wrapped line's last row", z25 + "\r\n", 1, true, 5, true, false}}) {
        wrapAt(20);
        m.setText(c.bytes);
        look.returnMark = look.eofMark = c.marksOn;
        const RowPlan p = plan(c.row);
        EXPECT_EQ(p.endCell, c.endCell) << c.name;
        EXPECT_EQ(p.returnMark, c.returnMark) << c.name;
        EXPECT_EQ(p.eofMark, c.eofMark) << c.name;
    }
}

TEST_F(Plan, CharactersAreReadByTheDocumentsEncoding)
{
    struct Case {
        Encoding encoding;
        QByteArray bytes;
        std::vector<RowRun> runs;
    };
    // a, あ漢, half-width ｱ, a byte that starts no character, b
    const std::vector<RowRun> shared{run(RunKind::Text, 0, 1, 1, "a"),
                                     run(RunKind::Text, 1, 4, 2, QStringLiteral("あ漢")),
                                     run(RunKind::Text, 5, 1, 1, QStringLiteral("ｱ")),
                                     run(RunKind::Undecodable, 6, 1, 1), run(RunKind::Text, 7, 1, 1, "b")};
    const std::vector<Case> cases{
        {Encoding::Utf8, QByteArray::fromHex("61 e38182 e6bca2 efbdb1 ff 62"), shared},
        {Encoding::EucJp, QByteArray::fromHex("61 a4a2 b4c1 8eb1 80 62"), shared},
        // e and its combining accent (no cells, over the e), a character
        // outside the BMP, a spelled-out U+FFFD (wide, as ambiguous
        // characters are), a truncated sequence
        {Encoding::Utf8,
         QByteArray::fromHex("65 cc81 f09f9880 efbfbd e381"),
         {run(RunKind::Text, 0, 1, 1, "e"), run(RunKind::Text, 1, 0, 0, QStringLiteral("\u0301")),
          run(RunKind::Text, 1, 4, 2, QStringLiteral("\U0001F600\uFFFD")), run(RunKind::Undecodable, 5, 2, 1)}},
    };
    // In the last case the truncated sequence gives one undecodable cell for each of its two
    // bytes, while the spelled-out U+FFFD stays text. The planner must therefore tell a real
    // U+FFFD from a failed decoding.
    for (const Case& c : cases) {
        m.setEncoding(c.encoding);
        m.setText(c.bytes);
        const RowPlan p = plan(0);
        EXPECT_EQ(p.runs, c.runs) << encodingName(c.encoding).toStdString() << ": " << describe(p.runs);
        // The view reaches past these short texts, so the row ends where its last run does: 5 + 2
        // = 7 in the last case.
        EXPECT_EQ(p.endCell, c.runs.back().cell + c.runs.back().cells);
    }
}

// The tag table's words are Shift-JIS; a UTF-8 page is searched for them as
// UTF-8, and its words end where a Shift-JIS page's would: at a space, not
// at the full-width space.
TEST_F(Plan, TagWordsAreFoundInAUtf8Page)
{
    words.setWords({"TD", QByteArray::fromHex("955c")}); // 表
    words.setEncoding(Encoding::Utf8);
    look.tagWords = &words;
    m.setEncoding(Encoding::Utf8);
    // <td>表</td>表示　表 表
    m.setText("<td>" + QByteArray::fromHex("e8a1a8") + "</td>"
              + QByteArray::fromHex("e8a1a8 e7a4ba e38080 e8a1a8 20 e8a1a8"));
    // 表 matches on cells 4 and 5 between the tags and on 20 and 21 after the space. It does not
    // match on 11, where 示 continues the word, nor on 17, where the full-width space before it
    // joins it to 表示.
    EXPECT_EQ(looks(plan(0)), ".TT.TT..TT..........TT");
}
