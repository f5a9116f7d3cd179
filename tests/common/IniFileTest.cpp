/*
 * Checks IniFile from both ends: text parsed from bytes or from a path is queried, and text given
 * back by toBytes or save is compared byte for byte. The first section and the first key of a name
 * hide later ones, and edits leave the other lines as they were, so the expected texts pin down
 * the layout too. Changes stay in memory and mark the object dirty until save() writes them. Two
 * longer tests compare series of edits with a plain model, and the save tests also look at what is
 * left in the folder.
 */
#include "common/IniFile.h"

#include "common/FileErrors.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using tw::IniFile;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

using Names = QList<QByteArray>;

// ---------------------------------------------------------------- reading

TEST(IniFileRead, NamesIgnoreAsciiCaseAndBlanksButNotDoubleByteCharacters)
{
    // 0x83 0x41 and 0x83 0x61 are two different katakana whose second bytes
    // are 'A' and 'a'; 0x83 0x5D has ']' as its second byte.
    const IniFile ini = IniFile::fromBytes("[Editor]\r\n"
                                           "  FontName\t=  MS Gothic \r\n"
                                           "[\x83\x41]\r\n"
                                           "k=upper\r\n"
                                           "[\x83\x5D]\r\n"
                                           "k=bracket\r\n");
    EXPECT_EQ(ini.readString("editor", "FONTNAME"), "MS Gothic");
    // Names passed to a lookup are trimmed and folded in the same way as those in the file.
    EXPECT_EQ(ini.readString(" EDITOR\t", " fontname "), "MS Gothic");
    EXPECT_EQ(ini.readString("\x83\x41", "K"), "upper");
    // Folding byte by byte would turn the second byte 'A' into 'a' and find the wrong section.
    EXPECT_FALSE(ini.sectionExists("\x83\x61"));
    // The ']' inside the character must not end the header; the bracket after it does.
    EXPECT_EQ(ini.readString("\x83\x5D", "k"), "bracket");
    EXPECT_EQ(ini.sections(), (Names{"Editor", "\x83\x41", "\x83\x5D"}));
}

TEST(IniFileRead, ValuesAreTrimmedAndLoseOneEnclosingPairOfQuotes)
{
    struct Case {
        const char* line;
        const char* expected;
    };
    // Blanks around the value go first, then one pair of quotes, so blanks inside the quotes
    // survive. The pair has to be of one kind: "x' keeps both its signs. A single quote sign is no
    // pair, and quotes further in stay. A ';' or a second '=' after the first '=' belongs to the
    // value.
    const Case cases[] = {
        {"k= a b \t", "a b"},
        {"\t k \t=\tv", "v"},
        {"k=\"  x  \"", "  x  "},
        {"k=  'x'  ", "x"},
        {"k=\"\"", ""},
        {"k=\"x'", "\"x'"},
        {"k=\"", "\""},
        {"k=\"a\"b\"", "a\"b"},
        {"k='a", "'a"},
        {"k=a;not a comment", "a;not a comment"},
        {"k=a=b", "a=b"},
        {"k=", ""},
        {"k=\x82\xA0\x82\xA2", "\x82\xA0\x82\xA2"},
    };
    for (const Case& c : cases) {
        const IniFile ini = IniFile::fromBytes(QByteArray("[S]\r\n") + c.line + "\r\n");
        // Tells an empty value from a missing key: "k=" exists and reads as empty, not as the
        // default.
        EXPECT_TRUE(ini.valueExists("S", "k")) << c.line;
        EXPECT_EQ(ini.readString("S", "k", "default"), c.expected) << c.line;
    }
}

