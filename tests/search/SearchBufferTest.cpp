/*
 * Tests byte-level find and replace-all in three encodings, holding the fast search to
 * hand-written answers and to a slower search that tries every position. A position goes in as the
 * caret or selection and comes back as the match, so handing it on continues the search, while a
 * fresh search needs a reset. Replace-all is held to a plain loop of one search and one
 * replacement on the changing text, because inserted bytes can join their neighbours into new
 * characters or matches. Random texts finally run both comparisons, the search first, since the
 * loop is built on that same search.
 */
#include "search/SearchBuffer.h"

#include "common/ShiftJis.h"
#include "common/TextEncoding.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace tw;

namespace {

// Shift-JIS pieces. Written as separate literals so that a hex escape never
// swallows the letters after it.
const std::string kA = "\x82\xA0";          // あ
const std::string kHyo = "\x95\x5C";        // 表: second byte '\'
const std::string kKaA = "\x83\x41";        // ア: second byte 'A'
const std::string kGa = "\x83\x4B";         // ガ
const std::string kPa = "\x83\x70";         // パ
const std::string kVu = "\x83\x94";         // ヴ
// Two single-byte characters that together equal one double-byte character. With the width option
// a match can therefore differ from the search text in characters as well as bytes.
const std::string kHalfKaDaku = "\xB6\xDE"; // ｶﾞ
const std::string kHalfHaHan = "\xCA\xDF";  // ﾊﾟ
const std::string kHalfUDaku = "\xB3\xDE";  // ｳﾞ
const std::string kWideSpace = "\x81\x40";
const std::string kWideA = "\x82\x60";      // Ａ
const std::string kWideB = "\x82\x61";      // Ｂ
const std::string kWideSmallA = "\x82\x81"; // ａ
const std::string kWideSmallB = "\x82\x82"; // ｂ

constexpr quint16 kF = SearchForward;
// Backward is just the absence of the forward bit. Or-ing it in changes nothing and only shows the
// intent in a table row, so code that needs the direction has to test the forward bit.
constexpr quint16 kB = 0; // backward
constexpr quint16 kCase = SearchMatchCase;
constexpr quint16 kWord = SearchWholeWord;
constexpr quint16 kZen = SearchIgnoreWidth;
// Sets both skipping bits together. Rows that check that one kind of gap is not taken for the
// other use the single options instead.
constexpr quint16 kSkip = SearchSkipLineBreaks | SearchSkipBlanks;

// The view borrows the string's bytes, so the string must outlive it. Passing the size keeps the
// length independent of any terminator.
QByteArrayView view(const std::string& s)
{
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

// Turns bytes into spaced hex, so that a failure message can show lone lead bytes and line breaks
// that would not print legibly as text.
std::string hex(QByteArrayView bytes)
{
    return QByteArray(bytes.data(), bytes.size()).toHex(' ').toStdString();
}

// One search and its expected answer, in byte offsets. Rows are filled by position, so the order
// of the fields matters to the whole table.
struct FindCase {
    const char* name;
    std::string text;
    // The caret or selection the search starts from. Forward it begins at start plus length: {0,
    // 3} in "abc abc" skips the first match and finds the one at 4. Backward it is start that
    // counts, and length plays no part: {4, 3} finds the match at 0.
    SearchPos from;
    std::string search;
    quint16 options;
    bool found;
    // The length counts the bytes covered in the searched text, skipped blanks and line breaks
    // included, not the length of the search text: "ab" found in "a\r\nb" is {0, 4}.
    SearchPos match; // when found
};

const std::vector<FindCase>& findCases()
{
    // Built once and shared by reference. Backward rows limit where a candidate may start: in
    // "abcabc" from 5, the match at 3 would need bytes up to 6, so the answer is 0. With the width
    // option that distance is counted in characters: two full-width letters, 4 bytes, still find
    // "ab" from 2, where stepping back 4 bytes would leave the text.
    static const std::vector<FindCase> cases = {
        // Candidate starts
        {"forward from the caret", "abc abc", {0, 0}, "abc", kF, true, {0, 3}},
        {"forward from the selection's end", "abc abc", {0, 3}, "abc", kF, true, {4, 3}},
        {"backward before the selection's start", "abc abc", {4, 3}, "abc", kB, true, {0, 3}},
        {"backward from the end", "abc abc", {7, 0}, "abc", kB, true, {4, 3}},
        {"backward match must fit before the start", "abcabc", {5, 0}, "abc", kB, true, {0, 3}},
        {"backward nothing before the start", "abc", {2, 0}, "abc", kB, false, {}},
        {"not found", "abc", {0, 0}, "x", kF, false, {}},
        {"empty text", "", {0, 0}, "a", kF, false, {}},
        {"empty search text", "abc", {0, 0}, "", kF, false, {}},
        {"forward from past the end", "abc", {10, 0}, "a", kF, false, {}},
        {"selection running past the end", "abc", {1, 99}, "c", kF, false, {}},
        {"backward from past the end", "abc", {10, 0}, "c", kB, true, {2, 1}},
        {"negative start counts as 0", "abc", {-5, 0}, "a", kF, true, {0, 1}},
        {"search longer than the text", "ab", {0, 0}, "abc", kF, false, {}},
        {"search longer than the text backward", "ab", {2, 0}, "abc", kB, false, {}},

        // Second bytes
        {"forward start on a second byte moves on", kKaA + "A", {1, 0}, "A", kF, true, {2, 1}},
        {"second byte never starts a match", kKaA + "A", {0, 0}, "A", kF | kCase, true, {2, 1}},
        {"backward candidate on a second byte is skipped", kKaA + "A", {2, 0}, "A", kB, false, {}},
        {"backward finds the single byte after a pair", kKaA + "A", {3, 0}, "A", kB, true, {2, 1}},
        {"second byte 5C is not a yen sign", kHyo + "\\", {0, 0}, "\\", kF, true, {2, 1}},
        {"double-byte characters compare as pairs", kKaA + kA, {0, 0}, "\x41\x82", kF, false, {}},

        // Lone lead bytes
        {"lone lead byte at the end", "ab\x82", {0, 0}, "\x82", kF, true, {2, 1}},
        {"lead byte before a line break stands alone", "\x82\r\n", {0, 0}, "\r\n", kF, true, {1, 2}},
        {"lead byte pairs with a letter",
         "\x82"
         "a",
         {0, 0},
         "a",
         kF,
         false,
         {}},
        {"lone lead search does not match a pair", kA, {0, 0}, "\x82", kF, false, {}},
        {"lone lead search backward", "\x82\r\n\x82", {4, 0}, "\x82", kB, true, {3, 1}},

        // Case
        {"ASCII without case", "xABC", {0, 0}, "abc", kF, true, {1, 3}},
        {"ASCII with case", "xABC", {0, 0}, "abc", kF | kCase, false, {}},
        {"full-width Latin without case", "x" + kWideA + kWideB, {0, 0}, kWideSmallA + kWideSmallB, kF, true, {1, 4}},
        {"full-width Latin with case", "x" + kWideA + kWideB, {0, 0}, kWideSmallA + kWideSmallB, kF | kCase, false, {}},
        {"full-width z and Z", "\x82\x79", {0, 0}, "\x82\x9A", kF, true, {0, 2}},
        {"bytes 80-FF have no case", "\xD1", {0, 0}, "\xB1", kF, false, {}},
        {"half-width does not match full-width by default", kWideA, {0, 0}, "A", kF, false, {}},

        // Whole words
        {"whole word after a blank", "foobar foo", {0, 0}, "foo", kF | kWord, true, {7, 3}},
        {"underscore ends a word", "foo_bar", {0, 0}, "foo", kF | kWord, true, {0, 3}},
        {"underscore starts a word", "foo_bar", {0, 0}, "bar", kF | kWord, true, {4, 3}},
        {"digit is part of a word", "1foo foo1", {0, 0}, "foo", kF | kWord, false, {}},
        {"double-byte character before", kA + "foo foo", {0, 0}, "foo", kF | kWord, true, {6, 3}},
        {"double-byte character after", "foo" + kA + " foo", {0, 0}, "foo", kF | kWord, true, {6, 3}},
        {"second byte 5C before is a word character", kHyo + "foo", {0, 0}, "foo", kF | kWord, false, {}},
        {"single 5C before is a delimiter", "\\foo", {0, 0}, "foo", kF | kWord, true, {1, 3}},
        {"half-width katakana is a word character",
         "\xB1"
         "foo",
         {0, 0},
         "foo",
         kF | kWord,
         false,
         {}},
        {"half-width middle dot A5 is a delimiter",
         "\xA5"
         "foo\xA5",
         {0, 0},
         "foo",
         kF | kWord,
         true,
         {1, 3}},
        {"whole word backward", "foo foox", {8, 0}, "foo", kB | kWord, true, {0, 3}},
        {"double-byte search as a whole word", "x" + kA + " " + kA, {0, 0}, kA, kF | kWord, true, {4, 2}},

        // Full-width and half-width
        {"ｶﾞ finds ガ", "x" + kGa, {0, 0}, kHalfKaDaku, kF | kZen, true, {1, 2}},
        {"ガ finds ｶﾞ", "x" + kHalfKaDaku, {0, 0}, kGa, kF | kZen, true, {1, 2}},
        {"ﾊﾟ finds パ", kPa, {0, 0}, kHalfHaHan, kF | kZen, true, {0, 2}},
        {"ｳﾞ finds ヴ", kVu, {0, 0}, kHalfUDaku, kF | kZen, true, {0, 2}},
        {"ｶ does not find the start of ｶﾞ", kHalfKaDaku, {0, 0}, "\xB6", kF | kZen, false, {}},
        {"ｶ finds the start of ｶﾞ without the option", kHalfKaDaku, {0, 0}, "\xB6", kF, true, {0, 1}},
        {"ASCII finds full-width without case", kWideSmallA + kWideB, {0, 0}, "AB", kF | kZen, true, {0, 4}},
        {"ASCII finds full-width with case", kWideSmallA + kWideB, {0, 0}, "aB", kF | kZen | kCase, true, {0, 4}},
        {"ASCII does not find the other case", kWideSmallA + kWideB, {0, 0}, "AB", kF | kZen | kCase, false, {}},
        {"full-width finds ASCII", "xab", {0, 0}, kWideA + kWideB, kF | kZen, true, {1, 2}},
        {"mixed widths", "a" + kWideB + "c", {0, 0}, kWideA + "b" + "\x82\x83", kF | kZen, true, {0, 4}},
        {"backward counts characters", "ab", {2, 0}, kWideSmallA + kWideSmallB, kB | kZen, true, {0, 2}},
        {"backward counts characters, not bytes", kWideSmallA + "b", {2, 0}, "ab", kB | kZen, false, {}},
        {"backward from inside a pair", "x" + kWideA + kA, {4, 0}, "a", kB | kZen, true, {1, 2}},

        // Skipping blanks and line breaks
        {"across a blank", "a b", {0, 0}, "ab", kF | kSkip, true, {0, 3}},
        {"across a line break", "a\r\nb", {0, 0}, "ab", kF | kSkip, true, {0, 4}},
        {"across a tab and a full-width space", "a\t" + kWideSpace + "b", {0, 0}, "ab", kF | kSkip, true, {0, 5}},
        {"a blank never leads a match", " ab", {0, 0}, "ab", kF | kSkip, true, {1, 2}},
        {"a blank never leads a backward match", "x  a b", {6, 0}, "ab", kB | kSkip, true, {3, 3}},
        {"blanks after the match are not taken", "ab  ", {0, 0}, "ab", kF | kSkip, true, {0, 2}},
        {"blanks only: no line breaks", "a\r\nb", {0, 0}, "ab", kF | SearchSkipBlanks, false, {}},
        {"line breaks only: no blanks", "a b", {0, 0}, "ab", kF | SearchSkipLineBreaks, false, {}},
        {"line breaks only", "a\nb", {0, 0}, "ab", kF | SearchSkipLineBreaks, true, {0, 3}},
        {"blank in the search text matches a blank", "a b", {0, 0}, "a b", kF | kSkip, true, {0, 3}},
        {"search text of blanks", "a  b", {0, 0}, "  ", kF | kSkip, true, {1, 2}},
        {"skipping then whole word", "a b_", {0, 0}, "ab", kF | kSkip | kWord, true, {0, 3}},
        {"skipping then not a whole word", "a bc", {0, 0}, "ab", kF | kSkip | kWord, false, {}},
        {"skipping and zenkaku", kWideA + kWideSpace + kWideB, {0, 0}, "ab", kF | kSkip | kZen, true, {0, 6}},
        {"zenkaku space in the search matches a full-width space",
         "a" + kWideSpace + "b",
         {0, 0},
         "a b",
         kF | kZen,
         true,
         {0, 4}},
        {"double-byte then a line break", kA + "\r\n" + kA, {0, 0}, kA + kA, kF | kSkip, true, {0, 6}},
    };
    return cases;
}

// Runs each row through both searches, so that a new row checks the fast search and the walking
// one at once.
TEST(SearchBufferTest, FindsWhatTheTableSays)
{
    for (const FindCase& c : findCases()) {
        SCOPED_TRACE(c.name);
        SearchPos pos = c.from;
        // The position is both input and output, so it is a copy of the row's start. The original
        // is needed again below for the failure check and for the second search.
        const bool found = searchBuffer(view(c.text), pos, view(c.search), c.options);
        EXPECT_EQ(found, c.found);
        // Compares the position only when a match was both expected and found. Otherwise the
        // mismatch in the result has already been reported, and the numbers would add nothing.
        if (c.found && found) {
            EXPECT_EQ(pos.start, c.match.start);
            EXPECT_EQ(pos.length, c.match.length);
        }
        // Callers depend on this: a failed search must not move the selection, and a loop that
        // feeds the position back keeps its last place.
        if (!found) {
            EXPECT_EQ(pos, c.from) << "a failed search leaves the position alone";
        }

        // The walking search, which tries every position, agrees.
        SearchPos walked = c.from;
        EXPECT_EQ(detail::searchBufferByWalking(view(c.text), walked, view(c.search), c.options), c.found);
        if (c.found) {
            EXPECT_EQ(walked, c.match);
        }
    }
}

// Feeds each match back as the next start, as a repeated find does. The capital pair at 5 counts
// because case is not matched, and the double-byte character at 3 to 4 shifts it without hiding
// it.
TEST(SearchBufferTest, RepeatedFindsVisitEveryMatchInTurn)
{
    const std::string text = "ab " + kA + "AB\r\nab";
    const std::vector<qint64> starts = {0, 5, 9};
    for (const quint16 dir : {kF, kB}) {
        SCOPED_TRACE(dir == kF ? "forward" : "backward");
        // Backward starts from the length of the text, 11, so that the match at 9, which ends
        // exactly there, is still a candidate.
        SearchPos pos = dir == kF ? SearchPos{0, 0} : SearchPos{qint64(text.size()), 0};
        std::vector<qint64> seen;
        while (searchBuffer(view(text), pos, "ab", dir)) {
            ASSERT_EQ(pos.length, 2);
            seen.push_back(pos.start);
            // Stops the loop when the search returns more matches than exist. A search that failed
            // to move on from its own match would otherwise run forever.
            ASSERT_LE(seen.size(), starts.size());
        }
        // Backward visits 9, 5 and 0, so the list is turned round to compare with the ascending
        // one.
        if (dir == kB)
            std::reverse(seen.begin(), seen.end());
        EXPECT_EQ(seen, starts);
    }
}

// The full-width form of each ASCII character in Shift-JIS, by hand from the
// JIS X 0208 table.
const std::vector<std::pair<char, std::string>>& jisFullWidthForms()
{
    // Also the source of the EUC-JP test further down. Digits and letters are represented by the
    // ends of their ranges. The backslash maps to the full-width yen sign and the tilde to the
    // overline, as the JIS single-byte set has those signs at these two codes.
    static const std::vector<std::pair<char, std::string>> forms = {
        {' ', "\x81\x40"},  {'!', "\x81\x49"}, {'"', "\x81\x68"}, {'#', "\x81\x94"}, {'$', "\x81\x90"},
        {'\'', "\x81\x66"}, {',', "\x81\x43"}, {'-', "\x81\x7C"}, {'/', "\x81\x5E"}, {'0', "\x82\x4F"},
        {'9', "\x82\x58"},  {'<', "\x81\x83"}, {'@', "\x81\x97"}, {'A', "\x82\x60"}, {'Z', "\x82\x79"},
        {'\\', "\x81\x8F"}, {'^', "\x81\x4F"}, {'_', "\x81\x51"}, {'`', "\x81\x4D"}, {'a', "\x82\x81"},
        {'z', "\x82\x9A"},  {'|', "\x81\x62"}, {'~', "\x81\x50"},
    };
    return forms;
}

// The full-width form of each ASCII character, by hand from the JIS X 0208
// table; with case, so that the small letters map to the small letters.
TEST(SearchBufferTest, HalfWidthAsciiMatchesItsJisFullWidthForm)
{
    // Tries each pair both ways, since either width may be in the text and the other in the
    // search.
    const auto& forms = jisFullWidthForms();
    for (const auto& [ascii, wide] : forms) {
        SCOPED_TRACE(std::string(1, ascii));
        const std::string half(1, ascii);
        SearchPos pos;
        EXPECT_TRUE(searchBuffer(view(wide), pos, view(half), kF | kZen | kCase));
        // The match is measured in the text's own bytes: 2 when the text is full-width, 1 in the
        // opposite search below.
        EXPECT_EQ(pos, (SearchPos{0, 2}));
        // The position still holds the match {0, 2}. Without the reset the next forward search
        // would begin at 2, past the end of a one-byte text, and find nothing.
        pos = {};
        EXPECT_TRUE(searchBuffer(view(half), pos, view(wide), kF | kZen | kCase));
        EXPECT_EQ(pos, (SearchPos{0, 1}));
        pos = {};
        EXPECT_FALSE(searchBuffer(view(wide), pos, view(half), kF | kCase)) << "only with the option";
    }
}

// Each half-width katakana, alone and with a sound mark, against its
// full-width form as Unicode's compatibility mapping gives it, so the
// expectation is not derived the way the search derives it.
TEST(SearchBufferTest, HalfWidthKatakanaMatchesItsFullWidthForm)
{
    const std::string dakuten = "\x81\x4A", handakuten = "\x81\x4B"; // ゛ ゜
    int composed = 0;
    // Covers the half-width punctuation and katakana, and stops before DE and DF, the two sound
    // marks, which are combined with each letter in the inner loop.
    for (int b = 0xA1; b <= 0xDD; ++b) {
        // The half-width block in Unicode has the same order as these bytes, so an offset is
        // enough: B6 gives FF61 + 15 hex = FF76, the letter ｶ.
        const QString half(QChar(char16_t(0xFF61 + b - 0xA1)));
        const QByteArray full = sjis::fromUnicode(half.normalized(QString::NormalizationForm_KC));
        const std::string halfByte(1, char(b));
        SCOPED_TRACE(hex(halfByte));
        // The checks below expect a double-byte form, so anything else ends the test here instead
        // of producing misleading failures.
        ASSERT_EQ(full.size(), 2);
        SearchPos pos;
        EXPECT_TRUE(searchBuffer(full, pos, view(halfByte), kF | kZen));
        EXPECT_EQ(pos, (SearchPos{0, 2}));

        for (const char mark : {'\xDE', '\xDF'}) {
            const QString withMark = half + QChar(char16_t(mark == '\xDE' ? 0xFF9E : 0xFF9F));
            // The compatibility form joins the letter and the mark where Unicode has one character
            // for them: ｶﾞ becomes the single ガ, while ｱﾞ stays two code units.
            const QString nfkc = withMark.normalized(QString::NormalizationForm_KC);
            const QByteArray composedBytes = sjis::fromUnicode(nfkc);
            const std::string search = halfByte + mark;
            pos = {};
            // Both conditions are needed. Unicode also composes ﾜﾞ into one character, but
            // Shift-JIS has no two-byte code for it, so there the letter and the mark must match
            // separately. Such pairs stay out of the count checked at the end.
            if (nfkc.size() == 1 && composedBytes.size() == 2) {
                ++composed;
                EXPECT_TRUE(searchBuffer(composedBytes, pos, view(search), kF | kZen)) << hex(search);
                EXPECT_EQ(pos, (SearchPos{0, 2}));
            } else {
                // No one character: the letter and the mark match separately.
                const std::string separate = full.toStdString() + (mark == '\xDE' ? dakuten : handakuten);
                // The text holds the full-width letter followed by the full-width mark, two
                // characters of 2 bytes each. The search must fall back to pairing them one by
                // one, which gives the length 4.
                EXPECT_TRUE(searchBuffer(view(separate), pos, view(search), kF | kZen)) << hex(search);
                EXPECT_EQ(pos, (SearchPos{0, 4}));
            }
        }
    }
    // ｶ-ﾄ (15) and ﾊ-ﾎ (5) voiced, ﾊ-ﾎ semi-voiced (5), ｳﾞ.
    EXPECT_EQ(composed, 26);
}

// A 2 MB line of double-byte characters whose second bytes are lead-range
// bytes: every second byte looks like the start of a match, and telling it
// from a first byte needs the run behind it. Walking that run afresh for each
// candidate or each replacement would take hours.
TEST(SearchBufferTest, LongRunOfLeadRangeBytes)
{
    // Each character is 82 E0, so the searched bytes E0 82 turn up at every odd offset, across two
    // characters, and never where a character starts.
    std::string text;
    for (int i = 0; i < 1000000; ++i)
        text += "\x82\xE0";
    const qint64 end = qint64(text.size());
    SearchPos pos;
    EXPECT_FALSE(searchBuffer(view(text), pos, "\xE0\x82", kF));
    // The backward search needs the end of the text as its start. The failed forward search left
    // the position at 0, where there is nothing before it to find.
    pos = {end, 0};
    EXPECT_FALSE(searchBuffer(view(text), pos, "\xE0\x82", kB | kWord));

    // Adds one real E0 82 at an even offset, the old end of 2,000,000. Now exactly one of the
    // million or so places where the bytes look alike is a true match.
    text += "\xE0\x82";
    pos = {};
    EXPECT_TRUE(searchBuffer(view(text), pos, "\xE0\x82", kF | kZen | kSkip));
    EXPECT_EQ(pos, (SearchPos{end, 2}));
    // The text has grown by 2 bytes, so its end is now end + 2. Starting from the old end would
    // leave the added character out of a backward search.
    pos = {end + 2, 0};
    EXPECT_TRUE(searchBuffer(view(text), pos, "\xE0\x82", kB));
    EXPECT_EQ(pos, (SearchPos{end, 2}));
    const ReplaceAllResult r = replaceAll(view(text), {0, 0}, "\xE0\x82", "x", kF);
    EXPECT_EQ(r.count, 1);

    // Every pair replaced, in both directions: a million searches that each
    // start inside the run.
    for (const quint16 dir : {kF, kB}) {
        // The added character is not a match for 82 E0, so it must survive at the end of the
        // result in both directions, behind a million single letters.
        const ReplaceAllResult all = replaceAll(view(text), {dir == kF ? 0 : end + 2, 0}, "\x82\xE0", "x", dir);
        EXPECT_EQ(all.count, 1000000);
        EXPECT_EQ(all.text, QByteArray(1000000, 'x') + "\xE0\x82");
    }
}

// ---- Every encoding -----------------------------------------------------------------

const char* nameOf(Encoding e)
{
    // Anything that is neither of the first two is labelled UTF-8, so a further encoding needs a
    // branch of its own here or its failures will carry the wrong name.
    return e == Encoding::ShiftJis ? "Shift-JIS" : e == Encoding::EucJp ? "EUC-JP" : "UTF-8";
}

// The encodings that the shared table of options runs over. The other encoding tests name theirs
// in each row or directly.
constexpr Encoding kEncodings[] = {Encoding::ShiftJis, Encoding::EucJp, Encoding::Utf8};

// Each option over one short text, in each encoding: the text, the search
// text and the expected match are written as Unicode and converted, so the
// one table holds every encoding to the same answers.
TEST(SearchEncodingTest, EveryOptionFindsTheSameCharactersInEveryEncoding)
{
    struct Case {
        const char* name;
        const char16_t* text;
        const char16_t* search;
        quint16 options;
        // Counted in UTF-16 units, which equal characters here because the text has none outside
        // the basic plane. A character beyond it would count as two and shift every later index.
        int matchAt;     // in characters of the text, -1: not found
        int matchLength; // in characters
    };
    // "Ａｂ　cd ガｶﾞ 日本_語 ｱ、x\r\nyz"
    const char16_t* text = u"\uFF21\uFF42\u3000cd \u30AC\uFF76\uFF9E \u65E5\u672C_\u8A9E \uFF71\uFF64x\r\nyz";
    // The indexes come from the text above: ガ is 6, ｶﾞ is 7 and 8, 日 is 10 and x is 17. Skipping
    // the line break makes "xy" cover x, CR, LF and y, hence 17 and 4. Inserting a character into
    // the text moves the expectations after it.
    const std::vector<Case> cases = {
        {"full-width Latin without case", text, u"\uFF41\uFF22", kF, 0, 2},
        {"full-width Latin with case", text, u"\uFF41\uFF22", kF | kCase, -1, 0},
        {"ASCII finds full-width only with the option", text, u"ab", kF, -1, 0},
        {"ASCII finds full-width", text, u"ab", kF | kZen, 0, 2},
        {"ASCII space finds the full-width space", text, u"b cd", kF | kZen, 1, 4},
        {"the full-width space is skipped", text, u"\uFF42cd", kF | SearchSkipBlanks, 1, 4},
        {"blanks are not skipped without the option", text, u"\uFF42cd", kF, -1, 0},
        {"half-width voiced katakana finds the full-width one", text, u"\uFF76\uFF9E\uFF76\uFF9E", kF | kZen, 6, 3},
        {"full-width katakana finds the half-width voiced one", text, u"\u30AC\u30AC", kF | kZen, 6, 3},
        {"half-width ｶ alone is not the start of ｶﾞ", text, u"\uFF76", kF | kZen, -1, 0},
        {"whole word: underscore delimits", text, u"\u65E5\u672C", kF | kWord, 10, 2},
        {"whole word: a Japanese character does not", text, u"\u672C", kF | kWord, -1, 0},
        {"whole word: the half-width comma delimits", text, u"\uFF71", kF | kWord, 15, 1},
        {"skipping a line break", text, u"xy", kF | SearchSkipLineBreaks, 17, 4},
        {"a line break is not skipped without the option", text, u"xy", kF, -1, 0},
        {"backward, counting characters with the option", text, u"\u30AC", kB | kZen, 7, 2},
        {"backward without options", text, u"cd", kB, 3, 2},
    };
    for (const Encoding enc : kEncodings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(enc)) + ": " + c.name);
            const QString t = QString::fromUtf16(c.text);
            const QByteArray bytes = fromUnicode(enc, t);
            const QByteArray search = fromUnicode(enc, QString::fromUtf16(c.search));
            // The conversion writes a numeric reference for a character the encoding cannot hold.
            // The text would then contain other characters than the row describes, and its answers
            // would mean nothing.
            ASSERT_FALSE(bytes.contains("&#")) << "every character has bytes in the encoding";
            // Picks the end of the text from which the whole of it lies ahead in the row's
            // direction.
            SearchPos pos = (c.options & kF) ? SearchPos{} : SearchPos{bytes.size(), 0};
            const SearchPos from = pos;
            const bool found = searchBuffer(bytes, pos, search, c.options, enc);
            SearchPos walked = from;
            EXPECT_EQ(detail::searchBufferByWalking(bytes, walked, search, c.options, enc), found);
            // Compared even when nothing was found: both searches must then have left the same
            // starting position untouched.
            EXPECT_EQ(walked, pos);
            ASSERT_EQ(found, c.matchAt >= 0);
            if (found) {
                // Converts the characters before the match to learn its byte offset in this
                // encoding. For 日 at index 10 that is 14 bytes in Shift-JIS, 16 in EUC-JP and 22
                // in UTF-8, so one row serves all three.
                const qint64 start = fromUnicode(enc, t.left(c.matchAt)).size();
                const qint64 end = fromUnicode(enc, t.left(c.matchAt + c.matchLength)).size();
                EXPECT_EQ(pos, (SearchPos{start, end - start}));
            }
        }
    }
}

