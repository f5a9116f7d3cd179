#include "common/EncodingDetection.h"

#include "common/Parallel.h"

#include "common/ShiftJis.h"
#include "common/TextEncoding.h"

#include <QStringList>
#include <QtEndian>

#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tw {

namespace {

using Byte = unsigned char;

constexpr qsizetype kDeclarationWindow = 1024;
// Enough Japanese text for the detector to be sure, small enough to cost
// nothing next to the load.
constexpr qsizetype kDetectorWindow = 64 * 1024;
constexpr qsizetype kNoLimit = std::numeric_limits<qsizetype>::max();
constexpr Byte kEsc = 0x1B;

const Byte* bytesOf(QByteArrayView view) noexcept
{
    return reinterpret_cast<const Byte*>(view.data());
}

std::uint64_t load64(const Byte* p) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

std::uint32_t load32(const Byte* p) noexcept
{
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return qFromLittleEndian(word);
}

constexpr std::uint64_t everyByte(Byte b) noexcept
{
    return 0x0101010101010101ULL * b;
}

// The first position at or after `from` that holds a byte above 0x7F; `n`
// when there is none. Eight bytes at a time: markup is mostly ASCII.
qsizetype skipAscii(const Byte* p, qsizetype n, qsizetype from) noexcept
{
    qsizetype i = from;
    while (i + 8 <= n && (load64(p + i) & everyByte(0x80)) == 0)
        i += 8;
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

constexpr bool isJisByte(Byte b) noexcept
{
    return b >= 0x21 && b <= 0x7E;
}

// ---- Faults: sequences that are not a character of the encoding ----
// Each counts the faults from `from` on and stops as soon as there are more
// than `limit`, so a strict check (limit 0) ends at the first one.

// The length of the strict UTF-8 sequence at `i`, by the rules documents are
// edited with (TextEncoding.h); 0 when there is none.
int utf8SequenceAt(const Byte* p, qsizetype n, qsizetype i) noexcept
{
    if (p[i] < 0x80)
        return 1;
    // Above 0x7F the rules give 1 only for a byte that starts no character.
    const qint64 length = Utf8Rules::charLength(reinterpret_cast<const char*>(p), n, i);
    return length > 1 ? int(length) : 0;
}

// Whether all eight bytes lie in [lo, hi], both at or above 0x80.
constexpr bool allBytesIn(std::uint64_t word, Byte lo, Byte hi) noexcept
{
    const std::uint64_t high = everyByte(0x80);
    if ((word & high) != high)
        return false;
    const std::uint64_t low = word & ~high;
    const std::uint64_t atLeastLo = low + everyByte(Byte(0x80 - (lo - 0x80)));
    const std::uint64_t aboveHi = low + everyByte(Byte(0x80 - (hi - 0x80 + 1)));
    return (atLeastLo & ~aboveHi & high) == high;
}
static_assert(allBytesIn(everyByte(0xA1), 0xA1, 0xFE) && allBytesIn(everyByte(0xFE), 0xA1, 0xFE));
static_assert(!allBytesIn(everyByte(0xA0), 0xA1, 0xFE) && !allBytesIn(everyByte(0xFF), 0xA1, 0xFE));
static_assert(!allBytesIn(0xA1A1A1A1A1A1A17FULL, 0xA1, 0xFE) && !allBytesIn(0xE0A1A1A1A1A1A1A1ULL, 0xA1, 0xDF));

// The loops below run over whole files, so each takes its common case in
// as few steps as it can: eight ASCII bytes at once, and a whole character
// per step in Japanese text. They stop once the faults pass `limit`.

qsizetype utf8Faults(const Byte* p, qsizetype n, qsizetype from, qsizetype limit) noexcept
{
    qsizetype faults = 0;
    qsizetype i = from;
    while (i < n) {
        if (p[i] < 0x80) {
            i = skipAscii(p, n, i);
            continue;
        }
        // Most Japanese text is three-byte characters outside E0 and ED,
        // whose second byte has limits of its own.
        if (i + 4 <= n) {
            const std::uint32_t word = load32(p + i);
            const Byte lead = Byte(word);
            if ((word & 0x00C0C0F0U) == 0x008080E0U && lead != 0xE0 && lead != 0xED) {
                i += 3;
                continue;
            }
        }
        const int length = utf8SequenceAt(p, n, i);
        if (length > 0) {
            i += length;
            continue;
        }
        if (++faults > limit)
            return faults;
        ++i;
    }
    return faults;
}

// Which Shift-JIS byte pairs are characters, one bit a pair, built once from
// the code page's own table.
const std::array<std::uint64_t, 1024>& shiftJisPairs()
{
    static const std::array<std::uint64_t, 1024> bits = [] {
        std::array<std::uint64_t, 1024> built{};
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!sjis::isLeadByte(Byte(lead)))
                continue;
            for (unsigned trail = 0; trail < 256; ++trail) {
                if (sjis::isValidChar(Byte(lead), Byte(trail))) {
                    const unsigned pair = (lead << 8) | trail;
                    built[pair >> 6] |= std::uint64_t(1) << (pair & 63);
                }
            }
        }
        return built;
    }();
    return bits;
}

const std::array<bool, 256>& shiftJisSingles()
{
    static const std::array<bool, 256> valid = [] {
        std::array<bool, 256> built{};
        for (unsigned b = 0; b < 256; ++b)
            built[b] = !sjis::isLeadByte(Byte(b)) && sjis::isValidChar(Byte(b));
        return built;
    }();
    return valid;
}