TEST(IniFileRead, IntegersAreDecimalOrHexAndAnythingElseGivesTheDefault)
{
    // Does not occur as a proper result in the table, so a 77 can only be the default.
    constexpr int kDefault = 77;
    struct Case {
        const char* value;
        int expected;
    };
    // Decimal values have to fit an int. Hex values may fill 32 bits and are read as a bit
    // pattern, so 0x80000000 gives INT_MIN and 0xFFFFFFFF gives -1, while 0x100000000 is too
    // large. Leading zeros do not count towards that limit: 0x0000000000FF is 255. Quotes are gone
    // before the number is read, so '42' works. A sign before 0x, or anything after the digits,
    // makes the whole value invalid.
    const Case cases[] = {
        {"12", 12},
        {"  -5 ", -5},
        {"+7", 7},
        {"007", 7},
        {"'42'", 42},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"0x0C", 12},
        {"0XFF0000", 16711680},
        {"0xabcdef", 0xABCDEF},
        {"0x0000000000FF", 255},
        {"0x7FFFFFFF", INT_MAX},
        {"0x80000000", INT_MIN},
        {"0xFFFFFFFF", -1},
        {"0x100000000", kDefault},
        {"2147483648", kDefault},
        {"-2147483649", kDefault},
        {"99999999999999999999999", kDefault},
        {"", kDefault},
        {"12abc", kDefault},
        {"1 2", kDefault},
        {"-", kDefault},
        {"+", kDefault},
        {"0x", kDefault},
        {"0xG", kDefault},
        {"-0x10", kDefault},
        {"1.5", kDefault},
        {"yes", kDefault},
    };
    for (const Case& c : cases) {
        const IniFile ini = IniFile::fromBytes(QByteArray("[S]\r\nk=") + c.value + "\r\n");
        EXPECT_EQ(ini.readInteger("S", "k", kDefault), c.expected) << '"' << c.value << '"';
    }
    // A missing key gives the default, as an unreadable value does.
    EXPECT_EQ(IniFile::fromBytes("[S]\r\n").readInteger("S", "k", kDefault), kDefault);
}

TEST(IniFileRead, BooleansAreAnyNonZeroNumber)
{
    struct Case {
        const char* value;
        int expected; // -1: the default
    };
    const Case cases[] = {
        {"1", 1}, {"0", 0}, {"2", 1}, {"-1", 1}, {"0x0", 0}, {"0x10", 1}, {"true", -1}, {"", -1},
    };
    for (const Case& c : cases) {
        const IniFile ini = IniFile::fromBytes(QByteArray("[S]\r\nk=") + c.value + "\r\n");
        // Both defaults are tried, because with one alone a value read as false could not be told
        // from the default.
        for (const bool def : {false, true}) {
            const bool expected = c.expected < 0 ? def : c.expected == 1;
            EXPECT_EQ(ini.readBool("S", "k", def), expected) << '"' << c.value << "\" default " << def;
        }
    }
}

TEST(IniFileRead, FirstDuplicateWinsAndKeysOutsideSectionsAreNeverFound)
{
    const IniFile ini = IniFile::fromBytes("orphan=1\r\n"
                                           "[A]\r\n"
                                           "x=first\r\n"
                                           "garbage line\r\n"
                                           "X=second\r\n"
                                           "y=1\r\n"
                                           "[b]\r\n"
                                           "[a]\r\n"
                                           "x=third\r\n"
                                           "z=1\r\n");
    // The second [a] is neither merged nor searched: its z stays unknown, and the names are listed
    // once, in the first spelling.
    EXPECT_EQ(ini.readString("a", "x"), "first");
    EXPECT_FALSE(ini.valueExists("A", "z"));
    EXPECT_EQ(ini.sections(), (Names{"A", "b"}));
    EXPECT_EQ(ini.keys("a"), (Names{"x", "y"}));
    EXPECT_EQ(ini.keys("B"), Names{});
    EXPECT_EQ(ini.keys("missing"), Names{});
    // Lines before the first header do not form a section with an empty name.
    EXPECT_FALSE(ini.valueExists("", "orphan"));
    EXPECT_FALSE(ini.valueExists("A", "garbage line"));
}