// A search made of bytes that end one character and begin the next, or lie
// inside one, never matches there; the same bytes standing alone do.
TEST(SearchEncodingTest, AMatchNeverSplitsACharacter)
{
    struct Case {
        Encoding encoding;
        const char* name;
        std::string text;
        std::string search;
        SearchPos match; // length 0: none
    };
    // No text holds more than one true match, which is why a single expected position does for
    // both directions. In 61 B0 A1 A4 A2 the pairs start at 1, right after the letter, so A4 A2 is
    // a whole character at 3, whereas A1 A4 at 2 joins two halves.
    const std::vector<Case> cases = {
        // あい: E3 81 82 E3 81 84
        {Encoding::Utf8, "trail and lead", "\xE3\x81\x82\xE3\x81\x84", "\x82\xE3", {}},
        {Encoding::Utf8, "inside a character", "\xE3\x81\x82", "\x81", {}},
        {Encoding::Utf8, "a lone trail byte is a character", "\xE3\x81\x82\x81", "\x81", {3, 1}},
        {Encoding::Utf8,
         "a truncated sequence stands alone",
         "\xE3\x81"
         "a\xE3\x81\x82",
         "\xE3\x81\x82",
         {3, 3}},
        // 亜あ: B0 A1 A4 A2; a run of pairs read from its start
        {Encoding::EucJp, "trail and lead", "\xB0\xA1\xA4\xA2", "\xA1\xA4", {}},
        {Encoding::EucJp, "a pair after an odd run start", "a\xB0\xA1\xA4\xA2", "\xA4\xA2", {3, 2}},
        {Encoding::EucJp, "the middle of a JIS X 0212 character", "\x8F\xA2\xAF\xA2\xAF", "\xA2\xAF", {3, 2}},
        {Encoding::EucJp, "a half-width kana's second byte", "\x8E\xB1\xB1\xA2", "\xB1\xA2", {2, 2}},
        {Encoding::EucJp,
         "a lone 8F before ASCII",
         "\x8F\xA2"
         "a\xA2\xAF",
         "\xA2\xAF",
         {3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.encoding)) + ": " + c.name);
        for (const quint16 dir : {kF, kB}) {
            SearchPos pos = dir == kF ? SearchPos{} : SearchPos{qint64(c.text.size()), 0};
            const bool found = searchBuffer(view(c.text), pos, view(c.search), dir | kCase, c.encoding);
            // A zero length stands for no match, so a row needs no separate flag. A real match has
            // at least one byte.
            EXPECT_EQ(found, c.match.length > 0);
            if (found) {
                EXPECT_EQ(pos, c.match);
            }
        }
        // Replace-all must respect the same character borders: a replacement made across two
        // characters would corrupt both of them.
        const ReplaceAllResult r = replaceAll(view(c.text), {}, view(c.search), "-", kF, c.encoding);
        EXPECT_EQ(r.count, c.match.length > 0 ? 1 : 0);
    }
}