qsizetype shiftJisFaults(const Byte* p, qsizetype n, qsizetype from, qsizetype limit) noexcept
{
    const std::uint64_t* const pairs = shiftJisPairs().data();
    const bool* const singles = shiftJisSingles().data();
    qsizetype faults = 0;
    qsizetype i = from;
    while (i < n) {
        const Byte b = p[i];
        if (b < 0x80) {
            i = skipAscii(p, n, i);
            continue;
        }
        // Half-width katakana, one byte each, which is also how EUC-JP's
        // kana read: eight at a time.
        if (b >= 0xA1 && b <= 0xDF) {
            while (i + 8 <= n && allBytesIn(load64(p + i), 0xA1, 0xDF))
                i += 8;
            while (i < n && p[i] >= 0xA1 && p[i] <= 0xDF)
                ++i;
            continue;
        }
        if (sjis::isLeadByte(b)) {
            if (i + 1 < n) {
                const unsigned pair = (unsigned(b) << 8) | p[i + 1];
                if ((pairs[pair >> 6] >> (pair & 63)) & 1) {
                    i += 2;
                    continue;
                }
            }
        } else if (singles[b]) {
            ++i;
            continue;
        }
        if (++faults > limit)
            return faults;
        ++i;
    }
    return faults;
}

// The length of the EUC-JP character at `i` that starts with a byte above
// 0x7F (JIS X 0208, 8E half-width kana, 8F JIS X 0212), by the rules
// documents are edited with; 0 when there is none.
int eucSequenceAt(const Byte* p, qsizetype n, qsizetype i) noexcept
{
    if (p[i] < 0x80)
        return 0;
    const qint64 length = EucJpRules::charLength(reinterpret_cast<const char*>(p), n, i);
    return length > 1 ? int(length) : 0;
}

qsizetype eucJpFaults(const Byte* p, qsizetype n, qsizetype from, qsizetype limit) noexcept
{
    qsizetype faults = 0;
    qsizetype i = from;
    while (i < n) {
        const Byte b = p[i];
        if (b < 0x80) {
            i = skipAscii(p, n, i);
            continue;
        }
        // Eight bytes in A1-FE are four whole JIS X 0208 characters.
        while (i + 8 <= n && allBytesIn(load64(p + i), 0xA1, 0xFE))
            i += 8;
        if (i >= n)
            break;
        if (p[i] < 0x80)
            continue;
        const int length = eucSequenceAt(p, n, i);
        if (length > 0) {
            i += length;
            continue;
        }
        if (++faults > limit)
            return faults;
        ++i;
    }
    return faults;
}

qsizetype faultsInRange(FileEncoding encoding, const Byte* p, qsizetype n, qsizetype from, qsizetype limit) noexcept
{
    switch (encoding) {
    case FileEncoding::Utf8: return utf8Faults(p, n, from, limit);
    case FileEncoding::EucJp: return eucJpFaults(p, n, from, limit);
    default: return shiftJisFaults(p, n, from, limit);
    }
}

// The faults of the whole, a large text's parts counted at once on the
// machine's cores. The parts meet after an LF, which is ASCII in every
// candidate and never part of another character, so no character is cut and
// the count is the sum of the parts': the same as one scan's, or like it
// above the limit.
qsizetype faultsIn(FileEncoding encoding, const Byte* p, qsizetype n, qsizetype from, qsizetype limit) noexcept
{
    constexpr qsizetype kBytesPerThread = qsizetype(8) << 20;
    const int threads = threadsFor(n - from, kBytesPerThread);
    if (threads < 2)
        return faultsInRange(encoding, p, n, from, limit);
    try {
        std::vector<qsizetype> cuts{from};
        for (int k = 1; k < threads; ++k) {
            const qsizetype at = std::max(from + (n - from) / threads * k, cuts.back());
            const auto* lf = static_cast<const Byte*>(std::memchr(p + at, '\n', size_t(n - at)));
            if (!lf)
                break;
            if (lf - p + 1 > cuts.back())
                cuts.push_back(lf - p + 1);
        }
        cuts.push_back(n);
        std::vector<qsizetype> faults(cuts.size() - 1);
        forEachPiece(qsizetype(faults.size()), threads,
                     [&](qsizetype k) { faults[k] = faultsInRange(encoding, p, cuts[k + 1], cuts[k], limit); });
        qsizetype sum = 0;
        for (qsizetype f : faults)
            sum += f;
        return sum;
    } catch (...) {
        return faultsInRange(encoding, p, n, from, limit); // no memory or thread to be had
    }
}

// ---- ISO-2022-JP ----

enum class JisSet { Ascii, Roman, Kanji, Kana, Supplement };

struct JisEscape {
    JisSet set = JisSet::Ascii;
    int length = 0;
    bool old = false; // ESC $ @
};

// The designation that starts at `i` (p[i] is ESC), if it is one of ours.
std::optional<JisEscape> escapeAt(const Byte* p, qsizetype n, qsizetype i) noexcept
{
    if (i + 2 >= n)
        return std::nullopt;
    const Byte a = p[i + 1];
    const Byte b = p[i + 2];
    if (a == '(') {
        if (b == 'B')
            return JisEscape{JisSet::Ascii, 3};
        if (b == 'J')
            return JisEscape{JisSet::Roman, 3};
        if (b == 'I')
            return JisEscape{JisSet::Kana, 3};
    } else if (a == '$') {
        if (b == 'B')
            return JisEscape{JisSet::Kanji, 3};
        if (b == '@')
            return JisEscape{JisSet::Kanji, 3, true};
        if (b == '(' && i + 3 < n && p[i + 3] == 'D')
            return JisEscape{JisSet::Supplement, 4};
    }
    return std::nullopt;
}

// The length of an escape sequence that is not one of ours (ESC, its
// intermediate bytes and its final byte), or of what is left of a cut one.
qsizetype foreignEscapeLength(const Byte* p, qsizetype n, qsizetype i) noexcept
{
    qsizetype j = i + 1;
    while (j < n && p[j] >= 0x20 && p[j] <= 0x2F)
        ++j;
    if (j < n && p[j] >= 0x30 && p[j] <= 0x7E)
        ++j;
    return j - i;
}

bool hasIso2022Escape(const Byte* p, qsizetype n) noexcept
{
    if (n <= 0)
        return false; // an empty view may carry no pointer at all
    const Byte* at = p;
    const Byte* const end = p + n;
    while ((at = static_cast<const Byte*>(std::memchr(at, kEsc, size_t(end - at)))) != nullptr) {
        if (escapeAt(p, n, at - p))
            return true;
        ++at;
    }
    return false;
}