TEST(IniFileRead, AnyLineEndIsAcceptedAndSavedAsCrLf)
{
    // A line may end in LF, CR or CR LF, and CR LF counts as one end. So y=2 is followed by
    // exactly two empty lines, which are kept, and z=3 gains the line end it lacked.
    const IniFile ini = IniFile::fromBytes("[A]\nx=1\ry=2\r\n\r\n\nz=3");
    EXPECT_EQ(ini.keys("A"), (Names{"x", "y", "z"}));
    EXPECT_EQ(ini.readString("A", "z"), "3");
    EXPECT_EQ(ini.toBytes(), "[A]\r\nx=1\r\ny=2\r\n\r\n\r\nz=3\r\n");
}

TEST(IniFileRead, NulEndsTheText)
{
    // The length is passed because the array would otherwise stop at the NUL. 21 bytes take in
    // everything up to the end of the c=3 line, so the parser itself has to stop after b=2.
    const IniFile ini = IniFile::fromBytes(QByteArray("[S]\r\na=1\r\nb=2\0\r\nc=3\r\n", 21));
    EXPECT_EQ(ini.readString("S", "b"), "2");
    EXPECT_FALSE(ini.valueExists("S", "c"));
}

TEST(IniFileRead, HeaderWithoutClosingBracketIsNamedByTheRestOfTheLine)
{
    // A closing bracket ends the name and what follows it is ignored; without one, the name runs
    // to the end of the line, less its blanks. A lone "[" opens a section with an empty name,
    // which can be looked up like the others.
    const IniFile ini = IniFile::fromBytes("[Unclosed  \r\n"
                                           "k=1\r\n"
                                           "  [ Spaced ] trailing text\r\n"
                                           "k=2\r\n"
                                           "[\r\n"
                                           "k=3\r\n");
    EXPECT_EQ(ini.sections(), (Names{"Unclosed", "Spaced", ""}));
    EXPECT_EQ(ini.readString("unclosed", "k"), "1");
    EXPECT_EQ(ini.readString("spaced", "k"), "2");
    EXPECT_EQ(ini.readString("", "k"), "3");
}

TEST(IniFileRead, HostileInputLoadsAndGivesDefaults)
{
    // The fixed seed makes a failure repeatable. The bytes run from 1 to 255, so the one NUL is
    // the one put between the two halves below.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(1, 255);
    QByteArray noise;
    for (int i = 0; i < 200000; ++i)
        noise.append(char(byte(random)));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("binary.ini");
    writeFile(path, noise + QByteArray(1, '\0') + noise);
    IniFile binary(path);
    EXPECT_EQ(binary.readInteger("Position", "Top", -3), -3);
    EXPECT_EQ(binary.readString("Editor", "Color", "none"), "none");
    binary.writeInteger("Position", "Top", 8);
    // A key added after the noise must be found again when the result is parsed afresh, so the new
    // lines may not run into the noise.
    EXPECT_EQ(IniFile::fromBytes(binary.toBytes()).readInteger("Position", "Top", -3), 8);

    const IniFile empty = IniFile::fromBytes("");
    EXPECT_EQ(empty.sections(), Names{});
    EXPECT_EQ(empty.toBytes(), "");

    // A value of 1 MiB has to come back whole, and the line after it must still be recognised.
    const QByteArray huge(1 << 20, 'v');
    const IniFile big = IniFile::fromBytes("[S]\r\nk=" + huge + "\r\nnext=1\r\n");
    EXPECT_EQ(big.readString("S", "k"), huge);
    EXPECT_EQ(big.readInteger("S", "next", 0), 1);
}

// ---------------------------------------------------------------- writing

