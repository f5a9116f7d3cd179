#include "editor/EditorModel.h"
#include "common/FileErrors.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace tw;

namespace {

// "あ" in Shift-JIS; its second byte is a valid first byte of nothing in particular.
const QByteArray kA("\x82\xa0");
// "表": the second byte 0x5C looks like a backslash.
const QByteArray kHyo("\x95\x5c");

struct Model : ::testing::Test {
    EditorModel m;
    int caretMoves = 0;
    void SetUp() override
    {
        m.onCaretMoved = [this] { ++caretMoves; };
    }
};

} // namespace

TEST_F(Model, LinesCountGetAndPut)
{
    struct Case {
        QByteArray text;
        int count;
    };
    for (const Case& c :
         {Case{"", 0}, Case{"a", 1}, Case{"a\r\n", 1}, Case{"a\r\n\r\n", 2}, Case{"\r\n", 1}, Case{"a\r\nb", 2}}) {
        m.setText(c.text);
        EXPECT_EQ(m.linesCount(), c.count) << c.text.toStdString();
    }

    m.setText("zero\r\none\r\ntwo");
    EXPECT_EQ(m.line(1), QByteArray("one"));
    EXPECT_THROW(m.line(3), RangeError);
    EXPECT_THROW(m.line(-1), RangeError);
    EXPECT_THROW(m.putLine(3, "x"), RangeError);

    m.select(0, 3);
    m.putLine(1, "<B>one</B>");
    EXPECT_EQ(m.text(), QByteArray("zero\r\n<B>one</B>\r\ntwo"));
    EXPECT_FALSE(m.selected());
    EXPECT_EQ(m.caretLineOffset(), (LineOffset{2, 0})); // start of the next line

    m.putLine(2, "end");
    EXPECT_EQ(m.caretPosition(), m.document().length()); // no next line: the text's end
    m.undo();
    EXPECT_EQ(m.text(), QByteArray("zero\r\n<B>one</B>\r\ntwo"));
    m.undo();
    EXPECT_EQ(m.text(), QByteArray("zero\r\none\r\ntwo"));

    m.addLine("three");
    m.insertLine(0, "first");
    m.deleteLine(1);
    EXPECT_EQ(m.text(), QByteArray("first\r\none\r\ntwo\r\nthree"));
}

TEST_F(Model, TheRowAfterAFinalLineEndCanBeReadAndPut)
{
    // Where the caret stands in an empty text, or after Enter at the end.
    for (const QByteArray& before : {QByteArray(), QByteArray("a\r\n")}) {
        m.setText(before);
        const LineIndex row = m.linesCount();
        EXPECT_EQ(m.line(row), QByteArray());
        m.putLine(row, "<B>");
        EXPECT_EQ(m.text(), before + "<B>");
        EXPECT_EQ(m.linesCount(), row + 1);
        EXPECT_THROW(m.line(row + 1), RangeError);
        m.undo();
        EXPECT_EQ(m.text(), before);
    }
    m.setText("a"); // no line end: no row after it
    EXPECT_THROW(m.line(1), RangeError);
    EXPECT_THROW(m.putLine(1, "x"), RangeError);
}

TEST_F(Model, SelStartAndLengthCountTwoBytesPerLineEnd)
{
    m.setText("ab\r\ncd\r\nef");
    m.setSelStart(4);
    EXPECT_EQ(m.caretLineOffset(), (LineOffset{1, 0}));
    m.setSelLength(5);
    EXPECT_EQ(m.selText(), QByteArray("cd\r\ne"));
    EXPECT_EQ(m.caretLineOffset(), (LineOffset{2, 1}));
    EXPECT_EQ(m.selStartRow(), 1);
    EXPECT_EQ(m.selStartCol(), 0);
    EXPECT_EQ(m.selEndRow(), 2);
    EXPECT_EQ(m.selEndCol(), 0); // the column of the last selected byte

    m.setSelStart(6);
    EXPECT_FALSE(m.selected());
    m.setSelLength(2); // a line end alone
    EXPECT_EQ(m.selText(), QByteArray("\r\n"));
    EXPECT_EQ(m.selEndRow(), 2);
    EXPECT_EQ(m.selEndCol(), -1); // ends at a line's start: before its first byte

    m.setSelText("X");
    EXPECT_EQ(m.text(), QByteArray("ab\r\ncdXef"));
    EXPECT_EQ(m.caretPosition(), 7);
    m.undo();
    EXPECT_EQ(m.text(), QByteArray("ab\r\ncd\r\nef"));
}

TEST_F(Model, PropertyClamping)
{
    struct Case {
        int given, tab, wrap;
    };
    for (const Case& c : {Case{0, 2, 20}, Case{3, 2, 20}, Case{5, 4, 20}, Case{8, 8, 80}, Case{9, 8, 20},
                          Case{300, 8, 250}, Case{-4, 2, 20}}) {
        m.setTabSpaceCount(c.given);
        EXPECT_EQ(m.tabSpaceCount(), c.tab) << c.given;
        m.setWrapByte(c.given == 8 ? 80 : c.given);
        EXPECT_EQ(m.wrapByte(), c.wrap) << c.given;
    }
    m.setUndoListMax(10);
    EXPECT_EQ(m.undoListMax(), 64);
}