struct Iso2022Report {
    RoundTripLoss losses = RoundTripLoss::None;
    // No byte that is not ISO-2022-JP text: no 8-bit byte, no unknown or
    // cut escape, nothing but pairs of graphic bytes in a two-byte run.
    bool clean = true;
};

struct NullSink {
    void put(Byte) noexcept {}
};

// Writes into room reserved for the longest output, which is cut to size
// afterwards: appending byte by byte to a growing array costs more than the
// conversion itself.
class ArraySink {
public:
    ArraySink(QByteArray& out, qsizetype room) : m_out(out)
    {
        m_out.resize(room);
        m_begin = reinterpret_cast<Byte*>(m_out.data());
        m_at = m_begin;
    }
    void put(Byte b) noexcept { *m_at++ = b; }
    void finish()
    {
        m_out.resize(m_at - m_begin);
        m_out.squeeze();
    }

private:
    QByteArray& m_out;
    Byte* m_begin = nullptr;
    Byte* m_at = nullptr;
};

// Compares what an encoder writes with the file's bytes, without holding a
// second copy of a large file.
struct CompareSink {
    const Byte* original;
    qsizetype size;
    qsizetype at = 0;
    qsizetype firstDifference = -1;
    void put(Byte b) noexcept
    {
        if (firstDifference < 0 && (at >= size || original[at] != b))
            firstDifference = at;
        ++at;
    }
    qsizetype finish() noexcept
    {
        if (firstDifference < 0 && at != size)
            firstDifference = std::min(at, size);
        return firstDifference;
    }
};

// ISO-2022-JP to EUC-JP by byte arithmetic: JIS X 0208 row and cell + 0x80
// each, half-width kana after 8E, JIS X 0212 after 8F, ASCII and JIS-Roman
// as ASCII. What is not text (an 8-bit byte, a foreign or cut escape, a
// control byte in a two-byte run) is written as it is, so nothing is lost
// that the user could still see; the report says what saving would change.
template <class Sink>
Iso2022Report decodeIso2022(const Byte* p, qsizetype n, Sink& out)
{
    Iso2022Report report;
    JisSet set = JisSet::Ascii;
    // The last escape has no character after it yet.
    bool escapePending = false;
    // The set of the last character written, as the encoder sees it (JIS-Roman
    // counts as ASCII), and whether a return to ASCII followed it.
    JisSet lastCharSet = JisSet::Ascii;
    bool resetAfterLastChar = true;

    auto wroteChar = [&](JisSet charSet) {
        escapePending = false;
        lastCharSet = charSet;
        resetAfterLastChar = false;
    };
    // An ASCII-range byte that is not a character of the current two-byte
    // set: kept as ASCII, which the encoder writes under ESC ( B.
    auto strayAscii = [&](Byte b) {
        out.put(b);
        report.clean = false;
        report.losses |= RoundTripLoss::BadSequences;
        wroteChar(JisSet::Ascii);
    };

    qsizetype i = 0;
    while (i < n) {
        const Byte b = p[i];
        if (b == kEsc) {
            if (const std::optional<JisEscape> escape = escapeAt(p, n, i)) {
                if (escape->old)
                    report.losses |= RoundTripLoss::OldJisEscape;
                if (escape->set == JisSet::Roman)
                    report.losses |= RoundTripLoss::JisRoman;
                if (escape->set == set || escapePending)
                    report.losses |= RoundTripLoss::RedundantEscapes;
                if (escape->set == JisSet::Ascii || escape->set == JisSet::Roman)
                    resetAfterLastChar = true;
                set = escape->set;
                escapePending = true;
                i += escape->length;
                continue;
            }
            // A foreign or cut escape: its bytes stay as ASCII text.
            const qsizetype length = foreignEscapeLength(p, n, i);
            report.clean = false;
            const bool ascii = set == JisSet::Ascii || set == JisSet::Roman;
            for (qsizetype k = 0; k < length; ++k) {
                if (ascii) {
                    out.put(p[i + k]);
                    wroteChar(JisSet::Ascii);
                } else {
                    strayAscii(p[i + k]);
                }
            }
            i += length;
            continue;
        }
        if (b >= 0x80) {
            out.put(b);
            report.clean = false;
            report.losses |= RoundTripLoss::BadSequences;
            wroteChar(JisSet::Ascii);
            ++i;
            continue;
        }
        switch (set) {
        case JisSet::Ascii:
        case JisSet::Roman:
            out.put(b);
            wroteChar(JisSet::Ascii);
            ++i;
            break;
        case JisSet::Kanji:
            if (isJisByte(b) && i + 1 < n && isJisByte(p[i + 1])) {
                out.put(b | 0x80);
                out.put(p[i + 1] | 0x80);
                wroteChar(JisSet::Kanji);
                i += 2;
            } else {
                strayAscii(b);
                ++i;
            }
            break;
        case JisSet::Kana:
            if (b >= 0x21 && b <= 0x5F) {
                out.put(0x8E);
                out.put(b | 0x80);
                wroteChar(JisSet::Kana);
            } else {
                strayAscii(b);
            }
            ++i;
            break;
        case JisSet::Supplement:
            if (isJisByte(b) && i + 1 < n && isJisByte(p[i + 1])) {
                out.put(0x8F);
                out.put(b | 0x80);
                out.put(p[i + 1] | 0x80);
                wroteChar(JisSet::Supplement);
                i += 2;
            } else {
                strayAscii(b);
                ++i;
            }
            break;
        }
    }
    // An escape to a set that no character used is dropped; a file that ends
    // inside a two-byte or kana run gets the closing ESC ( B.
    if (escapePending && set != JisSet::Ascii)
        report.losses |= RoundTripLoss::RedundantEscapes;
    if (lastCharSet != JisSet::Ascii && !resetAfterLastChar)
        report.losses |= RoundTripLoss::MissingFinalReset;
    return report;
}