TEST(IniFileWrite, ExistingKeyIsReplacedInPlaceWithTheFilesSpelling)
{
    IniFile ini = IniFile::fromBytes("[Main]\r\n"
                                     "; note\r\n"
                                     "  Width = 10 \r\n"
                                     "Width=20\r\n"
                                     "other\r\n"
                                     "[main]\r\n"
                                     "Width=30\r\n");
    // The first Width of the first [Main] changes, since that is the one a lookup finds. Its line
    // is rewritten as name=value in the file's own spelling and loses its blanks; the hidden
    // duplicates keep theirs.
    ini.writeInteger("MAIN", "width", 5);
    EXPECT_EQ(ini.toBytes(),
              "[Main]\r\n"
              "; note\r\n"
              "Width=5\r\n"
              "Width=20\r\n"
              "other\r\n"
              "[main]\r\n"
              "Width=30\r\n");
    EXPECT_EQ(ini.readInteger("main", "WIDTH", 0), 5);
}

TEST(IniFileWrite, NewKeyFollowsTheLastKeyLineOfItsSection)
{
    IniFile ini = IniFile::fromBytes("[A]\r\n"
                                     "x=1\r\n"
                                     "junk\r\n"
                                     "w=0\r\n"
                                     "; about B\r\n"
                                     "\r\n"
                                     "[B]\r\n"
                                     "; nothing yet\r\n"
                                     "[a]\r\n"
                                     "v=9\r\n");
    // y follows w=0, the last key line of [A], and not the comment, which may belong to the next
    // section. [B] has no keys, so z goes straight after its header. y2 then follows y, and the
    // second [a] is left alone.
    ini.writeString("a", "y", "2");
    ini.writeString("b", "z", "3");
    ini.writeString("A", "y2", "4");
    EXPECT_EQ(ini.toBytes(),
              "[A]\r\n"
              "x=1\r\n"
              "junk\r\n"
              "w=0\r\n"
              "y=2\r\n"
              "y2=4\r\n"
              "; about B\r\n"
              "\r\n"
              "[B]\r\n"
              "z=3\r\n"
              "; nothing yet\r\n"
              "[a]\r\n"
              "v=9\r\n");
}

TEST(IniFileWrite, WritingOrderDecidesTheLayoutOfANewFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("settings.ini");
    // The file does not exist yet. That is no error: the object starts empty and gives defaults.
    IniFile ini(path);
    EXPECT_EQ(ini.fileName(), path);
    EXPECT_EQ(ini.readInteger("Position", "Top", 4), 4);

    // New sections are added at the end in the order of their first write. Left is written after
    // Color but still joins Top in [Position].
    ini.writeInteger("Position", "Top", 10);
    ini.writeString("Editor", "Color", "0xFF0000");
    ini.writeInteger("Position", "Left", -20);
    ini.save();
    EXPECT_EQ(readAll(path), "[Position]\r\nTop=10\r\nLeft=-20\r\n[Editor]\r\nColor=0xFF0000\r\n");

    // A second object, so that the values come from the disk and not from the first one's memory.
    const IniFile reread(path);
    EXPECT_EQ(reread.readInteger("Editor", "Color", 0), 0xFF0000);
    EXPECT_EQ(reread.readInteger("Position", "Left", 0), -20);
}

TEST(IniFileWrite, UntouchedLinesSurviveByteForByte)
{
    const QByteArray before = "garbage before any section\r\n"
                              "orphan=1\r\n"
                              "; comment\r\n"
                              "\t \r\n"
                              "[S]  ; header remark\r\n"
                              "  spaced  =  'quoted'  \r\n"
                              "??? \x83\x5D\r\n"
                              "=no name\r\n"
                              "k=1\r\n";
    IniFile ini = IniFile::fromBytes(before);
    // Parsing and writing back without an edit must change nothing, not even lines that are
    // neither header, key nor comment.
    EXPECT_EQ(ini.toBytes(), before);
    // One edit, with the section spelled in another case; the expected text differs from the
    // original in that one line.
    ini.writeInteger("s", "k", 2);
    QByteArray expected = before;
    expected.replace("k=1\r\n", "k=2\r\n");
    EXPECT_EQ(ini.toBytes(), expected);
}