TEST_F(Model, ModifiedIsSetByEveryTextChange)
{
    QTemporaryDir dir;
    QString path = dir.filePath("a.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();

    auto changes = [&](const char* what, const std::function<void()>& act) {
        m.setModified(false);
        act();
        EXPECT_TRUE(m.modified()) << what;
    };
    changes("load", [&] { m.loadFromFile(path); });
    changes("typing", [&] { m.typeText("x"); });
    changes("undo", [&] { m.undo(); });
    changes("put", [&] { m.putLine(0, "y"); });
    changes("clear", [&] { m.clear(); });

    m.setText("abc\r\ndef");
    m.setModified(false);
    m.moveDown(false);
    m.selectAll();
    m.setRow(0);
    EXPECT_FALSE(m.modified());

    m.setText("");
    m.setModified(false);
    m.clear(); // an empty text stays as it was
    EXPECT_FALSE(m.modified());
}

TEST_F(Model, UndoKeepsAtLeastUndoListMaxSteps)
{
    m.setText("0");
    for (int i = 1; i <= 70; ++i)
        m.putLine(0, QByteArray::number(i));
    int undone = 0;
    while (m.canUndo()) {
        m.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 64);
    EXPECT_EQ(m.text(), QByteArray("6"));

    m.setText("0");
    m.setUndoListMax(100);
    for (int i = 1; i <= 70; ++i)
        m.putLine(0, QByteArray::number(i));
    while (m.canUndo())
        m.undo();
    EXPECT_EQ(m.text(), QByteArray("0"));
    while (m.canRedo())
        m.redo();
    EXPECT_EQ(m.text(), QByteArray("70"));
}

TEST_F(Model, TypingJoinsOneUndoStepUntilTheCaretMoves)
{
    m.typeText("a");
    m.typeText("b");
    m.typeText("c");
    m.moveLeft(false);
    m.typeText("X");
    EXPECT_EQ(m.text(), QByteArray("abXc"));
    m.undo();
    EXPECT_EQ(m.text(), QByteArray("abc"));
    m.undo();
    EXPECT_EQ(m.text(), QByteArray(""));
}

TEST_F(Model, WrapNeverSplitsADoubleByteCharacter)
{
    struct Case {
        const char* name;
        QByteArray line;
        int rows;
        Pos secondRowStart;
    };
    m.setWordWrap(true);
    m.setWrapByte(20);
    m.setTabSpaceCount(8);
    for (const Case& c : {
             Case{"fits exactly", QByteArray(18, 'a') + kA, 1, 0},
             Case{"straddles the column", QByteArray(19, 'a') + kA, 2, 19},
             Case{"second byte looks like a delimiter", QByteArray(19, 'a') + kHyo + "b", 2, 19},
             Case{"tab pushes past the column", QByteArray(17, 'a') + "\tb", 2, 17},
             Case{"tab from a stop past the column", QByteArray(16, 'a') + "\tb", 2, 16},
             Case{"lead byte last", QByteArray(20, 'a') + "\x82", 2, 20},
         }) {
        m.setText(c.line + "\r\nnext");
        EXPECT_EQ(m.rows().rowsOfLine(0), c.rows) << c.name;
        EXPECT_EQ(m.rows().firstRowOfLine(1), c.rows) << c.name;
        if (c.rows > 1) {
            EXPECT_EQ(m.rows().rowStartOffset(1), c.secondRowStart) << c.name;
        }
    }
}

TEST_F(Model, RowsAndColumnsFollowTheWrap)
{
    m.setWordWrap(true);
    m.setWrapByte(20);
    m.setText(QByteArray(45, 'x') + "\r\nshort");
    EXPECT_EQ(m.rows().rowCount(), 4);
    m.setCaretLineOffset({0, 43});
    EXPECT_EQ(m.row(), 2);
    EXPECT_EQ(m.col(), 3);
    m.setRow(3);
    EXPECT_EQ(m.caretLineOffset(), (LineOffset{1, 3}));
    m.setRow(1);
    m.setCol(20); // the end of a wrapped row stays on that row
    EXPECT_EQ(m.row(), 1);
    EXPECT_EQ(m.col(), 20);
    EXPECT_EQ(m.caretLineOffset(), (LineOffset{0, 40}));
    m.setRow(99);
    EXPECT_EQ(m.row(), 3);
    m.moveEnd(false);
    EXPECT_EQ(m.col(), 5);
    m.moveToCell(0, 500, false); // clamps to the row's end
    EXPECT_EQ(m.row(), 0);
    EXPECT_EQ(m.col(), 20);
}

TEST_F(Model, CaretStepsOverWholeCharacters)
{
    m.setText("a" + kHyo + "b\r\nc");
    m.moveRight(false);
    m.moveRight(false);
    EXPECT_EQ(m.col(), 3);
    m.moveLeft(false);
    EXPECT_EQ(m.col(), 1);
    m.setCol(2); // inside the character: back to its start
    EXPECT_EQ(m.col(), 1);

    m.moveEnd(false);
    m.moveRight(false); // CaretNextLine is on by default
    EXPECT_EQ(m.caretLineOffset(), (LineOffset{1, 0}));
    m.moveLeft(false);
    EXPECT_EQ(m.caretLineOffset(), (LineOffset{0, 4}));
    m.setCaretNextLine(false);
    m.moveRight(false);
    EXPECT_EQ(m.caretLineOffset(), (LineOffset{0, 4}));

    m.backspace();
    EXPECT_EQ(m.text(), "a" + kHyo + "\r\nc");
    m.backspace();
    EXPECT_EQ(m.text(), QByteArray("a\r\nc"));
    m.moveDocEnd(false);
    m.moveHome(false);
    m.backspace(); // joins the lines
    EXPECT_EQ(m.text(), QByteArray("ac"));
    m.moveHome(false);
    m.typeText(kA);
    m.moveHome(false);
    m.deleteForward();
    EXPECT_EQ(m.text(), QByteArray("ac"));
    EXPECT_TRUE(m.checkInvariants());
}

TEST_F(Model, FreeCaretFillsWithSpacesWhenTyping)
{
    m.setText("ab\r\nlonger line");
    m.setCaretFree(true);
    m.setCol(6);
    EXPECT_EQ(m.col(), 6);
    EXPECT_EQ(m.text(), QByteArray("ab\r\nlonger line")); // standing there changes nothing
    m.typeText("X");
    EXPECT_EQ(m.line(0), QByteArray("ab    X"));
    m.moveDown(false);
    m.moveUp(false);
    EXPECT_EQ(m.col(), 7);

    m.setCaretFree(false);
    m.setRow(0);
    m.setCol(50);
    EXPECT_EQ(m.col(), 7);
}

TEST_F(Model, OverwriteReplacesWholeCharactersAndAutoIndentKeepsTheIndent)
{
    m.setText("a" + kA + "c");
    m.setOverWrite(true);
    m.setCol(1);
    m.typeText("x"); // a single byte replaces a double-byte character
    EXPECT_EQ(m.text(), QByteArray("axc"));
    m.moveEnd(false);
    m.typeText("yz"); // at the line's end it appends
    EXPECT_EQ(m.text(), QByteArray("axcyz"));
    m.setOverWrite(false);

    m.setText("\t  indented");
    m.moveEnd(false);
    m.newLine();
    m.typeText("x");
    EXPECT_EQ(m.text(), QByteArray("\t  indented\r\n\t  x"));
    m.setCaretAutoIndent(false);
    m.newLine();
    EXPECT_EQ(m.text(), QByteArray("\t  indented\r\n\t  x\r\n"));
}

TEST_F(Model, ReadOnlyBlocksUserEditsButNotTheProgram)
{
    m.setText("abc");
    m.setReadOnly(true);
    m.typeText("x");
    m.backspace();
    m.deleteForward();
    m.newLine();
    EXPECT_EQ(m.text(), QByteArray("abc"));
    m.putLine(0, "changed");
    EXPECT_EQ(m.text(), QByteArray("changed"));
}

TEST_F(Model, CaretMovedIsReportedOncePerMove)
{
    m.setText("abc\r\ndef");
    caretMoves = 0;
    m.moveRight(false);
    EXPECT_EQ(caretMoves, 1);
    m.moveUp(false); // already on the first row: no move
    EXPECT_EQ(caretMoves, 1);
    m.putLine(0, "xyz"); // moves the caret to the next line
    EXPECT_EQ(caretMoves, 2);
}

TEST_F(Model, WordSelectionAndWordSteps)
{
    m.setText("<td class=\"x\">" + kA + kA + " end");
    m.selectWordAt(6);
    EXPECT_EQ(m.selText(), QByteArray("class"));
    m.selectWordAt(15);
    EXPECT_EQ(m.selText(), kA + kA);
    m.moveDocStart(false);
    m.moveWordRight(false);
    m.moveWordRight(false);
    EXPECT_EQ(m.col(), 4);
    m.moveWordLeft(false);
    EXPECT_EQ(m.col(), 1);
}

TEST_F(Model, TopRowStaysInItsRange)
{
    QByteArray text;
    for (int i = 0; i < 100; ++i)
        text += "line\r\n";
    m.setText(text);
    m.setVisibleRows(10);
    m.setTopRow(-5);
    EXPECT_EQ(m.topRow(), 0);
    m.setTopRow(1000);
    EXPECT_EQ(m.topRow(), 101 - 10);
    m.moveDocStart(false);
    m.setTopRow(50);
    m.ensureCaretVisible();
    EXPECT_EQ(m.topRow(), 0);
    m.moveDocEnd(false);
    m.ensureCaretVisible();
    EXPECT_EQ(m.topRow(), 91);
}

TEST_F(Model, RandomEditingWithWrapKeepsRowsRightAndUndoesToTheStart)
{
    std::mt19937 rng(2024);
    m.setWordWrap(true);
    m.setWrapByte(20);
    m.setUndoListMax(1000000);
    QByteArray start = "<html>\r\n\t<body>" + QByteArray(50, 'w') + kA + kHyo + "\r\n</html>";
    m.setText(start);
    for (int i = 0; i < 4000; ++i) {
        switch (rng() % 10) {
        case 0: m.typeText("x"); break;
        case 1: m.typeText(kA); break;
        case 2: m.typeText("\t"); break;
        case 3: m.newLine(); break;
        case 4: m.backspace(); break;
        case 5: m.deleteForward(); break;
        case 6: m.setSelStart(rng() % (m.document().length() + 1)); break;
        case 7: m.setSelLength(rng() % 30); break;
        case 8: m.moveRows(static_cast<int>(rng() % 5) - 2, rng() % 2); break;
        case 9: m.setWrapByte(20 + rng() % 5); break;
        }
        if (i % 200 == 0) {
            ASSERT_TRUE(m.checkInvariants()) << "step " << i;
        }
    }
    ASSERT_TRUE(m.checkInvariants());
    while (m.canUndo())
        m.undo();
    EXPECT_EQ(m.text(), start);
    ASSERT_TRUE(m.checkInvariants());
}

namespace {

// One short line in an encoding: a, あ, 漢, half-width ｱ, a byte that starts
// no character, b. Every character stop, and the column the user is told there.
struct EncodedLine {
    Encoding encoding;
    const char* name;
    QByteArray bytes;
    std::vector<Pos> stops;
    std::vector<Pos> columns;
};

std::vector<EncodedLine> encodedLines()
{
    return {
        {Encoding::Utf8,
         "UTF-8",
         QByteArray::fromHex("61 e38182 e6bca2 efbdb1 ff 62"),
         {0, 1, 4, 7, 10, 11, 12},
         {0, 1, 3, 5, 6, 7, 8}},
        {Encoding::EucJp,
         "EUC-JP",
         QByteArray::fromHex("61 a4a2 b4c1 8eb1 80 62"),
         {0, 1, 3, 5, 7, 8, 9},
         {0, 1, 3, 5, 6, 7, 8}},
        {Encoding::ShiftJis,
         "Shift-JIS",
         QByteArray::fromHex("61 82a0 8abf b1 80 62"),
         {0, 1, 3, 5, 6, 7, 8},
         {0, 1, 3, 5, 6, 7, 8}},
    };
}

} // namespace

TEST_F(Model, CaretStopsAndColumnsFollowTheEncoding)
{
    for (const EncodedLine& c : encodedLines()) {
        m.setEncoding(c.encoding);
        m.setText(c.bytes + "\r\n");
        for (size_t i = 0; i < c.stops.size(); ++i) {
            EXPECT_EQ(m.caretPosition(), c.stops[i]) << c.name << " right, stop " << i;
            EXPECT_EQ(m.col(), c.columns[i]) << c.name << " right, stop " << i;
            m.moveRight(false);
        }
        EXPECT_EQ(m.caretLineOffset(), (LineOffset{1, 0})) << c.name;
        m.moveLeft(false);
        for (size_t i = c.stops.size(); i-- > 0;) {
            EXPECT_EQ(m.caretPosition(), c.stops[i]) << c.name << " left, stop " << i;
            m.moveLeft(false);
        }

        // A column inside a wide character finds its start.
        m.setCol(4);
        EXPECT_EQ(m.caretPosition(), c.stops[2]) << c.name;
        m.select(c.stops[1], c.stops[3]);
        EXPECT_EQ(m.selStartCol(), 1) << c.name;
        EXPECT_EQ(m.selEndCol(), 4) << c.name; // the last cell of 漢
    }
}

TEST_F(Model, DeleteAndBackspaceRemoveWholeCharactersInEveryEncoding)
{
    for (const EncodedLine& c : encodedLines()) {
        m.setEncoding(c.encoding);
        for (size_t i = 0; i + 1 < c.stops.size(); ++i) {
            QByteArray expected = c.bytes;
            expected.remove(c.stops[i], c.stops[i + 1] - c.stops[i]);

            m.setText(c.bytes);
            m.setSelStart(c.stops[i]);
            m.deleteForward();
            EXPECT_EQ(m.text().toHex(' '), expected.toHex(' ')) << c.name << " Delete at " << c.stops[i];

            m.setText(c.bytes);
            m.setSelStart(c.stops[i + 1]);
            m.backspace();
            EXPECT_EQ(m.text().toHex(' '), expected.toHex(' ')) << c.name << " Backspace at " << c.stops[i + 1];
            EXPECT_EQ(m.caretPosition(), c.stops[i]) << c.name;
        }
    }
}

// Shift-JIS rows are found by jumping a row's width of bytes at a time; they
// must be where a walk over every character puts them, in lines of lead-range
// bytes (whose pairing decides the cut), kana, ASCII and tabs, short and long.
TEST_F(Model, ShiftJisRowsAreWhereACharacterWalkPutsThem)
{
    const char pool[] = {'a', '<', ' ', '\t', '\x81', '\x82', '\x93', '\xfa', '\xe0', '\xfc', '\xb1', '\x5c', '\x40'};
    std::mt19937 rng(18);
    m.setWordWrap(true);
    m.setTabSpaceCount(4);
    for (int round = 0; round < 300; ++round) {
        const int wrap = 20 + int(rng() % 40); // the narrowest wrap the editor takes is 20
        const Pos length = round % 50 == 0 ? 9000 + Pos(rng() % 3000) : Pos(rng() % 200);
        const bool tabs = rng() % 2;
        QByteArray line;
        for (Pos i = 0; i < length; ++i) {
            char c = pool[rng() % sizeof pool];
            line.append(c == '\t' && !tabs ? 'b' : c);
        }
        std::vector<Pos> starts{0};
        int col = 0;
        for (Pos i = 0; i < line.size();) {
            int bytes = 1;
            int w = cellWidthAt(Encoding::ShiftJis, line.constData(), Pos(line.size()), Pos(i), col, 4, &bytes);
            if (col + w > wrap && col > 0) {
                starts.push_back(i);
                col = 0;
                if (line.at(qsizetype(i)) == '\t')
                    w = 4;
            }
            col += w;
            i += bytes;
        }
        m.setWrapByte(wrap);
        m.setText(line + "\r\nnext");
        ASSERT_EQ(m.rows().rowsOfLine(0), int(starts.size()))
            << "round " << round << " tabs " << tabs << " wrap " << wrap;
        for (size_t row = 1; row < starts.size(); ++row)
            ASSERT_EQ(m.rows().rowStartOffset(int(row)), starts[row]) << "round " << round << " row " << row;
    }
}

// A large text is laid out in parts at once, on every core; the rows must
// come out in the lines' order all the same.
TEST_F(Model, ALargeTextIsLaidOutLineByLineInOrder)
{
    m.setWordWrap(true);
    m.setWrapByte(20);
    // Line k has k % 4 + 1 rows: 1..20 cells, then 21..40, 41..60, 61..80.
    QByteArray text;
    const int lines = 300000;
    for (int k = 0; k < lines; ++k) {
        text += QByteArray(20 * (k % 4) + 1 + k % 7, 'a');
        if (k + 1 < lines)
            text += "\r\n";
    }
    m.setText(text);
    ASSERT_EQ(m.rows().rowCount(), lines / 4 * (1 + 2 + 3 + 4));
    for (int k : {0, 1, 2, 3, lines / 2 - 1, lines / 2, lines / 2 + 1, lines - 1})
        EXPECT_EQ(m.rows().firstRowOfLine(k), k / 4 * 10 + (k % 4) * (k % 4 + 1) / 2) << "line " << k;
}

// Three copies of the line take 24 cells: at 20 the wrap comes before the
// third 漢 (cells 19-20), whatever its bytes.
TEST_F(Model, WrapCountsCellsAndCutsBetweenCharacters)
{
    m.setWordWrap(true);
    m.setWrapByte(20);
    for (const EncodedLine& c : encodedLines()) {
        m.setEncoding(c.encoding);
        m.setText(c.bytes + c.bytes + c.bytes);
        const Pos unit = c.bytes.size();
        ASSERT_EQ(m.rows().rowCount(), 2) << c.name;
        EXPECT_EQ(m.rows().rowStartOffset(1), 2 * unit + c.stops[2]) << c.name;
        m.moveDocEnd(false);
        EXPECT_EQ(m.row(), 1) << c.name;
        EXPECT_EQ(m.col(), 24 - 19) << c.name;
    }
}

// In Shift-JIS every double-byte character is part of a word, the full-width
// space too; the other encodings split words at the full-width space.
TEST_F(Model, WordSelectionFollowsTheEncodingsDelimiters)
{
    struct Case {
        Encoding encoding;
        QByteArray bytes; // x=漢　字: one word in every encoding, as Shift-JIS reads it
        Pos at;           // inside 漢
        QByteArray word;
        Pos lastWordStart;
    };
    const Case cases[] = {
        {Encoding::ShiftJis, QByteArray::fromHex("783d 8abf 8140 8e9a"), 3, QByteArray::fromHex("8abf 8140 8e9a"), 2},
        {Encoding::EucJp, QByteArray::fromHex("783d b4c1 a1a1 bbfa"), 3, QByteArray::fromHex("b4c1 a1a1 bbfa"), 2},
        {Encoding::Utf8, QByteArray::fromHex("783d e6bca2 e38080 e5ad97"), 3,
         QByteArray::fromHex("e6bca2 e38080 e5ad97"), 2},
    };
    for (const Case& c : cases) {
        m.setEncoding(c.encoding);
        m.setText(c.bytes);
        m.selectWordAt(c.at);
        EXPECT_EQ(m.selText().toHex(' '), c.word.toHex(' ')) << encodingName(c.encoding).toStdString();
        m.moveDocEnd(false);
        m.moveWordLeft(false);
        EXPECT_EQ(m.caretPosition(), c.lastWordStart) << encodingName(c.encoding).toStdString();
    }
}

TEST_F(Model, ChangingTheEncodingKeepsTheBytesAndMovesTheCaretOntoABoundary)
{
    m.setWordWrap(true);
    m.setWrapByte(20);
    // 10 x あ in UTF-8: 30 bytes, 20 cells, one row; as Shift-JIS 30 cells.
    QByteArray text;
    for (int i = 0; i < 10; ++i)
        text += QByteArray::fromHex("e38182");
    m.setText(text);
    m.setModified(false);
    m.setSelStart(2); // a boundary in Shift-JIS: E3 81 | 82 E3 | ...
    EXPECT_EQ(m.rows().rowCount(), 2);

    m.setEncoding(Encoding::Utf8);
    EXPECT_EQ(m.text(), text);
    EXPECT_EQ(m.rows().rowCount(), 1);
    EXPECT_EQ(m.caretPosition(), 0);
    EXPECT_FALSE(m.modified());
    EXPECT_TRUE(m.checkInvariants());
}

// A page opens in the encoding its bytes are in, and deleting one character
// of it and saving changes only that character's bytes, whatever the encoding.
TEST(ModelLoading, APageOpensInItsOwnEncodingAndSavesOnlyTheEditedBytes)
{
    const QString page = QStringLiteral(u"<p>日本語のページ</p>\n<p>ｶﾅ</p>\n");
    struct Case {
        Encoding encoding;
        QByteArray prefix; // before the page, e.g. a byte-order mark
    };
    const Case cases[] = {
        {Encoding::ShiftJis, {}},
        {Encoding::EucJp, {}},
        {Encoding::Utf8, {}},
        {Encoding::Utf8, "\xEF\xBB\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(encodingName(c.encoding).toStdString() + (c.prefix.isEmpty() ? "" : " with a BOM"));
        QTemporaryDir dir;
        const QString path = dir.filePath("page.html");
        const QByteArray file = c.prefix + fromUnicode(c.encoding, page);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        EditorModel m;
        m.loadFromFile(path);
        EXPECT_EQ(m.encoding(), c.encoding);
        // Delete "本": the caret at its first byte (a line end counts two bytes
        // in the text, one in this LF file, but 本 is on the first line).
        const Pos at = c.prefix.size() + fromUnicode(c.encoding, page.left(4)).size();
        const Pos length = fromUnicode(c.encoding, page.mid(4, 1)).size();
        m.setSelStart(at);
        m.deleteForward();
        m.saveToFile(path);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), file.left(at) + file.mid(at + length));
        // A new document after it is Shift-JIS again.
        m.clear();
        EXPECT_EQ(m.encoding(), Encoding::ShiftJis);
    }
}