// EUC-JP to ISO-2022-JP with an escape only where the set changes, and back to
// ASCII at the end. Bytes that are not EUC-JP characters are written as they are.
template <class Sink>
void encodeIso2022(const Byte* p, qsizetype n, Sink& out)
{
    JisSet set = JisSet::Ascii;
    auto designate = [&](JisSet wanted) {
        if (set == wanted)
            return;
        out.put(kEsc);
        switch (wanted) {
        case JisSet::Ascii:
        case JisSet::Roman:
            out.put('(');
            out.put('B');
            break;
        case JisSet::Kanji:
            out.put('$');
            out.put('B');
            break;
        case JisSet::Kana:
            out.put('(');
            out.put('I');
            break;
        case JisSet::Supplement:
            out.put('$');
            out.put('(');
            out.put('D');
            break;
        }
        set = wanted;
    };

    qsizetype i = 0;
    while (i < n) {
        const Byte b = p[i];
        if (b < 0x80) {
            designate(JisSet::Ascii);
            out.put(b);
            ++i;
            continue;
        }
        switch (eucSequenceAt(p, n, i)) {
        case 2:
            if (b == 0x8E) {
                designate(JisSet::Kana);
                out.put(p[i + 1] & 0x7F);
            } else {
                designate(JisSet::Kanji);
                out.put(b & 0x7F);
                out.put(p[i + 1] & 0x7F);
            }
            i += 2;
            break;
        case 3:
            designate(JisSet::Supplement);
            out.put(p[i + 1] & 0x7F);
            out.put(p[i + 2] & 0x7F);
            i += 3;
            break;
        default:
            out.put(b);
            ++i;
            break;
        }
    }
    designate(JisSet::Ascii);
}

// ---- UTF-16 ----

constexpr char32_t kReplacement = 0xFFFD;