TEST(IniFileWrite, LineBreaksInValuesAndNamesCannotBreakTheFile)
{
    IniFile ini = IniFile::fromBytes("[S]\r\nafter=ok\r\n");
    // The length is given because of the NUL inside: 16 bytes. CR, LF and NUL each become one
    // blank, so "a\r\nb" turns into "a  b" with two blanks, and "after=bad" stays part of the
    // value instead of becoming a line of its own.
    ini.writeString("S", "k", QByteArray("a\r\nb\0c\nafter=bad", 16));
    ini.writeString("S\nT", "x\ry", "1");
    ini.writeBool("S", "flag", true);

    const IniFile reread = IniFile::fromBytes(ini.toBytes());
    EXPECT_EQ(reread.readString("S", "k"), "a  b c after=bad");
    EXPECT_EQ(reread.readString("S", "after"), "ok");
    EXPECT_EQ(reread.readString("S T", "x y"), "1");
    // A lookup cleans names as a write does, so the caller can go on using the name with its line
    // break.
    EXPECT_EQ(ini.readString("S\nT", "x\ry"), "1");
    EXPECT_TRUE(reread.readBool("S", "flag", false));
    EXPECT_EQ(reread.keys("S"), (Names{"after", "k", "flag"}));
}

TEST(IniFileWrite, EraseAndDeleteRemoveEveryOccurrence)
{
    IniFile ini = IniFile::fromBytes("[A]\r\nx=1\r\nk=2\r\nX=3\r\n; end of A\r\n"
                                     "[B]\r\ny=1\r\n"
                                     "[a]\r\nx=4\r\n");
    // Removes x=1 and X=3 from the first [A]. The x=4 under the later [a] stays, but lookups do
    // not reach it.
    ini.deleteKey("a", "x");
    EXPECT_FALSE(ini.valueExists("A", "x"));
    // The key index must follow the deletion: a new key still lands after k.
    ini.writeInteger("A", "n", 5);
    EXPECT_EQ(ini.toBytes(),
              "[A]\r\nk=2\r\nn=5\r\n; end of A\r\n"
              "[B]\r\ny=1\r\n"
              "[a]\r\nx=4\r\n");

    // Unlike deleteKey, this takes in each section of that name; otherwise the second [a] would
    // come to light once the first was gone.
    ini.eraseSection("a");
    EXPECT_FALSE(ini.sectionExists("A"));
    EXPECT_EQ(ini.toBytes(), "[B]\r\ny=1\r\n");
    EXPECT_EQ(ini.readInteger("b", "y", 0), 1);
}

TEST(IniFileWrite, DirtyOnlyAfterARealChange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath("a.ini"), "[S]\r\nk = 1\r\n");
    IniFile ini(dir.filePath("a.ini"));
    EXPECT_FALSE(ini.isDirty());
    // Deleting something that is not there leaves the object unchanged, so it must not ask for a
    // save.
    ini.deleteKey("S", "missing");
    ini.eraseSection("Missing");
    EXPECT_FALSE(ini.isDirty());
    ini.writeInteger("S", "k", 1); // the line's layout changes, so the file does
    EXPECT_TRUE(ini.isDirty());
    ini.save();
    EXPECT_FALSE(ini.isDirty());
    // The line already reads "k=1" after the first write, so the same write now changes no byte.
    ini.writeInteger("S", "k", 1);
    EXPECT_FALSE(ini.isDirty());
}

// Keys written one by one into interleaved sections must each land after the
// previous one of their section: checks the key index against a plain model.
TEST(IniFileWrite, ManyInterleavedWritesKeepEverySectionInOrder)
{
    IniFile ini = IniFile::fromBytes("[B]\r\n; keep\r\n");
    const std::vector<QByteArray> sections = {"A", "B", "C"};
    // Holds the expected key lines of each section, in the order of writing.
    std::vector<QByteArray> model(sections.size());
    for (int i = 0; i < 300; ++i) {
        // 7 leaves a remainder of 1 when divided by 3, so the sections take turns: A, B, C, A and
        // so on.
        const std::size_t s = std::size_t(i * 7) % sections.size();
        const QByteArray key = "Key" + QByteArray::number(i);
        ini.writeInteger(sections[s], key, i);
        model[s] += key + '=' + QByteArray::number(i) + "\r\n";
        // Runs at i = 0, 50, up to 250, in other spellings than the file's. The last value written
        // is 1000 + 250 = 1250, which is put into the model after the loop.
        if (i % 50 == 0) // rewrite an early key; nothing may move
            ini.writeInteger("a", "KEY0", 1000 + i);
    }
    model[0].replace("Key0=0\r\n", "Key0=1250\r\n");

    // [B] was there from the start and stays first, its keys between the header and the comment.
    // [A] follows from i = 0 and [C] from i = 2.
    EXPECT_EQ(ini.toBytes(), "[B]\r\n" + model[1] + "; keep\r\n[A]\r\n" + model[0] + "[C]\r\n" + model[2]);
}

