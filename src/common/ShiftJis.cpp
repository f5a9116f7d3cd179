#include "common/ShiftJis.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <memory>

namespace tw::sjis {

namespace {

constexpr char16_t kInvalid = 0xFFFD;
constexpr int kLeadCount = 0x9F - 0x81 + 1 + 0xFC - 0xE0 + 1;

constexpr int leadIndex(unsigned char lead) noexcept
{
    return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
}

// When the code page maps one character from several byte pairs, Windows
// writes the JIS X 0208 pair, then NEC row 13, then the IBM extensions, then
// the NEC-selected copies of the IBM extensions; user-defined characters never
// collide with anything but are ranked last for safety. Lower is preferred.
constexpr int leadRank(unsigned char lead) noexcept
{
    if ((lead >= 0x81 && lead <= 0x84) || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA))
        return 0;
    if (lead == 0x87)
        return 1;
    if (lead >= 0xFA)
        return 2;
    if (lead == 0xED || lead == 0xEE)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF9)
        return 4;
    return 5;
}

// Reverse entries: 0 means "not in the code page"; a single byte b is stored
// as 0x100 | b so that U+0000 is distinguishable from "missing"; a pair is
// stored as (lead << 8) | trail, which is always >= 0x8140.
constexpr std::uint16_t kSingleFlag = 0x100;

struct Tables {
    std::array<char16_t, 256> single{};
    std::array<std::array<char16_t, 256>, kLeadCount> pair{};
    std::array<std::uint16_t, 0x10000> reverse{};
};

char16_t decodeWithIcu(QStringDecoder& decoder, const char* bytes, qsizetype n)
{
    // Stateless, so a lead byte without its partner does not linger into the
    // next call; ICU reports bad input as U+001A rather than U+FFFD.
    const QString s = decoder.decode(QByteArrayView(bytes, n));
    if (s.size() != 1)
        return kInvalid;
    const char16_t u = s.at(0).unicode();
    if (u == 0x1A || u == kInvalid || QChar::isSurrogate(u))
        return kInvalid;
    return u;
}

void buildDecodeTables(Tables& t)
{
    for (auto& row : t.pair)
        row.fill(kInvalid);
    t.single.fill(kInvalid);

    // ICU's table is IBM's, which permutes a few control codes (0x1A, 0x1C,
    // 0x7F); Windows and every file we open treat them as themselves.
    for (int b = 0; b < 0x80; ++b)
        t.single[b] = char16_t(b);

    QStringDecoder decoder("windows-31j", QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        // Without ICU only the single-byte half is knowable; double-byte text
        // then shows as U+FFFD instead of wrong characters.
        for (int b = 0xA1; b <= 0xDF; ++b)
            t.single[b] = char16_t(0xFF61 + (b - 0xA1));
        return;
    }

    for (int b = 0x80; b < 0x100; ++b) {
        if (isLeadByte(static_cast<unsigned char>(b)))
            continue;
        const char c = char(b);
        t.single[b] = decodeWithIcu(decoder, &c, 1);
    }

    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(static_cast<unsigned char>(lead)))
            continue;
        auto& row = t.pair[leadIndex(static_cast<unsigned char>(lead))];
        // No defined pair has a second byte outside 0x40-0xFC; skipping the
        // rest keeps ICU from splitting e.g. "81 0A" into two characters.
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const char bytes[2] = {char(lead), char(trail)};
            row[trail] = decodeWithIcu(decoder, bytes, 2);
        }
    }
}

void buildReverseTable(Tables& t)
{
    std::array<std::uint8_t, 0x10000> rank;
    rank.fill(0xFF);

    for (int b = 0; b < 0x100; ++b) {
        const char16_t u = t.single[b];
        if (u == kInvalid || isLeadByte(static_cast<unsigned char>(b)))
            continue;
        t.reverse[u] = std::uint16_t(kSingleFlag | b);
        rank[u] = 0;
    }

    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(static_cast<unsigned char>(lead)))
            continue;
        const auto& row = t.pair[leadIndex(static_cast<unsigned char>(lead))];
        const std::uint8_t r = std::uint8_t(1 + leadRank(static_cast<unsigned char>(lead)));
        for (int trail = 0; trail < 0x100; ++trail) {
            const char16_t u = row[trail];
            // Strictly better only: within one rank the lowest code wins.
            if (u == kInvalid || r >= rank[u])
                continue;
            t.reverse[u] = std::uint16_t((lead << 8) | trail);
            rank[u] = r;
        }
    }
}

const Tables& tables()
{
    static const std::unique_ptr<const Tables> t = [] {
        auto built = std::make_unique<Tables>();
        buildDecodeTables(*built);
        buildReverseTable(*built);
        return std::unique_ptr<const Tables>(std::move(built));
    }();
    return *t;
}

inline char16_t lookup(const Tables& t, unsigned char first, unsigned char second) noexcept
{
    return isLeadByte(first) ? t.pair[leadIndex(first)][second] : t.single[first];
}

