#include "search/SearchBuffer.h"

#include "common/ShiftJis.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw {

namespace {

constexpr uchar kCR = 0x0D;
constexpr uchar kLF = 0x0A;

constexpr bool isLead(uchar b) noexcept
{
    return sjis::isLeadByte(b);
}

constexpr bool isLineBreak(uchar b) noexcept
{
    return b == kCR || b == kLF;
}

// Whole-word delimiters. Wider than the editor's word rule (sjis::isDelimiter):
// for whole-word search the underscore separates words as well.
constexpr bool isWordDelimiter(uchar b) noexcept
{
    return b <= 0x2F || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x80)
        || (b >= 0xA0 && b <= 0xA5) || b >= 0xFD;
}

// ---- Texts ----------------------------------------------------------------------

// The text as one piece.
struct Flat {
    const uchar* p;
    qint64 n;
    uchar operator[](qint64 i) const noexcept { return p[i]; }
    qint64 size() const noexcept { return n; }
};

// The text a backward replace-all searches: the untouched start of the
// original text, then a tail kept reversed so that it grows at its front
// (the vector's end) as replacements move toward the start.
struct Spliced {
    const uchar* head;
    qint64 headLength;
    const uchar* tailEnd; // one past the tail's first byte (stored reversed)
    qint64 tailLength;
    uchar operator[](qint64 i) const noexcept { return i < headLength ? head[i] : tailEnd[headLength - i - 1]; }
    qint64 size() const noexcept { return headLength + tailLength; }
};

// ---- Characters in each encoding --------------------------------------------------
//
// A character is read as a code: its bytes packed high byte first (a byte
// standing alone is its value, a Shift-JIS pair (lead << 8) | second). The
// first byte of a longer character is 0x80 or above, so codes of different
// lengths never meet. The options then map codes that should compare equal
// onto one code, always onto the bytes of a character of the same encoding.

// The longest character any rule set reads.
constexpr int kMaxCharBytes = 4;

template <class Rules>
qint64 charLength(const Flat& t, qint64 x) noexcept
{
    return Rules::charLength(reinterpret_cast<const char*>(t.p), t.n, x);
}

template <class Rules>
qint64 charLength(const Spliced& t, qint64 x) noexcept
{
    char bytes[kMaxCharBytes];
    const qint64 n = std::min<qint64>(kMaxCharBytes, t.size() - x);
    for (qint64 i = 0; i < n; ++i)
        bytes[i] = char(t[x + i]);
    return Rules::charLength(bytes, n, 0);
}

template <class Text>
quint32 packedCode(const Text& t, qint64 x, qint64 length) noexcept
{
    quint32 code = 0;
    for (qint64 i = 0; i < length; ++i)
        code = (code << 8) | t[x + i];
    return code;
}

constexpr uchar firstByteOf(quint32 code) noexcept
{
    while (code > 0xFF)
        code >>= 8;
    return uchar(code);
}

template <class Rules>
constexpr bool isShiftJis() noexcept
{
    return Rules::kEncoding == Encoding::ShiftJis;
}

// How many bytes before a place a character that the bytes from that place
// on can still lengthen may start: how far each rule set reads ahead.
constexpr qint64 lookBehindOf(Encoding encoding) noexcept
{
    switch (encoding) {
    case Encoding::ShiftJis: return 1;
    case Encoding::EucJp: return 2;
    case Encoding::Utf8: break;
    }
    return 3;
}

template <class Rules>
constexpr qint64 kLookBehind = lookBehindOf(Rules::kEncoding);

// The half-width katakana ｡ (0) to ﾟ (62) that a character of more than one
// byte is (EUC-JP 8E A1-DF, UTF-8 U+FF61-FF9F), or -1. Shift-JIS holds them
// as single bytes.
template <class Rules>
int halfKanaIndex(quint32 code, qint64 length) noexcept
{
    if constexpr (Rules::kEncoding == Encoding::EucJp) {
        const quint32 second = code & 0xFF;
        return length == 2 && (code >> 8) == 0x8E && second >= 0xA1 && second <= 0xDF ? int(second - 0xA1) : -1;
    } else if constexpr (Rules::kEncoding == Encoding::Utf8) {
        if (length != 3 || (code >> 16) != 0xEF)
            return -1;
        const quint32 u = ((code >> 8) & 0x3F) << 6 | (code & 0x3F) | 0xF000;
        return u >= 0xFF61 && u <= 0xFF9F ? int(u - 0xFF61) : -1;
    } else {
        Q_UNUSED(code);
        Q_UNUSED(length);
        return -1;
    }
}

// Whether a character ends a whole word. Shift-JIS keeps its byte rule: a
// single byte in the delimiter set (the half-width ｡｢｣､･ and the undefined
// single bytes among them). EUC-JP and UTF-8 read it character by character:
// the same ASCII set, the half-width ｡｢｣､･, and a byte that forms no
// character, as the undefined bytes of Shift-JIS do.
template <class Rules>
bool isWordDelimiterChar(quint32 code, qint64 length) noexcept
{
    if (length == 1)
        return isShiftJis<Rules>() || code < 0x80 ? isWordDelimiter(uchar(code)) : true;
    const int kana = halfKanaIndex<Rules>(code, length);
    return kana >= 0 && kana <= 4;
}

template <class Rules, class Text>
bool isWordDelimiterAt(const Text& t, qint64 x) noexcept
{
    if constexpr (isShiftJis<Rules>()) {
        return isWordDelimiter(t[x]);
    } else {
        const qint64 n = charLength<Rules>(t, x);
        return isWordDelimiterChar<Rules>(packedCode(t, x, n), n);
    }
}