// EUC-JP text is one run of A1-FE bytes from one ASCII byte to the next, and
// its pairs are told apart by that run's start, as Shift-JIS lead bytes are.
// A 2 MB line of them behind an 8F character: each candidate and each
// replacement must reuse what was learnt of the run.
TEST(SearchEncodingTest, LongRunOfEucJpPairs)
{
    // The three-byte character puts the pairs at the odd offsets 3, 5 and so on. The searched A1
    // B0 appears from offset 4 at every even place inside the run, and never as a character.
    std::string text = "\x8F\xA2\xAF";
    for (int i = 0; i < 1000000; ++i)
        text += "\xB0\xA1";
    const qint64 end = qint64(text.size());
    const Encoding euc = Encoding::EucJp;
    SearchPos pos;
    EXPECT_FALSE(searchBuffer(view(text), pos, "\xA1\xB0", kF, euc));
    pos = {end, 0};
    EXPECT_FALSE(searchBuffer(view(text), pos, "\xA1\xB0", kB | kWord, euc));
    for (const quint16 dir : {kF, kB}) {
        const ReplaceAllResult all = replaceAll(view(text), {dir == kF ? 0 : end, 0}, "\xB0\xA1", "x", dir, euc);
        EXPECT_EQ(all.count, 1000000);
        // The three bytes in front come through unchanged, though their last two lie in the same
        // byte range as the pairs.
        EXPECT_EQ(all.text, "\x8F\xA2\xAF" + QByteArray(1000000, 'x'));
    }
}

