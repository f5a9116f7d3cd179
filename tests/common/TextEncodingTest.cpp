#include "common/TextEncoding.h"

#include <gtest/gtest.h>

#include <QList>

#include <random>
#include <string>
#include <vector>

using namespace tw;

namespace {

QByteArray fromHex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

std::string hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

const char* nameOf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::EucJp: return "EUC-JP";
    case Encoding::Utf8: return "UTF-8";
    case Encoding::ShiftJis: break;
    }
    return "Shift_JIS";
}

// The character starts a plain forward walk finds, and len.
std::vector<qint64> forwardBoundaries(Encoding encoding, const QByteArray& bytes)
{
    return withRules(encoding, [&bytes](auto rules) {
        using Rules = decltype(rules);
        std::vector<qint64> starts;
        qint64 pos = 0;
        for (;;) {
            starts.push_back(pos);
            if (pos >= bytes.size())
                return starts;
            pos = Rules::nextChar(bytes.constData(), bytes.size(), pos);
        }
    });
}

std::vector<qint64> lengths(const std::vector<qint64>& boundaries)
{
    std::vector<qint64> result;
    for (std::size_t i = 1; i < boundaries.size(); ++i)
        result.push_back(boundaries[i] - boundaries[i - 1]);
    return result;
}

// Checks boundaryAtOrBefore from every boundary `from` at every position
// after it, and prevChar at every boundary, against the forward walk.
void expectBoundariesAgreeWithWalk(Encoding encoding, const QByteArray& bytes)
{
    const std::vector<qint64> walk = forwardBoundaries(encoding, bytes);
    withRules(encoding, [&](auto rules) {
        using Rules = decltype(rules);
        const char* text = bytes.constData();
        const qint64 len = bytes.size();
        for (std::size_t f = 0; f < walk.size(); ++f) {
            std::size_t k = f;
            for (qint64 pos = walk[f]; pos <= len; ++pos) {
                while (k + 1 < walk.size() && walk[k + 1] <= pos)
                    ++k;
                ASSERT_EQ(Rules::boundaryAtOrBefore(text, len, walk[f], pos), walk[k])
                    << nameOf(encoding) << " [" << hex(bytes) << "] from " << walk[f] << " at " << pos;
            }
        }
        for (std::size_t i = 1; i < walk.size(); ++i)
            ASSERT_EQ(Rules::prevChar(text, len, 0, walk[i]), walk[i - 1])
                << nameOf(encoding) << " [" << hex(bytes) << "]";
    });
}

struct LengthCase {
    Encoding encoding;
    const char* bytes; // hex
    std::vector<qint64> lengths;
};

} // namespace

