#include "search/SearchBuffer.h"

#include "common/ShiftJis.h"
#include "common/SplitVector.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cstring>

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

// ---- Character codes ----------------------------------------------------------
//
// Both the text and the search text are read as codes: a byte standing alone
// is its value, a pair is (lead << 8) | second. The options then map codes that
// should compare equal onto one code.

constexpr quint32 foldFullWidthLatin(quint32 code) noexcept
{
    return code >= 0x8281 && code <= 0x829A ? code - 0x21 : code;
}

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

constexpr uchar kVoicedMark = 0xDE;
constexpr uchar kSemiVoicedMark = 0xDF;

struct CodeTables {
    // The code of a byte read alone, indexed [zenkaku * 2 + foldCase][byte].
    std::array<std::array<quint32, 256>, 4> single{};
    // A half-width katakana (index byte - 0xA0) followed by ﾞ [0] or ﾟ [1]:
    // the full-width voiced character, or 0 when JIS X 0208 has none.
    std::array<std::array<quint32, 2>, 0x40> voiced{};
};

// The code page's pair for one character, or 0 when it has no pair for it.
quint32 pairFor(char16_t u)
{
    const QByteArray b = sjis::fromUnicode(QStringView(&u, 1));
    if (b.size() != 2 || !isLead(uchar(b[0])))
        return 0;
    return (quint32(uchar(b[0])) << 8) | uchar(b[1]);
}