// EUC-JP holds the same JIS X 0208 forms, each byte the JIS row or cell plus
// 0x80: worked out from the Shift-JIS bytes by arithmetic, not by a converter.
TEST(SearchEncodingTest, HalfWidthAsciiMatchesItsJisFullWidthFormInEucJp)
{
    for (const auto& [ascii, shiftJis] : jisFullWidthForms()) {
        // Unsigned values are needed for the comparisons and sums below. Where char is signed, 82
        // would be negative.
        const auto s1 = uchar(shiftJis[0]), s2 = uchar(shiftJis[1]);
        // Each Shift-JIS lead byte covers two JIS rows, and this gives the first of them. For A,
        // 82 60: (82 - 71) * 2 + 1 = 23 hex.
        int row = (s1 <= 0x9F ? s1 - 0x71 : s1 - 0xB1) * 2 + 1;
        // Second bytes skip 7F, so those from 80 up lose one more: 7E gives cell 5F and 80 gives
        // 60. For A, 60 - 1F = 41 hex, and together with row 23 the result is A3 C1.
        int cell = s2 >= 0x9F ? s2 - 0x7E : s2 - (s2 >= 0x80 ? 0x20 : 0x1F);
        // Second bytes from 9F belong to the second row of the lead byte. By this rule 82 A0 gives
        // row 24 and cell 22 hex, which is A4 A2 in EUC-JP.
        if (s2 >= 0x9F)
            ++row;
        const std::string euc = {char(row | 0x80), char(cell | 0x80)};
        const std::string half(1, ascii);
        SCOPED_TRACE(half + " " + hex(view(euc)));
        SearchPos pos;
        EXPECT_TRUE(searchBuffer(view(euc), pos, view(half), kF | kZen | kCase, Encoding::EucJp));
        EXPECT_EQ(pos, (SearchPos{0, 2}));
        pos = {};
        EXPECT_TRUE(searchBuffer(view(half), pos, view(euc), kF | kZen | kCase, Encoding::EucJp));
        EXPECT_EQ(pos, (SearchPos{0, 1}));
    }
}