// Writes "&#<decimal>;" at `out` and returns the end; at most 10 bytes.
char* writeReference(char* out, char32_t codePoint) noexcept
{
    char digits[7];
    int n = 0;
    do {
        digits[n++] = char('0' + codePoint % 10);
        codePoint /= 10;
    } while (codePoint != 0);
    *out++ = '&';
    *out++ = '#';
    while (n > 0)
        *out++ = digits[--n];
    *out++ = ';';
    return out;
}

} // namespace

void prepareTables()
{
    tables();
}

std::int64_t charLength(const char* text, std::int64_t len, std::int64_t pos) noexcept
{
    if (pos < 0 || pos >= len)
        return 0;
    return (isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < len) ? 2 : 1;
}

std::int64_t nextChar(const char* text, std::int64_t len, std::int64_t pos) noexcept
{
    if (pos < 0)
        return 0;
    if (pos >= len)
        return len;
    return pos + charLength(text, len, pos);
}

std::int64_t boundaryAtOrBefore(const char* text, std::int64_t lineStart, std::int64_t pos) noexcept
{
    if (pos <= lineStart)
        return pos;
    // A byte that cannot be a lead byte always ends a character (it is either
    // a single or a second byte), so the position after it is a boundary
    // exactly as a forward scan from lineStart would find it. From there on
    // only lead-range bytes remain, and those pair off two by two. This keeps
    // the cost proportional to that run rather than to the line, which
    // matters on minified pages that are one long line.
    std::int64_t anchor = pos;
    while (anchor > lineStart && isLeadByte(static_cast<unsigned char>(text[anchor - 1])))
        --anchor;
    return ((pos - anchor) & 1) == 0 ? pos : pos - 1;
}

std::int64_t boundaryAtOrBefore(const char* text, std::int64_t len, std::int64_t lineStart, std::int64_t pos) noexcept
{
    if (pos >= len)
        return len;
    return boundaryAtOrBefore(text, lineStart, pos);
}

std::int64_t prevChar(const char* text, std::int64_t lineStart, std::int64_t pos) noexcept
{
    if (pos <= lineStart)
        return pos;
    return boundaryAtOrBefore(text, lineStart, pos - 1);
}

char16_t decodeChar(unsigned char first, unsigned char second) noexcept
{
    return lookup(tables(), first, second);
}

bool isValidChar(unsigned char first, unsigned char second) noexcept
{
    return decodeChar(first, second) != kInvalid;
}

QString toUnicode(QByteArrayView bytes)
{
    const Tables& t = tables();
    const char16_t* const single = t.single.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();

    // Every output unit consumes at least one byte, so n units always suffice.
    QString result(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    char16_t* const begin = out;

    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (!isLeadByte(b)) {
            *out++ = single[b];
            ++i;
        } else if (i + 1 < n) {
            *out++ = t.pair[leadIndex(b)][p[i + 1]];
            i += 2;
        } else {
            *out++ = kInvalid;
            ++i;
        }
    }
    result.truncate(out - begin);
    return result;
}

QByteArray fromUnicode(QStringView text)
{
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    if (n == 0)
        return QByteArray();
    // ASCII is itself in the code page. Names of files and settings mostly
    // are, and the tables take milliseconds of start-up to build.
    if (std::all_of(p, p + n, [](char16_t u) { return u < 0x80; }))
        return text.toLatin1();
    const std::uint16_t* const reverse = tables().reverse.data();

    // Two bytes per unit covers every character the code page holds; the
    // buffer only grows when references need more.
    constexpr qsizetype kMaxPerUnit = 10;
    QByteArray out(std::max<qsizetype>(n * 2, kMaxPerUnit), Qt::Uninitialized);
    char* w = out.data();
    char* end = w + out.size();

    for (qsizetype i = 0; i < n; ++i) {
        if (end - w < kMaxPerUnit) {
            const qsizetype used = w - out.data();
            out.resize(used + std::max<qsizetype>((n - i) * 2, kMaxPerUnit) + used / 2);
            w = out.data() + used;
            end = out.data() + out.size();
        }
        const char16_t u = p[i];
        const std::uint16_t code = reverse[u];
        if (code >= 0x8000) {
            *w++ = char(code >> 8);
            *w++ = char(code & 0xFF);
        } else if (code != 0) {
            *w++ = char(code & 0xFF);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            w = writeReference(w, QChar::surrogateToUcs4(u, p[i + 1]));
            ++i;
        } else if (QChar::isSurrogate(u)) {
            // A surrogate's own number is not a valid reference in HTML;
            // browsers would show U+FFFD for it anyway, so say so plainly.
            w = writeReference(w, kInvalid);
        } else {
            w = writeReference(w, u);
        }
    }
    out.truncate(w - out.data());
    return out;
}

} // namespace tw::sjis