// Random writes, deletions and erasures over many sections, some with many
// keys, against a plain list of lines: lookups through the name tables must
// find what a search line by line finds, and the file must come out the same.
TEST(IniFileWrite, ManySectionsAndKeysBehaveAsAPlainListOfLines)
{
    // One line of the model: the text as it stands in the file, with key and value kept apart so
    // that the model need not parse.
    struct Line {
        QByteArray text;
        QByteArray key; // empty for a comment
        QByteArray value;
    };
    struct Section {
        QByteArray name;
        std::vector<Line> lines;
    };
    // The names used here are ASCII, so lower case is all the folding the model needs.
    const auto fold = [](QByteArray s) { return s.toLower(); };
    // Duplicate sections and keys in other cases, and comments, to begin with.
    std::vector<Section> model = {
        {"S0", {{"k0=a", "k0", "a"}, {"; c", "", ""}}},
        {"s0", {{"k0=shadowed", "k0", "shadowed"}}},
        {"S1", {{"K1=b", "K1", "b"}, {"k1=shadowed", "k1", "shadowed"}, {"; end", "", ""}}},
    };
    const auto bytesOf = [&] {
        QByteArray out;
        for (const Section& s : model) {
            out += "[" + s.name + "]\r\n";
            for (const Line& l : s.lines)
                out += l.text + "\r\n";
        }
        return out;
    };
    // The rule for lookups and edits: the first section of a name counts and later ones are
    // hidden. Returns null if there is none. The pointer goes into the vector, so it holds only
    // until sections are added or removed.
    const auto firstSection = [&](const QByteArray& name) -> Section* {
        for (Section& s : model)
            if (fold(s.name) == fold(name))
                return &s;
        return nullptr;
    };
    // Both sides start from the same bytes, duplicates and comments included.
    IniFile ini = IniFile::fromBytes(bytesOf());

    std::mt19937 random(7);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // Few section names and many key names, so that sections grow large.
    const auto sectionName = [&] {
        // About one name in three is in lower case, so that edits often meet a name stored in
        // another spelling.
        QByteArray n = "S" + QByteArray::number(pick(60));
        return pick(3) == 0 ? n.toLower() : n;
    };
    const auto keyName = [&] {
        QByteArray n = "K" + QByteArray::number(pick(150));
        return pick(3) == 0 ? n.toLower() : n;
    };
    for (int step = 0; step < 4000; ++step) {
        const QByteArray section = sectionName();
        const QByteArray key = keyName();
        // Of 20 outcomes, 0 erases a section, 1 and 2 delete a key, and the other 17 write, so the
        // sections grow in spite of the deletions.
        const int what = pick(20);
        if (what == 0) {
            ini.eraseSection(section);
            // Erasing drops each section of the name, while the deletion below works on the first
            // one alone.
            std::erase_if(model, [&](const Section& s) { return fold(s.name) == fold(section); });
        } else if (what <= 2) {
            ini.deleteKey(section, key);
            if (Section* s = firstSection(section))
                std::erase_if(s->lines, [&](const Line& l) { return !l.key.isEmpty() && fold(l.key) == fold(key); });
        } else {
            // The step number differs for each write, so an outdated value cannot pass for the
            // current one.
            const QByteArray value = QByteArray::number(step);
            ini.writeString(section, key, value);
            Section* s = firstSection(section);
            if (!s) {
                // An unknown section goes to the end, with the spelling this call used; later
                // writes keep that spelling.
                model.push_back({section, {{key + "=" + value, key, value}}});
            } else {
                auto found = std::find_if(s->lines.begin(), s->lines.end(),
                                          [&](const Line& l) { return !l.key.isEmpty() && fold(l.key) == fold(key); });
                if (found != s->lines.end()) {
                    *found = {found->key + "=" + value, found->key, value};
                } else {
                    // Steps back over the comments at the end, so the new key lands behind the
                    // last key line. If there is no key, it stops at the beginning, right after
                    // the header.
                    auto at = s->lines.end();
                    while (at != s->lines.begin() && std::prev(at)->key.isEmpty())
                        --at;
                    s->lines.insert(at, {key + "=" + value, key, value});
                }
            }
        }
        // Every so often, every name the model knows is looked up.
        if (step % 500 == 499 || step == 3999) {
            // ASSERT stops at the first difference, since later steps would just repeat it.
            // Comparing the bytes checks layout and order; the lookups below check the name
            // tables, which could be wrong while the text is right.
            ASSERT_EQ(ini.toBytes(), bytesOf()) << "step " << step;
            for (int n = 0; n < 60; ++n) {
                // Names are asked for in lower case, whatever their spelling in the file. 60
                // sections with 150 keys cover each name the steps can draw.
                const QByteArray sn = "s" + QByteArray::number(n);
                const Section* s = firstSection(sn);
                ASSERT_EQ(ini.sectionExists(sn), s != nullptr) << sn.constData();
                if (!s)
                    continue;
                for (int k = 0; k < 150; ++k) {
                    const QByteArray kn = "k" + QByteArray::number(k);
                    auto found = std::find_if(s->lines.begin(), s->lines.end(),
                                              [&](const Line& l) { return !l.key.isEmpty() && fold(l.key) == kn; });
                    ASSERT_EQ(ini.readString(sn, kn, "none"), found == s->lines.end() ? "none" : found->value)
                        << sn.constData() << "/" << kn.constData() << " at step " << step;
                }
            }
        }
    }
    // The final text has to parse and come back unchanged.
    EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).toBytes(), ini.toBytes());
}

