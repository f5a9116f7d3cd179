#include "editor/TextDocument.h"
#include "common/FileErrors.h"
#include "common/FileReader.h"
#include "editor/PageLoad.h"
#include "editor/SpreadLoad.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <random>
#include <sys/resource.h>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

TEST(TextDocument, InsertAndRemoveKeepTheLineIndex)
{
    TextDocument doc;
    doc.insert(0, "ab\ncd\r\nef\rgh");
    EXPECT_EQ(doc.text(), QByteArray("ab\r\ncd\r\nef\r\ngh"));
    ASSERT_EQ(doc.lineCount(), 4);
    EXPECT_EQ(doc.lineBytes(2), QByteArray("ef"));
    EXPECT_EQ(doc.lineStart(3), 12);
    EXPECT_EQ(doc.lineOfPosition(4), 1);
    EXPECT_EQ(doc.lineOfPosition(3), 0); // between CR and LF: still the line's end

    // Removing a range that starts between CR and LF never leaves half a line end.
    doc.remove(3, 3);
    EXPECT_EQ(doc.text(), QByteArray("ab\r\nef\r\ngh"));
    EXPECT_TRUE(doc.checkInvariants());
}

TEST(TextDocument, SnapsPositionsToCharacterBoundaries)
{
    TextDocument doc;
    doc.insert(0,
               "a\x82\xa0"
               "b\r\n\x95\\");
    EXPECT_EQ(doc.snapToBoundary(2), 1); // inside the double-byte character
    EXPECT_EQ(doc.snapToBoundary(3), 3);
    EXPECT_EQ(doc.snapToBoundary(5), 4); // between CR and LF
    EXPECT_EQ(doc.snapToBoundary(7), 6); // 0x5C as a second byte
    EXPECT_EQ(doc.snapToBoundary(99), doc.length());
}

struct LoadCase {
    const char* name;
    QByteArray file;
    QByteArray text; // what the document holds
    int lines;       // lines including the empty one after a final line end
};

