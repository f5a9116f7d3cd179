#pragma once

// The encodings a document is held in natively, their character rules and
// their conversions to and from Unicode.
//
// A native document's bytes are the file's bytes, and offsets count bytes in
// every encoding. What a character is (where it starts, how long it is, how
// many display cells it takes, whether it delimits a word, what it decodes
// to) comes from one of three rule sets:
//
// - ShiftJisRules: code page 932. A lead byte (0x81-0x9F, 0xE0-0xFC) and the
//   byte after it are one character, as sjis:: has it, except that a lead
//   byte before CR or LF (or at the end) stands alone, so no character ever
//   swallows a line end. Cells equal bytes.
// - EucJpRules: ASCII; 8E + A1-DF (half-width kana, 1 cell); A1-FE + A1-FE
//   (JIS X 0208 and the rows around it, 2 cells); 8F + two A1-FE bytes
//   (JIS X 0212, 2 cells).
// - Utf8Rules: strict UTF-8. Overlong forms, encoded surrogates (ED A0-BF),
//   code points above U+10FFFF and truncated sequences are invalid.
//
// Every byte that does not begin a well-formed character of its encoding is
// a 1-byte character of its own and decodes to U+FFFD; the bytes themselves
// are never touched. Lengths follow the encoding's byte grammar, not the
// converter's table: a well-formed pair that maps to nothing is still one
// character (decoding to U+FFFD), so boundaries never move when a table does.
//
// Boundaries are found forwards from a known boundary (`from`, usually the
// start of a line): in Shift-JIS and EUC-JP a trail byte can look like a lead
// byte, so only a forward reading is certain. UTF-8 resynchronises by itself
// and needs no more than the three bytes before `pos`.
//
// The rules are stateless structs of static inline functions so that hot
// loops can be templates over them; withRules() picks the struct once per
// operation.

#include "common/ShiftJis.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace tw {

enum class Encoding : quint8 { ShiftJis, EucJp, Utf8 };

// The name the status bar shows: "Shift_JIS", "EUC-JP", "UTF-8".
QString encodingName(Encoding encoding);

namespace detail {

constexpr char32_t kReplacement = 0xFFFD;

// The word delimiters every encoding shares: sjis::isDelimiter's ASCII set.
constexpr bool isAsciiDelimiter(unsigned char b) noexcept
{
    return b < 0x80 && sjis::isDelimiter(b);
}

constexpr bool isLineEnd(unsigned char b) noexcept
{
    return b == '\r' || b == '\n';
}

constexpr bool isEucByte(unsigned char b) noexcept
{
    return b >= 0xA1 && b <= 0xFE;
}

constexpr bool isUtf8Continuation(unsigned char b) noexcept
{
    return (b & 0xC0) == 0x80;
}

inline unsigned char byteAt(const char* text, qint64 pos) noexcept
{
    return static_cast<unsigned char>(text[pos]);
}

// Table lookups built once from the converter (TextEncoding.cpp).
char32_t decodeEucJp(unsigned char first, unsigned char second, unsigned char third) noexcept;
int unicodeCells(char32_t codePoint) noexcept;
// unicodeCells for the BMP as a table of 0x10000 entries, for loops that
// take it once and then read it per character.
const std::uint8_t* bmpCellTable() noexcept;

} // namespace detail

// The steps every rule set shares, written once over its charLength and
// boundaryAtOrBefore. Each rule set below derives from it.
template <class Rules>
struct CharSteps {
    // The next boundary after pos (pos a boundary); len at the end.
    static qint64 nextChar(const char* text, qint64 len, qint64 pos) noexcept
    {
        if (pos < 0)
            return 0;
        if (pos >= len)
            return len;
        return pos + Rules::charLength(text, len, pos);
    }

    // The boundary before pos (pos a boundary, > from), scanning from `from`.
    static qint64 prevChar(const char* text, qint64 len, qint64 from, qint64 pos) noexcept
    {
        if (pos <= from)
            return pos;
        return Rules::boundaryAtOrBefore(text, len, from, pos - 1);
    }
};

