#include "common/ShiftJis.h"

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace tw::sjis;

namespace {

std::int64_t size64(const std::string& s)
{
    return static_cast<std::int64_t>(s.size());
}

// The boundaries a plain forward walk from `lineStart` finds up to `pos`.
std::int64_t forwardBoundary(const std::string& s, std::int64_t lineStart, std::int64_t pos)
{
    std::int64_t at = lineStart;
    for (;;) {
        const std::int64_t next = nextChar(s.data(), size64(s), at);
        if (next > pos || next == at)
            return at;
        at = next;
    }
}

// Builds strings a literal cannot hold, such as lone surrogates.
QString units(std::initializer_list<char16_t> list)
{
    return QString(reinterpret_cast<const QChar*>(list.begin()), qsizetype(list.size()));
}

QByteArray pairBytes(int lead, int trail)
{
    QByteArray bytes;
    bytes.append(char(lead)).append(char(trail));
    return bytes;
}

std::string hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

} // namespace

// "A", あ (82 A0), 表 (95 5C: second byte is '\'), ァ (83 40: second byte is
// '@'), half-width ｱ (B1), then a lead byte with nothing after it.
class SteppingTest : public ::testing::Test {
protected:
    const std::string text = std::string("A\x82\xA0\x95\x5C\x83\x40\xB1\x82", 9);
};

TEST_F(SteppingTest, NextCharWalksWholeCharacters)
{
    const std::int64_t len = size64(text);
    std::vector<std::int64_t> seen{0};
    for (std::int64_t p = 0; p < len;)
        seen.push_back(p = nextChar(text.data(), len, p));
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 3, 5, 7, 8, 9}));

    const std::vector<std::int64_t> lengths{1, 2, 2, 2, 1, 1};
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(charLength(text.data(), len, seen[i]), lengths[i]) << "at " << seen[i];

    EXPECT_EQ(charLength(text.data(), len, len), 0);
    EXPECT_EQ(charLength(text.data(), len, len + 5), 0);
    EXPECT_EQ(nextChar(text.data(), len, len), len);
    // A lead byte that ends the range must not reach past it.
    EXPECT_EQ(charLength(text.data(), 2, 1), 1);
    EXPECT_EQ(nextChar(text.data(), 2, 1), 2);
}

TEST_F(SteppingTest, BoundariesNeverSplitACharacter)
{
    struct Case {
        std::int64_t pos, atOrBefore, prev;
    };
    const Case cases[] = {
        {1, 1, 0}, {2, 1, 0}, {3, 3, 1}, {4, 3, 1}, // inside あ
        {5, 5, 3}, {6, 5, 3},                       // second byte 0x5C
        {7, 7, 5}, {8, 8, 7}, {9, 9, 8},            // second byte 0x40, ｱ, lone lead at the end
    };
    const std::int64_t len = size64(text);
    for (const Case& c : cases) {
        EXPECT_EQ(boundaryAtOrBefore(text.data(), len, 0, c.pos), c.atOrBefore) << "pos " << c.pos;
        if (c.pos < len) {
            EXPECT_EQ(boundaryAtOrBefore(text.data(), 0, c.pos), c.atOrBefore) << "pos " << c.pos;
        }
        if (c.pos == c.atOrBefore) {
            EXPECT_EQ(prevChar(text.data(), 0, c.pos), c.prev) << "pos " << c.pos;
        }
    }
    // Not knowing where the text ends, the lead byte at 8 may pair with the
    // byte at 9, so 9 is not taken as a boundary.
    EXPECT_EQ(boundaryAtOrBefore(text.data(), 0, len), 8);
    EXPECT_EQ(boundaryAtOrBefore(text.data(), len, 0, len + 3), len);
    EXPECT_EQ(boundaryAtOrBefore(text.data(), 0, 0), 0);
    EXPECT_EQ(prevChar(text.data(), 0, 0), 0);
}

TEST(ShiftJisBoundary, LineStartIsTrustedOverEarlierBytes)
{
    // From 0, "82 82" is one character and 2 is a boundary; from a line start
    // at 1 the second 82 leads "82 A0" and 2 is inside it.
    const std::string s("\x82\x82\xA0", 3);
    EXPECT_EQ(boundaryAtOrBefore(s.data(), 0, 2), 2);
    EXPECT_EQ(boundaryAtOrBefore(s.data(), 1, 2), 1);
    EXPECT_EQ(prevChar(s.data(), 1, 3), 1);
}