constexpr quint32 foldFullWidthLatin(quint32 code) noexcept
{
    return code >= 0x8281 && code <= 0x829A ? code - 0x21 : code;
}

// ---- Code tables ------------------------------------------------------------------

// Full-width forms of the half-width katakana 0xA1-0xDF, in byte order. The
// sound marks become the spacing marks ゛ and ゜, not the combining ones.
constexpr std::array<char16_t, 0xDF - 0xA1 + 1> kFullWidthKana = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, // ｡｢｣､･ｦｧｨ
    0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30FC, // ｩｪｫｬｭｮｯｰ
    0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, // ｱｲｳｴｵｶｷｸ
    0x30B1, 0x30B3, 0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, // ｹｺｻｼｽｾｿﾀ
    0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC, 0x30CD, // ﾁﾂﾃﾄﾅﾆﾇﾈ
    0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, // ﾉﾊﾋﾌﾍﾎﾏﾐ
    0x30E0, 0x30E1, 0x30E2, 0x30E4, 0x30E6, 0x30E8, 0x30E9, 0x30EA, // ﾑﾒﾓﾔﾕﾖﾗﾘ
    0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,         // ﾙﾚﾛﾜﾝﾞﾟ
};

constexpr int kVoicedMarkIndex = 0xDE - 0xA1; // ﾞ; ﾟ follows it

struct CodeTables {
    // The code of a byte read alone, indexed [zenkaku * 2 + foldCase][byte].
    std::array<std::array<quint32, 256>, 4> single{};
    // Codes of longer characters that map to another code, sorted, indexed
    // [zenkaku * 2 + foldCase]: the full-width small Latin letters to the
    // capitals, and (EUC-JP, UTF-8) the half-width katakana to full width.
    std::array<std::vector<std::pair<quint32, quint32>>, 4> multi;
    // A half-width katakana (index 0 for ｡) followed by ﾞ [0] or ﾟ [1]:
    // the full-width voiced character, or 0 when JIS X 0208 has none.
    std::array<std::array<quint32, 2>, 0x40> voiced{};
    // The first byte of each half-width katakana.
    std::array<uchar, 0x40> kanaFirstByte{};
    quint32 wideSpace = 0; // the full-width space's code
    qint64 wideSpaceLength = 0;
};

// The encoding's bytes for one character, or 0 when it has no character of
// two bytes or more for it.
quint32 codeFor(Encoding encoding, char16_t u)
{
    const QStringView one(&u, 1);
    const QByteArray b = encoding == Encoding::ShiftJis ? sjis::fromUnicode(one) : fromUnicode(encoding, one);
    if (b.size() < 2 || b.size() > kMaxCharBytes)
        return 0;
    const qint64 length =
        withRules(encoding, [&](auto rules) { return decltype(rules)::charLength(b.constData(), b.size(), 0); });
    if (length != b.size())
        return 0;
    return packedCode(Flat{reinterpret_cast<const uchar*>(b.constData()), b.size()}, 0, b.size());
}

// The full-width form an ASCII character 0x20-0x7E matches. The legacy
// encodings take the forms Japanese text has always used for them: ” and ’
// for " and ' (code page 932's ＂ and ＇ are IBM extensions, EUC-JP has none),
// ￥ and ￣ for \ and ~ (JIS-Roman's yen sign and overline at those bytes).
// UTF-8 takes Unicode's own full-width forms, ＼ and ～ included.
char16_t fullWidthOf(Encoding encoding, int b)
{
    if (b == 0x20)
        return 0x3000; // ideographic space: 81 40, A1 A1, E3 80 80
    if (encoding != Encoding::Utf8) {
        switch (b) {
        case 0x22: return 0x201D;
        case 0x27: return 0x2019;
        case 0x5C: return 0xFFE5;
        case 0x7E: return 0xFFE3;
        }
    }
    return char16_t(0xFF01 + (b - 0x21));
}