// ---------------------------------------------------------------- files

TEST(IniFileSave, ReplacesAnExistingFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.ini");
    // Far longer than the text that replaces it, so old bytes left behind the new ones would show.
    // The line of semicolons belongs to [S] and goes with it.
    writeFile(path, "[S]\nk=1\n" + QByteArray(5000, ';') + "\n");
    IniFile ini(path);
    ini.eraseSection("S");
    ini.writeInteger("T", "k", 2);
    ini.save();
    EXPECT_EQ(readAll(path), "[T]\r\nk=2\r\n");
    // Hidden files are listed too, so a temporary left by the save would be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.ini"});
}

TEST(IniFileSave, UnwritablePlaceThrowsAndLeavesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = dir.filePath("plain");
    writeFile(plainFile, "keep me");

    // Two ways to fail: a folder that does not exist, and a path that leads through a plain file.
    // Creating the object throws in neither case; the error comes with save().
    for (const QString& path : {dir.filePath("missing/folder/a.ini"), plainFile + "/a.ini"}) {
        IniFile ini(path);
        ini.writeInteger("S", "k", 1);
        try {
            ini.save();
            ADD_FAILURE() << "no FileError for " << path.toStdString();
        } catch (const tw::FileError& error) {
            EXPECT_TRUE(error.message().contains(path)) << error.what();
        }
        // The change has not reached the disk, so the object must still count as unsaved.
        EXPECT_TRUE(ini.isDirty());
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // save() does not create missing folders on its way to failing.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    EXPECT_EQ(readAll(plainFile), "keep me");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"plain"});
}

} // namespace