const CodeTables& codeTables()
{
    // Taken from the code page once rather than written out, so the pairs are
    // the ones the rest of the program converts to and from.
    static const CodeTables tables = [] {
        CodeTables t;
        std::array<quint32, 256> wide{};
        for (int b = 0; b < 256; ++b)
            wide[b] = quint32(b);
        for (int b = 0x20; b <= 0x7E; ++b) {
            char16_t u = char16_t(0xFF01 + (b - 0x21));
            switch (b) {
            case 0x20: u = 0x3000; break; // ideographic space, 81 40
            case 0x22: u = 0x201D; break; // ”, 81 68 (the code page's ＂ is an IBM extension)
            case 0x27: u = 0x2019; break; // ’, 81 66
            case 0x5C: u = 0xFFE5; break; // ￥, 81 8F (the code page's ＼ would be 81 5F)
            case 0x7E: u = 0xFFE3; break; // ￣, 81 50
            }
            if (const quint32 c = pairFor(u))
                wide[b] = c;
        }
        for (int b = 0xA1; b <= 0xDF; ++b)
            if (const quint32 c = pairFor(kFullWidthKana[b - 0xA1]))
                wide[b] = c;

        for (int zenkaku = 0; zenkaku < 2; ++zenkaku)
            for (int fold = 0; fold < 2; ++fold)
                for (int b = 0; b < 256; ++b) {
                    quint32 c = zenkaku ? wide[b] : quint32(b);
                    // Upper-casing of single bytes is ASCII only: the bytes
                    // 0x80-0xFF have no case in this code page.
                    if (fold)
                        c = (c >= 'a' && c <= 'z') ? c - 0x20 : foldFullWidthLatin(c);
                    t.single[zenkaku * 2 + fold][b] = c;
                }

        // ｶ-ﾄ take the voiced mark, ﾊ-ﾎ both marks; ｳﾞ is ヴ.
        for (int b = 0xB6; b <= 0xC4; ++b)
            t.voiced[b - 0xA0][0] = pairFor(char16_t(kFullWidthKana[b - 0xA1] + 1));
        for (int b = 0xCA; b <= 0xCE; ++b) {
            t.voiced[b - 0xA0][0] = pairFor(char16_t(kFullWidthKana[b - 0xA1] + 1));
            t.voiced[b - 0xA0][1] = pairFor(char16_t(kFullWidthKana[b - 0xA1] + 2));
        }
        t.voiced[0xB3 - 0xA0][0] = pairFor(char16_t(0x30F4));
        return t;
    }();
    return tables;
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

// ---- Character boundaries ---------------------------------------------------------
//
// A byte outside the lead range always ends a character (it is a single or a
// second byte), so the position after it is a boundary; so is a CR or LF, and
// so is `lo`. Behind such a place only lead-range bytes remain up to x, and
// they pair off two by two. That walk is usually one byte long; the last run
// is remembered so that queries near each other (candidate after candidate,
// or the byte before a candidate) do not walk the same run again, which keeps
// long lines of double-byte text linear.
class Boundaries {
public:
    Boundaries(const uchar* text, qint64 lo) noexcept : m_t(text), m_lo(lo), m_runStart(lo), m_runEnd(lo) {}

    // Whether x starts a character; lo <= x and x is inside the text.
    bool at(qint64 x) noexcept
    {
        if (x == m_lo || isLineBreak(m_t[x]))
            return true;
        qint64 start;
        if (x >= m_runStart && x <= m_runEnd) {
            start = m_runStart;
        } else {
            // [m_runStart, m_runEnd) holds lead-range bytes only, so a walk
            // that reaches m_runEnd continues the remembered run.
            const bool beyond = x > m_runEnd;
            const qint64 stop = beyond ? m_runEnd : m_lo;
            qint64 i = x;
            while (i > stop && isLead(m_t[i - 1]))
                --i;
            start = (beyond && i == stop) ? m_runStart : i;
            m_runStart = start;
            m_runEnd = x;
        }
        return ((x - start) & 1) == 0;
    }

private:
    const uchar* m_t;
    qint64 m_lo;
    qint64 m_runStart;
    qint64 m_runEnd;
};

// What a search needs to know about the text before the place it starts at:
// whether the byte before is a lead byte standing at a boundary (which then
// pairs with the next byte unless that is CR or LF), and whether the character
// before is a delimiter for whole words (the start of the text counts as one).
struct Context {
    bool pendingLead = false;
    bool afterDelimiter = true;
};

// The context at x of a flat text, from the boundaries before it.
Context contextAt(const uchar* t, qint64 x, Boundaries& bounds)
{
    if (x == 0)
        return {};
    const bool boundary = bounds.at(x - 1);
    return {boundary && isLead(t[x - 1]), boundary && isWordDelimiter(t[x - 1])};
}

// The context after `bytes` when the context before them is `c`: the
// character automaton run over them.
Context contextAfter(Context c, QByteArrayView bytes)
{
    for (const char ch : bytes) {
        const uchar b = uchar(ch);
        if (c.pendingLead && !isLineBreak(b))
            c = {false, false};
        else
            c = {isLead(b), isWordDelimiter(b)};
    }
    return c;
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
    int length;
};

struct Match {
    qint64 start = -1;
    qint64 end = -1;
    Context before; // forward searches only: the context at start
};

class Pattern {
public:
    Pattern(QByteArrayView searchText, quint16 options)
        : m_tables(codeTables()), m_zenkaku(options & SearchIgnoreWidth), m_foldCase(!(options & SearchMatchCase)),
          m_single(m_tables.single[(m_zenkaku ? 2 : 0) + (m_foldCase ? 1 : 0)].data()),
          m_skipBreaks(options & SearchSkipLineBreaks), m_skipBlanks(options & SearchSkipBlanks),
          wholeWord(options & SearchWholeWord), forward(options & SearchForward), bytes(searchText.size())
    {
        const Flat s{reinterpret_cast<const uchar*>(searchText.data()), searchText.size()};
        std::vector<int> lengths;
        for (qint64 x = 0; x < s.size();) {
            const Unit u = unitAt(s, x);
            codes.push_back(u.code);
            lengths.push_back(u.length);
            x += u.length;
        }
        byteAligned = !m_zenkaku && !m_skipBreaks && !m_skipBlanks;

        // Every byte a text character equal to the first code can begin with.
        const quint32 head = codes.front();
        for (int b = 0; b < 256; ++b) {
            const uchar c = uchar(b);
            if (isLead(c)) {
                if (head == c || (head >= 0x100 && (head >> 8) == c))
                    first.add(c);
            } else if (m_single[c] == head) {
                first.add(c);
            } else if (m_zenkaku && c >= 0xA1 && c <= 0xDF
                       && (m_tables.voiced[c - 0xA0][0] == head || m_tables.voiced[c - 0xA0][1] == head)) {
                first.add(c);
            }
        }
        // Byte for byte, the last byte of a match is also known up to case.
        if (byteAligned) {
            const quint32 tail = codes.back();
            for (int b = 0; b < 256; ++b) {
                const uchar c = uchar(b);
                if (lengths.back() == 1) {
                    if (isLead(c) ? tail == c : m_single[c] == tail)
                        last.add(c);
                } else if (!isLineBreak(c) && pairCode(uchar(tail >> 8), c) == tail) {
                    last.add(c);
                }
            }
        }
    }

    // The character starting at x (a boundary) and its code.
    template <class Text>
    Unit unitAt(const Text& t, qint64 x) const noexcept
    {
        const uchar b = t[x];
        const bool more = x + 1 < t.size();
        if (isLead(b)) {
            if (more && !isLineBreak(t[x + 1]))
                return {pairCode(b, t[x + 1]), 2};
            return {b, 1};
        }
        if (m_zenkaku && b >= 0xA1 && b <= 0xDF && more) {
            const uchar mark = t[x + 1];
            if (mark == kVoicedMark || mark == kSemiVoicedMark)
                if (const quint32 v = m_tables.voiced[b - 0xA0][mark - kVoicedMark])
                    return {v, 2};
        }
        return {m_single[b], 1};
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
                    if (b == 0x81 && u.length == 2 && t[x + 1] == 0x40) {
                        x += 2;
                        continue;
                    }
                }
            }
            return -1;
        }
        if (wholeWord && x < n && !isWordDelimiter(t[x]))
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

    const CodeTables& m_tables;
    bool m_zenkaku;
    bool m_foldCase;
    const quint32* m_single;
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