// ---- File encodings: every kind of page, conversions and their undo ----

namespace {

QByteArray utf16Bytes(const QString& text, bool littleEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char low = char(u & 0xFF);
        const char high = char(u >> 8);
        out.append(littleEndian ? low : high);
        out.append(littleEndian ? high : low);
    }
    return out;
}

QByteArray fileContents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Each page is written as a file in its encoding (by hand where it is
// converted), opened, checked for what was detected and how it reads, has
// "字" typed between "本" and "語", and is saved: the file must be the
// original with only that character's bytes added.
TEST(FileEncodings, EachPageOpensReadableAndSavesOnlyTheTypedBytes)
{
    struct Case {
        const char* name;
        FileEncoding encoding;
        QString page;          // the text as the user reads it (line ends as in the file)
        QByteArray file;       // the original bytes
        QByteArray typedBytes; // "字" as the file holds it
        QByteArray around;     // "本語" as the file holds it; 字 goes between
        EncodingEvidence decidedBy;
    };
    const QString declared = QStringLiteral(u"<meta charset=\"%1\">\r\n<p>日本語</p>\r\n");
    const QString plainLf = QStringLiteral(u"<p>日本語</p>\n<p>ｶﾅ</p>\n");
    const QString plainCrLf = QStringLiteral(u"<p>日本語</p>\r\n");
    const QByteArray esc = "\x1b";
    const Case cases[] = {
        {"Shift-JIS, declared, CR LF", FileEncoding::ShiftJis, declared.arg("Shift_JIS"),
         fromUnicode(Encoding::ShiftJis, declared.arg("Shift_JIS")), "\x8e\x9a", "\x96\x7b\x8c\xea",
         EncodingEvidence::Declaration},
        {"EUC-JP, undeclared, LF", FileEncoding::EucJp, plainLf, fromUnicode(Encoding::EucJp, plainLf), "\xbb\xfa",
         "\xcb\xdc\xb8\xec", EncodingEvidence::Bytes},
        {"UTF-8, declared, CR LF", FileEncoding::Utf8, declared.arg("utf-8"), declared.arg("utf-8").toUtf8(),
         "\xe5\xad\x97", "\xe6\x9c\xac\xe8\xaa\x9e", EncodingEvidence::Declaration},
        {"UTF-8 with a BOM, LF", FileEncoding::Utf8, QStringLiteral(u"\uFEFF") + plainLf,
         "\xef\xbb\xbf" + plainLf.toUtf8(), "\xe5\xad\x97", "\xe6\x9c\xac\xe8\xaa\x9e",
         EncodingEvidence::ByteOrderMark},
        {"ISO-2022-JP, declared, LF", FileEncoding::Iso2022Jp,
         QStringLiteral(u"<meta charset=\"iso-2022-jp\">\n<p>日本語</p>\n"),
         "<meta charset=\"iso-2022-jp\">\n<p>" + esc + "$BF|K\\8l" + esc + "(B</p>\n", ";z", "K\\8l",
         EncodingEvidence::Declaration},
        {"ISO-2022-JP, undeclared, CR LF", FileEncoding::Iso2022Jp, plainCrLf,
         "<p>" + esc + "$BF|K\\8l" + esc + "(B</p>\r\n", ";z", "K\\8l", EncodingEvidence::Bytes},
        {"UTF-16LE with a BOM, CR LF", FileEncoding::Utf16Le, plainCrLf, "\xff\xfe" + utf16Bytes(plainCrLf, true),
         utf16Bytes(QStringLiteral(u"字"), true), utf16Bytes(QStringLiteral(u"本語"), true),
         EncodingEvidence::ByteOrderMark},
        {"UTF-16BE with a BOM, LF", FileEncoding::Utf16Be, plainLf, "\xfe\xff" + utf16Bytes(plainLf, false),
         utf16Bytes(QStringLiteral(u"字"), false), utf16Bytes(QStringLiteral(u"本語"), false),
         EncodingEvidence::ByteOrderMark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("page.html");
        writeBytes(path, c.file);

        EditorModel m;
        m.loadFromFile(path);
        const TextDocument& doc = m.document();
        EXPECT_EQ(m.fileEncoding(), c.encoding);
        EXPECT_EQ(doc.findings().detected.decidedBy, c.decidedBy);
        EXPECT_TRUE(doc.findings().roundTripExact);
        EXPECT_FALSE(doc.awaitsAgreement());
        EXPECT_EQ(toUnicode(m.encoding(), m.text()), QString(c.page).replace(QRegularExpression("\r?\n"), "\r\n"));

        const Encoding held = m.encoding();
        const Pos at = m.text().indexOf(fromUnicode(held, QStringLiteral(u"本語")))
            + fromUnicode(held, QStringLiteral(u"本")).size();
        m.setSelStart(at);
        m.typeText(fromUnicode(held, QStringLiteral(u"字")));
        const QString saved = dir.filePath("saved.html");
        m.saveToFile(saved);

        const qsizetype fileAt = c.file.indexOf(c.around) + c.around.size() / 2;
        ASSERT_GT(fileAt, 0);
        EXPECT_EQ(fileContents(saved), c.file.left(fileAt) + c.typedBytes + c.file.mid(fileAt));
    }
}

TEST(FileEncodings, PureAsciiAndNewTextsTakeTheDefaultAndAForcedEncodingWins)
{
    QTemporaryDir dir;
    const QString ascii = dir.filePath("ascii.html");
    writeBytes(ascii, "<p>plain</p>\n");
    const QString sjis = dir.filePath("sjis.html");
    writeBytes(sjis, "<meta charset=\"Shift_JIS\">\x93\xfa\x96\x7b");

    EditorModel m;
    int formatChanges = 0;
    m.onFormatChanged = [&] { ++formatChanges; };
    m.setDefaultEncoding(FileEncoding::Utf8);
    m.loadFromFile(ascii);
    EXPECT_EQ(m.fileEncoding(), FileEncoding::Utf8);
    EXPECT_EQ(m.document().findings().detected.decidedBy, EncodingEvidence::Default);
    m.clear();
    EXPECT_EQ(m.fileEncoding(), FileEncoding::Utf8);
    EXPECT_EQ(m.encoding(), Encoding::Utf8);

    // Reopened in another encoding: the bytes read by its rules, and the
    // declaration no longer agrees.
    m.loadFromFile(sjis, FileEncoding::EucJp);
    EXPECT_EQ(m.fileEncoding(), FileEncoding::EucJp);
    EXPECT_TRUE(m.document().findings().forced);
    EXPECT_FALSE(m.document().findings().detected.declarationAgrees);
    EXPECT_TRUE(m.declarationDisagrees());
    EXPECT_EQ(formatChanges, 3);

    // The converted encodings are no default: nothing pure ASCII needs them.
    m.setDefaultEncoding(FileEncoding::Utf16Le);
    EXPECT_EQ(m.defaultEncoding(), FileEncoding::ShiftJis);
}

// ESC ( J and a missing final ESC ( B do not come back as they were: the
// document says what would change and waits for the user.
TEST(FileEncodings, AnInexactIso2022JpFileAwaitsAgreement)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("jis.html");
    writeBytes(path, "\x1b(Jyen\x1b$BF|K\\");
    EditorModel m;
    m.loadFromFile(path);
    const TextDocument& doc = m.document();
    EXPECT_EQ(m.fileEncoding(), FileEncoding::Iso2022Jp);
    EXPECT_FALSE(doc.findings().roundTripExact);
    EXPECT_TRUE(doc.findings().changeSummary.contains("ESC ( J")) << doc.findings().changeSummary.toStdString();
    EXPECT_TRUE(doc.awaitsAgreement());
    m.document().agreeToChanges();
    EXPECT_FALSE(doc.awaitsAgreement());
}

TEST(FileEncodings, AConversionListsWhatTheTargetCannotHoldWithLineAndColumn)
{
    EditorModel m;
    m.setEncoding(Encoding::Utf8);
    // é is wide here (ambiguous width), so the emoji after it starts at cell 3.
    m.setText(QStringLiteral(u"abc\r\n\txé😀漢\r\n").toUtf8());
    const ConversionPlan plan = m.planConversion(FileEncoding::ShiftJis);
    EXPECT_TRUE(plan.possible());
    ASSERT_EQ(plan.unheldCount, 2);
    ASSERT_EQ(plan.unheld.size(), 2);
    EXPECT_EQ(plan.unheld[0].line, 1);
    EXPECT_EQ(plan.unheld[0].column, 2);
    EXPECT_EQ(plan.unheld[0].codePoint, U'é');
    EXPECT_EQ(plan.unheld[1].column, 4);
    EXPECT_EQ(plan.unheld[1].codePoint, U'😀');
    EXPECT_EQ(plan.unheld[1].bytes, QByteArray("\xf0\x9f\x98\x80"));
    EXPECT_EQ(plan.text, QByteArray("abc\r\n\tx&#233;&#128512;\x8a\xbf\r\n"));
    // Planning changes nothing.
    EXPECT_EQ(m.fileEncoding(), FileEncoding::Utf8);
    EXPECT_FALSE(m.canUndo());

    // EUC-JP holds é and 丂 in JIS X 0212; the ISO-2022-JP browsers read
    // has no escape for that set, so there they are listed. Half-width ｱ
    // goes under ESC ( I either way.
    m.setText(QStringLiteral(u"café丂ｱ").toUtf8());
    const ConversionPlan euc = m.planConversion(FileEncoding::EucJp);
    EXPECT_EQ(euc.unheldCount, 0);
    EXPECT_EQ(euc.text, QByteArray("caf\x8f\xab\xb1\x8f\xb0\xa1\x8e\xb1"));
    const ConversionPlan jis = m.planConversion(FileEncoding::Iso2022Jp);
    ASSERT_EQ(jis.unheld.size(), 2);
    EXPECT_EQ(jis.unheld[0].codePoint, U'é');
    EXPECT_EQ(jis.unheld[1].codePoint, U'丂');
    EXPECT_EQ(jis.unheld[1].column, 5);
    EXPECT_EQ(jis.text, QByteArray("caf&#233;&#19970;\x8e\xb1"));

    // A byte-order mark is left out where the target has none of its own.
    m.setText("\xEF\xBB\xBFok");
    EXPECT_EQ(m.planConversion(FileEncoding::ShiftJis).text, QByteArray("ok"));
    EXPECT_EQ(m.planConversion(FileEncoding::Utf16Le).text, QByteArray("ok"));

    // The list stops at 100; the count goes on.
    m.setText(QString(150, QChar(u'€')).toUtf8());
    const ConversionPlan many = m.planConversion(FileEncoding::EucJp);
    EXPECT_EQ(many.unheldCount, 150);
    EXPECT_EQ(many.unheld.size(), ConversionPlan::kListLimit);
    EXPECT_EQ(many.unheld.last().column, 99 * 2);
}

// Bytes that are no character have nothing to convert to: they are listed
// and the conversion does not happen.
TEST(FileEncodings, InvalidBytesAreListedAndStopTheConversion)
{
    EditorModel m;
    m.setText("ok\r\na\x82\r\n\x80z");
    const ConversionPlan plan = m.planConversion(FileEncoding::Utf8);
    EXPECT_FALSE(plan.possible());
    ASSERT_EQ(plan.invalidCount, 2);
    EXPECT_EQ(plan.invalid[0].line, 1);
    EXPECT_EQ(plan.invalid[0].column, 1);
    EXPECT_EQ(plan.invalid[0].bytes, QByteArray("\x82"));
    EXPECT_EQ(plan.invalid[1].line, 2);
    EXPECT_EQ(plan.invalid[1].column, 0);
    const QByteArray before = m.text();
    m.convert(plan, false);
    EXPECT_EQ(m.text(), before);
    EXPECT_EQ(m.fileEncoding(), FileEncoding::ShiftJis);
    EXPECT_FALSE(m.canUndo());
}

// One undo takes back the new bytes, the declaration and the encoding
// together, and each line keeps its own line end through both.
TEST(FileEncodings, UndoOfAConversionGivesBackTheBytesAndTheEncoding)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    const QByteArray original = QStringLiteral(u"<meta charset=\"utf-8\">\r\n<p>日本語</p>\n<p>ｶﾅ</p>\r\n").toUtf8();
    writeBytes(path, original);
    const QString out = dir.filePath("out.html");

    EditorModel m;
    int formatChanges = 0;
    m.onFormatChanged = [&] { ++formatChanges; };
    m.loadFromFile(path);
    ASSERT_EQ(m.fileEncoding(), FileEncoding::Utf8);
    ASSERT_TRUE(m.document().lineEndsMixed());
    const QByteArray held = m.text();
    formatChanges = 0;
    m.setSelStart(m.document().lineStart(1) + 3);

    struct Target {
        FileEncoding encoding;
        QByteArray file;
    };
    const QString converted = QStringLiteral(u"<meta charset=\"%1\">\r\n<p>日本語</p>\n<p>ｶﾅ</p>\r\n");
    const Target targets[] = {
        {FileEncoding::ShiftJis, fromUnicode(Encoding::ShiftJis, converted.arg("Shift_JIS"))},
        {FileEncoding::Iso2022Jp,
         "<meta charset=\"ISO-2022-JP\">\r\n<p>\x1b$BF|K\\8l\x1b(B</p>\n<p>\x1b(I6E\x1b(B</p>\r\n"},
        {FileEncoding::Utf16Be, "\xfe\xff" + utf16Bytes(converted.arg("UTF-16BE"), false)},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(charsetName(t.encoding).toStdString());
        m.convert(m.planConversion(t.encoding), true);
        EXPECT_EQ(m.fileEncoding(), t.encoding);
        EXPECT_TRUE(m.modified());
        EXPECT_FALSE(m.declarationDisagrees());
        m.saveToFile(out);
        EXPECT_EQ(fileContents(out), t.file);

        m.undo();
        EXPECT_EQ(m.text(), held);
        EXPECT_EQ(m.fileEncoding(), FileEncoding::Utf8);
        EXPECT_EQ(m.caretLineOffset().line, 1); // where the conversion left it
        m.saveToFile(out);
        EXPECT_EQ(fileContents(out), original);

        m.redo();
        EXPECT_EQ(m.fileEncoding(), t.encoding);
        m.saveToFile(out);
        EXPECT_EQ(fileContents(out), t.file);
        m.undo();
        EXPECT_TRUE(m.checkInvariants());
    }
    EXPECT_EQ(formatChanges, 12);
}