TEST(ShiftJisBoundary, AgreesWithForwardWalkOnEveryLeadPattern)
{
    // Only "lead byte or not" drives the rule, so two byte values cover every
    // pattern; 0x5C and 0xE0 are the awkward ones (a '\' that is a second
    // byte, a lead byte from the upper block).
    for (int length = 1; length <= 12; ++length) {
        for (unsigned mask = 0; mask < (1u << length); ++mask) {
            std::string s(std::size_t(length), '\x5C');
            for (int i = 0; i < length; ++i)
                if (mask & (1u << i))
                    s[std::size_t(i)] = '\xE0';
            for (std::int64_t start = 0; start <= length; ++start) {
                for (std::int64_t pos = start; pos <= length; ++pos) {
                    const std::int64_t expected = forwardBoundary(s, start, pos);
                    ASSERT_EQ(boundaryAtOrBefore(s.data(), length, start, pos), expected)
                        << "mask " << mask << " length " << length << " start " << start << " pos " << pos;
                    if (pos < length) {
                        ASSERT_EQ(boundaryAtOrBefore(s.data(), start, pos), expected)
                            << "mask " << mask << " length " << length << " start " << start << " pos " << pos;
                    }
                    if (pos == expected && pos > start) {
                        ASSERT_EQ(prevChar(s.data(), start, pos), forwardBoundary(s, start, pos - 1))
                            << "mask " << mask << " length " << length << " start " << start << " pos " << pos;
                    }
                }
            }
        }
    }
}

TEST(ShiftJisDelimiter, TableEdges)
{
    const std::pair<int, bool> cases[] = {
        {0x00, true},  {0x2F, true},  {0x30, false}, {0x39, false}, {0x3A, true},  {0x40, true},
        {0x41, false}, {0x5A, false}, {0x5B, true},  {0x5E, true},  {0x5F, false}, {0x60, true},
        {0x61, false}, {0x7A, false}, {0x7B, true},  {0x80, true},  {0x81, false}, {0x9F, false},
        {0xA0, true},  {0xA5, true},  {0xA6, false}, {0xFC, false}, {0xFD, true},  {0xFF, true},
    };
    for (const auto& [byte, expected] : cases)
        EXPECT_EQ(isDelimiter(static_cast<unsigned char>(byte)), expected) << std::hex << byte;
}

TEST(ShiftJisDecode, KnownCharacters)
{
    struct Case {
        int first, second;
        char16_t expected;
    };
    const Case cases[] = {
        {0x41, 0, u'A'},      {0x5C, 0, 0x5C},      {0x7E, 0, 0x7E},      {0xA1, 0, 0xFF61},
        {0xB1, 0, 0xFF71},    {0xDF, 0, 0xFF9F}, // half-width katakana
        {0x82, 0xA0, 0x3042}, {0x88, 0x9F, 0x4E9C}, {0xEA, 0xA4, 0x7199}, {0x81, 0x5C, 0x2015},
        {0x81, 0x5F, 0xFF3C}, {0x81, 0x60, 0xFF5E}, // Windows, not JIS, forms
        {0x81, 0x61, 0x2225}, {0x81, 0x7C, 0xFF0D}, {0x81, 0x91, 0xFFE0}, {0x81, 0xCA, 0xFFE2},
        {0x87, 0x90, 0x2252}, {0xFA, 0x40, 0x2170}, {0xED, 0x40, 0x7E8A}, {0xFC, 0x4B, 0x9ED1},
        {0xF0, 0x40, 0xE000}, {0xF9, 0xFC, 0xE757}, // user-defined area
    };
    for (const Case& c : cases) {
        const auto first = static_cast<unsigned char>(c.first);
        const auto second = static_cast<unsigned char>(c.second);
        EXPECT_EQ(int(decodeChar(first, second)), int(c.expected)) << std::hex << c.first << ' ' << c.second;
        EXPECT_TRUE(isValidChar(first, second)) << std::hex << c.first << ' ' << c.second;
    }
}

TEST(ShiftJisDecode, ControlBytesAreThemselves)
{
    // ICU's own table swaps 0x1A, 0x1C and 0x7F; files never mean that.
    for (int b = 0; b <= 0x1F; ++b)
        EXPECT_EQ(int(decodeChar(static_cast<unsigned char>(b))), b) << std::hex << b;
    EXPECT_EQ(int(decodeChar(0x7F)), 0x7F);
    EXPECT_TRUE(isValidChar(0x1A));
}

TEST(ShiftJisDecode, UndefinedBytesAreNotCharacters)
{
    const std::pair<int, int> cases[] = {
        {0x80, 0},    {0xA0, 0},    {0xFD, 0},    {0xFE, 0},    {0xFF, 0},    {0x81, 0}, // a lead byte on its own
        {0x81, 0x3F}, {0x81, 0x7F}, {0x81, 0xFD}, {0x81, 0x0A},                          // second byte out of range
        {0x81, 0xAD}, {0x85, 0x40}, {0xEB, 0x40}, {0xEF, 0x40}, {0xFC, 0x4C},            // unassigned
    };
    for (const auto& [first, second] : cases) {
        EXPECT_EQ(int(decodeChar(static_cast<unsigned char>(first), static_cast<unsigned char>(second))), 0xFFFD)
            << std::hex << first << ' ' << second;
        EXPECT_FALSE(isValidChar(static_cast<unsigned char>(first), static_cast<unsigned char>(second)));
    }
}

