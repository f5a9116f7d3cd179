/*
 * Tests CsvFile through the files it reads and writes: the types it infers, cell access, sorting,
 * events, schemas, saving and errors. The Csv fixture gives each test its own folder and table.
 * Its load puts bytes on the disk and reads them into the table, the helpers cells and types turn
 * the result into something comparable, and saved writes the table out and returns the bytes.
 * Flags set on the table take part in the next load, so the order of setting and loading matters.
 */
#include "tags/CsvFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <sys/resource.h>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

using Rows = QList<QList<QByteArray>>;

// Collects the texts row by row, although cell takes the column first. They are the texts a caller
// sees, shaped by the format flags, not the stored values.
Rows cells(const CsvFile& t)
{
    Rows rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        QList<QByteArray> row;
        for (int c = 0; c < t.colCount(); ++c)
            row.append(t.cell(c, r));
        rows.append(row);
    }
    return rows;
}

// One letter per column: Char Bool LongInt Number Float Date Time timeStamp.
std::string types(const CsvFile& t)
{
    std::string s;
    // The number of the column type is the index into the letters, so their order must follow the
    // enumerators of ColumnType.
    for (const CsvColumn& c : t.columns())
        s += "CBLNFDTS"[int(c.dataType)];
    return s;
}

// The message of the tw::Error that `f` throws, or a note that none came.
template <class E, class F>
QString messageOf(F f)
{
    try {
        f();
    } catch (const E& e) {
        return e.message();
    } catch (const std::exception& e) {
        // Another standard exception is turned into text, so the failed comparison shows what came
        // instead of E.
        return QStringLiteral("wrong exception: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no exception");
}

class Csv : public ::testing::Test {
protected:
    // Only joins the text: a name such as no/such/dir.csv creates no folder.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes the bytes as a file and loads it into `table`.
    void load(const QByteArray& bytes, const QString& name = QStringLiteral("t.csv"))
    {
        writeFile(path(name), bytes);
        table.loadFromFile(path(name));
    }

    QByteArray saved()
    {
        const QString out = path(QStringLiteral("out.csv"));
        // Without this, a save that writes nothing would give back the bytes of an earlier save
        // instead of <unreadable>.
        QFile::remove(out);
        table.saveToFile(out);
        return readAll(out);
    }

    QTemporaryDir dir;
    CsvFile table;
};

} // namespace