// Every invalid or cut sequence is a 1-byte character and never swallows a
// line end or the byte that follows it; the boundary search from any known
// boundary lands where the forward walk does.
TEST(TextEncodingRules, CharacterLengthsAndBoundaries)
{
    const std::vector<LengthCase> cases = {
        // A, あ, 表 (trail is '\'), ｱ, lead at the end
        {Encoding::ShiftJis, "41 82a0 955c b1 82", {1, 2, 2, 1, 1}},
        // leads before LF and CR stand alone; a run of leads pairs off
        {Encoding::ShiftJis, "82 0a 82 0d 0a 8181 81 0a", {1, 1, 1, 1, 1, 2, 1, 1}},
        {Encoding::ShiftJis, "8140 8181 8140 41", {2, 2, 2, 1}},
        // A, あ, half-width ｱ, JIS X 0212 丂, lone A4 at the end
        {Encoding::EucJp, "41 a4a2 8eb1 8fb0a1 a4", {1, 2, 2, 3, 1}},
        // 8E before ASCII or a non-kana byte stands alone
        {Encoding::EucJp, "8e 41 8e e0a1 a1", {1, 1, 1, 2, 1}},
        // 8F with only two bytes, or with a non-EUC byte in them
        {Encoding::EucJp, "8f a2", {1, 1}},
        {Encoding::EucJp, "8f a2 41 8fa1a1 a1a1 a1 0a", {1, 1, 1, 3, 2, 1, 1}},
        {Encoding::EucJp, "a4 0a 80 ff a4a2", {1, 1, 1, 1, 2}},
        // A, é, あ, 😀
        {Encoding::Utf8, "41 c3a9 e38182 f09f9880", {1, 2, 3, 4}},
        // truncated, at the end and before ASCII
        {Encoding::Utf8, "41 e3 81", {1, 1, 1}},
        {Encoding::Utf8, "e3 81 41 f0 9f 98 0a", {1, 1, 1, 1, 1, 1, 1}},
        // overlong forms
        {Encoding::Utf8, "c0 af c1 bf e0 80 af f0 80 80 80", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        // encoded surrogate, and the last code point before the surrogates
        {Encoding::Utf8, "ed a0 80 ed9fbf", {1, 1, 1, 3}},
        // past U+10FFFF, and U+10FFFF itself
        {Encoding::Utf8, "f4 90 80 80 f48fbfbf f5", {1, 1, 1, 1, 4, 1}},
        // stray continuation bytes before and after a character
        {Encoding::Utf8, "80 bf c3a9 a9", {1, 1, 2, 1}},
    };
    for (const LengthCase& c : cases) {
        const QByteArray bytes = fromHex(c.bytes);
        EXPECT_EQ(lengths(forwardBoundaries(c.encoding, bytes)), c.lengths) << nameOf(c.encoding) << " " << c.bytes;
        expectBoundariesAgreeWithWalk(c.encoding, bytes);
    }
}

// Random strings over the bytes that decide boundaries in each encoding
// (leads, trails, line ends, stray bytes), held against the forward walk.
TEST(TextEncodingRules, BoundariesOfRandomBytesAgreeWithWalk)
{
    const unsigned char alphabet[] = {0x41, 0x0A, 0x0D, 0x40, 0x5C, 0x80, 0x81, 0x82, 0x8E, 0x8F, 0x9F, 0xA0,
                                      0xA1, 0xA4, 0xB1, 0xBF, 0xC3, 0xDF, 0xE0, 0xE3, 0xED, 0xF0, 0xF4, 0xFE};
    std::mt19937 random(15);
    std::uniform_int_distribution<int> pick(0, int(sizeof alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 24);
    for (const Encoding encoding : {Encoding::ShiftJis, Encoding::EucJp, Encoding::Utf8}) {
        for (int round = 0; round < 1500; ++round) {
            QByteArray bytes;
            for (int n = length(random); n > 0; --n)
                bytes.append(char(alphabet[pick(random)]));
            expectBoundariesAgreeWithWalk(encoding, bytes);
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(TextEncodingRules, DisplayCells)
{
    struct Case {
        Encoding encoding;
        const char* bytes;
        int cells;
    };
    const Case cases[] = {
        {Encoding::ShiftJis, "41", 1},   {Encoding::ShiftJis, "b1", 1}, // ｱ
        {Encoding::ShiftJis, "8abf", 2},                                // 漢
        {Encoding::ShiftJis, "82", 1},                                  // lone lead
        {Encoding::EucJp, "41", 1},      {Encoding::EucJp, "8eb1", 1},  // ｱ
        {Encoding::EucJp, "b4c1", 2},                                   // 漢
        {Encoding::EucJp, "8fb0a1", 2},                                 // 丂
        {Encoding::EucJp, "a4", 1},                                     // lone byte
        {Encoding::Utf8, "41", 1},       {Encoding::Utf8, "efbdb1", 1}, // ｱ
        {Encoding::Utf8, "e6bca2", 2},                                  // 漢
        {Encoding::Utf8, "e38080", 2},                                  // full-width space
        {Encoding::Utf8, "e2978b", 2},                                  // ○, ambiguous
        {Encoding::Utf8, "ceb1", 2},                                    // α, ambiguous
        {Encoding::Utf8, "cc81", 0},                                    // combining acute accent
        {Encoding::Utf8, "f09f9880", 2},                                // 😀
        {Encoding::Utf8, "f0a0ae9f", 2},                                // 𠮟, outside the BMP
        {Encoding::Utf8, "e3", 1},                                      // truncated
        {Encoding::Utf8, "ff", 1},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = fromHex(c.bytes);
        const int cells = withRules(
            c.encoding, [&bytes](auto rules) { return decltype(rules)::cells(bytes.constData(), bytes.size(), 0); });
        EXPECT_EQ(cells, c.cells) << nameOf(c.encoding) << " " << c.bytes;
    }
}

TEST(TextEncodingRules, WordDelimiters)
{
    struct Case {
        Encoding encoding;
        const char* bytes;
        std::vector<bool> delimits; // one per character
    };
    const std::vector<Case> cases = {
        // a _ < ｱ ｢ 　 漢 lone-lead: every double-byte character, the
        // full-width space too, is part of a word in Shift-JIS, and the other
        // encodings read the same characters the same way
        {Encoding::ShiftJis, "61 5f 3c b1 a2 8140 8abf 82", {false, false, true, false, true, false, false, false}},
        // a < ｱ ｢ 　 漢 丂 a1 (lone)
        {Encoding::EucJp,
         "61 3c 8eb1 8ea2 a1a1 b4c1 8fb0a1 a1",
         {false, true, false, true, false, false, false, false}},
        // a < ｱ ｢ 　 漢 é stray
        {Encoding::Utf8,
         "61 3c efbdb1 efbda2 e38080 e6bca2 c3a9 80",
         {false, true, false, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = fromHex(c.bytes);
        const std::vector<qint64> walk = forwardBoundaries(c.encoding, bytes);
        std::vector<bool> delimits;
        withRules(c.encoding, [&](auto rules) {
            for (std::size_t i = 0; i + 1 < walk.size(); ++i)
                delimits.push_back(decltype(rules)::isDelimiter(bytes.constData(), bytes.size(), walk[i]));
        });
        EXPECT_EQ(delimits, c.delimits) << nameOf(c.encoding) << " " << c.bytes;
    }
}

// One decode per character, by the same rules the boundaries come from: an
// invalid byte is one U+FFFD and a line end after a bad lead stays a line end.
TEST(TextEncodingConversion, DecodesByTheEncodingsRules)
{
    struct Case {
        Encoding encoding;
        const char* bytes;
        QString text;
    };
    const Case cases[] = {
        {Encoding::ShiftJis, "3c703e955c8ea620b18160849f87403c2f703e0d0a", QStringLiteral("<p>表示 ｱ～─①</p>\r\n")},
        {Encoding::ShiftJis, "82 0a 41 82", QStringLiteral("\uFFFD\nA\uFFFD")},
        {Encoding::EucJp, "3c703ec9bdbca8208eb1a1c18fb0a1a8a1ada13c2f703e0d0a",
         QStringLiteral("<p>表示 ｱ～丂─①</p>\r\n")},
        {Encoding::EucJp, "8f a2 0a 8e 41 a4", QStringLiteral("\uFFFD\uFFFD\n\uFFFDA\uFFFD")},
        {Encoding::Utf8, "3c703ee8a1a8e7a4ba20efbdb1f09f9880 65cc81 0a", QStringLiteral("<p>表示 ｱ😀e\u0301\n")},
        {Encoding::Utf8, "41 e3 81 0a ed a0 80 c0 af", QStringLiteral("A\uFFFD\uFFFD\n\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD")},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = fromHex(c.bytes);
        EXPECT_EQ(toUnicode(c.encoding, bytes), c.text) << nameOf(c.encoding) << " " << c.bytes;
        const QString text = toUnicode(c.encoding, bytes);
        qsizetype unit = 0;
        withRules(c.encoding, [&](auto rules) {
            using Rules = decltype(rules);
            for (qint64 pos = 0; pos < bytes.size(); pos = Rules::nextChar(bytes.constData(), bytes.size(), pos)) {
                const char32_t expected = QChar::isHighSurrogate(text.at(unit).unicode())
                    ? QChar::surrogateToUcs4(text.at(unit), text.at(unit + 1))
                    : text.at(unit).unicode();
                EXPECT_EQ(Rules::decode(bytes.constData(), bytes.size(), pos), expected) << c.bytes << " at " << pos;
                unit += expected >= 0x10000 ? 2 : 1;
            }
        });
    }
}

TEST(TextEncodingConversion, ValidTextRoundTripsByteForByte)
{
    struct Case {
        Encoding encoding;
        const char* bytes;
    };
    const Case cases[] = {
        // <p>表示 ｱ～─① and an IBM extension (髙, FB FC), CR LF
        {Encoding::ShiftJis, "3c703e955c8ea620b18160849f8740fbfc3c2f703e0d0a"},
        // <p>表示 ｱ～丂─① ￤ (FC FC, an IBM extension), LF
        {Encoding::EucJp, "3c703ec9bdbca8208eb1a1c18fb0a1a8a1ada1fcfc3c2f703e0a"},
        {Encoding::Utf8, "3c703ee8a1a8e7a4ba20efbdb1f09f9880 65cc81 e3808c 0a"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = fromHex(c.bytes);
        UnheldChars unheld;
        EXPECT_EQ(hex(fromUnicode(c.encoding, toUnicode(c.encoding, bytes), &unheld)), hex(bytes))
            << nameOf(c.encoding);
        EXPECT_EQ(unheld.count, 0) << nameOf(c.encoding);
    }
}

// EUC-JP defines some characters more than once (JIS X 0208, NEC row 13,
// the IBM rows, JIS X 0212); each is written as the converter writes it.
TEST(TextEncodingConversion, EucJpWritesThePreferredOfSeveralSequences)
{
    struct Case {
        char16_t u;
        const char* bytes;
    };
    const Case cases[] = {
        {0x2235, "a2e8"}, // ∵ JIS X 0208, not NEC row 13 (AD FA)
        {0xFFE2, "a2cc"}, // ￢ JIS X 0208, not the IBM rows (FC FB)
        {0x2116, "ade2"}, // № NEC row 13, not JIS X 0212 (8F A2 F1)
        {0x2160, "adb5"}, // Ⅰ NEC row 13, not JIS X 0212's IBM rows (8F F3 AB)
        {0x4E28, "f9ad"}, // 丨 the IBM rows, not JIS X 0212 (8F B0 A9)
    };
    for (const Case& c : cases) {
        const QString text{QChar(c.u)};
        EXPECT_EQ(hex(fromUnicode(Encoding::EucJp, text)), hex(fromHex(c.bytes))) << std::hex << int(c.u);
        EXPECT_EQ(toUnicode(Encoding::EucJp, fromHex(c.bytes)), text);
    }
}

// Both spellings of each variant reach the one byte sequence the encoding
// has; decoding gives the code page's spelling, which encodes back the same.
TEST(TextEncodingConversion, UnicodeVariantsFoldToTheSameBytes)
{
    struct Case {
        char16_t jis;
        char16_t codePage;
        const char* shiftJis;
        const char* eucJp;
    };
    const Case cases[] = {
        {0x301C, 0xFF5E, "8160", "a1c1"}, // 〜
        {0x2212, 0xFF0D, "817c", "a1dd"}, // −
        {0x2016, 0x2225, "8161", "a1c2"}, // ‖
        {0x00A2, 0xFFE0, "8191", "a1f1"}, // ¢
        {0x00A3, 0xFFE1, "8192", "a1f2"}, // £
        {0x00AC, 0xFFE2, "81ca", "a2cc"}, // ¬
        {0x2014, 0x2015, "815c", "a1bd"}, // —
    };
    for (const Case& c : cases) {
        for (const Encoding encoding : {Encoding::ShiftJis, Encoding::EucJp}) {
            const QByteArray expected = fromHex(encoding == Encoding::ShiftJis ? c.shiftJis : c.eucJp);
            for (const char16_t u : {c.jis, c.codePage}) {
                UnheldChars unheld;
                const QString text{QChar(u)};
                EXPECT_EQ(hex(fromUnicode(encoding, text, &unheld)), hex(expected))
                    << nameOf(encoding) << " U+" << std::hex << int(u);
                EXPECT_EQ(unheld.count, 0);
            }
            EXPECT_EQ(toUnicode(encoding, expected), QString(QChar(c.codePage))) << nameOf(encoding);
        }
    }
}

// Neither encoding has JIS-Roman bytes, so ¥ and ‾ stay references, and
// 5C and 7E read as ASCII.
TEST(TextEncodingConversion, YenAndOverlineStayReferences)
{
    for (const Encoding encoding : {Encoding::ShiftJis, Encoding::EucJp}) {
        UnheldChars unheld;
        EXPECT_EQ(fromUnicode(encoding, u"\u00A5\u203E\\~", &unheld), QByteArray("&#165;&#8254;\\~"))
            << nameOf(encoding);
        EXPECT_EQ(unheld.list, (QList<UnheldChar>{{0, 0xA5}, {1, 0x203E}})) << nameOf(encoding);
        EXPECT_EQ(toUnicode(encoding, "\\~"), QStringLiteral("\\~")) << nameOf(encoding);
    }
}

TEST(TextEncodingConversion, CharactersThatCannotBeHeldBecomeReferencesAndAreReported)
{
    // a € 😀 한 b, then a lone low surrogate
    const QString text = QStringLiteral("a\u20AC\U0001F600\uD55Cb") + QChar(0xDC00);
    const QList<UnheldChar> legacy = {{1, 0x20AC}, {2, 0x1F600}, {4, 0xD55C}, {6, 0xDC00}};
    for (const Encoding encoding : {Encoding::ShiftJis, Encoding::EucJp}) {
        UnheldChars unheld;
        EXPECT_EQ(fromUnicode(encoding, text, &unheld), QByteArray("a&#8364;&#128512;&#54620;b&#65533;"))
            << nameOf(encoding);
        EXPECT_EQ(unheld.count, 4);
        EXPECT_EQ(unheld.list, legacy) << nameOf(encoding);

        // The count goes on past the list's limit.
        UnheldChars firstTwo;
        firstTwo.listLimit = 2;
        fromUnicode(encoding, text, &firstTwo);
        EXPECT_EQ(firstTwo.count, 4);
        EXPECT_EQ(firstTwo.list, legacy.first(2));
    }

    UnheldChars unheld;
    EXPECT_EQ(hex(fromUnicode(Encoding::Utf8, text, &unheld)), hex(fromHex("61e282acf09f9880ed959c62") + "&#65533;"));
    EXPECT_EQ(unheld.list, (QList<UnheldChar>{{6, 0xDC00}}));
}

TEST(TextEncoding, NamesAndDispatch)
{
    struct Case {
        Encoding encoding;
        QString name;
    };
    const Case cases[] = {
        {Encoding::ShiftJis, QStringLiteral("Shift_JIS")},
        {Encoding::EucJp, QStringLiteral("EUC-JP")},
        {Encoding::Utf8, QStringLiteral("UTF-8")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodingName(c.encoding), c.name);
        EXPECT_EQ(withRules(c.encoding, [](auto rules) { return decltype(rules)::kEncoding; }), c.encoding);
    }
}