TEST(ShiftJisRoundTrip, EverySingleByteCharacterIsItself)
{
    for (int b = 0; b < 0x100; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (isLeadByte(byte) || !isValidChar(byte))
            continue;
        EXPECT_EQ(fromUnicode(QString(QChar(decodeChar(byte)))), QByteArray(1, char(b))) << std::hex << b;
    }
}

TEST(ShiftJisRoundTrip, EveryPairComesBackAsThePreferredPair)
{
    std::map<char16_t, std::vector<QByteArray>> sources;
    int valid = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(static_cast<unsigned char>(lead)))
            continue;
        for (int trail = 0; trail < 0x100; ++trail) {
            const char16_t u = decodeChar(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            if (u == 0xFFFD)
                continue;
            ++valid;
            const QByteArray bytes = pairBytes(lead, trail);
            sources[u].push_back(bytes);

            const QByteArray back = fromUnicode(QString(QChar(u)));
            ASSERT_EQ(back.size(), 2) << hex(bytes);
            EXPECT_EQ(int(decodeChar(static_cast<unsigned char>(back[0]), static_cast<unsigned char>(back[1]))), int(u))
                << hex(bytes) << " came back as " << hex(back);
        }
    }
    // 7724 characters in the table Windows ships, plus 1880 user-defined.
    EXPECT_EQ(valid, 7724 + 1880);

    // Which block each pair belongs to, in the order Windows writes them.
    auto block = [](const QByteArray& b) {
        const int lead = static_cast<unsigned char>(b[0]);
        if (lead == 0x87)
            return 1; // NEC row 13
        if (lead >= 0xFA)
            return 2; // IBM extensions
        if (lead == 0xED || lead == 0xEE)
            return 3; // NEC-selected IBM extensions
        if (lead >= 0xF0 && lead <= 0xF9)
            return 4; // user-defined
        return 0;     // JIS X 0208
    };
    for (const auto& [u, pairs] : sources) {
        const QByteArray* best = &pairs.front();
        for (const QByteArray& p : pairs)
            if (block(p) < block(*best))
                best = &p;
        const QByteArray back = fromUnicode(QString(QChar(u)));
        EXPECT_EQ(hex(back), hex(*best)) << "U+" << std::hex << int(u);
        // Duplicates come from the extension blocks, never from within one block.
        for (const QByteArray& p : pairs) {
            if (&p != best) {
                EXPECT_GT(block(p), block(*best)) << hex(p) << " vs " << hex(*best);
            }
        }
        // Every NEC-selected character also exists elsewhere, so Windows never writes one.
        EXPECT_NE(block(back), 3) << "U+" << std::hex << int(u);
    }
}

TEST(ShiftJisEncode, PreferredPairsMatchWindowsAndIcu)
{
    const std::pair<char16_t, QByteArray> cases[] = {
        {0x2252, pairBytes(0x81, 0xE0)}, // also 87 90
        {0x2235, pairBytes(0x81, 0xE6)}, // also 87 9A, FA 5B
        {0xFFE2, pairBytes(0x81, 0xCA)}, // also EE F9, FA 54
        {0x2170, pairBytes(0xFA, 0x40)}, // also EE EF
        {0x2160, pairBytes(0x87, 0x54)}, // also FA 4A
        {0x222A, pairBytes(0x81, 0xBE)}, // also 87 9B
        {0xFFE4, pairBytes(0xFA, 0x55)}, // also EE FA
        {0x7E8A, pairBytes(0xFA, 0x5C)}, // also ED 40
    };
    QStringEncoder icu("windows-31j");
    ASSERT_TRUE(icu.isValid());
    for (const auto& [u, expected] : cases) {
        const QString s(QChar{u});
        EXPECT_EQ(hex(fromUnicode(s)), hex(expected)) << "U+" << std::hex << int(u);
        icu.resetState();
        EXPECT_EQ(hex(icu.encode(s)), hex(expected)) << "ICU, U+" << std::hex << int(u);
    }
}