CodeTables makeTables(Encoding encoding)
{
    // Taken from the converter once rather than written out, so the codes are
    // the ones the rest of the program converts to and from.
    CodeTables t;
    const bool shiftJis = encoding == Encoding::ShiftJis;
    std::array<quint32, 256> wide{};
    for (int b = 0; b < 256; ++b)
        wide[b] = quint32(b);
    for (int b = 0x20; b <= 0x7E; ++b)
        if (const quint32 c = codeFor(encoding, fullWidthOf(encoding, b)))
            wide[b] = c;

    // The full-width Latin small letters fold to the capitals.
    std::vector<std::pair<quint32, quint32>> fold;
    for (int i = 0; i < 26; ++i) {
        const quint32 small = codeFor(encoding, char16_t(0xFF41 + i));
        const quint32 capital = codeFor(encoding, char16_t(0xFF21 + i));
        if (small && capital)
            fold.emplace_back(small, capital);
    }
    auto folded = [&](quint32 c) {
        if (c >= 'a' && c <= 'z')
            return c - 0x20;
        if (shiftJis)
            return foldFullWidthLatin(c);
        for (const auto& [from, to] : fold)
            if (c == from)
                return to;
        return c;
    };

    // Half-width katakana: single bytes in Shift-JIS, longer characters in
    // the others.
    std::array<quint32, 0x40> halfKana{};
    std::array<quint32, 0x40> fullKana{};
    for (int k = 0; k <= 0xDF - 0xA1; ++k) {
        fullKana[k] = codeFor(encoding, kFullWidthKana[k]);
        if (shiftJis) {
            halfKana[k] = quint32(0xA1 + k);
            if (fullKana[k])
                wide[0xA1 + k] = fullKana[k];
        } else if (encoding == Encoding::EucJp) {
            halfKana[k] = 0x8E00 | quint32(0xA1 + k);
        } else {
            const quint32 u = 0xFF61 + quint32(k);
            halfKana[k] = 0xEF0000 | ((0x80 | ((u >> 6) & 0x3F)) << 8) | (0x80 | (u & 0x3F));
        }
        t.kanaFirstByte[k] = firstByteOf(halfKana[k]);
    }

    for (int zenkaku = 0; zenkaku < 2; ++zenkaku)
        for (int foldCase = 0; foldCase < 2; ++foldCase) {
            const int index = zenkaku * 2 + foldCase;
            for (int b = 0; b < 256; ++b) {
                quint32 c = zenkaku ? wide[b] : quint32(b);
                // Upper-casing of single bytes is ASCII only: the bytes
                // 0x80-0xFF have no case in these encodings.
                if (foldCase)
                    c = folded(c);
                t.single[index][b] = c;
            }
            if (shiftJis)
                continue; // its pairs fold by arithmetic, its kana are single bytes
            auto& multi = t.multi[index];
            if (foldCase)
                multi = fold;
            if (zenkaku)
                for (int k = 0; k <= 0xDF - 0xA1; ++k)
                    if (fullKana[k])
                        multi.emplace_back(halfKana[k], fullKana[k]);
            std::sort(multi.begin(), multi.end());
        }

    // ｶ-ﾄ take the voiced mark, ﾊ-ﾎ both marks; ｳﾞ is ヴ.
    for (int b = 0xB6; b <= 0xC4; ++b)
        t.voiced[b - 0xA1][0] = codeFor(encoding, char16_t(kFullWidthKana[b - 0xA1] + 1));
    for (int b = 0xCA; b <= 0xCE; ++b) {
        t.voiced[b - 0xA1][0] = codeFor(encoding, char16_t(kFullWidthKana[b - 0xA1] + 1));
        t.voiced[b - 0xA1][1] = codeFor(encoding, char16_t(kFullWidthKana[b - 0xA1] + 2));
    }
    t.voiced[0xB3 - 0xA1][0] = codeFor(encoding, char16_t(0x30F4));

    t.wideSpace = wide[' '];
    t.wideSpaceLength = t.wideSpace > 0xFFFF ? 3 : 2;
    return t;
}

const CodeTables& codeTables(Encoding encoding)
{
    static const std::array<CodeTables, 3> tables = {makeTables(Encoding::ShiftJis), makeTables(Encoding::EucJp),
                                                     makeTables(Encoding::Utf8)};
    return tables[std::size_t(encoding)];
}

// ---- Character boundaries ---------------------------------------------------------
//
// Shift-JIS: a byte outside the lead range always ends a character (it is a
// single or a second byte), so the position after it is a boundary; so is a
// CR or LF, and so is `lo`. Behind such a place only lead-range bytes remain
// up to x, and they pair off two by two. EUC-JP is alike: a byte outside
// A1-FE is never a second byte, so it starts a character, and after the
// character it starts (8E and 8F lead one of A1-FE bytes) the A1-FE bytes
// pair off. That walk is usually short; the last run is remembered so that
// queries near each other (candidate after candidate, or the byte before a
// candidate) do not walk the same run again, which keeps long lines of
// double-byte text linear. UTF-8 needs only the three bytes before x.
//
// Reads after x go through the text given, so that a backward replace-all
// sees its replacements there.
template <class Rules>
class Boundaries {
public:
    Boundaries(const uchar* text, qint64 lo) noexcept : m_t(text), m_lo(lo), m_runStart(lo), m_runEnd(lo) {}

    // Whether x starts a character; lo <= x and x is inside the text.
    template <class Text>
    bool at(qint64 x, const Text& text) noexcept
    {
        if constexpr (isShiftJis<Rules>()) {
            Q_UNUSED(text);
            if (x == m_lo || isLineBreak(m_t[x]))
                return true;
            return ((x - runOrigin(x, text).origin) & 1) == 0;
        } else {
            return startOf(x, text) == x;
        }
    }

    // The start of the character that holds x; lo <= x and x inside the text.
    template <class Text>
    qint64 startOf(qint64 x, const Text& text) noexcept
    {
        if constexpr (isShiftJis<Rules>()) {
            return at(x, text) ? x : x - 1;
        } else if constexpr (Rules::kEncoding == Encoding::EucJp) {
            if (x == m_lo || !detail::isEucByte(m_t[x]))
                return x;
            const Run run = runOrigin(x, text);
            if (run.holdingLead >= 0)
                return run.holdingLead;
            return ((x - run.origin) & 1) == 0 ? x : x - 1;
        } else {
            if (x == m_lo || !detail::isUtf8Continuation(m_t[x]))
                return x;
            // Only the nearest non-continuation byte within three bytes can
            // start a character that covers x.
            qint64 s = x - 1;
            const qint64 lowest = std::max(x - 3, m_lo);
            while (s > lowest && detail::isUtf8Continuation(m_t[s]))
                --s;
            if (detail::isUtf8Continuation(m_t[s]))
                return x;
            return s + charLength<Rules>(text, s) > x ? s : x;
        }
    }

private:
    struct Run {
        qint64 origin = 0;       // the boundary the run pairs off from
        qint64 holdingLead = -1; // EUC-JP: the 8E or 8F whose character holds x
    };

    static bool inRun(uchar b) noexcept
    {
        if constexpr (isShiftJis<Rules>())
            return isLead(b);
        else
            return detail::isEucByte(b);
    }

