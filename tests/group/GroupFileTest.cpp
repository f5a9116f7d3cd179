/*
 * Pins down how a tree of groups and files becomes the bytes of a group file and comes back. A
 * tree is a flat list of items in file order, with text, level and image number. Writing turns the
 * level into TABs before the text; reading works the level out again from the leading blanks and
 * the image from the file's extension, as neither is stored by name. A bad level is reported in
 * the read result beside the items read so far, while a file that cannot be opened or saved throws
 * FileError.
 */
#include "group/GroupFile.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

// QString belongs to the global namespace, so googletest finds this printer by argument-dependent
// lookup only if it stands there too, not in tw or the unnamed namespace.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace tw {
// Trees print as their items, so a failed comparison shows where they part.
void PrintTo(const GroupItem& item, std::ostream* os)
{
    *os << "{" << item.level << ", ";
    ::PrintTo(item.text, os);
    *os << ", " << item.imageIndex << "}";
}

void PrintTo(const GroupTree& tree, std::ostream* os)
{
    *os << "[";
    for (const GroupItem& item : tree.items()) {
        PrintTo(item, os);
        *os << " ";
    }
    *os << "]";
}
} // namespace tw

namespace {

using Items = QList<GroupItem>;

// Goes through append, so the items must come in file order, parent before child; a level more
// than one below the item before it throws GroupLevelError here.
GroupTree treeOf(const Items& items)
{
    GroupTree tree;
    for (const GroupItem& item : items)
        tree.append(item.level, item.text, item.imageIndex);
    return tree;
}

// With this list .txt and .c files get image 1, and .htm files get 5 although they are listed too.
// Extensions outside it, such as .pas, get 6. Groups have image 0. The bare numbers in the tables
// below follow from this.
const QStringList kPreview = {".txt", ".htm", ".c"};

// TW_GROUP_FIXTURES must be defined by the build as a string literal, because it is joined to "/"
// at compile time.
QString fixture(const char* name)
{
    return QStringLiteral(TW_GROUP_FIXTURES "/") + QLatin1String(name);
}

// The whole message is compared, so a change of wording in the reader must be made here as well.
// The text is the line without its leading blanks, and is empty for a line of blanks.
QString levelError(const QString& text)
{
    return QStringLiteral("アイテム \"") + text + QStringLiteral("\" の階層 (0:d) が不正です");
}

// googletest makes a new fixture object for each test, so the tests never see one another's files,
// and the folder goes with the object.
class GroupFileTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(GroupFileTest, EmptyTreeIsAnEmptyFileBothWays)
{
    const QString file = path("empty.grp");
    // Old contents make sure that saving an empty tree really empties the file instead of leaving
    // it alone.
    writeFile(file, "old contents\r\n");
    saveGroupFile(GroupTree(), file);
    EXPECT_EQ(readAll(file), QByteArray(""));