// Whether the character before the boundary c (> 0) of a flat text is a
// whole-word delimiter.
bool delimiterBefore(const uchar* t, qint64 c, Boundaries& bounds)
{
    // A second byte is part of a word character whatever its value. (Lead
    // bytes are never delimiters.)
    return isWordDelimiter(t[c - 1]) && bounds.at(c - 1);
}

// The first match at or after `from` in t, knowing the text before `from`
// only by `context`: nothing before `from` is read.
Match findForward(const Pattern& p, const uchar* t, qint64 len, qint64 from, Context context)
{
    if (from >= len)
        return {};
    qint64 lo = from;
    // A start on a second byte moves one byte on.
    if (context.pendingLead && !isLineBreak(t[from])) {
        lo = from + 1;
        context = {false, false};
    }
    Boundaries bounds(t, lo);
    const Flat text{t, len};
    const qint64 to = p.byteAligned ? len - p.bytes + 1 : len; // candidates below `to`
    const ByteSet* last = p.byteAligned && p.bytes > 1 ? &p.last : nullptr;
    for (qint64 x = lo; x < to;) {
        const qint64 c = scanForward(t, x, to, p.first, last, p.bytes - 1);
        if (c >= to)
            break;
        x = c + 1;
        if (!p.startsWell(text, c) || !bounds.at(c))
            continue;
        Context before = context;
        if (c > lo) {
            // c is a boundary, so a lead byte before it stands alone only
            // when c holds a line break.
            const uchar b = t[c - 1];
            const bool boundaryBefore = (isLead(b) ? isLineBreak(t[c]) : isWordDelimiter(b)) && bounds.at(c - 1);
            before = {boundaryBefore && isLead(b), boundaryBefore && isWordDelimiter(b)};
        }
        if (p.wholeWord && !before.afterDelimiter)
            continue;
        const qint64 e = p.matchEnd(text, c);
        if (e >= 0)
            return {c, e, before};
    }
    return {};
}