    template <class Text>
    Run runOrigin(qint64 x, const Text& text) noexcept
    {
        if (x >= m_runStart && x <= m_runEnd)
            return {m_runStart};
        // [m_runStart, m_runEnd) holds run bytes only, so a walk that
        // reaches m_runEnd continues the remembered run.
        const bool beyond = x > m_runEnd;
        const qint64 stop = beyond ? m_runEnd : m_lo;
        qint64 i = x;
        while (i > stop && inRun(m_t[i - 1]))
            --i;
        qint64 start = (beyond && i == stop) ? m_runStart : i;
        if constexpr (Rules::kEncoding == Encoding::EucJp) {
            if (start == i && i > m_lo && (m_t[i - 1] == 0x8E || m_t[i - 1] == 0x8F)) {
                const qint64 lead = i - 1;
                const qint64 end = lead + charLength<Rules>(text, lead);
                if (end > x)
                    return {lead, lead};
                // The lead's length was read from bytes up to x + 1, which a
                // backward replace-all may still change: not remembered.
                if (lead + 2 >= x)
                    return {end};
                start = end;
            }
        } else {
            Q_UNUSED(text);
        }
        m_runStart = start;
        m_runEnd = x;
        return {start};
    }

    const uchar* m_t;
    qint64 m_lo;
    qint64 m_runStart;
    qint64 m_runEnd;
};

// What a search needs to know about the text before the place it starts at,
// reading nothing before it: the bytes there from the first boundary that
// no later byte can move (at most kLookBehind of them; they may begin a
// character the bytes from the place on complete), and, when there are none,
// whether the character before is a delimiter for whole words (the start of
// the text counts as one).
struct Context {
    std::array<uchar, kMaxCharBytes> pending{};
    qint64 pendingLength = 0;
    bool afterDelimiter = true;

    bool operator==(const Context&) const = default;
};

// The context after `bytes` (n of them) when the context before them is `c`:
// the characters read from the pending bytes' start.
template <class Rules>
Context contextAfter(const Context& c, const uchar* bytes, qint64 n)
{
    if (n == 0)
        return c;
    const qint64 total = c.pendingLength + n;
    auto at = [&](qint64 i) { return i < c.pendingLength ? c.pending[std::size_t(i)] : bytes[i - c.pendingLength]; };
    // Each character read starts before total - kLookBehind, so every byte
    // that decides its length is among the ones given.
    const qint64 limit = total - kLookBehind<Rules>;
    qint64 q = 0;
    qint64 last = -1;
    while (q < limit) {
        char buffer[kMaxCharBytes];
        const qint64 m = std::min<qint64>(kMaxCharBytes, total - q);
        for (qint64 i = 0; i < m; ++i)
            buffer[i] = char(at(q + i));
        last = q;
        q += Rules::charLength(buffer, m, 0);
    }
    Context out;
    out.pendingLength = total - q;
    for (qint64 i = 0; i < out.pendingLength; ++i)
        out.pending[std::size_t(i)] = at(q + i);
    if (out.pendingLength == 0) {
        quint32 code = 0;
        for (qint64 i = last; i < q; ++i)
            code = (code << 8) | at(i);
        out.afterDelimiter = isWordDelimiterChar<Rules>(code, q - last);
    }
    return out;
}

// The context at x of a flat text whose boundaries from `lo` on `bounds`
// knows, where `loContext` is the context at lo.
template <class Rules>
Context contextAt(const uchar* t, qint64 len, qint64 x, qint64 lo, const Context& loContext, Boundaries<Rules>& bounds)
{
    const qint64 before = x - kLookBehind<Rules> - 1;
    if (before < lo)
        return contextAfter<Rules>(loContext, t + lo, x - lo);
    // A boundary far enough back that no byte from x on moves it.
    const qint64 a = bounds.startOf(before, Flat{t, len});
    return contextAfter<Rules>(Context{}, t + a, x - a);
}

// ---- Byte scanning --------------------------------------------------------------------

struct ByteSet {
    std::array<bool, 256> has{};
    std::array<uchar, 4> some{};
    int count = 0;

    void add(uchar b) noexcept
    {
        if (has[b])
            return;
        has[b] = true;
        if (count < 4)
            some[count] = b;
        ++count;
    }
};

#if defined(__SSE2__)
struct Lanes {
    __m128i v[4];
    explicit Lanes(const ByteSet& s) noexcept
    {
        // Unused lanes repeat a member, which changes nothing.
        for (int i = 0; i < 4; ++i)
            v[i] = _mm_set1_epi8(char(s.some[i < s.count ? i : 0]));
    }
    __m128i match(__m128i x) const noexcept
    {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, v[0]), _mm_cmpeq_epi8(x, v[1])),
                            _mm_or_si128(_mm_cmpeq_epi8(x, v[2]), _mm_cmpeq_epi8(x, v[3])));
    }
};
#endif

// The first x in [from, to) with t[x] in `first` and, when `last` is given,
// t[x + gap] in `last`; `to` when there is none. x + gap must lie inside the
// text for every x < to.
qint64 scanForward(const uchar* t, qint64 from, qint64 to, const ByteSet& first, const ByteSet* last, qint64 gap)
{
    qint64 x = from;
#if defined(__SSE2__)
    if (first.count <= 4 && (!last || last->count <= 4)) {
        const Lanes f(first);
        if (last) {
            const Lanes l(*last);
            for (; x + 16 <= to; x += 16) {
                const __m128i a = f.match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x)));
                const __m128i b = l.match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x + gap)));
                if (const unsigned bits = unsigned(_mm_movemask_epi8(_mm_and_si128(a, b))))
                    return x + __builtin_ctz(bits);
            }
        } else {
            for (; x + 16 <= to; x += 16) {
                const __m128i a = f.match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + x)));
                if (const unsigned bits = unsigned(_mm_movemask_epi8(a)))
                    return x + __builtin_ctz(bits);
            }
        }
    }
#endif
    for (; x < to; ++x)
        if (first.has[t[x]] && (!last || last->has[t[x + gap]]))
            return x;
    return to;
}