class LoadFormats : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFormats, ReadsLineEndsAndKeepsEveryOtherByte)
{
    const LoadCase& c = GetParam();
    QTemporaryDir dir;
    QString path = dir.filePath("in.txt");
    writeFile(path, c.file);
    TextDocument doc;
    doc.loadFromFile(path);
    EXPECT_EQ(doc.text(), c.text);
    EXPECT_EQ(doc.lineCount(), c.lines);
    EXPECT_TRUE(doc.checkInvariants());
    // Every line where the index says it starts.
    QByteArrayList lines;
    for (LineIndex line = 0; line < doc.lineCount(); ++line)
        lines.append(doc.lineBytes(line));
    EXPECT_EQ(lines.join("\r\n"), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFormats,
    ::testing::Values(
        LoadCase{"crlf", "a\r\nb\r\n", "a\r\nb\r\n", 3}, LoadCase{"lf", "a\nb", "a\r\nb", 2},
        LoadCase{"lfFirstAndLast", "\na\n", "\r\na\r\n", 3},
        // More LF than the room the file's buffer has to spare: it grows
        // before the line ends are widened in place.
        LoadCase{"manyLf", QByteArray("ab\n").repeated(30000) + "\xe0", QByteArray("ab\r\n").repeated(30000) + "\xe0",
                 30001},
        LoadCase{"manyMixed", QByteArray("a\rb\nc\r\n\r").repeated(9000) + "\n",
                 QByteArray("a\r\nb\r\nc\r\n").repeated(9000).replace("c\r\na", "c\r\n\r\na") + "\r\n", 4 * 9000 + 1},
        LoadCase{"cr", "a\rb\r", "a\r\nb\r\n", 3}, LoadCase{"mixed", "a\n\rb\r\n\n", "a\r\n\r\nb\r\n\r\n", 5},
        LoadCase{"onlyCr", "\r\r\r", "\r\n\r\n\r\n", 4}, LoadCase{"empty", "", "", 1},
        LoadCase{"ctrlZ",
                 "ab\r\ncd\x1a"
                 "ef\r\n",
                 "ab\r\ncd\x1a"
                 "ef\r\n",
                 3},
        LoadCase{"ctrlZFirst",
                 "\x1a"
                 "abc",
                 "\x1a"
                 "abc",
                 1},
        LoadCase{"ctrlZLast", "a\nb\x1a", "a\r\nb\x1a", 2},
        LoadCase{"binary", QByteArray("\0\x81\r\n\x82\xff\x80", 7), QByteArray("\0\x81\r\n\x82\xff\x80", 7), 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A page read on another thread while the windows are built must leave the
// document as a load on the GUI thread does, failures included.
TEST(TextDocument, APageLoadedOnAnotherThreadIsTakenAsLoaded)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray file;
        FileEncoding defaultEncoding;
    };
    const Case cases[] = {
        {"Shift-JIS, LF", "<p>\x93\xfa\x96\x7b</p>\n<br>\n", FileEncoding::ShiftJis},
        {"mixed line ends", "a\r\nb\nc\rd", FileEncoding::ShiftJis},
        {"UTF-8", "<p>\xe6\x97\xa5</p>\r\n", FileEncoding::ShiftJis},
        {"ISO-2022-JP, converted", "<p>\x1b$BF|\x1b(B</p>\n", FileEncoding::ShiftJis},
        {"ASCII in the default", "<p>plain</p>\n", FileEncoding::EucJp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.file);
        TextDocument direct;
        direct.loadFromFile(path, c.defaultEncoding);
        TextDocument taken;
        taken.insert(0, "old text");
        PageLoad load(path, c.defaultEncoding);
        load.takeInto(taken);
        EXPECT_EQ(taken.text(), direct.text());
        EXPECT_EQ(taken.lineCount(), direct.lineCount());
        EXPECT_EQ(taken.fileEncoding(), direct.fileEncoding());
        EXPECT_EQ(taken.encoding(), direct.encoding());
        EXPECT_EQ(taken.findings().detected.decidedBy, direct.findings().detected.decidedBy);
        EXPECT_EQ(taken.findings().roundTripExact, direct.findings().roundTripExact);
        EXPECT_EQ(taken.lineEndStyle(), direct.lineEndStyle());
        EXPECT_EQ(taken.lineEndsMixed(), direct.lineEndsMixed());
        EXPECT_EQ(taken.lineEndKinds(), direct.lineEndKinds());
        EXPECT_TRUE(taken.fileStamp() == direct.fileStamp());
        // The hash the load brought along is the held text's, and an edit drops it.
        EXPECT_EQ(taken.textHash(), hashBytes(taken.text()));
        taken.insert(0, "x");
        EXPECT_EQ(taken.textHash(), hashBytes(taken.text()));
        taken.undo();
        EXPECT_FALSE(taken.undoHistory().canUndo());
        EXPECT_TRUE(taken.checkInvariants());
        // Saved, it gives the file's bytes back.
        taken.saveToFile(path);
        EXPECT_EQ(readAll(path), c.file);
    }

    PageLoad missing(dir.filePath("missing.html"), FileEncoding::ShiftJis);
    TextDocument kept;
    kept.insert(0, "kept");
    EXPECT_THROW(missing.takeInto(kept), FileError);
    EXPECT_EQ(kept.text(), QByteArray("kept"));
}

namespace {

// A Shift-JIS page of about `bytes`, its lines of every length from 0 to 96
// bytes, so that line ends and double-byte characters fall across every
// piece boundary a spread read cuts; each line ends as `lineEnd` says, or
// LF, CR LF and CR in turn for "mixed".
QByteArray largeShiftJisPage(qsizetype bytes, const char* lineEnd)
{
    const QByteArray text = QByteArray::fromHex("93fa967b8cea82cc8365834c8358836782c5") + "<td>";
    const bool mixed = qstrcmp(lineEnd, "mixed") == 0;
    const char* const kinds[] = {"\n", "\r\n", "\r"};
    QByteArray page;
    page.reserve(bytes + 128);
    for (int k = 0; page.size() < bytes; ++k) {
        page += text.repeated(k % 5).left(k % 97);
        page += mixed ? kinds[k % 3] : lineEnd;
    }
    return page;
}

} // namespace

// A large page is read on every core, an LF page in a second pass straight
// to where each piece stands with CR LF: it must hold what a plain read
// gives, with the file's hash and its line ends.
TEST(TextDocument, ALargePageReadOnEveryCoreIsHeldAsTheFileSaysIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("large.html");
    for (const char* lineEnd : {"\n", "\r\n", "mixed"}) {
        SCOPED_TRACE(QByteArray(lineEnd).toHex().toStdString());
        const QByteArray file = largeShiftJisPage(9 << 20, lineEnd);
        writeFile(path, file);
        TextDocument doc;
        doc.loadFromFile(path);
        QByteArray expected = file;
        expected.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
        EXPECT_TRUE(doc.text() == expected);
        EXPECT_EQ(doc.fileEncoding(), FileEncoding::ShiftJis);
        EXPECT_EQ(doc.lineCount(), expected.count("\r\n") + 1);
        EXPECT_EQ(doc.lineEndsMixed(), qstrcmp(lineEnd, "mixed") == 0);
        EXPECT_EQ(doc.fileStamp().hash, hashBytes(file));
        EXPECT_EQ(doc.textHash(), hashBytes(expected));
        // Where the index puts each line, against the text itself.
        for (const LineIndex line : {1, 2, 1000, doc.lineCount() / 2, doc.lineCount() - 1}) {
            const Pos start = doc.lineStart(line);
            EXPECT_EQ(expected.mid(start - 2, 2), QByteArray("\r\n")) << line;
            EXPECT_EQ(expected.left(start).count("\r\n"), line);
        }
        doc.saveToFile(path);
        EXPECT_TRUE(readAll(path) == file);
    }
}

// Should the file change between the two passes, the second says so rather
// than hold bytes its first pass did not count or hash.
TEST(TextDocument, ASpreadReadNoticesAFileChangedBetweenItsPasses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("changing.html");
    const QByteArray file = largeShiftJisPage(9 << 20, "\n");
    const qsizetype third = file.indexOf("<td>", file.size() / 3);
    struct Case {
        const char* name;
        QByteArray now; // what the file holds at the second pass
        bool noticed;
    };
    const Case cases[] = {
        {"one more LF", QByteArray(file).replace(third, 1, "\n"), true},
        {"a CR", QByteArray(file).replace(third, 1, "\r"), true},
        {"shorter", file.left(file.size() - 10), true},
        {"other bytes, the same line ends", QByteArray(file).replace(third, 4, "<TD>"), true},
        {"the same bytes", file, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, file);
        ReadableFile reader(path);
        Buffer<char> buffer = allocateBuffer<char>(file.size() + file.count('\n') + 2);
        SpreadRead first(reader, buffer.get());
        ASSERT_TRUE(first.whole());
        ASSERT_EQ(first.lfs(), file.count('\n'));
        ASSERT_GT(first.pieces().size(), 2u);
        EXPECT_EQ(first.fileHash(), hashBytes(file));
        // The first pass's bytes are done with once their hash is taken: the
        // buffer may be moved or written over before the second.
        std::memset(buffer.get(), 'x', size_t(file.size()));
        // Rewritten in place, as another program's write does.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        out.write(c.now);
        out.resize(c.now.size());
        out.close();
        std::vector<Pos> starts(size_t(first.lfs()) + 2);
        const std::optional<SpreadRead::Hashes> hashes = first.widen(buffer.get(), starts.data());
        EXPECT_EQ(!hashes, c.noticed);
        if (!hashes)
            continue;
        QByteArray widened = file;
        widened.replace("\n", "\r\n");
        EXPECT_EQ(hashes->file, hashBytes(file));
        EXPECT_EQ(hashes->text, hashBytes(widened));
        EXPECT_TRUE(QByteArrayView(buffer.get(), widened.size()) == widened);
        EXPECT_EQ(starts[1], widened.indexOf('\n') + 1);
        EXPECT_EQ(starts[size_t(first.lfs())], widened.lastIndexOf('\n') + 1);
    }
}

TEST(TextDocument, SaveRoundTripsBytesExactly)
{
    QTemporaryDir dir;
    QString path = dir.filePath("page.html");
    // Invalid second bytes, a lead byte before a line end, NUL bytes, no final line end.
    static const char raw[] = "<p>\x93\xfa\x96\x7b</p>\r\n\x81\r\n\0\x82\x20\xfd\r\n\r\nlast";
    QByteArray bytes(raw, sizeof raw - 1);
    writeFile(path, bytes);
    TextDocument doc;
    doc.loadFromFile(path);
    doc.saveToFile(path);
    EXPECT_EQ(readAll(path), bytes);
}

// A converted file is saved in pieces of about a megabyte: each piece must
// start where the last left off (ISO-2022-JP back in ASCII, UTF-16 without a
// second byte-order mark), and a line longer than a piece is not cut.
TEST(TextDocument, ALargeConvertedFileSavesAsItWas)
{
    QByteArray jisLine = "<p>\x1b$BF|K\\8l\x1b(B</p>\n"; // 日本語
    QByteArray utf16Line;
    for (const char16_t u : u"<p>日本語</p>\r\n")
        if (u != 0)
            utf16Line.append(char(u & 0xFF)).append(char(u >> 8));
    const QByteArray longLine(3 << 20, 'x');
    struct Case {
        const char* name;
        FileEncoding encoding;
        QByteArray file;
    };
    const Case cases[] = {
        {"ISO-2022-JP", FileEncoding::Iso2022Jp, jisLine.repeated(60000) + longLine + "\n" + jisLine},
        {"UTF-16LE", FileEncoding::Utf16Le, "\xff\xfe" + utf16Line.repeated(60000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("big.html");
        writeFile(path, c.file);
        TextDocument doc;
        doc.loadFromFile(path);
        ASSERT_EQ(doc.fileEncoding(), c.encoding);
        ASSERT_TRUE(doc.findings().roundTripExact);
        doc.saveToFile(path);
        const QByteArray saved = readAll(path);
        EXPECT_EQ(saved.size(), c.file.size());
        EXPECT_TRUE(saved == c.file);
    }
}

// Held text always has CR LF; what is saved is each line's own end, and a new
// line end the file's most common kind. Positions below count CR LF as two.
TEST(TextDocument, SavingWritesEachLineEndAsTheFileHadIt)
{
    struct Case {
        const char* name;
        QByteArray file;
        LineEnd style;
        bool mixed;
        std::function<void(TextDocument&)> edit;
        QByteArray saved;
    };
    const auto nothing = [](TextDocument&) {};
    const QByteArray manyLines = QByteArray("line\n").repeated(700000); // over one output chunk
    // Lines of every length from empty to 40 bytes: line ends at every place
    // in a word, none to several in one.
    QByteArray ragged;
    for (int i = 0; i < 20000; ++i)
        ragged += QByteArray(i * 7 % 41, char('a' + i % 26)) + '\n';
    const Case cases[] = {
        {"lf", "a\nb\nc", LineEnd::Lf, false, [](TextDocument& d) { d.insert(0, "X\n"); }, "X\na\nb\nc"},
        {"cr", "a\rb", LineEnd::Cr, false, [](TextDocument& d) { d.insert(4, "Z\r\nY"); }, "a\rbZ\rY"},
        {"crlf", "a\r\nb", LineEnd::CrLf, false, [](TextDocument& d) { d.insert(1, "\n"); }, "a\r\n\r\nb"},
        {"lfMajority", "a\nb\nc\r\nd", LineEnd::Lf, true, nothing, "a\nb\nc\r\nd"},
        // A new line end inside "b" ends "b" in the file's style; the new line keeps b's LF.
        {"mixedSplit", "a\r\nb\nc\rd", LineEnd::CrLf, true, [](TextDocument& d) { d.insert(4, "\n"); },
         "a\r\nb\r\n\nc\rd"},
        // Joining "b" and "c" keeps c's CR.
        {"mixedJoin", "a\r\nb\nc\rd", LineEnd::CrLf, true, [](TextDocument& d) { d.remove(4, 2); }, "a\r\nbc\rd"},
        {"mixedJoinUndone", "a\r\nb\nc\rd", LineEnd::CrLf, true,
         [](TextDocument& d) {
             d.remove(1, 7); // "a" .. "c": three line ends of three kinds
             d.undo();
         },
         "a\r\nb\nc\rd"},
        {"large", manyLines, LineEnd::Lf, false, [](TextDocument& d) { d.insert(2, "-"); }, "li-" + manyLines.mid(2)},
        {"ragged", ragged, LineEnd::Lf, false, [](TextDocument& d) { d.insert(d.length() / 2 + 1, "-"); },
         [&] {
             // Where the held text's middle falls in the file, CRs taken out.
             QByteArray held = ragged;
             held.replace("\n", "\r\n");
             held.insert(held.size() / 2 + 1, '-');
             return held.replace("\r\n", "\n");
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("page.html");
        writeFile(path, c.file);
        TextDocument doc;
        doc.loadFromFile(path);
        EXPECT_EQ(doc.lineEndStyle(), c.style);
        EXPECT_EQ(doc.lineEndsMixed(), c.mixed);
        c.edit(doc);
        doc.saveToFile(path);
        const QByteArray saved = readAll(path);
        EXPECT_EQ(saved.size(), c.saved.size());
        EXPECT_TRUE(saved == c.saved) << saved.left(80).toStdString();
        // The held text's hash a save leaves behind for the journal is the
        // one its bytes give.
        TextDocument same;
        same.insert(0, doc.text());
        EXPECT_EQ(doc.textHash(), same.textHash());
    }
    // Random edits of a file that mixes all three kinds, then undoing them all,
    // give back the file's bytes.
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("mixed.txt");
        const QByteArray file = "a\nbb\r\nccc\rd\n\r\ne\r\rf";
        writeFile(path, file);
        TextDocument doc;
        doc.loadFromFile(path);
        std::mt19937 rng(5);
        const char* pieces[] = {"x", "\n", "y\r\nz", "\r"};
        for (int i = 0; i < UndoHistory::kMinimumLimit; ++i) { // all within the undo limit
            const Pos pos = doc.snapToBoundary(Pos(rng() % (doc.length() + 1)));
            if (rng() % 2)
                doc.insert(pos, pieces[rng() % 4]);
            else
                doc.remove(pos, Pos(rng() % 5));
            ASSERT_TRUE(doc.checkInvariants()) << "step " << i;
        }
        while (doc.undo() >= 0) {}
        doc.saveToFile(path);
        EXPECT_EQ(readAll(path), file);
    }
    // A new document, and one whose text was replaced whole, write CR LF.
    QTemporaryDir dir;
    const QString path = dir.filePath("new.txt");
    writeFile(path, "x\ny");
    TextDocument doc;
    doc.loadFromFile(path);
    doc.resetText("a\nb");
    EXPECT_EQ(doc.lineEndStyle(), LineEnd::CrLf);
    doc.saveToFile(path);
    EXPECT_EQ(readAll(path), QByteArray("a\r\nb"));
}

TEST(TextDocument, SaveKeepsThePermissionsOfTheOldFile)
{
    QTemporaryDir dir;
    QString path = dir.filePath("a.txt");
    writeFile(path, "old");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    TextDocument doc;
    doc.insert(0, "new");
    doc.saveToFile(path);
    EXPECT_EQ(readAll(path), QByteArray("new"));
    // A new file would get the umask's read-for-others; the old mode must survive.
    QFile::Permissions p = QFile::permissions(path);
    EXPECT_TRUE(p & QFile::ReadGroup);
    EXPECT_FALSE(p & QFile::ReadOther);
    EXPECT_FALSE(p & QFile::WriteGroup);
}

TEST(TextDocument, AFailedWriteLeavesTheOldFileWhole)
{
    // A text larger than Qt's write buffer fails in write(); a small one only
    // when the buffer is flushed, which must be noticed just the same.
    // Large texts are written a piece at a time on another thread while the
    // next is prepared: a failure there must stop the save all the same, with
    // the file's own CR LF and with LF written back.
    struct Case {
        int textBytes;
        rlim_t limit;
        LineEnd lineEnd = LineEnd::CrLf;
    } cases[] = {{64 * 1024, 4096}, {3000, 1000}, {20 << 20, 9 << 20}, {3 << 20, 1 << 20, LineEnd::Lf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textBytes);
        QTemporaryDir dir;
        QString path = dir.filePath("keep.txt");
        QByteArray old = "the old text\r\n";
        writeFile(path, old);
        TextDocument doc;
        doc.insert(0, QByteArray("line\r\n").repeated(c.textBytes / 6));
        doc.restoreLineEnds(c.lineEnd, false, {});

        bool threw = false;
        {
            tw::test::FileSizeLimit limit(c.limit);
            try {
                doc.saveToFile(path);
            } catch (const FileError& e) {
                threw = true;
                EXPECT_TRUE(e.message().contains(path));
            }
        }

        EXPECT_TRUE(threw);
        EXPECT_EQ(readAll(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.txt"}); // no temporary left behind
    }
}

TEST(TextDocument, UnopenableFilesAreErrorsNotCrashes)
{
    QTemporaryDir dir;
    TextDocument doc;
    doc.insert(0, "kept");
    EXPECT_THROW(doc.loadFromFile(dir.filePath("missing.txt")), FileError);
    EXPECT_THROW(doc.loadFromFile(dir.path()), FileError);
    EXPECT_EQ(doc.text(), QByteArray("kept"));
    EXPECT_THROW(doc.saveToFile(dir.path()), FileError);
    EXPECT_THROW(doc.saveToFile(dir.filePath("no/such/folder/x.txt")), FileError);
}

TEST(TextDocument, UndoAndRedoRestoreTheBytes)
{
    TextDocument doc;
    doc.insert(0, "hello");
    doc.insert(5, "\r\nworld");
    doc.remove(2, 5);
    EXPECT_EQ(doc.text(), QByteArray("heworld"));
    EXPECT_EQ(doc.undo(), 7);
    EXPECT_EQ(doc.text(), QByteArray("hello\r\nworld"));
    doc.undo();
    doc.undo();
    EXPECT_EQ(doc.text(), QByteArray());
    EXPECT_FALSE(doc.undoHistory().canUndo());
    doc.redo();
    doc.redo();
    doc.redo();
    EXPECT_EQ(doc.text(), QByteArray("heworld"));
    EXPECT_TRUE(doc.checkInvariants());
}

TEST(TextDocument, RandomEditsMatchAPlainByteStringAndUndoToTheOriginal)
{
    std::mt19937 rng(12345);
    TextDocument doc;
    const QByteArray original = "line one\r\n\x93\xfa\x96\x7b\x8c\xea\r\n\r\nthree";
    doc.resetText(original);
    doc.undoHistory().setLimit(100000);
    // Each piece and the bytes it must become: line ends turn into CR LF.
    const std::pair<QByteArray, QByteArray> pieces[] = {
        {"x", "x"}, {"\r\n", "\r\n"}, {"\x82\xa0", "\x82\xa0"}, {"ab\ncd", "ab\r\ncd"}, {"\r", "\r\n"}, {"\t", "\t"}};
    // The plain string is edited beside the document; each step is logged so
    // that undo and redo can be followed step by step too.
    QByteArray plain = original;
    std::vector<UndoAction> log;
    for (int i = 0; i < 20000; ++i) {
        const Pos pos = doc.snapToBoundary(static_cast<Pos>(rng() % (doc.length() + 1)));
        if (rng() % 3 < 2 || doc.length() == 0) {
            const auto& [piece, stored] = pieces[rng() % 6];
            ASSERT_EQ(doc.insert(pos, piece), stored.size()) << "step " << i;
            plain.insert(pos, stored);
            log.push_back({true, pos, stored, {}, {}, {}});
        } else {
            const Pos len = doc.snapToBoundary(std::min<Pos>(pos + rng() % 6, doc.length())) - pos;
            if (len <= 0)
                continue;
            log.push_back({false, pos, plain.mid(pos, len), {}, {}, {}});
            doc.remove(pos, len);
            plain.remove(pos, len);
        }
        ASSERT_EQ(doc.text(), plain) << "step " << i;
        if (i % 2000 == 0) {
            ASSERT_TRUE(doc.checkInvariants()) << "step " << i;
        }
    }
    ASSERT_TRUE(doc.checkInvariants());
    const QByteArray edited = plain;
    for (auto step = log.rbegin(); step != log.rend(); ++step) {
        ASSERT_TRUE(doc.undoHistory().canUndo());
        doc.undo();
        if (step->insertion)
            plain.remove(step->position, step->bytes.size());
        else
            plain.insert(step->position, step->bytes);
        ASSERT_EQ(doc.text(), plain) << "undo back to step " << (log.rend() - step - 1);
    }
    EXPECT_FALSE(doc.undoHistory().canUndo());
    EXPECT_EQ(doc.text(), original);
    while (doc.undoHistory().canRedo())
        doc.redo();
    EXPECT_EQ(doc.text(), edited);
    EXPECT_TRUE(doc.checkInvariants());
}

// The stamp says what the file held when it was read or written, so that a
// change by another program shows, and only such a change.
TEST(TextDocument, TheFileStampFollowsWhatWasReadAndWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    struct Case {
        const char* name;
        QByteArray file;
    };
    // The plain path, the line-end rewriting path and a converted encoding.
    const Case cases[] = {
        {"CR LF", "<p>\x93\xfa\x96\x7b</p>\r\n"},
        {"LF", "<p>a</p>\n<p>b</p>\n"},
        {"UTF-16", QByteArray("\xff\xfe<\0p\0>\0\n\0", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        TextDocument doc;
        EXPECT_FALSE(doc.fileStamp().exists());
        doc.loadFromFile(path);
        EXPECT_EQ(doc.fileStamp(), readStamp(path));
        EXPECT_EQ(doc.fileStamp().hash, hashBytes(c.file));
        EXPECT_EQ(doc.fileStamp().size, c.file.size());

        doc.insert(0, "x");
        doc.saveToFile(path);
        EXPECT_EQ(doc.fileStamp(), readStamp(path));
        EXPECT_EQ(doc.fileStamp().hash, hashBytes(readAll(path)));

        // Another program writes the same size: the hash tells.
        QByteArray other = readAll(path);
        other[0] = 'y';
        writeFile(path, other);
        EXPECT_NE(readStamp(path).hash, doc.fileStamp().hash);
    }
    EXPECT_FALSE(readStamp(dir.filePath("gone")).exists());
    EXPECT_FALSE(statStamp(dir.path()).exists()) << "a folder is no file";
}