    const GroupReadResult read = loadGroupFile(file, kPreview);
    EXPECT_TRUE(read.tree.isEmpty());
    EXPECT_FALSE(read.error.has_value());
}

TEST_F(GroupFileTest, GroupWithTwoFilesRoundTripsByteForByte)
{
    GroupTree tree;
    // addChild returns the new item's index, which serves as the parent below; -1 as parent means
    // the top level.
    const int group = tree.addChild(-1, "A", GroupIcon);
    tree.addChild(group, "C:\\web\\index.htm", HtmlFileIcon);
    tree.addChild(group, "C:\\doc\\memo.txt", PreviewFileIcon);

    const QString file = path("a.grp");
    saveGroupFile(tree, file);
    EXPECT_EQ(readAll(file), QByteArray("A\r\n\tC:\\web\\index.htm\r\n\tC:\\doc\\memo.txt\r\n"));

    const GroupReadResult read = loadGroupFile(file, kPreview);
    EXPECT_FALSE(read.error.has_value());
    // The images are compared too. They are not in the file, so the tree above had to be given the
    // ones kPreview leads to.
    EXPECT_EQ(read.tree, tree);

    // Without ".txt" in the list the text file is just a file.
    EXPECT_EQ(loadGroupFile(file, {}).tree.item(2).imageIndex, OtherFileIcon);
}

struct ReadCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // A QByteArray made from a plain literal ends at the first NUL, so cases with a NUL inside
    // pass the length as well.
    QByteArray bytes;
    Items items;
    // Left as {} when the read must succeed.
    std::optional<QString> error;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class GroupRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(GroupRead, GivesTheTreeAndError)
{
    const ReadCase& c = GetParam();
    const GroupReadResult read = readGroup(c.bytes, kPreview);
    // Checked for failing cases as well, since the items before the bad line are part of the
    // result.
    EXPECT_EQ(read.tree.items(), c.items);
    EXPECT_EQ(read.error, c.error);
}

// The level is the number of leading blanks, space or TAB alike, and may be at most one more than
// the level before. After B at level 0, two blanks would mean level 2, so reading stops and C is
// never reached. The first line is level 0 whatever its indentation. CR LF, CR and LF each end a
// line: in "\n\r\r\n" the LF ends b.htm, the CR ends an empty line and the CR LF another, which
// gives two empty groups.
INSTANTIATE_TEST_SUITE_P(
    Lines, GroupRead,
    ::testing::Values(
        ReadCase{"IndentedFirstLineIsTopLevel", "\t\t A\r\n\tb.c\r\n", {{"A", 0, 0}, {"b.c", 1, 1}}, {}},
        ReadCase{"OneBlankIsALevel", "A\r\n x.htm\r\n\ty.pas\r\n", {{"A", 0, 0}, {"x.htm", 1, 5}, {"y.pas", 1, 6}}, {}},
        // Everything before the bad line stays, with the images not yet given.
        ReadCase{"TwoBlanksAfterAGroupStop",
                 "A\r\n\tx.htm\r\nB\r\n  y.txt\r\nC\r\n",
                 {{"A", 0, 0}, {"x.htm", 1, 0}, {"B", 0, 0}},
                 levelError("y.txt")},
        ReadCase{"LevelErrorDecodesShiftJis",
                 "G\r\n\t\t\x95\x5c.txt\r\n",
                 {{"G", 0, 0}},
                 levelError(QStringLiteral("表.txt"))},
        ReadCase{"LevelErrorDecodesUtf8",
                 "G\r\n\t\t\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt\r\n",
                 {{"G", 0, 0}},
                 levelError(QStringLiteral("日本語.txt"))},
        ReadCase{"MixedLineEnds",
                 "A\r\n\ta.txt\rB\n\tb.htm\n\r\r\n",
                 {{"A", 0, 0}, {"a.txt", 1, 1}, {"B", 0, 0}, {"b.htm", 1, 5}, {"", 0, 0}, {"", 0, 0}},
                 {}},
        ReadCase{"LastLineWithoutLineEnd", "A\r\n\tx.c", {{"A", 0, 0}, {"x.c", 1, 1}}, {}},
        ReadCase{"EmptyLineIsAnEmptyGroup", "\r\nA\r\n", {{"", 0, 0}, {"A", 0, 0}}, {}},
        // Trailing blanks belong to the text.
        ReadCase{"OnlyBlanks", "A \r\n \r\n\t \r\n", {{"A ", 0, 0}, {"", 1, 6}, {"", 2, 6}}, {}},
        ReadCase{"OnlyBlanksTooDeep", "A\r\n   \r\n", {{"A", 0, 0}}, levelError(QString())},
        ReadCase{"BackSeveralLevels",
                 "G\r\n\ta\r\n\t\tb\r\n\t\t\tc\r\n\td.htm\r\nH",
                 {{"G", 0, 0}, {"a", 1, 6}, {"b", 2, 6}, {"c", 3, 6}, {"d.htm", 1, 5}, {"H", 0, 0}},
                 {}},
        ReadCase{"NulEndsTheText", QByteArray("A\r\n\tx.htm\0\r\nB\r\n", 16), {{"A", 0, 0}, {"x.htm", 1, 5}}, {}},
        ReadCase{"NulFirst", QByteArray("\0A\r\n", 4), {}, {}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// The writer does not escape leading blanks, so this tree does not come back as it was: " B" reads
// as one blank and "B", a file at level 1 under A with image 6.
TEST_F(GroupFileTest, LeadingBlankOfAGroupNameBecomesIndentation)
{
    GroupTree tree;
    tree.append(0, "A", GroupIcon);
    tree.append(1, "a.txt", PreviewFileIcon);
    tree.append(0, " B", GroupIcon);
    EXPECT_EQ(writeGroup(tree), QByteArray("A\r\n\ta.txt\r\n B\r\n"));

    const GroupReadResult read = readGroup(writeGroup(tree), kPreview);
    EXPECT_FALSE(read.error.has_value());
    EXPECT_EQ(read.tree.items(), (Items{{"A", 0, 0}, {"a.txt", 1, 1}, {"B", 1, 6}}));
}

TEST_F(GroupFileTest, LongLinesAndDeepTreesStayLinear)
{
    // A line of 100,000 TABs after a group is just the level error.
    const QByteArray deepLine = "A\r\n" + QByteArray(100'000, '\t') + "x\r\n";
    const GroupReadResult bad = readGroup(deepLine, {});
    EXPECT_EQ(bad.error, levelError(QStringLiteral("x")));
    EXPECT_EQ(bad.tree.count(), 1);

    // A chain of 3,000 levels, each one deeper, reads, writes and compares.
    QByteArray chain;
    // Line n has n TABs, exactly one level deeper than the line before, which is the most the
    // reader accepts. That makes about 4.5 MB, nearly all of it indentation.
    for (int level = 0; level < 3000; ++level)
        chain += QByteArray(level, '\t') + "n\r\n";
    const GroupReadResult deep = readGroup(chain, {});
    // These have to be ASSERTs: with fewer items, item(2999) below would throw instead of failing
    // cleanly.
    ASSERT_FALSE(deep.error.has_value());
    ASSERT_EQ(deep.tree.count(), 3000);
    EXPECT_EQ(deep.tree.item(2999).level, 2999);
    EXPECT_EQ(deep.tree.parent(2999), 2998);
    EXPECT_EQ(writeGroup(deep.tree), chain);

    // A megabyte path survives as it stands.
    const QByteArray longPath = QByteArray(1 << 20, 'p') + ".htm";
    // The last line has no line end and must still count as an item.
    const GroupReadResult big = readGroup("A\n\t" + longPath, {});
    ASSERT_EQ(big.tree.count(), 2);
    EXPECT_EQ(big.tree.item(1).text, QString::fromLatin1(longPath));
    EXPECT_EQ(big.tree.item(1).imageIndex, HtmlFileIcon);
}

TEST_F(GroupFileTest, TreeOperationsKeepSubtreesTogether)
{
    // The indexes are A 0, a1 1, deep 2, B 3 and b1 4. An item's subtree is the run of deeper
    // items right after it, so subtreeEnd(0) is 3, one past deep, and children(0) leaves deep out
    // because it is a grandchild.
    GroupTree tree = treeOf({{"A", 0, 0}, {"a1", 1, 6}, {"deep", 2, 6}, {"B", 0, 0}, {"b1", 1, 6}});
    EXPECT_EQ(tree.children(-1), (QList<int>{0, 3}));
    EXPECT_EQ(tree.children(0), (QList<int>{1}));
    EXPECT_EQ(tree.parent(2), 1);
    EXPECT_EQ(tree.parent(3), -1);
    EXPECT_EQ(tree.subtreeEnd(0), 3);

    // A new file of A goes after A's whole subtree, before B.
    EXPECT_EQ(tree.addChild(0, "a2", OtherFileIcon), 3);
    // The level comes from the parent, 0 + 1. B has moved from index 3 to 4, so indexes taken
    // before an insertion or removal may no longer fit.
    EXPECT_EQ(tree.item(3), (GroupItem{"a2", 1, 6}));
    EXPECT_EQ(tree.children(0), (QList<int>{1, 3}));

    // Takes deep along with a1; left behind, deep would stand at level 2 right after A at level 0,
    // a step no tree allows.
    tree.remove(1);
    EXPECT_EQ(tree.items(), (Items{{"A", 0, 0}, {"a2", 1, 6}, {"B", 0, 0}, {"b1", 1, 6}}));
    tree.remove(0);
    EXPECT_EQ(tree.items(), (Items{{"B", 0, 0}, {"b1", 1, 6}}));

    // A level the tree cannot have is refused and changes nothing.
    EXPECT_THROW(tree.append(3, "x", 0), GroupLevelError);
    // The last item, b1, is at level 1, so 2 is the deepest level that could follow it. An empty
    // tree takes level 0 alone.
    EXPECT_THROW(GroupTree().append(1, "x", 0), GroupLevelError);
    EXPECT_THROW(tree.append(-1, "x", 0), GroupLevelError);
    EXPECT_EQ(tree.count(), 2);
    // With two items the valid indexes are 0 and 1. Although -1 stands for the top level as a
    // parent, it is no item.
    EXPECT_THROW(tree.remove(2), RangeError);
    EXPECT_THROW(tree.item(-1), RangeError);
    EXPECT_THROW(tree.addChild(5, "x", 0), RangeError);
}

struct ImageCase {
    QString path;
    QList<QByteArray> list; // as the extension file holds it: Shift-JIS
    QString extension;
    int image;
};

// The extension runs from the last dot to the end, provided no slash, backslash or colon follows
// that dot; it keeps the dot and its case. Lower-case .htm and .html give the HTML image whether
// listed or not. Otherwise a listed extension gives the preview image, and the rest are plain
// files, so x.HTM is plain until .HTM is listed.
TEST(GroupImages, KindOfFileRule)
{
    const QList<ImageCase> cases = {
        {"C:\\x.HTM", {}, ".HTM", OtherFileIcon},
        {"C:\\x.HTM", {".HTM"}, ".HTM", PreviewFileIcon},
        {"C:\\x.htm", {".htm"}, ".htm", HtmlFileIcon},
        {"x.html", {}, ".html", HtmlFileIcon},
        {"C:\\doc\\readme", {".txt"}, "", OtherFileIcon},
        {".profile", {".profile"}, ".profile", PreviewFileIcon},
        // A dot in a folder name is no extension; nor is one before a colon.
        {"C:\\a.txt\\file", {".txt", ".txt\\file"}, "", OtherFileIcon},
        {"/home/u/a.txt/file", {".txt", ".txt/file"}, "", OtherFileIcon},
        {"C:\\x.txt:stream", {".txt"}, "", OtherFileIcon},
        {"C:\\memo.a\\b", {".a\\b"}, "", OtherFileIcon},
        // Japanese names are scanned by their characters, whatever bytes
        // the system or a group file gives them.
        {QStringLiteral("/home/u/web/トップ.html"), {}, ".html", HtmlFileIcon},
        {QStringLiteral("/home/u/日本語.txt"), {".txt"}, ".txt", PreviewFileIcon},
        {QStringLiteral("C:\\表.htm"), {}, ".htm", HtmlFileIcon},
        {QStringLiteral("C:\\ソ\\x"), {}, "", OtherFileIcon},
        {QStringLiteral("/home/u/メモ.テキスト"),
         {".\x83\x65\x83\x4C\x83\x58\x83\x67"},
         QStringLiteral(".テキスト"),
         PreviewFileIcon},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(fileExtension(c.path), c.extension);
        // The list is decoded from Shift-JIS first, so that Japanese extensions are compared as
        // text and not as bytes.
        EXPECT_EQ(fileImageIndex(c.path, decodeExtensionList(c.list)), c.image);
    }
}

TEST(GroupImages, ExtensionListLines)
{
    // Line ends follow the same rules as in a group file. An empty line between others stays as an
    // empty entry, but a line end at the very end adds none.
    EXPECT_EQ(readExtensionList(".c\r\n.h\r.txt\n.htm"), (QList<QByteArray>{".c", ".h", ".txt", ".htm"}));
    EXPECT_EQ(readExtensionList(".c\r\n.h\r\n"), (QList<QByteArray>{".c", ".h"}));
    EXPECT_EQ(readExtensionList(".c\r\n\r\n.h"), (QList<QByteArray>{".c", "", ".h"}));
    // The NUL ends the list: .h before it is kept, .x after it is dropped.
    EXPECT_EQ(readExtensionList(QByteArray(".c\r\n.h\0.x\r\n", 11)), (QList<QByteArray>{".c", ".h"}));
    EXPECT_TRUE(readExtensionList("").isEmpty());
}

TEST_F(GroupFileTest, ExtensionFileIsReadOrRefused)
{
    writeFile(path("tw.ext"), ".c\r\n.pas\r\n");
    EXPECT_EQ(loadExtensionList(path("tw.ext")), (QList<QByteArray>{".c", ".pas"}));
    EXPECT_THROW(loadExtensionList(path("missing.ext")), FileError);
}

TEST_F(GroupFileTest, FileThatCannotBeOpenedLeavesTheTree)
{
    GroupTree tree = treeOf({{"A", 0, 0}});
    const GroupTree before = tree;
    // The exception leaves before the assignment, so the old tree stays. A folder given as the
    // file, in the next line, is refused in the same way.
    EXPECT_THROW(tree = loadGroupFile(path("missing.grp"), kPreview).tree, FileError);
    EXPECT_THROW(tree = loadGroupFile(dir.path(), kPreview).tree, FileError);
    EXPECT_EQ(tree, before);
}

TEST_F(GroupFileTest, FailedSaveLeavesTheOldFileWhole)
{
    const QString file = path("keep.grp");
    const QByteArray old = "Old\r\n\told.txt\r\n";
    // Larger than a write buffer, and small enough to fail only at the end.
    for (const auto& [bytes, limit] : {std::pair{64 * 1024, rlim_t(4096)}, std::pair{3000, rlim_t(1000)}}) {
        SCOPED_TRACE(bytes);
        writeFile(file, old);
        GroupTree tree;
        tree.addChild(-1, "New", GroupIcon);
        // The file would be 5 bytes for "New" with its line end, then a TAB, the text and CR LF:
        // bytes + 8 in all. That is 65,544 against a limit of 4,096, and 3,008 against 1,000.
        tree.addChild(0, QString(bytes, u'x'), OtherFileIcon);
        {
            // Lives in a block of its own so that it is gone before the next round writes the old
            // contents back.
            tw::test::FileSizeLimit small(limit);
            EXPECT_THROW(saveGroupFile(tree, file), FileError);
        }
        EXPECT_EQ(readAll(file), old);
        // A failed save may not leave a second, partly written file next to the old one.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.grp")});
    }

    GroupTree tree;
    EXPECT_THROW(saveGroupFile(tree, path("no-such-folder/x.grp")), FileError);
}

TEST_F(GroupFileTest, GroupFileFromWindowsOpensWithReadableNames)
{
    // Shift-JIS, CR LF and TABs, as the program writes on Windows. Two of the
    // names (表, ソ) have 0x5C, the byte of "\\", as their second byte.
    const QString file = fixture("windows-site.grp");
    const GroupReadResult read = loadGroupFile(file, kPreview);
    EXPECT_FALSE(read.error.has_value());
    const QString home = QStringLiteral("C:\\My Documents\\ﾎｰﾑﾍﾟｰｼﾞ\\");
    EXPECT_EQ(read.tree.items(),
              (Items{
                  {QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ"), 0, GroupIcon},
                  {home + QStringLiteral("表紙.html"), 1, HtmlFileIcon},
                  {home + QStringLiteral("ソフト\\紹介.htm"), 1, HtmlFileIcon},
                  {home + QStringLiteral("メモ.txt"), 1, PreviewFileIcon},
                  {QStringLiteral("日記"), 0, GroupIcon},
                  {QStringLiteral("C:\\日記\\2001年5月.txt"), 1, PreviewFileIcon},
                  {QStringLiteral("C:\\日記\\画像\\表.gif"), 1, OtherFileIcon},
              }));
    // Every name fits Shift-JIS, so saving gives the same file back.
    EXPECT_EQ(writeGroup(read.tree), readAll(file));
}

struct EncodingCase {
    const char* name;
    QStringList texts; // a group, then its files
    QByteArray bytes;
};

// One encoding holds for the whole file. The reader takes bytes that are valid UTF-8 as UTF-8 and
// others as Shift-JIS: 日記 in Shift-JIS starts with 93, which cannot begin a UTF-8 character. So
// the writer uses Shift-JIS only when all texts fit and the bytes would not be mistaken for UTF-8.
TEST(GroupEncoding, ShiftJisWhenEveryTextFitsElseUtf8AndEitherReadsBack)
{
    // A first name that begins with U+FEFF is written with the mark twice, because the reader
    // drops the first one as the file's own. The literals are split after \xBF since a following A
    // or b would be read as part of the hex number.
    const EncodingCase cases[] = {
        {"Ascii", {"Web", "/srv/a.htm"}, "Web\r\n\t/srv/a.htm\r\n"},
        {"JapaneseInShiftJis",
         {QStringLiteral("日記"), QStringLiteral("/home/u/日本語.txt")},
         "\x93\xFA\x8B\x4C\r\n\t/home/u/\x93\xFA\x96\x7B\x8C\xEA.txt\r\n"},
        // One character outside the code page puts the whole file in UTF-8.
        {"EuroSignMakesItUtf8",
         {QStringLiteral("日記"), QStringLiteral("/home/u/€.txt")},
         "\xE6\x97\xA5\xE8\xA8\x98\r\n\t/home/u/\xE2\x82\xAC.txt\r\n"},
        {"WaveDashMakesItUtf8", {QStringLiteral("〜")}, "\xE3\x80\x9C\r\n"},
        // U+1F480, a surrogate pair whose second half looks like a raw byte.
        {"BeyondTheBasicPlane",
         {"A", QStringLiteral("/home/u/\U0001F480.txt")},
         "A\r\n\t/home/u/\xF0\x9F\x92\x80.txt\r\n"},
        // In Shift-JIS "ﾃｷ" is C3 B7, which is valid UTF-8 ("÷"): it would be
        // read back as another name.
        {"ShiftJisThatPassesForUtf8", {QStringLiteral("ﾃｷ")}, "\xEF\xBE\x83\xEF\xBD\xB7\r\n"},
        {"LeadingByteOrderMarkKept",
         {QStringLiteral("\uFEFFA")},
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "A\r\n"},
        {"ByteOrderMarkOfALaterNameKept",
         {"A", QStringLiteral("\uFEFFb")},
         "A\r\n\t\xEF\xBB\xBF"
         "b\r\n"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        GroupTree tree;
        for (int i = 0; i < c.texts.size(); ++i)
            tree.append(i == 0 ? 0 : 1, c.texts[i], i == 0 ? GroupIcon : fileImageIndex(c.texts[i], kPreview));
        EXPECT_EQ(writeGroup(tree), c.bytes);
        // Reads the expected bytes and not the writer's output, so an error made alike in both
        // directions cannot cancel out.
        const GroupReadResult read = readGroup(c.bytes, kPreview);
        EXPECT_FALSE(read.error.has_value());
        EXPECT_EQ(read.tree, tree);
    }
    // A byte order mark starts a UTF-8 file without being part of its first name.
    EXPECT_EQ(readGroup("\xEF\xBB\xBFWeb\r\n", {}).tree.items(), (Items{{"Web", 0, 0}}));
}