// The last x in [0, from] with t[x] in `set`; -1 when there is none.
qint64 scanBackward(const uchar* t, qint64 from, const ByteSet& set)
{
    qint64 end = from + 1; // exclusive
#if defined(__SSE2__)
    if (set.count <= 4) {
        const Lanes s(set);
        for (; end >= 16; end -= 16) {
            const __m128i a = s.match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + end - 16)));
            if (const unsigned bits = unsigned(_mm_movemask_epi8(a)))
                return end - 16 + (31 - __builtin_clz(bits));
        }
    }
#endif
    while (end > 0) {
        --end;
        if (set.has[t[end]])
            return end;
    }
    return -1;
}

// ---- The search text --------------------------------------------------------------------

struct Unit {
    quint32 code;
    qint64 length;
};

struct Match {
    qint64 start = -1;
    qint64 end = -1;
    Context before; // forward searches only: the context at start
};

template <class Rules>
class Pattern {
public:
    Pattern(QByteArrayView searchText, quint16 options)
        : m_tables(codeTables(Rules::kEncoding)), m_zenkaku(options & SearchIgnoreWidth),
          m_foldCase(!(options & SearchMatchCase)), m_index((m_zenkaku ? 2 : 0) + (m_foldCase ? 1 : 0)),
          m_single(m_tables.single[m_index].data()), m_multi(m_tables.multi[m_index]),
          m_skipBreaks(options & SearchSkipLineBreaks), m_skipBlanks(options & SearchSkipBlanks),
          wholeWord(options & SearchWholeWord), forward(options & SearchForward), bytes(searchText.size())
    {
        if (!m_multi.empty()) {
            m_multiLow = m_multi.front().first;
            m_multiHigh = m_multi.back().first;
        }
        const Flat s{reinterpret_cast<const uchar*>(searchText.data()), searchText.size()};
        std::vector<qint64> lengths;
        for (qint64 x = 0; x < s.size();) {
            const Unit u = unitAt(s, x);
            codes.push_back(u.code);
            lengths.push_back(u.length);
            x += u.length;
        }
        byteAligned = !m_zenkaku && !m_skipBreaks && !m_skipBlanks;

        // Every byte a text character equal to the first code can begin with.
        const quint32 head = codes.front();
        for (int b = 0; b < 256; ++b)
            if (m_single[b] == head)
                first.add(uchar(b));
        if (head > 0xFF)
            first.add(firstByteOf(head));
        for (const auto& [from, to] : m_multi)
            if (to == head)
                first.add(firstByteOf(from));
        if (m_zenkaku)
            for (int k = 0; k < 0x40; ++k)
                if (m_tables.voiced[k][0] == head || m_tables.voiced[k][1] == head)
                    first.add(m_tables.kanaFirstByte[k]);
        // Byte for byte, the last byte of a match is also known up to case.
        if (byteAligned) {
            const quint32 tail = codes.back();
            if (lengths.back() == 1) {
                for (int b = 0; b < 256; ++b)
                    if (m_single[b] == tail)
                        last.add(uchar(b));
            } else {
                last.add(uchar(tail));
                if constexpr (isShiftJis<Rules>()) {
                    if (m_foldCase)
                        for (quint32 small = 0x8281; small <= 0x829A; ++small)
                            if (foldFullWidthLatin(small) == tail)
                                last.add(uchar(small));
                }
                for (const auto& [from, to] : m_multi)
                    if (to == tail)
                        last.add(uchar(from));
            }
        }
    }

    // The character starting at x (a boundary) and its code.
    template <class Text>
    Unit unitAt(const Text& t, qint64 x) const noexcept
    {
        const uchar b = t[x];
        if constexpr (isShiftJis<Rules>()) {
            const bool more = x + 1 < t.size();
            if (isLead(b)) {
                if (more && !isLineBreak(t[x + 1]))
                    return {pairCode(b, t[x + 1]), 2};
                return {b, 1};
            }
            if (m_zenkaku && b >= 0xA1 && b <= 0xDF && more) {
                const uchar mark = t[x + 1];
                if (mark == 0xDE || mark == 0xDF)
                    if (const quint32 v = m_tables.voiced[b - 0xA1][mark - 0xDE])
                        return {v, 2};
            }
            return {m_single[b], 1};
        } else {
            if (b < 0x80)
                return {m_single[b], 1};
            const qint64 n = charLength<Rules>(t, x);
            if (n == 1)
                return {m_single[b], 1};
            const quint32 raw = packedCode(t, x, n);
            if (m_zenkaku) {
                const int kana = halfKanaIndex<Rules>(raw, n);
                if (kana >= 0 && x + n < t.size()) {
                    const qint64 markLength = charLength<Rules>(t, x + n);
                    const int mark = halfKanaIndex<Rules>(packedCode(t, x + n, markLength), markLength);
                    if (mark == kVoicedMarkIndex || mark == kVoicedMarkIndex + 1)
                        if (const quint32 v = m_tables.voiced[kana][mark - kVoicedMarkIndex])
                            return {v, n + markLength};
                }
            }
            return {mapped(raw), n};
        }
    }

    // Where a match starting at the boundary c ends, or -1. The word check
    // before c is the caller's.
    template <class Text>
    qint64 matchEnd(const Text& t, qint64 c) const noexcept
    {
        const qint64 n = t.size();
        const std::size_t count = codes.size();
        qint64 x = c;
        std::size_t j = 0;
        while (j < count) {
            if (x >= n)
                return -1;
            const Unit u = unitAt(t, x);
            if (u.code == codes[j]) {
                x += u.length;
                ++j;
                continue;
            }
            // A blank or line break is passed over only inside a match, so
            // none ever leads one.
            if (j > 0) {
                const uchar b = t[x];
                if (m_skipBreaks && isLineBreak(b)) {
                    ++x;
                    continue;
                }
                if (m_skipBlanks) {
                    if (b == '\t' || b == ' ') {
                        ++x;
                        continue;
                    }
                    if (u.code == m_tables.wideSpace && u.length == m_tables.wideSpaceLength) {
                        x += u.length;
                        continue;
                    }
                }
            }
            return -1;
        }
        if (wholeWord && x < n && !isWordDelimiterAt<Rules>(t, x))
            return -1;
        return x;
    }