// The first candidate start of a backward search from s, in the head of the
// text; negative when there is none. Counted in characters, the count starts
// from the character that holds s; `sStarts` tells whether s starts one.
qint64 backwardStart(const Pattern& p, qint64 s, bool sStarts, Boundaries& bounds)
{
    const qint64 chars = p.charactersBack();
    if (chars < 0)
        return s - p.bytes;
    qint64 x = sStarts ? s : s - 1;
    for (qint64 k = 0; k < chars; ++k) {
        if (x == 0)
            return -1;
        x = bounds.at(x - 1) ? x - 1 : x - 2;
    }
    return x;
}

// The nearest match starting at or before c0 (< headLength), candidates
// taken from the head only; the match itself may run on into the tail.
// `bounds` covers the head; a replace-all keeps it from search to search, so
// that a long run of lead-range bytes is walked once, not once a match.
template <class Text>
Match findBackward(const Pattern& p, const Text& text, const uchar* head, qint64 c0, Boundaries& bounds)
{
    for (qint64 x = c0; x >= 0;) {
        const qint64 c = scanBackward(head, x, p.first);
        if (c < 0)
            break;
        x = c - 1;
        if (!p.startsWell(text, c) || !bounds.at(c))
            continue;
        if (p.wholeWord && c > 0 && !delimiterBefore(head, c, bounds))
            continue;
        const qint64 e = p.matchEnd(text, c);
        if (e >= 0)
            return {c, e, {}};
    }
    return {};
}

// Room for one more edit. Grown by hand so that each new block is asked for
// huge pages before it is first touched: a million edits otherwise cost
// thousands of page faults, which on a virtual machine outweigh the search.
void makeRoom(std::vector<ReplaceEdit>& edits)
{
    if (edits.size() < edits.capacity())
        return;
    std::vector<ReplaceEdit> bigger;
    bigger.reserve(std::max<std::size_t>(1024, edits.capacity() * 2));
    adviseHugePages(bigger.data(), bigger.capacity() * sizeof(ReplaceEdit));
    bigger.assign(edits.begin(), edits.end());
    edits.swap(bigger);
}

// A text of n bytes, its pages not yet touched and asked to be huge.
QByteArray untouchedBytes(qint64 n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    adviseHugePages(bytes.data(), std::size_t(n));
    return bytes;
}

qint64 clampTo(qint64 v, qint64 hi)
{
    return std::clamp<qint64>(v, 0, hi);
}

} // namespace

bool searchBuffer(QByteArrayView text, SearchPos& pos, QByteArrayView searchText, quint16 options)
{
    if (text.isEmpty() || searchText.isEmpty())
        return false;
    const Pattern p(searchText, options);
    const auto* t = reinterpret_cast<const uchar*>(text.data());
    const qint64 len = text.size();
    const qint64 s = clampTo(pos.start, len);

    Match m;
    if (p.forward) {
        const qint64 from = s + clampTo(pos.length, len - s);
        Boundaries bounds(t, 0);
        m = findForward(p, t, len, from, contextAt(t, from, bounds));
    } else {
        Boundaries bounds(t, 0);
        const qint64 c0 = backwardStart(p, s, s >= len || bounds.at(s), bounds);
        if (c0 >= 0)
            m = findBackward(p, Flat{t, len}, t, std::min(c0, len - 1), bounds);
    }
    if (m.start < 0)
        return false;
    pos = {m.start, m.end - m.start};
    return true;
}