// The first row weighs most in these cases: 1.25 over 3 makes a float column with two decimals, so
// 3 reads 3.00, while 3 over 1.25 makes an integer column and 1.25 reads 1. 40000 becomes a
// LongInt because it lies outside what a Number takes.
TEST_F(Csv, LinesBecomeCellsAndTypes)
{
    const auto defaults = CsvFile().flags;
    struct Case {
        const char* what;
        QByteArray file;
        Rows expected;
        std::string types;
        CsvFlags flags;
    };
    // The byte 81 opens a two-byte character, so a quote or comma right after it belongs to that
    // character and neither closes nor separates a field. Trimming has to walk whole characters
    // too: 81 40 is a full-width space and goes, but 81 81 40 is the pair 81 81 followed by a
    // single 40, so its last two bytes are no space and stay.
    const Case cases[] = {
        {"quoted tag row", R"("A","<",">","/A")", {{"A", "<", ">", "/A"}}, "CCCC", defaults},
        {"separator inside quotes", R"(a,"b,c",d)", {{"a", "b,c", "d"}}, "CCC", defaults},
        {"two quotes between quotes are one",
         R"("""hi""","a""b",x""y,"")",
         {{"\"hi\"", "a\"b", "xy", ""}},
         "CCCC",
         defaults},
        {"bare numbers and words", "1,x\r\n2,y", {{"1", "x"}, {"2", "y"}}, "NC", defaults},
        {"quoted numbers are text", "\"1\",x\r\n\"2\",y", {{"1", "x"}, {"2", "y"}}, "CC", defaults},
        {"leading zero and fraction stay text",
         "007,0.5,0,-12,40000",
         {{"007", "0.5", "0", "-12", "40000"}},
         "CCNNL",
         defaults},
        {"zero with zeros is a number", "00,-0", {{"0", "0"}}, "NN", defaults},
        {"float above integer", "1.25\r\n3", {{"1.25"}, {"3.00"}}, "F", defaults},
        {"trailing zeros do not count", "2.50\r\n7", {{"2.5"}, {"7.0"}}, "F", defaults},
        {"integer above float stays integer", "3\r\n1.25", {{"3"}, {"1"}}, "N", defaults},
        {"single letters are booleans", "T,f\r\nt,F", {{"T", "F"}, {"T", "F"}}, "BB", defaults},
        {"trailing separator and short rows", "a,b,\r\nc", {{"a", "b", ""}, {"c", "", ""}}, "CCC", defaults},
        {"missing integer reads 0", "1,2\r\n3", {{"1", "2"}, {"3", "0"}}, "NN", defaults},
        {"empty first field makes text", ",1\r\n5,2", {{"", "1"}, {"5", "2"}}, "CN", defaults},
        {"Ctrl-Z ends the last line", "a,b\r\nc,d\x1a", {{"a", "b"}, {"c", "d"}}, "CC", defaults},
        {"a last line of Ctrl-Z alone goes", "a\r\n\x1a", {{"a"}}, "C", defaults},
        {"line ends mixed", "a\rb\nc\r\n\n\rd", {{"a"}, {"b"}, {"c"}, {""}, {""}, {"d"}}, "C", defaults},
        {"NUL ends the text", QByteArray("a\r\nb\0c\r\nd", 9), {{"a"}, {"b"}}, "C", defaults},
        {"second byte is no quote", "\"x\x81\",y", {{"x\x81\",y"}}, "C", defaults},
        {"second byte is no separator", "\x81,x", {{"\x81,x"}}, "C", defaults},
        {"lone lead byte at the end", "a,\x81", {{"a", "\x81"}}, "CC", defaults},
        {"quotes kept without removal", "\"a\",b", {{"\"a\"", "b"}}, "CC", defaults & ~CsvFlags(CsvRemoveChars)},
        {"doubled quotes kept without removal",
         R"("a""b")",
         {{R"("a""b")"}},
         "C",
         defaults & ~CsvFlags(CsvRemoveChars)},
        {"quotes do not group when off", "\"b,c\"", {{"b", "c"}}, "CC", defaults & ~CsvFlags(CsvQuoted)},
        {"blanks kept by default",
         " a ,\x81\x40"
         "b",
         {{" a ",
           "\x81\x40"
           "b"}},
         "CC",
         defaults},
        {"trimming blanks and full-width spaces",
         " a ,\x81\x40"
         "b\x81\x40, \x81\x81\x40",
         {{"a", "b", "\x81\x81\x40"}},
         "CCC",
         defaults | CsvTrimLeft | CsvTrimRight},
        {"shortest floats", "1.25\r\n3", {{"1.25"}, {"3"}}, "F", defaults | CsvShortestNumbers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for every case, since the table would otherwise carry the flags of the case before
        // into this load.
        table.flags = c.flags;
        load(c.file);
        EXPECT_EQ(table.mode(), CsvFile::Mode::Typed);
        EXPECT_EQ(cells(table), c.expected);
        EXPECT_EQ(types(table), c.types);
    }
}

TEST_F(Csv, FloatColumnTakesTheMostDecimals)
{
    // 2.125 has the most decimals, three, and the other two values are padded to match.
    load("1.5\r\n2.125\r\n2");
    ASSERT_EQ(types(table), "F");
    EXPECT_EQ(table.columns()[0].decimals, 3);
    EXPECT_EQ(cells(table), (Rows{{"1.500"}, {"2.125"}, {"2.000"}}));

    // 0.125 counts as text for the inference, which cannot change a float
    // column: it converts, but its digits do not widen the column.
    load("1.5\r\n0.125");
    ASSERT_EQ(types(table), "F");
    // The column keeps the single decimal of 1.5, so 0.125 reads 0.1.
    EXPECT_EQ(cells(table), (Rows{{"1.5"}, {"0.1"}}));
}

TEST_F(Csv, DatesAndTimesFollowTheFormatFlags)
{
    // The pm turns 1:02:03 into 13:02:03, while the am after a date without a time changes
    // nothing.
    load("2024.1.2,9:05:07,2024.01.02 1:02:03 pm,1999.12.31 am\r\n");
    EXPECT_EQ(types(table), "DTSD");
    EXPECT_EQ(cells(table), (Rows{{"2024.01.02", "09:05:07", "2024.01.02 13:02:03", "1999.12.31"}}));

    // No new load is needed: cells are formatted when they are read, so changed flags show at
    // once.
    table.flags &= ~CsvFlags(CsvFourDigitYears | Csv24HourTime);
    EXPECT_EQ(cells(table), (Rows{{"24.01.02", "09:05:07 AM", "24.01.02 01:02:03 PM", "99.12.31"}}));

    // Two-digit years are this century; "/" as separator; an empty cell stays empty.
    table.flags = CsvFile().flags;
    table.dateSeparator = '/';
    // 12:00:00 AM is midnight and reads 00:00:00. The second line is a lone comma, which makes two
    // empty cells.
    load("24/2/29,12:00:00 AM\r\n,");
    EXPECT_EQ(types(table), "DT");
    EXPECT_EQ(cells(table), (Rows{{"2024/02/29", "00:00:00"}, {"", ""}}));
    // A date column keeps just the date of a text that also has a time, so 23:59:59 is dropped. In
    // the time column below, 1:2 pm becomes 13:02:00.
    table.setCell(0, 1, "2023/12/31 23:59:59");
    table.setCell(1, 1, "1:2 pm");
    EXPECT_EQ(cells(table)[1], (QList<QByteArray>{"2023/12/31", "13:02:00"}));
}

TEST_F(Csv, SavingQuotesTextAndWritesOthersBare)
{
    // Text is written in quotes, and numbers, booleans and dates are bare. The column decides, not
    // the single cell: in the fourth case the quoted 1 makes a text column, so the bare 2 under it
    // is saved with quotes. Whatever line ends came in, CR LF goes out, also after a last line
    // that had none.
    const struct {
        QByteArray file;
        QByteArray saved;
    } cases[] = {
        {"\"A\",\"<\",\">\",\"/A\"\r\n\"IMG\",\"<\",\">\",\"\"\r\n",
         "\"A\",\"<\",\">\",\"/A\"\r\n\"IMG\",\"<\",\">\",\"\"\r\n"},
        {"a,\"b,c\",d", "\"a\",\"b,c\",\"d\"\r\n"},
        {"1,x\n2,y", "1,\"x\"\r\n2,\"y\"\r\n"},
        {"\"1\",x\r2,y", "\"1\",\"x\"\r\n\"2\",\"y\"\r\n"},
        {"1.25,T,2024.1.2\n3,f,", "1.25,T,2024.01.02\r\n3.00,F,\r\n"},
        {"a,b,\nc", "\"a\",\"b\",\"\"\r\n\"c\",\"\",\"\"\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        load(c.file);
        EXPECT_EQ(saved(), c.saved);
    }
}

TEST_F(Csv, TextsWithQuotesAndSeparatorsComeBackAsTheyWere)
{
    // This row is here to give the table four text columns; the awkward rows then go in through
    // addRow, without being parsed.
    load("\"B\",\"<\",\">\",\"/B\"\r\n");
    const QList<QList<QByteArray>> rows = {
        {R"(A HREF="a,b")", "<", ">", "/A"},
        {R"(A TITLE=")", "<", ">", "/A"},
        {R"(")", R"("")", ",", "\x82\xA0\""}, // a quote after a double-byte character
    };
    for (const auto& row : rows)
        table.addRow(row);
    // A quote inside a text is doubled on saving, and the field gets its own pair around it. A
    // text ending in a quote thus ends in three.
    const QByteArray file = saved();
    EXPECT_TRUE(file.startsWith("\"B\",\"<\",\">\",\"/B\"\r\n\"A HREF=\"\"a,b\"\"\",\"<\",\">\",\"/A\"\r\n"))
        << file.toStdString();

    load(file);
    EXPECT_EQ(table.colCount(), 4);
    EXPECT_EQ(cells(table), (Rows{{"B", "<", ">", "/B"}} + rows));
    // Saving what was just loaded must give the same bytes, so repeated editing does not pile up
    // quotes.
    EXPECT_EQ(saved(), file);
}

TEST_F(Csv, RangeErrorsOnAnEmptyTable)
{
    load("");
    EXPECT_EQ(table.colCount(), 0);
    EXPECT_EQ(table.rowCount(), 0);
    // The upper limit in the message is the count less one, which gives 0 - -1 for an empty table.
    // The position comes first, column before row.
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.column(0); }),
              QStringLiteral("0：0\rｾﾙ位置が範囲(0 - -1：0 - -1)を超えました"));
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.sort({1}); }), QStringLiteral("0\r項目数の範囲(0 - -1)外です"));
    // Without columns there is no place for the value, so addRow fails with the same message as a
    // read.
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.addRow({"a"}); }),
              QStringLiteral("0：0\rｾﾙ位置が範囲(0 - -1：0 - -1)を超えました"));
}

TEST_F(Csv, RangeErrorsCarryThePositionAndTheLimits)
{
    load("1,a,b,c\r\n2,d,e,f\r\n");
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.cell(4, 0); }),
              QStringLiteral("4：0\rｾﾙ位置が範囲(0 - 3：0 - 1)を超えました"));
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.setCell(0, -1, "x"); }),
              QStringLiteral("0：-1\rｾﾙ位置が範囲(0 - 3：0 - 1)を超えました"));
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.deleteRow(2); }),
              QStringLiteral("0：2\rｾﾙ位置が範囲(0 - 3：0 - 1)を超えました"));
    // Sort keys count columns from 1 and a minus sign means downwards, but the message gives the
    // index from 0: key -5 is reported as 4, and key 0 as -1.
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.sort({1, -5}); }), QStringLiteral("4\r項目数の範囲(0 - 3)外です"));
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.sort({0}); }), QStringLiteral("-1\r項目数の範囲(0 - 3)外です"));
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.setCell(0, 0, "40000"); }),
              QStringLiteral("40000\rNumber範囲外です"));
    EXPECT_EQ(messageOf<CsvRangeError>([&] { table.setCell(0, 0, "-32769"); }),
              QStringLiteral("-32769\rNumber範囲外です"));
    // The lowest value a Number takes; one less was refused just above.
    table.setCell(0, 0, "-32768");
    EXPECT_EQ(table.cell(0, 0), "-32768");
}

TEST_F(Csv, TextsThatAreNotOfTheColumnsTypeAreConversionErrors)
{
    load("1,100000,1.5,2024.1.2\r\n");
    ASSERT_EQ(types(table), "NLFD");
    // Integer columns refuse an empty text, a fraction, a word and a value beyond 32 bits. The
    // float column refuses a decimal comma and nan, and the date column a day that does not exist
    // and a time without a date.
    const struct {
        int col;
        QByteArray text;
    } bad[] = {{0, ""},    {0, "1.5"}, {0, "x"},         {1, ""},        {1, "99999999999"},
               {2, "1,5"}, {2, "nan"}, {3, "2024.2.30"}, {3, "12:00:00"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text.toStdString());
        EXPECT_THROW(table.setCell(b.col, 0, b.text), ConvertError);
    }
    // A refused text leaves the old value in its cell.
    EXPECT_EQ(cells(table), (Rows{{"1", "100000", "1.5", "2024.01.02"}}));
    EXPECT_EQ(messageOf<ConvertError>([&] { table.setCell(0, 0, "x"); }), QStringLiteral("'x' は整数ではありません。"));

    // Unlike the integer columns, a float column takes an empty text as zero, shown with the one
    // decimal of 1.5.
    table.setCell(2, 0, "");
    EXPECT_EQ(table.cell(2, 0), "0.0");
}

TEST_F(Csv, AFailedConversionFailsTheLoadAndEmptiesTheTable)
{
    // A fraction first makes a float column; the word below cannot be one.
    load("\"A\",1.5\r\n\"B\",2\r\n");
    // The good load before this one filled the table, so the empty table below shows that a failed
    // load clears the old rows too.
    EXPECT_THROW(load("\"A\",1.5\r\n\"B\",wide\r\n"), ConvertError);
    EXPECT_EQ(table.colCount(), 0);
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_TRUE(table.rawLines().isEmpty());

    // Integral value that needs more than 32 bits; a date that does not exist.
    EXPECT_THROW(load("12345678901"), ConvertError);
    EXPECT_THROW(load("2024.2.30"), ConvertError);
}

TEST_F(Csv, FileErrors)
{
    EXPECT_THROW(table.loadFromFile(path("missing.csv")), FileError);
    EXPECT_THROW(table.loadFromFile(dir.path()), FileError);
    EXPECT_EQ(table.rowCount(), 0);

    // Gives the table a row, since a table without rows writes no file and could not show these
    // errors.
    load("\"a\"\r\n");
    EXPECT_THROW(table.saveToFile(dir.path()), FileError);
    // plain is an ordinary file, so the path below it cannot be opened.
    writeFile(path("plain"), "x");
    EXPECT_THROW(table.saveToFile(path("plain/out.csv")), FileError);
    EXPECT_THROW(table.saveToFile(path("no/such/dir.csv")), FileError);
}

TEST_F(Csv, LoadingTheSameNameReadsTheDiskAgain)
{
    load("a\r\n");
    table.addRow({"b"});
    load("c\r\nd\r\n");
    EXPECT_EQ(cells(table), (Rows{{"c"}, {"d"}}));
    EXPECT_EQ(table.loadedFileName(), path("t.csv"));

    // An empty name is no error: it empties the table.
    table.loadFromFile(QString());
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.colCount(), 0);
}

TEST_F(Csv, SortIsTheSelectionSortInLocaleOrder)
{
    // By byte value A would come before a; the expected order puts the small letter first.
    load("b\r\nA\r\na\r\n");
    table.sort({1});
    EXPECT_EQ(table.column(0), (QList<QByteArray>{"a", "A", "b"}));

    // Selection sort is not stable: the first row goes to the back of its
    // equals when the smallest row is swapped into its place.
    load("2,\"x\"\r\n2,\"y\"\r\n1,\"z\"\r\n");
    // The first pass swaps rows 0 and 2, which gives z, y, x. The keys of y and x are equal, so
    // nothing moves after that.
    table.sort({1});
    EXPECT_EQ(table.column(1), (QList<QByteArray>{"z", "y", "x"}));

    load("9,\"a\",T\r\n10,\"b\",F\r\n9,\"c\",F\r\n10,\"a\",T\r\n");
    // The first column runs downwards and ties are settled by the second, upwards. 10 ranks above
    // 9 because values are compared, not texts.
    table.sort({-1, 2});
    EXPECT_EQ(cells(table), (Rows{{"10", "a", "T"}, {"10", "b", "F"}, {"9", "a", "T"}, {"9", "c", "F"}}));
    // F comes before T, and within each the second column runs downwards. The two rows with a and
    // T tie: the first swap sends the row with 10 from the top to the bottom, so it ends up behind
    // the one with 9.
    table.sort({3, -2});
    EXPECT_EQ(cells(table), (Rows{{"9", "c", "F"}, {"10", "b", "F"}, {"9", "a", "T"}, {"10", "a", "T"}}));

    // Rows added without values sort before every value.
    table.addRow();
    table.sort({1});
    EXPECT_EQ(table.column(0), (QList<QByteArray>{"", "9", "9", "10", "10"}));
}

// The fast sort against the selection sort that defines the order, on
// tables full of ties: equal rows must land where the swaps put them.
TEST_F(Csv, SortGivesTheSelectionSortsOrderTiesIncluded)
{
    // So few different words over up to 40 rows make ties common. The third column holds the row
    // number, which shows where each of the equal rows landed.
    const QByteArray words[] = {"a", "A", "b", "B", "ab", "aB", "", "\x82\xA0", "\x83\x41"};
    // The fixed seed gives the same tables on every run, so a failing round can be repeated.
    std::mt19937 random(13);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const int rows = 1 + int(random() % 40);
        QByteArray file;
        for (int r = 0; r < rows; ++r) {
            const QByteArray& word = words[random() % std::size(words)];
            // The number column has empty cells too (no value, before all).
            const QByteArray number = random() % 5 == 0 ? QByteArray() : QByteArray::number(int(random() % 4) - 1);
            // An empty number in the first row makes the second column text instead of an integer
            // column.
            file += "\"" + word + "\"," + number + ",\"" + QByteArray::number(r) + "\"\r\n";
        }
        const QList<QList<int>> keySets = {{1}, {-1}, {2}, {-2, 1}, {1, -2}, {2, -1, 3}};
        // Sixty rounds over six key sets use each set ten times.
        const QList<int>& keys = keySets[round % keySets.size()];
        load(file);
        table.sort(keys);
        const Rows fast = cells(table);
        // The file is loaded again because the place of equal rows depends on the order they start
        // in; sorting the already sorted table could end differently.
        load(file);
        table.sortBySelection(keys);
        EXPECT_EQ(fast, cells(table)) << file.toStdString();
    }
}

TEST_F(Csv, SmallLettersSortBeforeCapitalsInEveryLocale)
{
    // The default locale belongs to the whole process, so it is kept here and put back at the end
    // for the tests that follow.
    const QLocale saved;
    for (const QLocale& locale :
         {QLocale(QLocale::Danish, QLocale::Denmark), QLocale(QLocale::English), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        load("B\r\nb\r\nA\r\naB\r\nab\r\na\r\n\x82\xA0\r\n");
        table.sort({1});
        // Case only settles otherwise equal words, so A stays ahead of ab. Danish rules by
        // themselves put capitals first, which makes that locale the telling one.
        EXPECT_EQ(table.column(0), (QList<QByteArray>{"a", "A", "ab", "aB", "b", "B", "\x82\xA0"}));
    }
    QLocale::setDefault(saved);
}

TEST_F(Csv, AddRowAndDeleteRow)
{
    load("\"A\",\"<\",\">\",\"/A\"\r\n");
    // addRow returns the index of the new row, so the second row gives 1.
    EXPECT_EQ(table.addRow({"P", "<", ">", "/P"}), 1);
    EXPECT_EQ(table.cell(3, table.rowCount() - 1), "/P");
    EXPECT_EQ(table.addRow({"BR", "<", ">", ""}), 2);
    EXPECT_EQ(table.addRow(), 3);
    EXPECT_EQ(table.cell(3, 2), "");
    // Row 2 was added with an empty last text, and its cell holds no value at all rather than an
    // empty string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(table.columns()[3].values[2]));

    table.deleteRow(0);
    // The row added without values is saved as four empty quoted texts.
    EXPECT_EQ(saved(), "\"P\",\"<\",\">\",\"/P\"\r\n\"BR\",\"<\",\">\",\"\"\r\n\"\",\"\",\"\",\"\"\r\n");
    // The lines read stay as they were.
    EXPECT_EQ(table.rawLines(), (QList<QByteArray>{"\"A\",\"<\",\">\",\"/A\""}));

    // A new cell of any type reads empty until it is set.
    load("1,T,1.5\r\n");
    table.addRow();
    EXPECT_EQ(cells(table)[1], (QList<QByteArray>{"", "", ""}));
}

TEST_F(Csv, EventsSeeAndChangeTheText)
{
    load("\"a\",1\r\n");
    int gets = 0, sets = 0;
    // The text comes by reference, and what the handler leaves in it is what cell returns.
    // Changing it does not touch the stored value.
    table.onGetText = [&](const CsvFile& caller, int col, int row, const CsvColumn& column, QByteArray& text) {
        ++gets;
        EXPECT_EQ(&caller, &table);
        if (column.dataType == ColumnType::Char)
            text = "<" + text + ">";
    };
    table.onSetText = [&](const CsvFile&, int col, int row, const CsvColumn&, QByteArray& text) {
        ++sets;
        EXPECT_EQ(col, 0);
        EXPECT_EQ(row, 0);
        text = text.toUpper();
    };

    // The new text equals the stored one, so onSetText is not called, and the comparison does not
    // go through onGetText either.
    table.setCell(0, 0, "a");
    table.setCell(1, 0, "1");
    EXPECT_EQ(gets, 0);
    EXPECT_EQ(sets, 0);

    // onSetText makes this B before it is stored; the angle brackets are added only on reading.
    table.setCell(0, 0, "b");
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(gets, 0);
    EXPECT_EQ(table.cell(0, 0), "<B>");
    EXPECT_EQ(gets, 1);
    // Saving also goes through onGetText, so the brackets reach the file.
    EXPECT_EQ(saved(), "\"<B>\",1\r\n");
}

TEST_F(Csv, ChangesMarkTheTableModifiedUntilLoadedOrWritten)
{
    load("\"b\"\r\n\"a\"\r\n");
    // After the sort row 0 holds a, so the next line sets what is already there. Neither a new
    // order nor an equal text counts as a change.
    table.sort({1});
    table.setCell(0, 0, "a"); // the same text
    EXPECT_FALSE(table.modified());

    const std::function<void()> changes[] = {
        [&] { table.setCell(0, 0, "c"); },
        [&] { table.addRow(); },
        [&] { table.deleteRow(0); },
    };
    for (const auto& change : changes) {
        // Each change starts from a fresh load, which clears the mark, so it has to set the mark
        // by itself.
        load("\"b\"\r\n\"a\"\r\n");
        change();
        EXPECT_TRUE(table.modified());
    }
    saved();
    EXPECT_FALSE(table.modified());
    table.addRow();
    load("\"x\"\r\n");
    EXPECT_FALSE(table.modified());
}

TEST_F(Csv, GetColumnRefillsOneList)
{
    load("a,1\r\nb,2\r\n");
    const QList<QByteArray>* first = &table.column(0);
    EXPECT_EQ(*first, (QList<QByteArray>{"a", "b"}));
    // Each call refills the same list and returns a reference to it. A caller that needs two
    // columns at once must copy the first before asking for the second.
    EXPECT_EQ(&table.column(1), first);
    EXPECT_EQ(*first, (QList<QByteArray>{"1", "2"}));
}

TEST_F(Csv, DelimitedSchemaSetsColumnsAndCharacters)
{
    // The schema shares the base name of the table, in its file name and in its section. Field4 is
    // absent, so reading ends there and Field5 is not used. The unknown type Nonsense becomes
    // text.
    writeFile(path("goods.SCH"),
              "[goods]\r\nFiletype=CSV\r\nDelimiter='\r\nSeparator=;\r\n"
              "Field1=Name,Char,10,0,0\r\nField2=\"Price, net\",float,8,2,0\r\n"
              "Field3=Note,Nonsense,4,x,0\r\nField5=Skipped,Char,1,0,0\r\n");
    // The second line has a fourth value, z, for which the schema has no column, so it is dropped.
    load("'a;b';1.5;x\r\nc;2;y;z\r\n", "goods.csv");
    // A comma inside quotes does not split the field's description, and the quotes stay part of
    // the name.
    EXPECT_EQ(table.columnNames(), (QList<QByteArray>{"Name", "\"Price, net\"", "Note"}));
    EXPECT_EQ(types(table), "CFC");
    EXPECT_EQ(table.columns()[1].decimals, 2);
    EXPECT_EQ(table.columns()[0].width, 10);
    EXPECT_EQ(table.delimiter(), "'");
    EXPECT_EQ(table.removedChars, "'");
    EXPECT_EQ(table.separator(), ";");
    EXPECT_EQ(cells(table), (Rows{{"a;b", "1.50", "x"}, {"c", "2.00", "y"}}));
    EXPECT_EQ(saved(), "'a;b';1.50;'x'\r\n'c';2.00;'y'\r\n");
}

TEST_F(Csv, FixedSchemaCutsLinesByBytes)
{
    // The numbers after the type are width, decimals and offset: Code takes bytes 0 to 3, Name 4
    // to 9 and At 10 to 19.
    writeFile(path("f.SCH"),
              "[f]\r\nFiletype=fixed\r\nField1=Code,Number,4,0,0\r\nField2=Name,Char,6,0,4\r\n"
              "Field3=At,Date,10,0,10\r\n");
    // The second line ends at byte 8, before the offset of At, so its date is empty.
    load("  12abc   2024.01.02\r\n-7  \x82\xA0\x82\xA2\r\n", "f.csv");
    EXPECT_TRUE(table.flags.testFlag(CsvFixedWidth));
    EXPECT_EQ(types(table), "NCD");
    EXPECT_EQ(cells(table), (Rows{{"12", "abc", "2024.01.02"}, {"-7", "\x82\xA0\x82\xA2", ""}}));
    // Numbers are set to the right of their width and texts to the left. The second line ends in
    // 12 blanks: two that fill up Name and ten for the empty date.
    EXPECT_EQ(saved(), "  12abc   2024.01.02\r\n  -7\x82\xA0\x82\xA2            \r\n");

    // Another file without a schema clears the fixed layout.
    load("a,b\r\n", "other.csv");
    EXPECT_FALSE(table.flags.testFlag(CsvFixedWidth));
    EXPECT_EQ(types(table), "CC");
}

TEST_F(Csv, SchemaFailuresAndLimits)
{
    // Every column needs its offset; a missing piece fails the load.
    writeFile(path("s.SCH"), "[s]\r\nFiletype=CSV\r\nField1=Name,Char,10\r\n");
    // The description stops after the width. The offset is required even though this file is not
    // cut by offsets.
    EXPECT_THROW(load("a\r\n", "s.csv"), ConvertError);
    EXPECT_EQ(table.colCount(), 0);

    // Without CsvLoadSchema the schema is not read.
    table.flags &= ~CsvFlags(CsvLoadSchema);
    load("1\r\n", "s.csv");
    EXPECT_EQ(types(table), "N");
    // Switched on again, because the loads below need the schema.
    table.flags |= CsvLoadSchema;

    // Values are read up to 255 bytes: a name of 244 bytes leaves room for
    // ",Char,1,0,0", one of 245 loses the offset.
    writeFile(path("s.SCH"), "[s]\r\nFiletype=CSV\r\nField1=" + QByteArray(244, 'n') + ",Char,1,0,0\r\n");
    // The 244 bytes of the name and the 11 of the rest make exactly 255.
    load("a\r\n", "s.csv");
    EXPECT_EQ(table.columnNames().value(0).size(), 244);
    writeFile(path("s.SCH"), "[s]\r\nFiletype=CSV\r\nField1=" + QByteArray(245, 'n') + ",Char,1,0,0\r\n");
    // At 256 bytes the closing 0 is cut off and the offset is left empty.
    EXPECT_THROW(load("a\r\n", "s.csv"), ConvertError);

    // No Filetype: the columns come from the rows.
    writeFile(path("s.SCH"), "[s]\r\nField1=Name,Char,1,0,0\r\n");
    load("1\r\n", "s.csv");
    EXPECT_TRUE(table.columnNames().isEmpty());
    EXPECT_EQ(types(table), "N");
}

TEST_F(Csv, SavingWithoutRowsTouchesNothing)
{
    load("");
    writeFile(path("keep.csv"), "old");
    // Saving without rows is no error, but it neither empties an existing file nor creates a new
    // one.
    table.saveToFile(path("keep.csv"));
    table.saveToFile(path("new.csv"));
    EXPECT_EQ(readAll(path("keep.csv")), "old");
    EXPECT_FALSE(QFile::exists(path("new.csv")));
}

TEST_F(Csv, AFailedWriteLeavesTheOldFileWhole)
{
    // Larger than a write buffer, and small enough to fail only at the end.
    for (const auto& [rows, limit] : {std::pair{2000, rlim_t(4096)}, std::pair{100, rlim_t(1000)}}) {
        SCOPED_TRACE(rows);
        QByteArray many;
        // A line takes 19 bytes plus the digits of its number: 2000 rows make 44890 bytes and 100
        // rows make 2090, both well past their limits of 4096 and 1000.
        for (int i = 0; i < rows; ++i)
            many += "\"row " + QByteArray::number(i) + "\",\"<\",\">\",\"\"\r\n";
        load(many);
        const QString target = path("keep.csv");
        const QByteArray old = "\"old\"\r\n";
        writeFile(target, old);

        QString message;
        {
            // The limit holds for the whole process, so it covers just the save; the test's own
            // files are written before it.
            tw::test::FileSizeLimit small(limit);
            message = messageOf<FileError>([&] { table.saveToFile(target); });
        }

        EXPECT_TRUE(message.contains(target)) << message.toStdString();
        EXPECT_EQ(readAll(target), old);
        // A half-written file left beside the target under a name starting with keep would show up
        // here.
        EXPECT_EQ(QDir(dir.path()).entryList({"keep*"}, QDir::Files), QStringList{"keep.csv"});
    }
}

TEST_F(Csv, RawTablesReadAndEditTheLines)
{
    table.flags |= CsvKeepRaw | CsvShortestNumbers;
    load("\"b\",1.50,x\r\n\"a\",2\r\n");
    EXPECT_EQ(table.mode(), CsvFile::Mode::Raw);
    EXPECT_EQ(types(table), "CFC");
    EXPECT_EQ(cells(table), (Rows{{"b", "1.5", "x"}, {"a", "2", ""}}));

    // The second line was read with two fields, so this adds a third to the line itself.
    table.setCell(2, 1, "y");
    table.setCell(1, 0, "3.25");
    table.sort({-2});
    // Downwards by the second column, 3.25 comes before 2. An edit rewrites its own field only: x
    // is still bare, as it was read, while the new y has quotes.
    EXPECT_EQ(table.rawLines(), (QList<QByteArray>{"\"b\",3.25,x", "\"a\",2,\"y\""}));
    EXPECT_EQ(table.addRow({"c", "1"}), 2);
    table.sort({1});
    EXPECT_EQ(table.column(0), (QList<QByteArray>{"a", "b", "c"}));
    // Saving goes by the column types again, so x gets its quotes and the short third row is
    // filled up with an empty text.
    EXPECT_EQ(saved(), "\"a\",2,\"y\"\r\n\"b\",3.25,\"x\"\r\n\"c\",1,\"\"\r\n");
}

TEST_F(Csv, LongFieldsAndWideRowsAreKeptWhole)
{
    const QByteArray longText(1000, 'x');
    QByteArray wide;
    for (int i = 0; i < 300; ++i)
        wide += QByteArray::number(i) + ',';
    load("\"" + longText + "\"\r\n" + wide + "\r\n");
    // Each of the 300 numbers is followed by a comma, so an empty field comes last and makes 301.
    // The widest row sets the count, and the one-field row above it is filled up.
    EXPECT_EQ(table.colCount(), 301);
    EXPECT_EQ(table.cell(0, 0), longText);
    EXPECT_EQ(table.cell(299, 1), "299");
    EXPECT_EQ(table.cell(300, 1), "");

    // One wide line over many empty ones: 2830 columns by 2829 rows is past
    // the limit of 8 million cells, refused before any cell is made.
    EXPECT_THROW(load(QByteArray(2829, ',') + QByteArray(2829, '\n')), FileError);
    // 2830 times 2829 is 8006070, just over the limit, and the refused load leaves the table
    // empty.
    EXPECT_EQ(table.colCount(), 0);
    table.flags |= CsvKeepRaw; // a raw table makes no cells
    load(QByteArray(2829, ',') + QByteArray(2829, '\n'));
    // The first line feed ends the wide line and each of the other 2828 makes an empty row.
    EXPECT_EQ(table.rowCount(), 2829);
}
