#include "common/TextEncoding.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>

#include <array>
#include <bitset>
#include <memory>

namespace tw {

namespace {

constexpr char16_t kInvalidUnit = 0xFFFD;

// The JIS spelling the input methods and clipboards of this platform send,
// and the spelling code page 932 has for the same character. Both encodings'
// tables hold only the second, so the first folds onto it before lookup.
char16_t foldVariant(char16_t u) noexcept
{
    switch (u) {
    case 0x301C: // 〜 WAVE DASH
        return 0xFF5E;
    case 0x2212: // − MINUS SIGN
        return 0xFF0D;
    case 0x2016: // ‖ DOUBLE VERTICAL LINE
        return 0x2225;
    case 0x00A2: // ¢
        return 0xFFE0;
    case 0x00A3: // £
        return 0xFFE1;
    case 0x00AC: // ¬
        return 0xFFE2;
    case 0x2014: // — EM DASH
        return 0x2015;
    default: return u;
    }
}

void noteUnheld(UnheldChars* unheld, qsizetype offset, char32_t codePoint)
{
    if (unheld == nullptr)
        return;
    ++unheld->count;
    if (unheld->list.size() < unheld->listLimit)
        unheld->list.append(UnheldChar{offset, codePoint});
}

void appendReference(QByteArray& out, char32_t codePoint)
{
    out.append("&#").append(QByteArray::number(quint32(codePoint))).append(';');
}

// --- EUC-JP tables, built once from ICU's converter -------------------------

constexpr int kRowCount = 94; // A1-FE
constexpr std::uint32_t kLengthShift = 24;

constexpr int eucIndex(unsigned char first, unsigned char second) noexcept
{
    return (first - 0xA1) * kRowCount + (second - 0xA1);
}

struct EucTables {
    std::array<char16_t, kRowCount * kRowCount> pair{};   // A1-FE A1-FE
    std::array<char16_t, kRowCount * kRowCount> triple{}; // 8F A1-FE A1-FE
    // The bytes for each BMP character, packed low byte last, with their
    // count above them; 0 where EUC-JP cannot hold the character.
    std::array<std::uint32_t, 0x10000> reverse{};
};

class IcuDecoder {
public:
    explicit IcuDecoder(const char* name)
    {
        UErrorCode error = U_ZERO_ERROR;
        m_converter = ucnv_open(name, &error);
        if (U_FAILURE(error)) {
            m_converter = nullptr;
            return;
        }
        // Stop on bad input instead of substituting, so an undefined
        // sequence is told apart from one that decodes to U+001A.
        ucnv_setToUCallBack(m_converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    }
    ~IcuDecoder()
    {
        if (m_converter != nullptr)
            ucnv_close(m_converter);
    }
    IcuDecoder(const IcuDecoder&) = delete;
    IcuDecoder& operator=(const IcuDecoder&) = delete;

    bool isValid() const { return m_converter != nullptr; }

    char16_t decode(const char* bytes, int n)
    {
        ucnv_reset(m_converter);
        UErrorCode error = U_ZERO_ERROR;
        UChar out[4];
        const int32_t units = ucnv_toUChars(m_converter, out, 4, bytes, n, &error);
        if (U_FAILURE(error) || units != 1)
            return kInvalidUnit;
        const char16_t u = out[0];
        if (u == 0x1A || QChar::isSurrogate(u))
            return kInvalidUnit;
        return u;
    }

private:
    UConverter* m_converter = nullptr;
};

// When several sequences decode to one character, the encoder writes the
// JIS X 0208 pair, then NEC row 13 (AD), then the IBM extensions (F9-FC),
// then JIS X 0212, then its IBM extensions (8F F3-F4), then anything else
// (user-defined rows). Lower is preferred; within a rank the lowest code.
constexpr int pairRank(unsigned char first) noexcept
{
    if ((first >= 0xA1 && first <= 0xA8) || (first >= 0xB0 && first <= 0xF4))
        return 0;
    if (first == 0xAD)
        return 1;
    if (first >= 0xF9 && first <= 0xFC)
        return 2;
    return 5;
}

constexpr int tripleRank(unsigned char second) noexcept
{
    if (second == 0xF3 || second == 0xF4)
        return 4;
    return second >= 0xF5 ? 5 : 3;
}

void offerReverse(EucTables& t, std::array<std::uint8_t, 0x10000>& rank, char16_t u, std::uint32_t bytes, int count,
                  int r)
{
    if (u == kInvalidUnit || r >= rank[u])
        return;
    t.reverse[u] = (std::uint32_t(count) << kLengthShift) | bytes;
    rank[u] = std::uint8_t(r);
}

std::unique_ptr<const EucTables> buildEucTables()
{
    auto t = std::make_unique<EucTables>();
    t->pair.fill(kInvalidUnit);
    t->triple.fill(kInvalidUnit);

    IcuDecoder decoder("EUC-JP");
    if (decoder.isValid()) {
        for (int first = 0xA1; first <= 0xFE; ++first) {
            for (int second = 0xA1; second <= 0xFE; ++second) {
                const char pair[2] = {char(first), char(second)};
                t->pair[eucIndex(first, second)] = decoder.decode(pair, 2);
                const char triple[3] = {char(0x8F), char(first), char(second)};
                t->triple[eucIndex(first, second)] = decoder.decode(triple, 3);
            }
        }
    }

    std::array<std::uint8_t, 0x10000> rank;
    rank.fill(0xFF);
    for (int b = 0; b < 0x80; ++b)
        offerReverse(*t, rank, char16_t(b), std::uint32_t(b), 1, 0);
    // Half-width katakana are U+FF61 onwards in byte order in every table.
    for (int b = 0xA1; b <= 0xDF; ++b)
        offerReverse(*t, rank, char16_t(0xFF61 + b - 0xA1), std::uint32_t(0x8E00 | b), 2, 0);
    for (int first = 0xA1; first <= 0xFE; ++first) {
        for (int second = 0xA1; second <= 0xFE; ++second) {
            const int i = eucIndex(first, second);
            offerReverse(*t, rank, t->pair[i], std::uint32_t((first << 8) | second), 2, pairRank(first));
            offerReverse(*t, rank, t->triple[i], std::uint32_t(0x8F0000 | (first << 8) | second), 3, tripleRank(first));
        }
    }
    return t;
}

const EucTables& eucTables()
{
    static const std::unique_ptr<const EucTables> tables = buildEucTables();
    return *tables;
}

// --- Display cells of Unicode characters ------------------------------------

int cellsFromIcu(char32_t c) noexcept
{
    const auto category = u_charType(UChar32(c));
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK)
        return 0;
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
    case U_EA_AMBIGUOUS: return 2;
    default: return 1;
    }
}

// The BMP in a table so that wrapping a long line does not ask ICU per
// character; the planes above are rare and asked directly.
const std::array<std::uint8_t, 0x10000>& bmpCells()
{
    static const std::unique_ptr<const std::array<std::uint8_t, 0x10000>> table = [] {
        auto built = std::make_unique<std::array<std::uint8_t, 0x10000>>();
        for (char32_t c = 0; c < 0x10000; ++c)
            (*built)[c] = std::uint8_t(cellsFromIcu(c));
        return std::unique_ptr<const std::array<std::uint8_t, 0x10000>>(std::move(built));
    }();
    return *table;
}

// --- Shift-JIS: which characters the code page holds -------------------------

// sjis::fromUnicode writes the bytes; this tells which characters it had to
// write as references. Built from the same decode table its encoder is.
const std::bitset<0x10000>& shiftJisHeld()
{
    static const std::unique_ptr<const std::bitset<0x10000>> held = [] {
        auto built = std::make_unique<std::bitset<0x10000>>();
        for (int first = 0; first < 0x100; ++first) {
            const auto lead = static_cast<unsigned char>(first);
            if (!sjis::isLeadByte(lead)) {
                const char16_t u = sjis::decodeChar(lead);
                if (u != kInvalidUnit)
                    built->set(u);
                continue;
            }
            for (int second = 0; second < 0x100; ++second) {
                const char16_t u = sjis::decodeChar(lead, static_cast<unsigned char>(second));
                if (u != kInvalidUnit)
                    built->set(u);
            }
        }
        return std::unique_ptr<const std::bitset<0x10000>>(std::move(built));
    }();
    return *held;
}

// --- Conversions -------------------------------------------------------------

template <class Rules>
QString decodeAll(QByteArrayView bytes)
{
    const char* text = bytes.data();
    const qint64 len = bytes.size();
    // A character of n bytes never needs more than n UTF-16 units.
    QString result(len, Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(result.data());
    char16_t* const begin = out;
    qint64 pos = 0;
    while (pos < len) {
        const unsigned char b = detail::byteAt(text, pos);
        if (b < 0x80) {
            *out++ = b;
            ++pos;
            continue;
        }
        const char32_t c = Rules::decode(text, len, pos);
        if (c >= 0x10000) {
            *out++ = QChar::highSurrogate(c);
            *out++ = QChar::lowSurrogate(c);
        } else {
            *out++ = char16_t(c);
        }
        pos += Rules::charLength(text, len, pos);
    }
    result.truncate(out - begin);
    return result;
}

bool hasVariant(QStringView text) noexcept
{
    for (const QChar c : text) {
        if (foldVariant(c.unicode()) != c.unicode())
            return true;
    }
    return false;
}

QByteArray shiftJisFromUnicode(QStringView text, UnheldChars* unheld)
{
    QString folded;
    if (hasVariant(text)) {
        folded = text.toString();
        for (QChar& c : folded)
            c = QChar(foldVariant(c.unicode()));
        text = folded;
    }
    QByteArray out = sjis::fromUnicode(text);
    if (unheld == nullptr)
        return out;
    const std::bitset<0x10000>& held = shiftJisHeld();
    const char16_t* p = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = p[i];
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(p[i + 1])) {
            noteUnheld(unheld, i, QChar::surrogateToUcs4(u, p[i + 1]));
            ++i;
        } else if (QChar::isSurrogate(u) || !held.test(u)) {
            noteUnheld(unheld, i, u);
        }
    }
    return out;
}