// Each rule set gives, over [text, text + len): the length of the character
// at pos (0 at or past the end); the boundary at or before pos, scanning from
// the boundary `from`; the display cells of the character at pos, whether it
// delimits words (tag colouring, whole-word search) and its code point. pos
// must be a boundary for all but boundaryAtOrBefore.
struct ShiftJisRules : CharSteps<ShiftJisRules> {
    static constexpr Encoding kEncoding = Encoding::ShiftJis;

    static qint64 charLength(const char* text, qint64 len, qint64 pos) noexcept
    {
        if (pos < 0 || pos >= len)
            return 0;
        if (!sjis::isLeadByte(detail::byteAt(text, pos)) || pos + 1 >= len)
            return 1;
        return detail::isLineEnd(detail::byteAt(text, pos + 1)) ? 1 : 2;
    }

    static qint64 boundaryAtOrBefore(const char* text, qint64 len, qint64 from, qint64 pos) noexcept
    {
        if (pos <= from)
            return pos;
        if (pos >= len)
            return len;
        if (detail::isLineEnd(detail::byteAt(text, pos)))
            return pos;
        // A byte that cannot lead always ends a character, so the run of
        // lead-range bytes before pos pairs off from its start; the cost is
        // that run, not the line (minified pages are one long line).
        qint64 anchor = pos;
        while (anchor > from && sjis::isLeadByte(detail::byteAt(text, anchor - 1)))
            --anchor;
        return ((pos - anchor) & 1) == 0 ? pos : pos - 1;
    }

    static int cells(const char* text, qint64 len, qint64 pos) noexcept { return int(charLength(text, len, pos)); }

    // Shift-JIS pages have always been split into words by their bytes: the
    // delimiter bytes (half-width ｡｢｣､･ and the undefined single bytes among
    // them) delimit, and every double-byte character, the full-width space
    // (81 40) included, is part of a word. Tag colouring and whole-word
    // search keep finding what they found.
    static bool isDelimiter(const char* text, qint64 len, qint64 pos) noexcept
    {
        const unsigned char b = detail::byteAt(text, pos);
        if (charLength(text, len, pos) == 2)
            return false;
        return !sjis::isLeadByte(b) && sjis::isDelimiter(b);
    }

    static char32_t decode(const char* text, qint64 len, qint64 pos) noexcept
    {
        const unsigned char b = detail::byteAt(text, pos);
        if (charLength(text, len, pos) == 2)
            return sjis::decodeChar(b, detail::byteAt(text, pos + 1));
        return sjis::isLeadByte(b) ? detail::kReplacement : sjis::decodeChar(b);
    }
};

struct EucJpRules : CharSteps<EucJpRules> {
    static constexpr Encoding kEncoding = Encoding::EucJp;

    static qint64 charLength(const char* text, qint64 len, qint64 pos) noexcept
    {
        if (pos < 0 || pos >= len)
            return 0;
        const unsigned char b = detail::byteAt(text, pos);
        if (b < 0x80 || pos + 1 >= len)
            return 1;
        const unsigned char next = detail::byteAt(text, pos + 1);
        if (b == 0x8E)
            return next >= 0xA1 && next <= 0xDF ? 2 : 1;
        if (b == 0x8F)
            return pos + 2 < len && detail::isEucByte(next) && detail::isEucByte(detail::byteAt(text, pos + 2)) ? 3 : 1;
        return detail::isEucByte(b) && detail::isEucByte(next) ? 2 : 1;
    }

    static qint64 boundaryAtOrBefore(const char* text, qint64 len, qint64 from, qint64 pos) noexcept
    {
        if (pos <= from)
            return pos;
        if (pos >= len)
            return len;
        // Only A1-FE bytes follow a lead, so any other byte at pos starts a
        // character.
        if (!detail::isEucByte(detail::byteAt(text, pos)))
            return pos;
        // Before the run of A1-FE bytes that reaches pos stands a byte that
        // is never a trail: a character ends after it, or (8E, 8F) starts
        // with it. After that start the run pairs off two by two.
        qint64 start = pos;
        while (start > from && detail::isEucByte(detail::byteAt(text, start - 1)))
            --start;
        if (start > from) {
            const unsigned char before = detail::byteAt(text, start - 1);
            if (before == 0x8E || before == 0x8F) {
                const qint64 lead = start - 1;
                const qint64 end = lead + charLength(text, len, lead);
                if (end > pos)
                    return lead;
                start = end;
            }
        }
        return ((pos - start) & 1) == 0 ? pos : pos - 1;
    }