namespace {

// A random text of lines, with double-byte characters and blanks.
QByteArray randomLines(std::mt19937& rng)
{
    static const QByteArray pieces[] = {"a", "b", "ab", " ", kA, kHyo, "\r\n", "<td>"};
    QByteArray text;
    for (int n = int(rng() % 60); n-- > 0;)
        text += pieces[rng() % std::size(pieces)];
    return text;
}

} // namespace

// A replace-all made in place against the same spots replaced one by one in a
// plain string, and against the change made as one replaced span (the way a
// replace-all went before): the bytes, the line index and the rows, the
// caret, and undo and redo, wherever the gap stands and whatever each spot
// held (spots of different lengths grow the text in some places and shrink
// it in others).
TEST(ReplaceSpots, AgreeWithTheWholeNewTextWhereverTheGapStands)
{
    static const QByteArray replacements[] = {"", "Z", "<td class=\"x\">", kA, "ab"};
    std::mt19937 rng(18);
    int made = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const QByteArray original = randomLines(rng);
        EditorModel m;
        EditorModel before;
        for (EditorModel* model : {&m, &before}) {
            model->setWordWrap(round % 2 == 0);
            model->setWrapByte(20);
            model->setText(original);
        }
        // Leaves the gap at a random place.
        const Pos gap = Pos(rng() % quint32(original.size() + 1));
        m.document().insert(m.document().snapToBoundary(gap), "x");
        m.undo();

        BlockVector<Pos> starts, lengths;
        for (Pos at = Pos(rng() % 4); at < original.size(); at += 1 + Pos(rng() % 8)) {
            Pos len = Pos(rng() % 4);
            while (len > 0
                   && (at + len > original.size() || original.mid(at, len).contains('\r')
                       || original.mid(at, len).contains('\n')))
                --len;
            if (original.at(qsizetype(at)) == '\n')
                continue;
            starts.push_back(at);
            lengths.push_back(len);
            at += len;
        }
        if (starts.empty())
            continue;
        const QByteArray& replacement = replacements[rng() % std::size(replacements)];
        QByteArray expected = original;
        for (size_t k = starts.size(); k-- > 0;)
            expected.replace(starts[k], lengths[k], replacement);

        ASSERT_TRUE(m.replaceSpots(starts, lengths, replacement));
        before.replaceChanged(expected);
        ++made;
        ASSERT_EQ(m.text(), expected);
        EXPECT_TRUE(m.checkInvariants());
        EXPECT_EQ(m.caretPosition(), before.caretPosition());
        EXPECT_EQ(m.canUndo(), before.canUndo());
        if (!before.canUndo())
            continue; // every spot held the replacement already
        m.undo();
        before.undo();
        ASSERT_EQ(m.text(), original);
        EXPECT_TRUE(m.checkInvariants());
        EXPECT_EQ(m.caretPosition(), before.caretPosition());
        m.redo();
        before.redo();
        ASSERT_EQ(m.text(), expected);
        EXPECT_TRUE(m.checkInvariants());
        EXPECT_EQ(m.caretPosition(), before.caretPosition());
        EXPECT_EQ(m.rows().rowCount(), before.rows().rowCount());
    }
    EXPECT_GT(made, 300);
}