// ---- Replace all -----------------------------------------------------------------

struct Naive {
    QByteArray text;
    qint64 count = 0;
    // Stays at the caller's start when nothing is found. Afterwards it is an empty selection at
    // the caret of the last replacement.
    SearchPos selection;
    // In the order the replacements were made. Each position refers to the text as it stood at
    // that step, not to the original, so the list has to be applied in sequence.
    BlockVector<ReplaceEdit> edits;
};

// The replace loop as the main window runs it: search, replace the selection,
// search again from where the replacement leaves the caret (after the
// inserted text forward, at the replaced match's start backward).
Naive naiveReplaceAll(QByteArrayView text, SearchPos start, QByteArrayView search, QByteArrayView replacement,
                      quint16 options, Encoding encoding)
{
    Naive n{text.toByteArray(), 0, start, {}};
    SearchPos pos = start;
    // Searches the changed text afresh each time. This is slow but shows what replace-all must
    // reproduce, including characters formed where inserted bytes meet old ones.
    while (searchBuffer(n.text, pos, search, options, encoding)) {
        n.edits.push_back({pos.start, pos.length, replacement.size()});
        n.text.replace(pos.start, pos.length, replacement);
        n.selection = {pos.start + ((options & SearchForward) ? replacement.size() : 0), 0};
        // The length is 0, so a forward search goes on right behind the inserted text and a
        // backward one looks before it. A replacement that holds the search text is thus not found
        // again.
        pos = n.selection;
        // A limit, so that a search which keeps matching ends in a comparison and not in a hang.
        if (++n.count > 100000)
            break;
    }
    return n;
}