QByteArray eucJpFromUnicode(QStringView text, UnheldChars* unheld, bool withoutJisX0212 = false)
{
    const EucTables& t = eucTables();
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    QByteArray out;
    out.reserve(n * 2);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t c = QChar::surrogateToUcs4(u, p[i + 1]);
            appendReference(out, c);
            noteUnheld(unheld, i, c);
            ++i;
            continue;
        }
        std::uint32_t code = QChar::isSurrogate(u) ? 0 : t.reverse[foldVariant(u)];
        if (withoutJisX0212 && (code >> kLengthShift) == 3)
            code = 0;
        if (code == 0) {
            appendReference(out, QChar::isSurrogate(u) ? kInvalidUnit : u);
            noteUnheld(unheld, i, u);
            continue;
        }
        for (int k = int(code >> kLengthShift) - 1; k >= 0; --k)
            out.append(char((code >> (8 * k)) & 0xFF));
    }
    return out;
}

QByteArray utf8FromUnicode(QStringView text, UnheldChars* unheld)
{
    // Valid runs go through Qt's encoder; only a lone surrogate, which UTF-8
    // cannot hold, is written as a reference.
    QByteArray out;
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        if (!QChar::isSurrogate(u))
            continue;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            ++i;
            continue;
        }
        out.append(text.mid(runStart, i - runStart).toUtf8());
        appendReference(out, kInvalidUnit);
        noteUnheld(unheld, i, u);
        runStart = i + 1;
    }
    if (runStart == 0)
        return text.toUtf8();
    out.append(text.mid(runStart).toUtf8());
    return out;
}

} // namespace