template <class Sink>
void putUtf8(char32_t c, Sink& out)
{
    if (c < 0x80) {
        out.put(Byte(c));
    } else if (c < 0x800) {
        out.put(Byte(0xC0 | (c >> 6)));
        out.put(Byte(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.put(Byte(0xE0 | (c >> 12)));
        out.put(Byte(0x80 | ((c >> 6) & 0x3F)));
        out.put(Byte(0x80 | (c & 0x3F)));
    } else {
        out.put(Byte(0xF0 | (c >> 18)));
        out.put(Byte(0x80 | ((c >> 12) & 0x3F)));
        out.put(Byte(0x80 | ((c >> 6) & 0x3F)));
        out.put(Byte(0x80 | (c & 0x3F)));
    }
}

template <class Sink>
void putUtf16Unit(char16_t unit, bool littleEndian, Sink& out)
{
    const Byte low = Byte(unit & 0xFF);
    const Byte high = Byte(unit >> 8);
    out.put(littleEndian ? low : high);
    out.put(littleEndian ? high : low);
}

constexpr bool isHighSurrogate(char32_t u) noexcept
{
    return u >= 0xD800 && u <= 0xDBFF;
}

constexpr bool isLowSurrogate(char32_t u) noexcept
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// UTF-16 code units (after the byte-order mark) to UTF-8.
template <class Sink>
RoundTripLoss decodeUtf16(const Byte* p, qsizetype n, bool littleEndian, Sink& out)
{
    RoundTripLoss losses = RoundTripLoss::None;
    auto unitAt = [&](qsizetype i) -> char32_t {
        return littleEndian ? char32_t(p[i] | (p[i + 1] << 8)) : char32_t((p[i] << 8) | p[i + 1]);
    };
    qsizetype i = 0;
    while (i + 1 < n) {
        const char32_t unit = unitAt(i);
        i += 2;
        if (isHighSurrogate(unit) && i + 1 < n && isLowSurrogate(unitAt(i))) {
            putUtf8(0x10000 + ((unit - 0xD800) << 10) + (unitAt(i) - 0xDC00), out);
            i += 2;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            putUtf8(kReplacement, out);
            losses |= RoundTripLoss::UnpairedSurrogates;
        } else {
            putUtf8(unit, out);
        }
    }
    if (i < n) {
        putUtf8(kReplacement, out);
        losses |= RoundTripLoss::BadSequences;
    }
    return losses;
}

// UTF-8 to UTF-16 with its byte-order mark; each byte that is not part of a
// strict UTF-8 sequence becomes U+FFFD.
template <class Sink>
void encodeUtf16(const Byte* p, qsizetype n, bool littleEndian, Sink& out)
{
    putUtf16Unit(0xFEFF, littleEndian, out);
    qsizetype i = 0;
    while (i < n) {
        const int length = utf8SequenceAt(p, n, i);
        char32_t c = kReplacement;
        if (length == 1) {
            c = p[i];
        } else if (length == 2) {
            c = ((p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F);
        } else if (length == 3) {
            c = ((p[i] & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        } else if (length == 4) {
            c = ((p[i] & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        }
        i += std::max(length, 1);
        if (c >= 0x10000) {
            putUtf16Unit(char16_t(0xD800 + ((c - 0x10000) >> 10)), littleEndian, out);
            putUtf16Unit(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)), littleEndian, out);
        } else {
            putUtf16Unit(char16_t(c), littleEndian, out);
        }
    }
}

// ---- Declarations ----

bool isSpace(Byte b) noexcept
{
    return b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '\f';
}

bool startsWithNoCase(QByteArrayView text, qsizetype at, QByteArrayView prefix) noexcept
{
    return at + prefix.size() <= text.size()
        && text.sliced(at, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

struct Attribute {
    QByteArrayView name;
    QByteArrayView value;
    qsizetype valueOffset = -1;
};

// The attributes of the tag whose name ends at `at`, up to its '>' or the end
// of `text`. An attribute whose value the end of `text` cuts is left out.
std::vector<Attribute> readAttributes(QByteArrayView text, qsizetype at)
{
    std::vector<Attribute> attributes;
    const qsizetype n = text.size();
    auto byteAt = [&](qsizetype i) { return Byte(text[i]); };
    auto isNameEnd = [&](Byte b) { return isSpace(b) || b == '=' || b == '>' || b == '/' || b == '?'; };
    for (;;) {
        while (at < n && (isSpace(byteAt(at)) || byteAt(at) == '/' || byteAt(at) == '?'))
            ++at;
        if (at >= n || byteAt(at) == '>')
            return attributes;
        const qsizetype nameStart = at;
        while (at < n && !isNameEnd(byteAt(at)))
            ++at;
        Attribute attribute{text.sliced(nameStart, at - nameStart), {}, -1};
        while (at < n && isSpace(byteAt(at)))
            ++at;
        if (at < n && byteAt(at) == '=') {
            ++at;
            while (at < n && isSpace(byteAt(at)))
                ++at;
            if (at >= n)
                return attributes;
            const Byte quote = byteAt(at);
            if (quote == '"' || quote == '\'') {
                const qsizetype close = text.indexOf(char(quote), at + 1);
                if (close < 0)
                    return attributes;
                attribute.valueOffset = at + 1;
                attribute.value = text.sliced(at + 1, close - at - 1);
                at = close + 1;
            } else {
                const qsizetype start = at;
                while (at < n && !isSpace(byteAt(at)) && byteAt(at) != '>')
                    ++at;
                if (at >= n)
                    return attributes;
                attribute.valueOffset = start;
                attribute.value = text.sliced(start, at - start);
            }
        }
        attributes.push_back(attribute);
    }
}

// The value after "charset=" in a Content-Type value; empty when there is none.
std::optional<CharsetDeclaration> charsetInContentType(const Attribute& content)
{
    const QByteArrayView value = content.value;
    const QByteArray lower = value.toByteArray().toLower();
    qsizetype at = 0;
    while ((at = lower.indexOf("charset", at)) >= 0) {
        qsizetype i = at + 7;
        while (i < value.size() && isSpace(Byte(value[i])))
            ++i;
        if (i >= value.size() || value[i] != '=') {
            at += 7;
            continue;
        }
        ++i;
        while (i < value.size() && isSpace(Byte(value[i])))
            ++i;
        qsizetype start = i;
        qsizetype end = i;
        if (i < value.size() && (value[i] == '"' || value[i] == '\'')) {
            start = i + 1;
            end = value.indexOf(value[i], start);
            if (end < 0)
                return std::nullopt;
        } else {
            while (end < value.size() && !isSpace(Byte(value[end])) && value[end] != ';')
                ++end;
        }
        if (end == start)
            return std::nullopt;
        return CharsetDeclaration{value.sliced(start, end - start).toByteArray(), content.valueOffset + start};
    }
    return std::nullopt;
}

std::optional<CharsetDeclaration> trimmed(QByteArrayView value, qsizetype offset)
{
    qsizetype start = 0;
    qsizetype end = value.size();
    while (start < end && isSpace(Byte(value[start])))
        ++start;
    while (end > start && isSpace(Byte(value[end - 1])))
        --end;
    if (start == end)
        return std::nullopt;
    return CharsetDeclaration{value.sliced(start, end - start).toByteArray(), offset + start};
}

std::optional<CharsetDeclaration> declarationInMeta(const std::vector<Attribute>& attributes)
{
    const Attribute* content = nullptr;
    bool contentType = false;
    for (const Attribute& attribute : attributes) {
        if (attribute.name.compare("charset", Qt::CaseInsensitive) == 0 && attribute.valueOffset >= 0)
            return trimmed(attribute.value, attribute.valueOffset);
        if (attribute.name.compare("content", Qt::CaseInsensitive) == 0 && attribute.valueOffset >= 0)
            content = &attribute;
        if (attribute.name.compare("http-equiv", Qt::CaseInsensitive) == 0
            && attribute.value.trimmed().compare("content-type", Qt::CaseInsensitive) == 0)
            contentType = true;
    }
    if (contentType && content != nullptr)
        return charsetInContentType(*content);
    return std::nullopt;
}

// The text of the first 1024 bytes of a UTF-16 file as ASCII, for finding its
// declaration: every code unit above 0x7F becomes 0xFF, which no name holds.
QByteArray asciiOfUtf16(const Byte* p, qsizetype n, bool littleEndian)
{
    QByteArray ascii;
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        const unsigned unit = littleEndian ? unsigned(p[i] | (p[i + 1] << 8)) : unsigned((p[i] << 8) | p[i + 1]);
        ascii.append(unit < 0x80 ? char(unit) : char(0xFF));
    }
    return ascii;
}

// ---- The decision ----

std::optional<FileEncoding> askDetector(QByteArrayView sample, std::initializer_list<FileEncoding> candidates)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status))
        return std::nullopt;
    // The detector reads tag names and attributes as text unless told not to.
    ucsdet_enableInputFilter(detector.get(), true);
    ucsdet_setText(detector.get(), sample.data(), int32_t(std::min(sample.size(), kDetectorWindow)), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    for (int32_t k = 0; k < count; ++k) {
        UErrorCode nameStatus = U_ZERO_ERROR;
        const char* name = ucsdet_getName(matches[k], &nameStatus);
        if (U_FAILURE(nameStatus) || name == nullptr)
            continue;
        const std::optional<FileEncoding> encoding = encodingForCharset(name);
        if (encoding && std::find(candidates.begin(), candidates.end(), *encoding) != candidates.end())
            return encoding;
    }
    return std::nullopt;
}

struct Decision {
    FileEncoding encoding;
    EncodingEvidence evidence;
};

constexpr std::array<FileEncoding, 3> kCandidates{FileEncoding::ShiftJis, FileEncoding::EucJp, FileEncoding::Utf8};

// The faults of each candidate, exact for those with the fewest (`least`);
// the others only known to have more. Counting every fault of an encoding
// the file is not in would cost a whole pass, so the limit grows until one
// candidate stays under it, and the others stop soon after passing it.
struct FaultCounts {
    std::array<qsizetype, 3> faults{};
    qsizetype least = kNoLimit;
};

FaultCounts countFaults(const Byte* p, qsizetype n, qsizetype firstHigh)
{
    FaultCounts counts;
    for (qsizetype limit = 16; counts.least == kNoLimit; limit = limit > kNoLimit / 16 ? kNoLimit - 1 : limit * 16) {
        for (size_t k = 0; k < kCandidates.size(); ++k) {
            counts.faults[k] = faultsIn(kCandidates[k], p, n, firstHigh, std::min(limit, counts.least));
            if (counts.faults[k] <= limit)
                counts.least = std::min(counts.least, counts.faults[k]);
        }
    }
    return counts;
}

// Whether a declared encoding reads the bytes: without a fault, or (for a
// damaged file) with no more faults than any other candidate. ISO-2022-JP
// text is valid ASCII, so its escapes outweigh a declaration of another
// encoding.
bool declarationHolds(FileEncoding declared, const Byte* p, qsizetype n, qsizetype firstHigh)
{
    const bool sevenBit = firstHigh == n;
    if (declared == FileEncoding::Iso2022Jp) {
        NullSink none;
        return sevenBit && decodeIso2022(p, n, none).clean;
    }
    if (declared == FileEncoding::Utf16Le || declared == FileEncoding::Utf16Be)
        return false; // the declaration itself was read as ASCII
    if (sevenBit)
        return !hasIso2022Escape(p, n);
    if (faultsIn(declared, p, n, firstHigh, 0) == 0)
        return true;
    const FaultCounts counts = countFaults(p, n, firstHigh);
    const auto at = std::find(kCandidates.begin(), kCandidates.end(), declared);
    return counts.faults[size_t(at - kCandidates.begin())] == counts.least;
}

Decision decideByBytes(const Byte* p, qsizetype n, qsizetype firstHigh, FileEncoding defaultEncoding)
{
    if (firstHigh == n) {
        if (hasIso2022Escape(p, n))
            return {FileEncoding::Iso2022Jp, EncodingEvidence::Bytes};
        return {defaultEncoding, EncodingEvidence::Default};
    }
    if (faultsIn(FileEncoding::Utf8, p, n, firstHigh, 0) == 0)
        return {FileEncoding::Utf8, EncodingEvidence::Bytes};

    const QByteArrayView sample(reinterpret_cast<const char*>(p) + firstHigh, std::min(n - firstHigh, kDetectorWindow));
    const bool shiftJis = faultsIn(FileEncoding::ShiftJis, p, n, firstHigh, 0) == 0;
    const bool eucJp = faultsIn(FileEncoding::EucJp, p, n, firstHigh, 0) == 0;
    if (shiftJis != eucJp)
        return {shiftJis ? FileEncoding::ShiftJis : FileEncoding::EucJp, EncodingEvidence::Bytes};
    if (shiftJis) {
        const std::optional<FileEncoding> detected = askDetector(sample, {FileEncoding::ShiftJis, FileEncoding::EucJp});
        if (detected)
            return {*detected, EncodingEvidence::Bytes};
        const bool eucDefault = defaultEncoding == FileEncoding::EucJp;
        return {eucDefault ? FileEncoding::EucJp : FileEncoding::ShiftJis, EncodingEvidence::Bytes};
    }

    // Nothing reads the file cleanly: the fewest faults win, and the detector
    // (or the default) settles a tie.
    const FaultCounts counts = countFaults(p, n, firstHigh);
    std::vector<FileEncoding> tied;
    for (size_t k = 0; k < kCandidates.size(); ++k) {
        if (counts.faults[k] == counts.least)
            tied.push_back(kCandidates[k]);
    }
    if (tied.size() > 1) {
        const std::optional<FileEncoding> detected =
            askDetector(sample, {FileEncoding::ShiftJis, FileEncoding::EucJp, FileEncoding::Utf8});
        if (detected && std::find(tied.begin(), tied.end(), *detected) != tied.end())
            return {*detected, EncodingEvidence::Bytes};
        if (std::find(tied.begin(), tied.end(), defaultEncoding) != tied.end())
            return {defaultEncoding, EncodingEvidence::Bytes};
    }
    return {tied.front(), EncodingEvidence::Bytes};
}

LineEnding lineEndingOf(qsizetype crLf, qsizetype lf, qsizetype cr) noexcept
{
    const int kinds = int(crLf > 0) + int(lf > 0) + int(cr > 0);
    if (kinds > 1)
        return LineEnding::Mixed;
    if (crLf > 0)
        return LineEnding::CrLf;
    if (lf > 0)
        return LineEnding::Lf;
    if (cr > 0)
        return LineEnding::Cr;
    return LineEnding::None;
}

} // namespace

// ---- Public ----

std::optional<FileEncoding> encodingForCharset(QByteArrayView name)
{
    static constexpr struct {
        const char* name;
        FileEncoding encoding;
    } kNames[] = {
        {"shift_jis", FileEncoding::ShiftJis},
        {"shift-jis", FileEncoding::ShiftJis},
        {"sjis", FileEncoding::ShiftJis},
        {"x-sjis", FileEncoding::ShiftJis},
        {"windows-31j", FileEncoding::ShiftJis},
        {"cp932", FileEncoding::ShiftJis},
        {"ms932", FileEncoding::ShiftJis},
        {"ms_kanji", FileEncoding::ShiftJis},
        {"csshiftjis", FileEncoding::ShiftJis},
        {"euc-jp", FileEncoding::EucJp},
        {"x-euc-jp", FileEncoding::EucJp},
        {"eucjp", FileEncoding::EucJp},
        {"utf-8", FileEncoding::Utf8},
        {"utf8", FileEncoding::Utf8},
        {"iso-2022-jp", FileEncoding::Iso2022Jp},
        {"csiso2022jp", FileEncoding::Iso2022Jp},
        {"utf-16", FileEncoding::Utf16Le},
        {"utf-16le", FileEncoding::Utf16Le},
        {"utf-16be", FileEncoding::Utf16Be},
    };
    const QByteArrayView wanted = name.trimmed();
    for (const auto& entry : kNames) {
        if (wanted.compare(QByteArrayView(entry.name), Qt::CaseInsensitive) == 0)
            return entry.encoding;
    }
    return std::nullopt;
}

QByteArray charsetName(FileEncoding encoding)
{
    switch (encoding) {
    case FileEncoding::ShiftJis: return QByteArrayLiteral("Shift_JIS");
    case FileEncoding::EucJp: return QByteArrayLiteral("EUC-JP");
    case FileEncoding::Utf8: return QByteArrayLiteral("UTF-8");
    case FileEncoding::Iso2022Jp: return QByteArrayLiteral("ISO-2022-JP");
    case FileEncoding::Utf16Le: return QByteArrayLiteral("UTF-16LE");
    case FileEncoding::Utf16Be: return QByteArrayLiteral("UTF-16BE");
    }
    return {};
}

std::optional<CharsetDeclaration> findCharsetDeclaration(QByteArrayView bytes)
{
    const QByteArrayView text = bytes.first(std::min(bytes.size(), kDeclarationWindow));
    qsizetype at = 0;
    while ((at = text.indexOf('<', at)) >= 0) {
        if (startsWithNoCase(text, at, "<!--")) {
            const qsizetype close = text.indexOf("-->", at + 4);
            if (close < 0)
                return std::nullopt;
            at = close + 3;
            continue;
        }
        const bool meta = startsWithNoCase(text, at, "<meta");
        const bool xml = startsWithNoCase(text, at, "<?xml");
        const qsizetype nameEnd = at + 5;
        if ((meta || xml) && nameEnd < text.size() && (isSpace(Byte(text[nameEnd])) || text[nameEnd] == '/')) {
            const std::vector<Attribute> attributes = readAttributes(text, nameEnd);
            std::optional<CharsetDeclaration> found;
            if (meta) {
                found = declarationInMeta(attributes);
            } else {
                for (const Attribute& attribute : attributes) {
                    if (attribute.name.compare("encoding", Qt::CaseInsensitive) == 0 && attribute.valueOffset >= 0)
                        found = trimmed(attribute.value, attribute.valueOffset);
                }
            }
            if (found)
                return found;
        }
        ++at;
    }
    return std::nullopt;
}

LineEnding findLineEnding(QByteArrayView bytes, FileEncoding encoding)
{
    const Byte* const p = bytesOf(bytes);
    const qsizetype n = bytes.size();
    qsizetype crLf = 0;
    qsizetype lf = 0;
    qsizetype cr = 0;
    if (encoding == FileEncoding::Utf16Le || encoding == FileEncoding::Utf16Be) {
        const bool littleEndian = encoding == FileEncoding::Utf16Le;
        auto unitAt = [&](qsizetype i) {
            return littleEndian ? unsigned(p[i] | (p[i + 1] << 8)) : unsigned((p[i] << 8) | p[i + 1]);
        };
        for (qsizetype i = 0; i + 1 < n && lineEndingOf(crLf, lf, cr) != LineEnding::Mixed; i += 2) {
            const unsigned unit = unitAt(i);
            if (unit == '\r') {
                if (i + 3 < n && unitAt(i + 2) == '\n') {
                    ++crLf;
                    i += 2;
                } else {
                    ++cr;
                }
            } else if (unit == '\n') {
                ++lf;
            }
        }
        return lineEndingOf(crLf, lf, cr);
    }

    // CR and LF are never part of a character here, so memchr finds them all;
    // the scan ends as soon as two conventions have been seen.
    if (n <= 0)
        return lineEndingOf(crLf, lf, cr); // an empty view may carry no pointer at all
    const Byte* const end = p + n;
    qsizetype crs = 0;
    for (const Byte* at = p; (at = static_cast<const Byte*>(std::memchr(at, '\n', size_t(end - at)))) != nullptr;
         ++at) {
        if (at > p && at[-1] == '\r')
            ++crLf;
        else
            ++lf;
        if (crLf > 0 && lf > 0)
            return LineEnding::Mixed;
    }
    for (const Byte* at = p; (at = static_cast<const Byte*>(std::memchr(at, '\r', size_t(end - at)))) != nullptr;
         ++at) {
        if (++crs > crLf)
            break;
    }
    cr = crs - crLf;
    return lineEndingOf(crLf, lf, cr);
}

DetectedEncoding detectEncoding(QByteArrayView bytes, FileEncoding defaultEncoding, LineEndScan lineEnds)
{
    DetectedEncoding result;
    const Byte* const p = bytesOf(bytes);
    const qsizetype n = bytes.size();

    std::optional<FileEncoding> marked;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        marked = FileEncoding::Utf8;
        result.byteOrderMarkLength = 3;
    } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        marked = FileEncoding::Utf16Le;
        result.byteOrderMarkLength = 2;
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        marked = FileEncoding::Utf16Be;
        result.byteOrderMarkLength = 2;
    }
    const qsizetype bom = result.byteOrderMarkLength;
    const QByteArrayView window = bytes.first(std::min(n, kDeclarationWindow));

    const bool utf16 = marked == FileEncoding::Utf16Le || marked == FileEncoding::Utf16Be;
    if (utf16) {
        const QByteArray ascii = asciiOfUtf16(p + bom, window.size() - bom, marked == FileEncoding::Utf16Le);
        if (const std::optional<CharsetDeclaration> declaration = findCharsetDeclaration(ascii))
            result.declaredCharset = declaration->name;
    } else if (const std::optional<CharsetDeclaration> declaration = findCharsetDeclaration(window.sliced(bom))) {
        result.declaredCharset = declaration->name;
        result.declaredCharsetOffset = declaration->offset + bom;
    }
    if (!result.declaredCharset.isEmpty()) {
        result.declaredEncoding = encodingForCharset(result.declaredCharset);
        // Plain "utf-16" says nothing of the byte order; the mark does.
        if (utf16 && result.declaredCharset.trimmed().compare("utf-16", Qt::CaseInsensitive) == 0)
            result.declaredEncoding = marked;
    }

    if (marked) {
        result.encoding = *marked;
        result.decidedBy = EncodingEvidence::ByteOrderMark;
    } else {
        const qsizetype firstHigh = skipAscii(p, n, 0);
        if (result.declaredEncoding && declarationHolds(*result.declaredEncoding, p, n, firstHigh)) {
            result.encoding = *result.declaredEncoding;
            result.decidedBy = EncodingEvidence::Declaration;
        } else {
            const Decision decision = decideByBytes(p, n, firstHigh, defaultEncoding);
            result.encoding = decision.encoding;
            result.decidedBy = decision.evidence;
        }
    }
    result.declarationAgrees = result.declaredEncoding == result.encoding;
    if (lineEnds == LineEndScan::Yes)
        result.lineEnding = findLineEnding(bytes.sliced(bom), result.encoding);
    return result;
}

bool isConvertedEncoding(FileEncoding encoding) noexcept
{
    return encoding == FileEncoding::Iso2022Jp || encoding == FileEncoding::Utf16Le
        || encoding == FileEncoding::Utf16Be;
}

NativeTarget nativeTargetOf(FileEncoding encoding)
{
    if (!isConvertedEncoding(encoding))
        throw std::invalid_argument("nativeTargetOf: the encoding is held as its own bytes");
    return encoding == FileEncoding::Iso2022Jp ? NativeTarget::EucJp : NativeTarget::Utf8;
}

NativeText convertToNative(FileEncoding encoding, QByteArrayView fileBytes)
{
    NativeText result;
    result.target = nativeTargetOf(encoding);
    const Byte* const p = bytesOf(fileBytes);
    const qsizetype n = fileBytes.size();

    if (encoding == FileEncoding::Iso2022Jp) {
        // A kana byte becomes two; nothing else grows.
        ArraySink out(result.bytes, 2 * n);
        result.losses = decodeIso2022(p, n, out).losses;
        out.finish();
    } else {
        const bool littleEndian = encoding == FileEncoding::Utf16Le;
        const bool marked = n >= 2 && p[0] == (littleEndian ? 0xFF : 0xFE) && p[1] == (littleEndian ? 0xFE : 0xFF);
        const qsizetype bom = marked ? 2 : 0;
        // Two bytes give at most three, and an odd last byte U+FFFD's three.
        ArraySink out(result.bytes, (n - bom) / 2 * 3 + 3);
        result.losses = decodeUtf16(p + bom, n - bom, littleEndian, out);
        out.finish();
        if (!marked)
            result.losses |= RoundTripLoss::ByteOrderMarkAdded;
    }

    CompareSink compare{p, n};
    const Byte* const native = bytesOf(result.bytes);
    if (encoding == FileEncoding::Iso2022Jp)
        encodeIso2022(native, result.bytes.size(), compare);
    else
        encodeUtf16(native, result.bytes.size(), encoding == FileEncoding::Utf16Le, compare);
    result.firstChangedByte = compare.finish();
    result.roundTripExact = result.firstChangedByte < 0;
    if (result.roundTripExact) {
        // A fault that survives the round trip (a foreign escape in ASCII
        // text, a lone 8-bit byte) changes nothing on save.
        result.losses = RoundTripLoss::None;
    } else {
        if (result.losses == RoundTripLoss::None)
            result.losses = RoundTripLoss::BadSequences;
        result.changeSummary = describeLosses(result.losses);
    }
    return result;
}

QByteArray convertFromNative(FileEncoding encoding, QByteArrayView nativeBytes)
{
    nativeTargetOf(encoding); // rejects the encodings held as their own bytes
    QByteArray bytes;
    const Byte* const p = bytesOf(nativeBytes);
    const qsizetype n = nativeBytes.size();
    if (encoding == FileEncoding::Iso2022Jp) {
        // At worst every character switches sets: one ASCII byte and one
        // kanji (three bytes) become nine, plus the closing escape.
        ArraySink out(bytes, 3 * n + 3);
        encodeIso2022(p, n, out);
        out.finish();
    } else {
        // Each byte gives at most one code unit, after the byte-order mark.
        ArraySink out(bytes, 2 * n + 2);
        encodeUtf16(p, n, encoding == FileEncoding::Utf16Le, out);
        out.finish();
    }
    return bytes;
}

QString describeLosses(RoundTripLoss losses)
{
    static const struct {
        RoundTripLoss loss;
        const char16_t* text;
    } kTexts[] = {
        {RoundTripLoss::JisRoman,
         u"ESC ( J (JIS ローマ字) の部分は ESC ( B (ASCII) で保存されます (¥ と ‾ は \\ と ~ になります)。"},
        {RoundTripLoss::OldJisEscape, u"ESC $ @ (旧 JIS 漢字) は ESC $ B で保存されます。"},
        {RoundTripLoss::RedundantEscapes, u"働きのないエスケープシーケンスは保存されません。"},
        {RoundTripLoss::MissingFinalReset, u"ファイルの終わりに ESC ( B が加わります。"},
        {RoundTripLoss::BadSequences, u"文字として正しくないバイトは保存すると変わります。"},
        {RoundTripLoss::UnpairedSurrogates, u"対になっていないサロゲートは U+FFFD (\uFFFD) として保存されます。"},
        {RoundTripLoss::ByteOrderMarkAdded, u"先頭にバイト順マーク (BOM) が加わります。"},
    };
    QStringList lines;
    for (const auto& entry : kTexts) {
        if (hasLoss(losses, entry.loss))
            lines.append(QString::fromUtf16(entry.text));
    }
    return lines.join(u'\n');
}

} // namespace tw