// Compares everything replace-all reports, not just the text: two runs could reach the same bytes
// with a different caret or a different list of edits.
void expectSameAsLoop(QByteArrayView text, SearchPos start, QByteArrayView search, QByteArrayView replacement,
                      quint16 options, Encoding encoding = Encoding::ShiftJis)
{
    const Naive n = naiveReplaceAll(text, start, search, replacement, options, encoding);
    const ReplaceAllResult r = replaceAll(text, start, search, replacement, options, encoding);
    EXPECT_EQ(hex(r.text), hex(n.text));
    EXPECT_EQ(r.count, n.count);
    EXPECT_EQ(r.selection, n.selection);
    EXPECT_EQ(r.edits, n.edits);
}

struct ReplaceCase {
    const char* name;
    std::string text;
    SearchPos start;
    std::string search;
    std::string replacement;
    quint16 options;
    // Written by hand and checked apart from the loop, so an error that replace-all and the loop
    // share still shows.
    std::string result;
    qint64 count;
};

TEST(ReplaceAllTest, GivesWhatTheLoopGives)
{
    // In "aXa" the first a becomes 82, which takes X as its second byte, and the last a is still
    // found. In "aab" the 82 takes the second a itself, so only one is replaced. Going backward
    // over "a ab" while skipping blanks, the first step leaves "a b" with the caret at 2. The next
    // match starts at 0 and runs to 3, over the inserted b, which leaves "b".
    const std::vector<ReplaceCase> cases = {
        {"every match after the caret", "a-b-a-a", {2, 0}, "a", "xy", kF, "a-b-xy-xy", 2},
        {"overlapping matches", "aaaa", {0, 0}, "aa", "X", kF, "XX", 2},
        {"overlap made by the replacement is not searched", "aaa", {0, 0}, "aa", "a", kF, "aa", 1},
        {"replacement holds the search text, forward", "abab", {0, 0}, "ab", "xab", kF, "xabxab", 2},
        {"replacement holds the search text, backward", "abab", {4, 0}, "ab", "xab", kB, "xabxab", 2},
        {"backward before the selection only", "ab ab ab", {5, 3}, "ab", "X", kB, "X X ab", 2},
        {"matches across skipped blanks", "a b a\r\nb ab", {0, 0}, "ab", "X", kF | kSkip, "X X X", 3},
        {"backward match runs into the replacement", "a ab", {4, 0}, "ab", "b", kB | kSkip, "b", 2},
        {"removing", "a b a", {0, 0}, "a", "", kF, " b ", 2},
        {"zenkaku forms", kHalfKaDaku + kGa + "x", {0, 0}, kGa, "-", kF | kZen, "--x", 2},
        {"without case", "Ab aB", {0, 0}, "ab", "c", kF, "c c", 2},
        {"whole words", "ab abc ab", {0, 0}, "ab", "x", kF | kWord, "x abc x", 2},
        {"replacement ending in a lead byte takes the next byte", "aXa", {0, 0}, "a", "\x82", kF, "\x82X\x82", 2},
        {"lead byte replacement hides a match",
         "aab",
         {0, 0},
         "a",
         "\x82",
         kF,
         "\x82"
         "ab",
         1},
        {"letter after a lone lead byte pairs with it",
         "\x82\r\nab",
         {0, 0},
         "\r\n",
         "",
         kF,
         "\x82"
         "ab",
         1},
        // The lead byte stood alone before the CR; the next search counts
        // its characters back from inside the pair it now makes.
        {"lone lead byte pairs with the replacement, backward by characters",
         "\r\xFC\r\xFC\xFC",
         {5, 0},
         "\r\xFC\xFC",
         "\xFC",
         kB | kZen | kCase | SearchSkipLineBreaks,
         "\r\xFC\xFC",
         1},
        {"replacement is no delimiter for the next word", "--", {0, 0}, "-", "x", kF | kWord, "x-", 1},
        {"nothing found", "abc", {0, 0}, "x", "y", kF, "abc", 0},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReplaceAllResult r = replaceAll(view(c.text), c.start, view(c.search), view(c.replacement), c.options);
        EXPECT_EQ(hex(r.text), hex(view(c.result)));
        EXPECT_EQ(r.count, c.count);
        // Repeats the row against the loop, which also checks the selection and the edits that the
        // table does not spell out.
        expectSameAsLoop(view(c.text), c.start, view(c.search), view(c.replacement), c.options);
    }
}