ReplaceAllResult replaceAll(QByteArrayView text, SearchPos start, QByteArrayView searchText, QByteArrayView replacement,
                            quint16 options)
{
    ReplaceAllResult result;
    result.selection = start;
    if (text.isEmpty() || searchText.isEmpty()) {
        result.text = text.toByteArray();
        return result;
    }
    const Pattern p(searchText, options);
    const auto* t = reinterpret_cast<const uchar*>(text.data());
    const qint64 len = text.size();
    const qint64 rlen = replacement.size();
    const qint64 s = clampTo(start.start, len);

    if (p.forward) {
        // Each search goes on in the original text from the end of the last
        // match: what lies behind the caret only matters through its context.
        qint64 from = s + clampTo(start.length, len - s);
        Boundaries bounds(t, 0);
        Context context = contextAt(t, from, bounds);
        qint64 shift = 0; // new position minus old position, behind the last match
        for (;;) {
            const Match m = findForward(p, t, len, from, context);
            if (m.start < 0)
                break;
            makeRoom(result.edits);
            result.edits.push_back({m.start + shift, m.end - m.start, rlen});
            shift += rlen - (m.end - m.start);
            context = contextAfter(m.before, replacement);
            from = m.end;
        }
        result.text = untouchedBytes(len + shift);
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
        Boundaries bounds(t, 0);
        for (;;) {
            const Spliced spliced{t, head, tail.data() + tail.size(), qint64(tail.size())};
            // The head's bytes and so its boundaries never change, except at
            // its very end: a lead byte that stood alone before the replaced
            // text pairs with what the replacement put after it.
            bool s0Starts = true;
            if (s0 < head)
                s0Starts = bounds.at(s0);
            else if (s0 < spliced.size() && s0 > 0)
                s0Starts = !(isLead(t[s0 - 1]) && !isLineBreak(spliced[s0]) && bounds.at(s0 - 1));
            const qint64 c0 = backwardStart(p, s0, s0Starts, bounds);
            if (c0 < 0)
                break;
            const Match m = findBackward(p, spliced, t, std::min(c0, head - 1), bounds);
            if (m.start < 0)
                break;
            makeRoom(result.edits);
            result.edits.push_back({m.start, m.end - m.start, rlen});
            if (m.end <= head)
                tail.insert(tail.end(), std::make_reverse_iterator(t + head), std::make_reverse_iterator(t + m.end));
            else
                tail.resize(tail.size() - std::size_t(m.end - head));
            const auto* r = reinterpret_cast<const uchar*>(replacement.data());
            tail.insert(tail.end(), std::make_reverse_iterator(r + rlen), std::make_reverse_iterator(r));
            head = m.start;
            s0 = head;
        }
        result.text = untouchedBytes(head + qint64(tail.size()));
        char* out = result.text.data();
        std::memcpy(out, t, std::size_t(head));
        std::reverse_copy(tail.begin(), tail.end(), reinterpret_cast<uchar*>(out + head));
    }
    result.count = qint64(result.edits.size());
    if (!result.edits.empty())
        result.selection = {result.edits.back().position + (p.forward ? rlen : 0), 0};
    return result;
}

namespace detail {

namespace {

// Whether x starts a character, by walking from the start of its line.
bool walkedBoundary(const uchar* t, qint64 len, qint64 x)
{
    if (x >= len)
        return true;
    qint64 i = x;
    while (i > 0 && t[i - 1] != kLF)
        --i;
    while (i < x)
        i += (isLead(t[i]) && i + 1 < len && !isLineBreak(t[i + 1])) ? 2 : 1;
    return i == x;
}

} // namespace

bool searchBufferByWalking(QByteArrayView text, SearchPos& pos, QByteArrayView searchText, quint16 options)
{
    if (text.isEmpty() || searchText.isEmpty())
        return false;
    const Pattern p(searchText, options);
    const auto* t = reinterpret_cast<const uchar*>(text.data());
    const qint64 len = text.size();
    const Flat flat{t, len};
    const qint64 s = clampTo(pos.start, len);

    auto tryAt = [&](qint64 c) -> qint64 {
        if (!walkedBoundary(t, len, c))
            return -1;
        if (p.wholeWord && c > 0 && !(walkedBoundary(t, len, c - 1) && isWordDelimiter(t[c - 1])))
            return -1;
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
        qint64 x = walkedBoundary(t, len, s) ? s : s - 1;
        for (qint64 k = 0; k < p.charactersBack() && x >= 0; ++k) {
            if (x == 0)
                x = -1;
            else
                x = walkedBoundary(t, len, x - 1) ? x - 1 : x - 2;
        }
        c0 = x;
    }
    for (qint64 c = std::min(c0, len - 1); c >= 0; --c)
        if (const qint64 e = tryAt(c); e >= 0) {
            pos = {c, e - c};
            return true;
        }
    return false;
}

} // namespace detail

} // namespace tw