QString encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::EucJp: return QStringLiteral("EUC-JP");
    case Encoding::Utf8: return QStringLiteral("UTF-8");
    case Encoding::ShiftJis: break;
    }
    return QStringLiteral("Shift_JIS");
}

namespace detail {

char32_t decodeEucJp(unsigned char first, unsigned char second, unsigned char third) noexcept
{
    if (first == 0x8E)
        return second >= 0xA1 && second <= 0xDF ? char32_t(0xFF61 + second - 0xA1) : kReplacement;
    if (first == 0x8F) {
        if (!isEucByte(second) || !isEucByte(third))
            return kReplacement;
        return eucTables().triple[eucIndex(second, third)];
    }
    if (!isEucByte(first) || !isEucByte(second))
        return kReplacement;
    return eucTables().pair[eucIndex(first, second)];
}

int unicodeCells(char32_t codePoint) noexcept
{
    if (codePoint < 0x10000)
        return bmpCells()[codePoint];
    return cellsFromIcu(codePoint);
}

const std::uint8_t* bmpCellTable() noexcept
{
    return bmpCells().data();
}

} // namespace detail

QString toUnicode(Encoding encoding, QByteArrayView bytes)
{
    return withRules(encoding, [bytes](auto rules) { return decodeAll<decltype(rules)>(bytes); });
}

QByteArray fromUnicode(Encoding encoding, QStringView text, UnheldChars* unheld)
{
    switch (encoding) {
    case Encoding::EucJp: return eucJpFromUnicode(text, unheld);
    case Encoding::Utf8: return utf8FromUnicode(text, unheld);
    case Encoding::ShiftJis: break;
    }
    return shiftJisFromUnicode(text, unheld);
}

QByteArray fromUnicodeForIso2022Jp(QStringView text, UnheldChars* unheld)
{
    return eucJpFromUnicode(text, unheld, true);
}

} // namespace tw