TEST(ReplaceAllTest, ReportsTheSelectionAndEditsTheLoopLeaves)
{
    // With nothing found the caller's selection, here one selected character, comes back as it
    // was, and there are no edits.
    const ReplaceAllResult none = replaceAll("abc", {1, 1}, "x", "y", kF);
    EXPECT_EQ(none.selection, (SearchPos{1, 1}));
    EXPECT_TRUE(none.edits.empty());

    const ReplaceAllResult fwd = replaceAll("ab ab", {0, 0}, "ab", "xyz", kF);
    EXPECT_EQ(fwd.selection, (SearchPos{7, 0}));
    // The second match stood at 3 in the original. After the first replacement made the text one
    // byte longer it is at 4, and the caret ends at 4 + 3 = 7.
    EXPECT_EQ(fwd.edits, (BlockVector<ReplaceEdit>{{0, 2, 3}, {4, 2, 3}}));

    const ReplaceAllResult back = replaceAll("a ab", {4, 0}, "ab", "b", kB | kSkip);
    EXPECT_EQ(back.selection, (SearchPos{0, 0})) << "before the last inserted text";
    // The second edit covers 3 bytes, "a b", of which the last is what the first edit put in.
    EXPECT_EQ(back.edits, (BlockVector<ReplaceEdit>{{2, 2, 1}, {0, 3, 1}}));
}