TEST(ShiftJisEncode, UnmappableCharactersBecomeReferences)
{
    const std::pair<QString, QByteArray> cases[] = {
        {QString(QChar(0x20AC)), "&#8364;"},
        {QStringLiteral("a\U0001F600b"), "a&#128512;b"}, // one reference per code point
        {QString::fromUcs4(U"\U0010FFFF", 1), "&#1114111;"},
        {QString(QChar(0xFFFD)), "&#65533;"},
        {QString(QChar(0xFFFF)), "&#65535;"},
        {QString(QChar(0x00A5)), "&#165;"},   // never folded onto '\'
        {QString(QChar(0x301C)), "&#12316;"}, // JIS wave dash; Windows has only U+FF5E
        {units({0xD83D, u'x'}), "&#65533;x"}, // lone high surrogate
        {units({u'x', 0xDE00}), "x&#65533;"}, // lone low surrogate
        {QString(QChar(0xD83D)), "&#65533;"}, // high surrogate at the end
        {QStringLiteral("あ€ｱ"), QByteArray("\x82\xA0&#8364;\xB1")},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(fromUnicode(text), expected) << text.toStdString();
}

TEST(ShiftJisEncode, LongRunsOfReferencesAreWrittenWhole)
{
    // References are up to five times longer than the text they replace.
    QString text;
    QByteArray expected;
    for (int i = 0; i < 3000; ++i) {
        text += (i % 3 == 0) ? QStringLiteral("\U0001F600") : (i % 3 == 1) ? QStringLiteral("€") : QStringLiteral("あ");
        expected += (i % 3 == 0) ? QByteArray("&#128512;")
            : (i % 3 == 1)       ? QByteArray("&#8364;")
                                 : QByteArray("\x82\xA0");
    }
    EXPECT_EQ(fromUnicode(text), expected);
    EXPECT_EQ(fromUnicode(QString(5000, QChar(0x20AC))), QByteArray("&#8364;").repeated(5000));
    EXPECT_TRUE(fromUnicode(QString()).isEmpty());
}

TEST(ShiftJisEncode, ControlCharactersAndNulPassThrough)
{
    QString text;
    QByteArray expected;
    for (int c = 0; c <= 0x1F; ++c) {
        text.append(QChar(c));
        expected.append(char(c));
    }
    text.append(QChar(0x7F));
    expected.append('\x7F');
    EXPECT_EQ(fromUnicode(text), expected);
    EXPECT_EQ(toUnicode(expected), text);
}

TEST(ShiftJisToUnicode, BadBytesBecomeOneReplacementEach)
{
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("\x80"
                    "A"),
         QStringLiteral(u"\uFFFDA")},
        {QByteArray("\xFD\xFE\xFF"), QStringLiteral(u"\uFFFD\uFFFD\uFFFD")},
        {QByteArray("\x81\x7F"
                    "A"),
         QStringLiteral(u"\uFFFDA")}, // the pair is consumed whole
        {QByteArray("\x85\x40\x82\xA0"), QStringLiteral(u"\uFFFDあ")},
        {QByteArray("\x81\n"
                    "A"),
         QStringLiteral(u"\uFFFDA")},
        {QByteArray("A\x82"), QStringLiteral(u"A\uFFFD")}, // lead byte at the end
        {QByteArray("\xA0\x82\xA0\xB1\xDF"), QStringLiteral(u"\uFFFDあｱﾟ")},
        {QByteArray(), QString()},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(toUnicode(bytes), expected) << hex(bytes);
}

TEST(ShiftJisToUnicode, MatchesCharacterStepOnArbitraryBytes)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(20000, '\0');
    for (char& c : bytes)
        c = char(byte(rng));
    const std::int64_t len = size64(bytes);

    const QString decoded = toUnicode(QByteArrayView(bytes.data(), bytes.size()));
    qsizetype unit = 0;
    for (std::int64_t p = 0; p < len; p = nextChar(bytes.data(), len, p), ++unit) {
        ASSERT_LT(unit, decoded.size());
        const auto first = static_cast<unsigned char>(bytes[std::size_t(p)]);
        const std::int64_t n = charLength(bytes.data(), len, p);
        const char16_t expected = n == 2 ? decodeChar(first, static_cast<unsigned char>(bytes[std::size_t(p + 1)]))
            : isLeadByte(first)          ? char16_t(0xFFFD)
                                         : decodeChar(first);
        ASSERT_EQ(int(decoded[unit].unicode()), int(expected)) << "at byte " << p;
    }
    EXPECT_EQ(unit, decoded.size());
}

TEST(ShiftJisRoundTrip, DocumentSurvivesBothDirections)
{
    const QString text = QStringLiteral("<p class=\"x\">表示～ソ\\ﾃｽﾄ①Ⅰ∵￢纊</p>\r\n");
    const QByteArray bytes = fromUnicode(text);
    EXPECT_FALSE(bytes.contains("&#"));
    EXPECT_EQ(toUnicode(bytes), text);
}