    static int cells(const char* text, qint64 len, qint64 pos) noexcept
    {
        const qint64 n = charLength(text, len, pos);
        return n <= 1 ? int(n) : (detail::byteAt(text, pos) == 0x8E ? 1 : 2);
    }

    // ASCII delimits as in Shift-JIS; of the rest only the full-width space
    // (A1 A1) does.
    static bool isDelimiter(const char* text, qint64 len, qint64 pos) noexcept
    {
        const unsigned char b = detail::byteAt(text, pos);
        if (b < 0x80)
            return detail::isAsciiDelimiter(b);
        // Half-width ｡｢｣､･ (8E A1..A5), as their single bytes are in Shift-JIS.
        if (b != 0x8E || charLength(text, len, pos) != 2)
            return false;
        const unsigned char next = detail::byteAt(text, pos + 1);
        return next >= 0xA1 && next <= 0xA5;
    }

    static char32_t decode(const char* text, qint64 len, qint64 pos) noexcept
    {
        const unsigned char b = detail::byteAt(text, pos);
        switch (charLength(text, len, pos)) {
        case 1: return b < 0x80 ? char32_t(b) : detail::kReplacement;
        case 2: return detail::decodeEucJp(b, detail::byteAt(text, pos + 1), 0);
        default: return detail::decodeEucJp(b, detail::byteAt(text, pos + 1), detail::byteAt(text, pos + 2));
        }
    }
};

struct Utf8Rules : CharSteps<Utf8Rules> {
    static constexpr Encoding kEncoding = Encoding::Utf8;

    static qint64 charLength(const char* text, qint64 len, qint64 pos) noexcept
    {
        if (pos < 0 || pos >= len)
            return 0;
        const unsigned char b = detail::byteAt(text, pos);
        if (b < 0x80)
            return 1;
        // The second byte's range excludes overlong forms (E0, F0),
        // surrogates (ED) and code points past U+10FFFF (F4).
        qint64 need = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 3;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 4;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return 1;
        }
        if (pos + need > len)
            return 1;
        const unsigned char second = detail::byteAt(text, pos + 1);
        if (second < low || second > high)
            return 1;
        for (qint64 i = 2; i < need; ++i) {
            if (!detail::isUtf8Continuation(detail::byteAt(text, pos + i)))
                return 1;
        }
        return need;
    }

    static qint64 boundaryAtOrBefore(const char* text, qint64 len, qint64 from, qint64 pos) noexcept
    {
        if (pos <= from)
            return pos;
        if (pos >= len)
            return len;
        if (!detail::isUtf8Continuation(detail::byteAt(text, pos)))
            return pos;
        // Only the nearest non-continuation byte within three bytes can start
        // a character that covers pos; every other byte there stands alone.
        qint64 start = pos - 1;
        const qint64 lowest = pos - 3 > from ? pos - 3 : from;
        while (start > lowest && detail::isUtf8Continuation(detail::byteAt(text, start)))
            --start;
        if (detail::isUtf8Continuation(detail::byteAt(text, start)))
            return pos;
        return start + charLength(text, len, start) > pos ? start : pos;
    }

    // East Asian Width wide and fullwidth take 2 cells. So do ambiguous
    // characters (Greek, Cyrillic, ○, ※ ...): Japanese legacy encodings hold
    // them as double-byte characters and Japanese fonts draw them wide, so a
    // page converted from Shift-JIS keeps its columns. Nonspacing and
    // enclosing marks take 0 cells: they draw on the character before them.
    static int cells(const char* text, qint64 len, qint64 pos) noexcept
    {
        const qint64 n = charLength(text, len, pos);
        if (n <= 1)
            return int(n);
        return detail::unicodeCells(decode(text, len, pos));
    }

    // ASCII delimits as in Shift-JIS, and so do the half-width ｡｢｣､･.
    static bool isDelimiter(const char* text, qint64 len, qint64 pos) noexcept
    {
        const unsigned char b = detail::byteAt(text, pos);
        if (b < 0x80)
            return detail::isAsciiDelimiter(b);
        // Half-width ｡｢｣､･ (EF BD A1..A5), as their single bytes are in Shift-JIS.
        if (b != 0xEF || charLength(text, len, pos) != 3 || detail::byteAt(text, pos + 1) != 0xBD)
            return false;
        const unsigned char last = detail::byteAt(text, pos + 2);
        return last >= 0xA1 && last <= 0xA5;
    }

    static char32_t decode(const char* text, qint64 len, qint64 pos) noexcept
    {
        const qint64 n = charLength(text, len, pos);
        const unsigned char b = detail::byteAt(text, pos);
        if (n == 1)
            return b < 0x80 ? char32_t(b) : detail::kReplacement;
        char32_t c = b & (0x7F >> n);
        for (qint64 i = 1; i < n; ++i)
            c = (c << 6) | (detail::byteAt(text, pos + i) & 0x3F);
        return c;
    }
};