// Random short texts over an alphabet rich in the awkward bytes of each
// encoding, every option combination: the fast search agrees with the walking
// one, and replace-all with the loop.
TEST(ReplaceAllTest, AgreesWithTheLoopOnRandomTexts)
{
    // Joined to every encoding's own pieces: both cases of a letter, blanks, delimiters, and CR
    // and LF apart, so that half a line break can occur.
    const std::vector<std::string> common = {"a", "A", "b", " ", "\t", "\r", "\n", "_", "\\"};
    struct Alphabet {
        Encoding encoding;
        std::vector<std::string> pieces;
    };
    const std::vector<Alphabet> alphabets = {
        {Encoding::ShiftJis,
         {"\x82", kA, kWideA, kWideSmallA, kWideSpace, "\xB6", "\xDE", kGa, kHyo, kKaA, "\xE0", "\xA4"}},
        // あ Ａ ａ the full-width space, ｶ ﾞ ガ ､, a JIS X 0212 character,
        // and lone or cut-off bytes.
        {Encoding::EucJp,
         {"\xA4\xA2", "\xA3\xC1", "\xA3\xE1", "\xA1\xA1", "\x8E\xB6", "\x8E\xDE", "\xA5\xAC", "\x8E\xA4",
          "\x8F\xA2\xAF", "\xA1", "\x8E", "\x8F", "\xB0"}},
        {Encoding::Utf8,
         {"\xE3\x81\x82", "\xEF\xBC\xA1", "\xEF\xBD\x81", "\xE3\x80\x80", "\xEF\xBD\xB6", "\xEF\xBE\x9E",
          "\xE3\x82\xAC", "\xEF\xBD\xA4", "\xF0\x9F\x98\x80", "\xE3", "\x80", "\xE3\x80", "\xED\xA0\x80"}},
    };
    for (const Alphabet& a : alphabets) {
        SCOPED_TRACE(nameOf(a.encoding));
        std::vector<std::string> alphabet = common;
        alphabet.insert(alphabet.end(), a.pieces.begin(), a.pieces.end());
        // A fixed seed makes each run repeat the same cases. The generator's output is set by the
        // C++ standard and is reduced with plain remainders, so no library's distribution can
        // alter the sequence.
        std::mt19937 rng(20240601);
        auto randomText = [&](int maxPieces) {
            std::string s;
            // Zero pieces is a possible draw, so empty texts, empty searches and empty
            // replacements are among the cases.
            const int n = int(rng() % (maxPieces + 1));
            for (int i = 0; i < n; ++i)
                s += alphabet[rng() % alphabet.size()];
            return s;
        };
        for (int round = 0; round < 4000; ++round) {
            const std::string text = randomText(24);
            // Short searches keep matches frequent. Pieces include broken bytes, so a search may
            // also begin or end in the middle of a character.
            const std::string search = randomText(3);
            const std::string replacement = randomText(2);
            // The mask keeps nine bits, giving 0 to 511. An option held in a higher bit would not
            // be tried until the mask is widened.
            const quint16 options = quint16(rng() & 0x1FF);
            const qint64 len = qint64(text.size());
            // Starts range up to 2 bytes past the end and may fall inside a character, with a
            // length of 0 to 3 that can run past the end too. The braces fix the order of the two
            // draws, which keeps the sequence repeatable.
            const SearchPos start{qint64(rng() % (len + 3)), qint64(rng() % 4)};
            // Records every input of the case, so a failing one can be copied into a table above
            // as a row of its own.
            SCOPED_TRACE(hex(text) + " / " + hex(search) + " / " + hex(replacement) + " / " + std::to_string(options)
                         + " / " + std::to_string(start.start) + "," + std::to_string(start.length));

            SearchPos fast = start, walked = start;
            const bool found = searchBuffer(view(text), fast, view(search), options, a.encoding);
            // The two searches are compared before replace-all because the loop calls the fast
            // search itself. A mistake there would reach the loop's result too, so agreement with
            // the loop alone would prove less.
            ASSERT_EQ(found, detail::searchBufferByWalking(view(text), walked, view(search), options, a.encoding));
            ASSERT_EQ(fast, walked);
            expectSameAsLoop(view(text), start, view(search), view(replacement), options, a.encoding);
            // The comparison with the loop reports failures without ending the test. Returning
            // after the first failing case avoids thousands of repeated reports.
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