// Where one pass would not be sound, nothing changes and the caller builds
// the whole new text instead.
TEST(ReplaceSpots, RefuseWhatOnePassCannotMake)
{
    struct Case {
        const char* name;
        QByteArray text;
        BlockVector<Pos> starts, lengths;
        QByteArray replacement;
    } cases[] = {
        {"spots out of order", "abcabc", {3, 0}, {1, 1}, "x"},
        {"spots overlapping", "abcabc", {0, 1}, {2, 1}, "x"},
        {"a spot past the end", "abc", {2}, {2}, "x"},
        {"a spot holding a line end", "ab\r\ncd", {1}, {3}, "x"},
        {"a spot between CR and LF", "ab\r\ncd", {3}, {0}, "x"},
        {"a replacement holding a line end", "abc", {1}, {1}, "x\ny"},
        {"a replacement holding a CR", "abc", {1}, {1}, "x\r"},
        {"no spots", "abc", {}, {}, "x"},
        {"lengths missing", "abc", {0, 2}, {1}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorModel m;
        m.setText(c.text);
        EXPECT_FALSE(m.replaceSpots(c.starts, c.lengths, c.replacement));
        EXPECT_EQ(m.text(), normalizeLineEnds(c.text));
        EXPECT_FALSE(m.canUndo());
    }
    // A document that keeps each line's own end.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.html"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ab\ncd\r\n");
    f.close();
    EditorModel m;
    m.loadFromFile(path);
    ASSERT_TRUE(m.document().lineEndsMixed());
    EXPECT_FALSE(m.replaceSpots({0}, {1}, "x"));
    EXPECT_EQ(m.text(), QByteArray("ab\r\ncd\r\n"));
}

// The pass works inside the gap: where the text grows in one part and
// shrinks in another by more than the spare room, the room must be made for
// the largest growth on the way, not only for the growth in all.
TEST(ReplaceSpots, MakeRoomForTheLargestGrowthOnTheWay)
{
    constexpr int kSpots = 2000;
    QByteArray longSpots, shortSpots;
    std::vector<Pos> longStarts, shortStarts;
    for (int i = 0; i < kSpots; ++i) {
        longStarts.push_back(longSpots.size());
        longSpots += QByteArray(30, 'L') + "\r\n";
        shortStarts.push_back(shortSpots.size());
        shortSpots += "s-";
    }
    const QByteArray replacement(10, 'R');
    struct Case {
        const char* name;
        bool shrinkFirst;
        bool gapAtStart;
    } cases[] = {
        {"growing, then shrinking, filled from the front", false, true},
        {"growing, then shrinking, filled from the back", false, false},
        {"shrinking, then growing, filled from the front", true, true},
        {"shrinking, then growing, filled from the back", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray& head = c.shrinkFirst ? longSpots : shortSpots;
        const QByteArray& tail = c.shrinkFirst ? shortSpots : longSpots;
        const QByteArray original = head + tail;
        BlockVector<Pos> starts, lengths;
        for (Pos s : c.shrinkFirst ? longStarts : shortStarts) {
            starts.push_back(s);
            lengths.push_back(c.shrinkFirst ? 30 : 1);
        }
        for (Pos s : c.shrinkFirst ? shortStarts : longStarts) {
            starts.push_back(head.size() + s);
            lengths.push_back(c.shrinkFirst ? 1 : 30);
        }
        QByteArray expected = original;
        for (size_t k = starts.size(); k-- > 0;)
            expected.replace(starts[k], lengths[k], replacement);

        EditorModel m;
        m.setText(original);
        if (c.gapAtStart) {
            m.document().insert(0, "x");
            m.undo();
        }
        ASSERT_TRUE(m.replaceSpots(starts, lengths, replacement));
        EXPECT_EQ(m.text(), expected);
        EXPECT_TRUE(m.checkInvariants());
        m.undo();
        EXPECT_EQ(m.text(), original);
        m.redo();
        EXPECT_EQ(m.text(), expected);
    }
}
