/*
 * Takes the extension list from disk to memory and back: loading, saving, sorting, finding an
 * insert position and turning typed text into an entry. Entries are raw bytes, in which 0x83 0x65
 * is one Shift-JIS character. Each test gets a fresh temporary folder, so a file is there only if
 * the test made it.
 */
#include "options/ExtensionFile.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

using List = QList<QByteArray>;

class ExtensionFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(ExtensionFileTest, MissingFileGivesTheBuiltInListAndAFolderIsAnError)
{
    EXPECT_EQ(loadExtensionFile(path("none.ext")), (List{".c", ".h", ".htm", ".html", ".pas", ".txt"}));

    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ext"));
    EXPECT_THROW(loadExtensionFile(path("folder.ext")), FileError);
}

TEST_F(ExtensionFileTest, ReadsEveryLineEndInTheFilesOrder)
{
    writeFile(path("a.ext"), ".txt\r\n.C\n.\x83\x65\r.pas");
    // The text holds a CRLF, a lone LF and a lone CR, and the last entry has no line end at all.
    EXPECT_EQ(loadExtensionFile(path("a.ext")), (List{".txt", ".C", ".\x83\x65", ".pas"}));
    // An empty file is an empty list, not the built-in one.
    writeFile(path("empty.ext"), "");
    EXPECT_TRUE(loadExtensionFile(path("empty.ext")).isEmpty());
}

TEST_F(ExtensionFileTest, SavesCrLfAfterEveryEntryAndKeepsTheOldFileWhenAWriteFails)
{
    const QString file = path("a.ext");
    saveExtensionFile({".c", ".\x83\x65"}, file);
    EXPECT_EQ(readAll(file), QByteArray(".c\r\n.\x83\x65\r\n"));

    {
        // The first entry with its CRLF takes 7 bytes, more than the 4 allowed. The block lifts
        // the limit before the file is read back.
        tw::test::FileSizeLimit limit(4);
        EXPECT_THROW(saveExtensionFile({".html", ".txt"}, file), FileError);
    }
    EXPECT_EQ(readAll(file), QByteArray(".c\r\n.\x83\x65\r\n"));
}

TEST_F(ExtensionFileTest, SortsWithoutRegardToCaseThenByBytes)
{
    List list{".txt", ".c", ".Htm", ".C", ".h", ".html"};
    sortExtensionList(list);
    // C (0x43) is a smaller byte than c (0x63), so .C leads although .c was listed first.
    EXPECT_EQ(list, (List{".C", ".c", ".h", ".Htm", ".html", ".txt"}));

    // A duplicate goes behind its twin; a new entry at its sorted place.
    EXPECT_EQ(extensionInsertPos(list, ".c"), 2);
    // .HTM ties with .Htm until the bytes decide: T is below t, so it goes in front.
    EXPECT_EQ(extensionInsertPos(list, ".HTM"), 3);
    EXPECT_EQ(extensionInsertPos(list, ".a"), 0);
    EXPECT_EQ(extensionInsertPos(list, ".z"), list.size());
}

TEST_F(ExtensionFileTest, TypedTextBecomesAnEntryOfAtMost255BytesWithoutSplittingACharacter)
{
    struct Case {
        QByteArray typed;
        QByteArray entry;
    };
    // With the dot in front this makes exactly 255 bytes.
    const QByteArray a254(254, 'a');
    const Case cases[] = {
        {"txt", ".txt"},
        {".txt", ".txt"},
        {"", ""},
        {".", "."},
        {QByteArray(300, 'a'), "." + a254},
        {"." + a254 + "b", "." + a254},
        // The double-byte character would end at byte 256: it goes whole.
        {"." + QByteArray(253, 'a') + "\x83\x65", "." + QByteArray(253, 'a')},
        {QByteArray(252, 'a') + "\x83\x65", "." + QByteArray(252, 'a') + "\x83\x65"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeExtensionEntry(c.typed), c.entry) << c.typed.size() << " bytes typed";
}