    // Whether the first character at c could begin a match: the cheap test
    // made before anything else.
    template <class Text>
    bool startsWell(const Text& t, qint64 c) const noexcept
    {
        return unitAt(t, c).code == codes.front();
    }

    // How far back a backward search starts from s, as a character count
    // (NoMatchZenkaku) or not at all (-1: use the byte length).
    qint64 charactersBack() const noexcept { return m_zenkaku ? qint64(codes.size()) : -1; }

private:
    quint32 pairCode(uchar lead, uchar second) const noexcept
    {
        const quint32 code = (quint32(lead) << 8) | second;
        return m_foldCase ? foldFullWidthLatin(code) : code;
    }

    quint32 mapped(quint32 raw) const noexcept
    {
        if (raw < m_multiLow || raw > m_multiHigh)
            return raw;
        const auto it = std::lower_bound(m_multi.begin(), m_multi.end(), std::pair<quint32, quint32>(raw, 0));
        return it != m_multi.end() && it->first == raw ? it->second : raw;
    }

    const CodeTables& m_tables;
    bool m_zenkaku;
    bool m_foldCase;
    int m_index;
    const quint32* m_single;
    const std::vector<std::pair<quint32, quint32>>& m_multi;
    quint32 m_multiLow = 1;
    quint32 m_multiHigh = 0;
    bool m_skipBreaks;
    bool m_skipBlanks;

public:
    bool wholeWord;
    bool forward;
    qint64 bytes;
    bool byteAligned = false; // neither NoMatchZenkaku nor skipping: a match is `bytes` long
    std::vector<quint32> codes;
    ByteSet first;
    ByteSet last; // byteAligned only
};

// Whether the character before the boundary c (> lo) of a flat text is a
// whole-word delimiter.
template <class Rules>
bool delimiterBefore(const Flat& t, qint64 c, Boundaries<Rules>& bounds)
{
    if constexpr (isShiftJis<Rules>()) {
        // A second byte is part of a word character whatever its value.
        // (Lead bytes are never delimiters.)
        return isWordDelimiter(t[c - 1]) && bounds.at(c - 1, t);
    } else {
        return isWordDelimiterAt<Rules>(t, bounds.startOf(c - 1, t));
    }
}

// Where a forward search from `from` really starts: the first boundary at or
// after it, given the context there, and whether the character before it is
// a delimiter.
struct Start {
    qint64 lo;
    bool afterDelimiter;
};

template <class Rules>
Start resolveStart(const uchar* t, qint64 len, qint64 from, const Context& context)
{
    if (context.pendingLength == 0)
        return {from, context.afterDelimiter};
    const qint64 k = context.pendingLength;
    const qint64 total = k + std::min<qint64>(kMaxCharBytes, len - from);
    char buffer[2 * kMaxCharBytes];
    for (qint64 i = 0; i < total; ++i)
        buffer[i] = char(i < k ? context.pending[std::size_t(i)] : t[from + i - k]);
    qint64 q = 0;
    qint64 last = 0;
    while (q < k) {
        last = q;
        q += Rules::charLength(buffer, total, q);
    }
    const Flat b{reinterpret_cast<const uchar*>(buffer), total};
    return {from + (q - k), isWordDelimiterChar<Rules>(packedCode(b, last, q - last), q - last)};
}

// The first match at or after `from` in t, knowing the text before `from`
// only by `context`: nothing before `from` is read.
template <class Rules>
Match findForward(const Pattern<Rules>& p, const uchar* t, qint64 len, qint64 from, const Context& context)
{
    if (from >= len)
        return {};
    const Start start = resolveStart<Rules>(t, len, from, context);
    const qint64 lo = start.lo;
    if (lo >= len)
        return {};
    Boundaries<Rules> bounds(t, lo);
    const Flat text{t, len};
    const qint64 to = p.byteAligned ? len - p.bytes + 1 : len; // candidates below `to`
    const ByteSet* last = p.byteAligned && p.bytes > 1 ? &p.last : nullptr;
    for (qint64 x = lo; x < to;) {
        const qint64 c = scanForward(t, x, to, p.first, last, p.bytes - 1);
        if (c >= to)
            break;
        x = c + 1;
        if (!p.startsWell(text, c) || !bounds.at(c, text))
            continue;
        if (p.wholeWord && !(c == lo ? start.afterDelimiter : delimiterBefore(text, c, bounds)))
            continue;
        const qint64 e = p.matchEnd(text, c);
        if (e >= 0) {
            // The context at lo: what lies before `from`, then t[from, lo).
            const Context atLo = contextAfter<Rules>(context, t + from, lo - from);
            return {c, e, contextAt(t, len, c, lo, atLo, bounds)};
        }
    }
    return {};
}

// The first candidate start of a backward search from s, in the head of the
// text; negative when there is none. Counted in characters, the count starts
// from the character that holds s, which starts at `sStart`; `boundaryBefore`
// gives the start of the character before a boundary.
template <class Rules, class StartBefore>
qint64 backwardStart(const Pattern<Rules>& p, qint64 s, qint64 sStart, StartBefore boundaryBefore)
{
    const qint64 chars = p.charactersBack();
    if (chars < 0)
        return s - p.bytes;
    qint64 x = sStart;
    for (qint64 k = 0; k < chars; ++k) {
        if (x == 0)
            return -1;
        x = boundaryBefore(x);
    }
    return x;
}