// Calls f with the rule set of `encoding` (an empty struct), so the switch
// happens once per operation and f's loop is compiled for each encoding.
template <class F>
decltype(auto) withRules(Encoding encoding, F&& f)
{
    switch (encoding) {
    case Encoding::EucJp: return f(EucJpRules{});
    case Encoding::Utf8: return f(Utf8Rules{});
    case Encoding::ShiftJis: break;
    }
    return f(ShiftJisRules{});
}

// Bytes to Unicode for drawing, the clipboard and the input method, one
// character at a time by the encoding's rules: each invalid byte becomes one
// U+FFFD, as does a well-formed sequence the table does not define.
//
// Shift-JIS and EUC-JP decode the variant characters (〜 − ‖ ¢ £ ¬ —) to the
// spelling the platform's converter gives for code page 932 (U+FF5E, U+FF0D,
// U+2225, U+FFE0, U+FFE1, U+FFE2, U+2015), the one Shift-JIS pages have
// always decoded to here; both encodings decode alike, so text copied
// between them does not change.
QString toUnicode(Encoding encoding, QByteArrayView bytes);

// A character fromUnicode() could not hold: where it is in the text (UTF-16
// units) and what it is (a lone surrogate is reported as itself).
struct UnheldChar {
    qsizetype offset = 0;
    char32_t codePoint = 0;
    friend bool operator==(const UnheldChar&, const UnheldChar&) = default;
};

// Which characters became references, for the note the user gets once per
// command and the conversion dialog's list.
struct UnheldChars {
    qsizetype count = 0;       // every one of them
    qsizetype listLimit = 100; // how many `list` keeps
    QList<UnheldChar> list;    // the first ones, in text order
};

// Unicode to bytes. In Shift-JIS and EUC-JP a character the encoding cannot
// hold becomes an HTML numeric reference ("&#8364;"; a surrogate pair one
// reference for its code point), and each is added to `unheld` when given.
// Both spellings of the variant characters fold to the one byte sequence the
// encoding has (〜 U+301C and U+FF5E to 81 60 / A1 C1, and so on), so typed
// and pasted text matches what the file holds. ¥ (U+00A5) and ‾ (U+203E)
// have no bytes in either encoding: both read 5C and 7E as ASCII (code page
// 932 has no JIS-Roman, and EUC-JP's single bytes are ASCII), so they become
// references. UTF-8 holds everything but lone surrogates, which become
// "&#65533;" in every encoding and are reported.
QByteArray fromUnicode(Encoding encoding, QStringView text, UnheldChars* unheld = nullptr);

// EUC-JP bytes, as fromUnicode gives them, of text to be saved as ISO-2022-JP:
// a JIS X 0212 character (EUC-JP's 8F sequences) becomes a numeric reference
// too, since the ISO-2022-JP that browsers read has no escape for that set.
QByteArray fromUnicodeForIso2022Jp(QStringView text, UnheldChars* unheld = nullptr);

} // namespace tw
