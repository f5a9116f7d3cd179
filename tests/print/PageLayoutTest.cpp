#include "print/PageLayout.h"

#include <QByteArrayList>
#include <QList>
#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(PageLayout, MillimetresToPixelsRoundHalvesToEven)
{
    struct Case {
        int tenths, dpi, pixels;
    };
    const Case cases[] = {
        {100, 600, 236}, {50, 600, 118}, {100, 300, 118}, {50, 300, 59}, {127, 1, 0},
        {381, 1, 2},     {635, 1, 2},    {-381, 1, -2},   {0, 600, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mmToPixel(c.tenths, c.dpi), c.pixels) << c.tenths << " at " << c.dpi;
}

TEST(PageLayout, MetricsOfDefaultSettings)
{
    const PageMetrics at600 = PageMetrics::from({}, 600, 600);
    EXPECT_EQ(at600.left, 236);
    EXPECT_EQ(at600.top, 236);
    EXPECT_EQ(at600.gap, 118);
    const PageMetrics at300 = PageMetrics::from({}, 300, 300);
    EXPECT_EQ(at300.left, 118);
    EXPECT_EQ(at300.gap, 59);
    PageLayoutSettings odd;
    odd.printColMax = -1; // would divide by zero
    odd.printRowMax = -3;
    const PageMetrics m = PageMetrics::from(odd, 600, 600);
    EXPECT_EQ(m.colMax, 0);
    EXPECT_EQ(m.rowsPerPage, 1);
}

TEST(PageLayout, CutsLongLinesIntoRowsOfColMaxPlusOneBytes)
{
    struct Case {
        qsizetype length;
        int colMax;
        qsizetype width;
        bool measured;
    };
    const Case cases[] = {
        {0, 80, 0, false},   {1, 80, 1, false}, {2, 80, 2, true}, {80, 80, 80, true}, {81, 80, 81, true},
        {162, 80, 81, true}, {1, 0, 1, true},   {3, -1, 1, true}, {0, -1, 0, false},
    };
    for (const Case& c : cases) {
        const LineCut cut = cutLine(c.length, c.colMax);
        EXPECT_EQ(cut.width, c.width) << c.length << "/" << c.colMax;
        EXPECT_EQ(cut.measured, c.measured) << c.length << "/" << c.colMax;
    }
}

TEST(PageLayout, PiecesBetweenTabsStartAtTheEditorsTabStops)
{
    struct Case {
        QByteArray row;
        int tabWidth;
        QList<RowPiece> pieces;
    };
    const Case cases[] = {
        {"a\tb", 4, {{0, 1, 0}, {2, 1, 4}}},
        {"\tx", 8, {{1, 1, 8}}},
        {"abcd\te", 4, {{0, 4, 0}, {5, 1, 8}}}, // a tab on a stop goes to the next one
        {"ab\t\tc", 4, {{0, 2, 0}, {4, 1, 8}}},
        {"\x82\xA0\tb", 4, {{0, 2, 0}, {3, 1, 4}}}, // あ takes two cells
        {"\xB6\tb", 4, {{0, 1, 0}, {2, 1, 4}}},     // ｶ takes one
        {"a\t", 4, {{0, 1, 0}}},
        {"\t\t", 4, {{0, 0, 0}}},
        {"", 4, {{0, 0, 0}}},
        {"no tab", 4, {{0, 6, 0}}},
    };
    for (const Case& c : cases) {
        QList<RowPiece> pieces;
        forEachRowPiece(c.row, c.tabWidth, [&](const RowPiece& p) { pieces.append(p); });
        EXPECT_EQ(pieces, c.pieces) << c.row.toHex(' ').constData();
    }
}

// Records the pages as the layout makes them; every measured line is 50 high.
struct Recorder : PageSink {
    struct Row {
        int x, y;
        QByteArray bytes;
    };
    QList<QList<Row>> pages{QList<Row>{}};
    int cancelAfterLines = -1;
    int linesAsked = 0;

    void newPage() override { pages.append(QList<Row>{}); }
    void drawRow(int x, int y, QByteArrayView bytes) override { pages.last().append(Row{x, y, bytes.toByteArray()}); }
    int textHeight(QByteArrayView) override { return 50; }
    int cellWidth() override { return 30; }
    bool cancelled() override { return cancelAfterLines >= 0 && linesAsked++ >= cancelAfterLines; }
};

PageMetrics metrics(int rowMax, int colMax = 80)
{
    PageMetrics m;
    m.top = 236;
    m.left = 236;
    m.gap = 118;
    m.rowsPerPage = std::max(rowMax, 1);
    m.colMax = std::max(colMax, 0);
    return m;
}

bool layOut(const QByteArrayList& lines, const PageMetrics& m, Recorder& r, int first = 0, int last = -2)
{
    if (last == -2)
        last = int(lines.size()) - 1;
    return layOutLines([&](int i) { return lines.at(i); }, first, last, m, r);
}

TEST(PageLayout, FillsPagesWithRowMaxRows)
{
    struct Case {
        int lines, rowMax;
        qsizetype pages, rowsOnLast;
    };
    const Case cases[] = {{40, 40, 1, 40}, {41, 40, 2, 1}, {3, 0, 3, 1}, {3, -2, 3, 1}, {1, 40, 1, 1}};
    for (const Case& c : cases) {
        Recorder r;
        EXPECT_TRUE(layOut(QByteArrayList(c.lines, "text"), metrics(c.rowMax), r));
        ASSERT_EQ(r.pages.size(), c.pages) << c.lines << " lines, " << c.rowMax;
        EXPECT_EQ(r.pages.last().size(), c.rowsOnLast) << c.lines << " lines, " << c.rowMax;
        // A new page starts again at the top margin.
        EXPECT_EQ(r.pages.last().first().y, 236);
    }
}

TEST(PageLayout, RowsThatWouldReachBelowThePageStartANewOne)
{
    // Rows at 236, 404, 572 and 740 end by 790; a fifth would end at 958.
    struct Case {
        int pageHeight;
        QList<qsizetype> rowsPerPage;
    };
    const Case cases[] = {{790, {4, 4, 2}}, {789, {3, 3, 3, 1}}, {100, QList<qsizetype>(10, 1)}, {0, {10}}};
    const QByteArrayList lines(10, "text");
    for (const Case& c : cases) {
        PageMetrics m = metrics(40);
        m.pageHeight = c.pageHeight;
        Recorder r;
        EXPECT_TRUE(layOut(lines, m, r));
        QList<qsizetype> sizes;
        for (const auto& page : r.pages)
            sizes.append(page.size());
        EXPECT_EQ(sizes, c.rowsPerPage) << c.pageHeight;
        EXPECT_EQ(countPages([&](int i) { return lines.at(i); }, 0, 9, m, 50), r.pages.size()) << c.pageHeight;
    }
}

TEST(PageLayout, RowsOfCutLinesHoldTheirBytes)
{
    const QByteArray l162(162, 'b');
    QByteArray l163(162, 'c');
    l163.append('d');
    Recorder r;
    layOut({QByteArray(80, 'a'), QByteArray(81, 'x'), l162, l163}, metrics(40), r);
    const auto& rows = r.pages.at(0);
    ASSERT_EQ(rows.size(), 1 + 1 + 2 + 3);
    const qsizetype sizes[] = {80, 81, 81, 81, 81, 81, 1};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(rows.at(i).bytes.size(), sizes[i]) << "row " << i;
    EXPECT_EQ(rows.at(6).bytes, "d");
    for (const auto& row : rows)
        EXPECT_EQ(row.x, 236);
}

TEST(PageLayout, ACutNeverSplitsADoubleByteCharacter)
{
    // あ is 82 A0, い 82 A2, う 82 A4.
    struct Case {
        QByteArray line;
        int colMax;
        QByteArrayList rows;
    };
    const Case cases[] = {
        // The cut after byte 4 would split あ: the row ends before it.
        {"abc\x82\xA0"
         "de",
         3,
         {"abc",
          "\x82\xA0"
          "de"}},
        {"\x82\xA0\x82\xA2\x82\xA4", 2, {"\x82\xA0", "\x82\xA2", "\x82\xA4"}},
        // Rows of one byte: a double-byte character takes a row whole.
        {"a\x82\xA0"
         "b",
         0,
         {"a", "\x82\xA0", "b"}},
        // A pair ending exactly at the cut, and a lead byte ending the line.
        {"ab\x82\xA0"
         "cdef",
         3,
         {"ab\x82\xA0", "cdef"}},
        {"abc\x82", 2, {"abc", "\x82"}},
        // Second bytes that look like lead bytes do not move the cut.
        {"\x88\x9F\x88\x9F"
         "ab",
         3,
         {"\x88\x9F\x88\x9F", "ab"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        layOut({c.line}, metrics(40, c.colMax), r);
        QByteArrayList rows;
        for (const auto& row : r.pages.at(0))
            rows.append(row.bytes);
        EXPECT_EQ(rows, c.rows) << c.line.toHex(' ').constData();
        EXPECT_EQ(countPages([&](int) { return c.line; }, 0, 0, metrics(1, c.colMax), 50), c.rows.size());
    }
}

TEST(PageLayout, TabsPlaceTheRestOfTheRowAtTheTabStopsCells)
{
    Recorder r;
    PageMetrics m = metrics(40);
    m.tabWidth = 4;
    layOut({"a\tb", "\x82\xA0\t\tc", "plain"}, m, r);
    const auto& rows = r.pages.at(0);
    ASSERT_EQ(rows.size(), 5);
    const int y1 = 236 + 50 + 118;
    struct Expected {
        int x, y;
        QByteArray bytes;
    };
    const Expected expected[] = {
        {236, 236, "a"},         {236 + 4 * 30, 236, "b"}, {236, y1, "\x82\xA0"},
        {236 + 8 * 30, y1, "c"}, {236, y1 + 168, "plain"},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows.at(i).x, expected[i].x) << i;
        EXPECT_EQ(rows.at(i).y, expected[i].y) << i;
        EXPECT_EQ(rows.at(i).bytes, expected[i].bytes) << i;
    }
}

TEST(PageLayout, RowsBeforeTheFirstMeasuredLineAdvanceByTheGapAlone)
{
    Recorder r;
    // Three empty lines, a text line, a one-byte line (keeps the height), text.
    layOut({"", "", "", "text", "x", "more"}, metrics(40), r);
    const auto& rows = r.pages.at(0);
    ASSERT_EQ(rows.size(), 6);
    const int ys[] = {236, 236 + 118, 236 + 236, 236 + 3 * 118, 236 + 3 * 118 + 168, 236 + 3 * 118 + 2 * 168};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(rows.at(i).y, ys[i]) << "row " << i;
}

// ---- Encodings ----

constexpr Encoding kEncodings[] = {Encoding::ShiftJis, Encoding::EucJp, Encoding::Utf8};

const char* nameOf(Encoding e)
{
    return e == Encoding::ShiftJis ? "Shift-JIS" : e == Encoding::EucJp ? "EUC-JP" : "UTF-8";
}

TEST(PageLayout, EveryEncodingCutsAPageIntoTheSameRowsOfCells)
{
    // Rows of 6 cells. Kanji and kana take 2 cells and 2 bytes in Shift-JIS and
    // EUC-JP, 3 in UTF-8; half-width kana 1 cell and 1, 2 or 3 bytes.
    const QStringList page = {
        QStringLiteral("日本語のテキスト"),
        QStringLiteral("abcde日本"), // 日 would end at cell 7: it moves whole to the next row
        QStringLiteral("ｱｲｳｴｵｶｷ"),
        QStringLiteral("x	あい"), // a tab counts one cell for the cut, reaches cell 8 when drawn
        QString(),
    };
    struct Row {
        int x, y;
        QString text;
        bool operator==(const Row&) const = default;
    };
    const int dy = 50 + 118;
    const QList<Row> expected = {
        {236, 236, QStringLiteral("日本語")},
        {236, 236 + dy, QStringLiteral("のテキ")},
        {236, 236 + 2 * dy, QStringLiteral("スト")},
        {236, 236 + 3 * dy, QStringLiteral("abcde")},
        {236, 236 + 4 * dy, QStringLiteral("日本")},
        {236, 236 + 5 * dy, QStringLiteral("ｱｲｳｴｵｶ")},
        {236, 236 + 6 * dy, QStringLiteral("ｷ")},
        {236, 236 + 7 * dy, QStringLiteral("x")},
        {236 + 8 * 30, 236 + 7 * dy, QStringLiteral("あい")},
        {236, 236 + 8 * dy, QString()},
    };
    for (Encoding e : kEncodings) {
        SCOPED_TRACE(nameOf(e));
        QByteArrayList lines;
        for (const QString& line : page)
            lines.append(fromUnicode(e, line));
        PageMetrics m = metrics(40, 5);
        m.encoding = e;
        Recorder r;
        ASSERT_TRUE(layOut(lines, m, r));
        ASSERT_EQ(r.pages.size(), 1);
        QList<Row> rows;
        for (const auto& row : r.pages.at(0)) {
            rows.append({row.x, row.y, toUnicode(e, row.bytes)});
            // Each row is whole characters: exactly the bytes of its text.
            EXPECT_EQ(row.bytes, fromUnicode(e, rows.last().text));
        }
        EXPECT_EQ(rows, expected);
        PageMetrics rowPerPage = metrics(1, 5);
        rowPerPage.encoding = e;
        EXPECT_EQ(countPages([&](int i) { return lines.at(i); }, 0, int(lines.size()) - 1, rowPerPage, 50), 9);
    }
}

TEST(PageLayout, BytesThatAreNoCharacterSurviveTheLayout)
{
    // Each such byte is a character of one cell; a lead byte without its
    // trail at the line's end stays with the row it falls in.
    struct Case {
        Encoding encoding;
        QByteArray line;
        int colMax;
        QByteArrayList rows;
    };
    const Case cases[] = {
        {Encoding::ShiftJis, "ab\x82\xA0\xFF\x82", 3, {"ab\x82\xA0", "\xFF\x82"}},
        {Encoding::EucJp, "ab\xA4\xA2\xA4", 2, {"ab", "\xA4\xA2\xA4"}}, // あ, then a lone lead byte
        {Encoding::EucJp, "a\x8F\xA1", 0, {"a", "\x8F", "\xA1"}},       // a three-byte form cut short
        {Encoding::Utf8, "abc\xE3\x81", 3, {"abc\xE3", "\x81"}},        // a truncated sequence
        {Encoding::Utf8, "\xFF\xE3\x81\x82\xC0\xAF", 2, {"\xFF\xE3\x81\x82", "\xC0\xAF"}}, // あ, an overlong '/'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << nameOf(c.encoding) << " " << c.line.toHex(' ').constData());
        PageMetrics m = metrics(40, c.colMax);
        m.encoding = c.encoding;
        Recorder r;
        layOut({c.line}, m, r);
        QByteArrayList rows;
        for (const auto& row : r.pages.at(0))
            rows.append(row.bytes);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(rows.join(), c.line);
    }
}

TEST(PageLayout, InUtf8AWideCharacterMovesWholeAndAMarkStaysWithItsBase)
{
    // Rows of 4 cells. 𠮷 is four bytes and two cells; a combining acute
    // accent is two bytes and no cell.
    struct Case {
        QString line;
        QStringList rows;
    };
    const Case cases[] = {
        {QStringLiteral("abc𠮷d"), {QStringLiteral("abc"), QStringLiteral("𠮷d")}},
        {QStringLiteral("abce\u0301x"), {QStringLiteral("abce\u0301"), QStringLiteral("x")}},
    };
    PageMetrics m = metrics(40, 3);
    m.encoding = Encoding::Utf8;
    for (const Case& c : cases) {
        Recorder r;
        layOut({c.line.toUtf8()}, m, r);
        QStringList rows;
        for (const auto& row : r.pages.at(0))
            rows.append(QString::fromUtf8(row.bytes));
        EXPECT_EQ(rows, c.rows) << c.line.toStdString();
    }
}

TEST(PageLayout, EmptyRangeLeavesTheFirstPageEmpty)
{
    Recorder r;
    EXPECT_TRUE(layOut({}, metrics(40), r));
    Recorder inLine;
    EXPECT_TRUE(layOut({"a", "b", "c"}, metrics(40), inLine, 2, 1));
    for (const Recorder* each : {&r, &inLine}) {
        ASSERT_EQ(each->pages.size(), 1);
        EXPECT_TRUE(each->pages.at(0).isEmpty());
    }
}

TEST(PageLayout, CancelStopsBeforeTheNextLineAndKeepsTheRows)
{
    Recorder r;
    r.cancelAfterLines = 45;
    EXPECT_FALSE(layOut(QByteArrayList(100, "text"), metrics(40), r));
    ASSERT_EQ(r.pages.size(), 2);
    EXPECT_EQ(r.pages.at(0).size(), 40);
    EXPECT_EQ(r.pages.at(1).size(), 5);
}

} // namespace
} // namespace tw