// The nearest match starting at or before c0 (< headLength), candidates
// taken from the head only; the match itself may run on into the tail.
// `bounds` covers the head; a replace-all keeps it from search to search, so
// that a long run of pairing bytes is walked once, not once a match.
template <class Rules, class Text>
Match findBackward(const Pattern<Rules>& p, const Text& text, const uchar* head, qint64 c0, Boundaries<Rules>& bounds)
{
    for (qint64 x = c0; x >= 0;) {
        const qint64 c = scanBackward(head, x, p.first);
        if (c < 0)
            break;
        x = c - 1;
        if (!p.startsWell(text, c) || !bounds.at(c, text))
            continue;
        if (p.wholeWord && c > 0) {
            bool delimiter;
            if constexpr (isShiftJis<Rules>())
                delimiter = isWordDelimiter(head[c - 1]) && bounds.at(c - 1, text);
            else
                delimiter = isWordDelimiterAt<Rules>(text, bounds.startOf(c - 1, text));
            if (!delimiter)
                continue;
        }
        const qint64 e = p.matchEnd(text, c);
        if (e >= 0)
            return {c, e, {}};
    }
    return {};
}

qint64 clampTo(qint64 v, qint64 hi)
{
    return std::clamp<qint64>(v, 0, hi);
}

template <class Rules>
bool searchFlat(QByteArrayView text, SearchPos& pos, QByteArrayView searchText, quint16 options)
{
    const Pattern<Rules> p(searchText, options);
    const auto* t = reinterpret_cast<const uchar*>(text.data());
    const qint64 len = text.size();
    const Flat flat{t, len};
    const qint64 s = clampTo(pos.start, len);

    Match m;
    Boundaries<Rules> bounds(t, 0);
    if (p.forward) {
        const qint64 from = s + clampTo(pos.length, len - s);
        m = findForward(p, t, len, from, contextAt(t, len, from, 0, Context{}, bounds));
    } else {
        const qint64 sStart = s >= len ? s : bounds.startOf(s, flat);
        const qint64 c0 = backwardStart(p, s, sStart, [&](qint64 x) { return bounds.startOf(x - 1, flat); });
        if (c0 >= 0)
            m = findBackward(p, flat, t, std::min(c0, len - 1), bounds);
    }
    if (m.start < 0)
        return false;
    pos = {m.start, m.end - m.start};
    return true;
}

// The count and the selection, once the edits are known.
ReplaceAllResult finished(ReplaceAllResult& result, bool forward, qint64 rlen)
{
    result.count = qint64(result.edits.size());
    if (!result.edits.empty())
        result.selection = {result.edits.back().position + (forward ? rlen : 0), 0};
    return std::move(result);
}

template <class Rules>
ReplaceAllResult replaceAllIn(QByteArrayView text, SearchPos start, QByteArrayView searchText,
                              QByteArrayView replacement, quint16 options, ReplaceAllText build)
{
    ReplaceAllResult result;
    result.selection = start;
    const Pattern<Rules> p(searchText, options);
    const auto* t = reinterpret_cast<const uchar*>(text.data());
    const auto* r = reinterpret_cast<const uchar*>(replacement.data());
    const qint64 len = text.size();
    const qint64 rlen = replacement.size();
    const qint64 s = clampTo(start.start, len);

    if (p.forward) {
        // Each search goes on in the original text from the end of the last
        // match: what lies behind the caret only matters through its context.
        qint64 from = s + clampTo(start.length, len - s);
        Boundaries<Rules> bounds(t, 0);
        Context context = contextAt(t, len, from, 0, Context{}, bounds);
        qint64 shift = 0; // new position minus old position, behind the last match
        // The context after a replacement follows from the one before it
        // alone, and a million matches mostly share a few of those.
        Context before, after = contextAfter<Rules>(before, r, rlen);
        for (;;) {
            const Match m = findForward(p, t, len, from, context);
            if (m.start < 0)
                break;
            result.edits.push_back({m.start + shift, m.end - m.start, rlen});
            shift += rlen - (m.end - m.start);
            if (!(m.before == before)) {
                before = m.before;
                after = contextAfter<Rules>(before, r, rlen);
            }
            context = after;
            from = m.end;
        }
        if (build == ReplaceAllText::Skip)
            return finished(result, p.forward, rlen);
        result.text = QByteArray(len + shift, Qt::Uninitialized);
        char* out = result.text.data();
        qint64 read = 0;
        qint64 done = 0; // shift of the edits written so far
        for (const ReplaceEdit& e : result.edits) {
            const qint64 at = e.position - done;
            std::memcpy(out, t + read, std::size_t(at - read));
            out += at - read;
            if (rlen > 0)
                std::memcpy(out, replacement.data(), std::size_t(rlen));
            out += rlen;
            read = at + e.removedLength;
            done += rlen - e.removedLength;
        }
        std::memcpy(out, t + read, std::size_t(len - read));
    } else {
        // The text is the untouched original up to `head`, then the tail,
        // kept reversed so that each replacement is prepended in place.
        qint64 head = len;
        std::vector<uchar> tail;
        qint64 s0 = s;
        // The head only shrinks and never changes, so what is learnt about
        // its boundaries holds for every search.
        Boundaries<Rules> bounds(t, 0);
        for (;;) {
            const Spliced spliced{t, head, tail.data() + tail.size(), qint64(tail.size())};
            // The head's bytes never change, but the characters that end it
            // may now run on into the replacement after it. Boundaries far
            // enough before the head's end are read from the head alone;
            // the few after them by reading on into the tail.
            const qint64 stable = head - kLookBehind<Rules> - 1;
            qint64 anchor = stable <= 0 ? 0 : bounds.startOf(stable - 1, spliced);
            std::array<qint64, 2 * kMaxCharBytes> nearEnd{}; // boundaries from anchor on, up to s0
            std::size_t nearCount = 0;
            qint64 s0Start = s0;
            if (s0 < spliced.size() && s0 > anchor) {
                qint64 q = anchor;
                while (q < s0) {
                    nearEnd[nearCount++] = q;
                    q += charLength<Rules>(spliced, q);
                }
                s0Start = q == s0 ? s0 : nearEnd[nearCount - 1];
            } else if (s0 < head) {
                s0Start = bounds.startOf(s0, spliced);
            }
            auto boundaryBefore = [&](qint64 x) {
                if (x > anchor && nearCount > 0) {
                    for (std::size_t i = nearCount; i-- > 0;)
                        if (nearEnd[i] < x)
                            return nearEnd[i];
                }
                return bounds.startOf(x - 1, spliced);
            };
            const qint64 c0 = backwardStart(p, s0, s0Start, boundaryBefore);
            if (c0 < 0)
                break;
            const Match m = findBackward(p, spliced, t, std::min(c0, head - 1), bounds);
            if (m.start < 0)
                break;
            result.edits.push_back({m.start, m.end - m.start, rlen});
            if (m.end <= head)
                tail.insert(tail.end(), std::make_reverse_iterator(t + head), std::make_reverse_iterator(t + m.end));
            else
                tail.resize(tail.size() - std::size_t(m.end - head));
            tail.insert(tail.end(), std::make_reverse_iterator(r + rlen), std::make_reverse_iterator(r));
            head = m.start;
            s0 = head;
        }
        if (build == ReplaceAllText::Skip)
            return finished(result, p.forward, rlen);
        result.text = QByteArray(head + qint64(tail.size()), Qt::Uninitialized);
        char* out = result.text.data();
        std::memcpy(out, t, std::size_t(head));
        std::reverse_copy(tail.begin(), tail.end(), reinterpret_cast<uchar*>(out + head));
    }
    return finished(result, p.forward, rlen);
}

} // namespace

bool searchBuffer(QByteArrayView text, SearchPos& pos, QByteArrayView searchText, quint16 options, Encoding encoding)
{
    if (text.isEmpty() || searchText.isEmpty())
        return false;
    return withRules(encoding, [&](auto rules) { return searchFlat<decltype(rules)>(text, pos, searchText, options); });
}

ReplaceAllResult replaceAll(QByteArrayView text, SearchPos start, QByteArrayView searchText, QByteArrayView replacement,
                            quint16 options, Encoding encoding, ReplaceAllText build)
{
    if (text.isEmpty() || searchText.isEmpty()) {
        ReplaceAllResult result;
        result.selection = start;
        if (build == ReplaceAllText::Build)
            result.text = text.toByteArray();
        return result;
    }
    return withRules(encoding, [&](auto rules) {
        return replaceAllIn<decltype(rules)>(text, start, searchText, replacement, options, build);
    });
}

namespace detail {

namespace {

// The start of the character that holds x, by walking from the start of its
// line (a line break always starts a character, and the byte after LF too).
template <class Rules>
qint64 walkedStart(const uchar* t, qint64 len, qint64 x)
{
    if (x >= len)
        return x;
    qint64 i = x;
    while (i > 0 && t[i - 1] != kLF)
        --i;
    for (;;) {
        const qint64 next = i + Rules::charLength(reinterpret_cast<const char*>(t), len, i);
        if (next > x)
            return i;
        i = next;
    }
}

template <class Rules>
bool searchByWalking(QByteArrayView text, SearchPos& pos, QByteArrayView searchText, quint16 options)
{
    const Pattern<Rules> p(searchText, options);
    const auto* t = reinterpret_cast<const uchar*>(text.data());
    const qint64 len = text.size();
    const Flat flat{t, len};
    const qint64 s = clampTo(pos.start, len);

    auto tryAt = [&](qint64 c) -> qint64 {
        if (walkedStart<Rules>(t, len, c) != c)
            return -1;
        if (p.wholeWord && c > 0) {
            const qint64 before = walkedStart<Rules>(t, len, c - 1);
            const qint64 n = c - before;
            if (!isWordDelimiterChar<Rules>(packedCode(flat, before, n), n))
                return -1;
        }
        return p.matchEnd(flat, c);
    };

    if (p.forward) {
        for (qint64 c = s + clampTo(pos.length, len - s); c < len; ++c)
            if (const qint64 e = tryAt(c); e >= 0) {
                pos = {c, e - c};
                return true;
            }
        return false;
    }

    qint64 c0;
    if (p.charactersBack() < 0) {
        c0 = s - p.bytes;
    } else {
        qint64 x = walkedStart<Rules>(t, len, s);
        for (qint64 k = 0; k < p.charactersBack() && x >= 0; ++k)
            x = x == 0 ? -1 : walkedStart<Rules>(t, len, x - 1);
        c0 = x;
    }
    for (qint64 c = std::min(c0, len - 1); c >= 0; --c)
        if (const qint64 e = tryAt(c); e >= 0) {
            pos = {c, e - c};
            return true;
        }
    return false;
}

} // namespace

bool searchBufferByWalking(QByteArrayView text, SearchPos& pos, QByteArrayView searchText, quint16 options,
                           Encoding encoding)
{
    if (text.isEmpty() || searchText.isEmpty())
        return false;
    return withRules(encoding,
                     [&](auto rules) { return searchByWalking<decltype(rules)>(text, pos, searchText, options); });
}

} // namespace detail

} // namespace tw
