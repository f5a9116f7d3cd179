#include "tags/CsvFile.h"

#include "common/FileBytes.h"
#include "common/FileWriter.h"
#include "common/IniFile.h"
#include "common/ShiftJis.h"

#include <QCollator>
#include <QDate>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <string>

namespace tw {

// ---------------------------------------------------------------------------
// Errors

namespace {

QString quoted(QByteArrayView text)
{
    return QLatin1Char('\'') + sjis::toUnicode(text) + QLatin1Char('\'');
}

} // namespace

ConvertError ConvertError::notInteger(QByteArrayView text)
{
    return ConvertError(QStringLiteral("%1 は整数ではありません。").arg(quoted(text)));
}

ConvertError ConvertError::notFloat(QByteArrayView text)
{
    return ConvertError(QStringLiteral("%1 は浮動小数点数ではありません。").arg(quoted(text)));
}

ConvertError ConvertError::notDate(QByteArrayView text)
{
    return ConvertError(QStringLiteral("%1 は日付ではありません。").arg(quoted(text)));
}

ConvertError ConvertError::notTime(QByteArrayView text)
{
    return ConvertError(QStringLiteral("%1 は時刻ではありません。").arg(quoted(text)));
}

ConvertError ConvertError::notDateTime(QByteArrayView text)
{
    return ConvertError(QStringLiteral("%1 は日付時刻ではありません。").arg(quoted(text)));
}

ConvertError ConvertError::outOfRange(QByteArrayView text)
{
    return ConvertError(QStringLiteral("%1 は範囲外の値です。").arg(quoted(text)));
}

CsvRangeError CsvRangeError::cellPosition(qint64 col, qint64 row, qint64 lastCol, qint64 lastRow)
{
    return CsvRangeError(
        QStringLiteral("%1：%2\rｾﾙ位置が範囲(0 - %3：0 - %4)を超えました").arg(col).arg(row).arg(lastCol).arg(lastRow));
}

CsvRangeError CsvRangeError::columnNumber(qint64 col, qint64 lastCol)
{
    return CsvRangeError(QStringLiteral("%1\r項目数の範囲(0 - %2)外です").arg(col).arg(lastCol));
}

CsvRangeError CsvRangeError::numberRange(qint64 value)
{
    return CsvRangeError(QStringLiteral("%1\rNumber範囲外です").arg(value));
}

// ---------------------------------------------------------------------------
// Characters, fields and texts

namespace {

using ByteSet = std::bitset<256>;

constexpr char kCtrlZ = 0x1A;
constexpr qsizetype kProfileValueMax = 255;
// Every cell of a typed table takes a slot, even an empty one, so a single
// wide line over many short ones could ask for more memory than the machine
// has. A table beyond this (hundreds of megabytes) is refused as unreadable.
constexpr qint64 kMaxTypedCells = 8'000'000;

inline unsigned char byteAt(QByteArrayView v, qsizetype i) noexcept
{
    return static_cast<unsigned char>(v[i]);
}

// 2 for a lead byte with a byte after it, else 1: a lead byte that ends the
// text stands alone.
inline qsizetype charLen(QByteArrayView v, qsizetype i) noexcept
{
    return sjis::isLeadByte(byteAt(v, i)) && i + 1 < v.size() ? 2 : 1;
}

// The one-byte characters of a setting. Only those can be quotes, separators
// or removed characters: a lead byte always begins a character of two bytes
// (or is a broken character at the end of a line), so it never matches.
ByteSet singleByteChars(QByteArrayView s)
{
    ByteSet set;
    for (qsizetype i = 0; i < s.size(); i += charLen(s, i)) {
        if (!sjis::isLeadByte(byteAt(s, i)))
            set.set(byteAt(s, i));
    }
    return set;
}

QByteArray firstChar(const QByteArray& s)
{
    return s.isEmpty() ? QByteArray() : s.left(charLen(s, 0));
}

// A blank is a byte up to 32 or the full-width space; returns its length, 0
// when the character at i is no blank.
inline qsizetype blankLen(QByteArrayView v, qsizetype i) noexcept
{
    if (byteAt(v, i) <= 32)
        return 1;
    if (byteAt(v, i) == 0x81 && i + 1 < v.size() && byteAt(v, i + 1) == 0x40)
        return 2;
    return 0;
}

QByteArrayView trimLeft(QByteArrayView v) noexcept
{
    qsizetype i = 0;
    while (i < v.size()) {
        const qsizetype n = blankLen(v, i);
        if (n == 0)
            break;
        i += n;
    }
    return v.sliced(i);
}

// Needs a forward scan: a byte of value 0x40 at the end may be the second
// half of some other character, not of a full-width space.
QByteArrayView trimRight(QByteArrayView v) noexcept
{
    qsizetype keep = 0;
    for (qsizetype i = 0; i < v.size();) {
        const qsizetype n = charLen(v, i);
        if (blankLen(v, i) == 0)
            keep = i + n;
        i += n;
    }
    return v.first(keep);
}

QByteArrayView trimBlanks(QByteArrayView v) noexcept
{
    return trimRight(trimLeft(v));
}

struct Field {
    qsizetype begin;
    qsizetype end;
};

// Quote characters keep their place in the field; with grouping on they only
// switch whether a separator counts. An empty line has no field at all, a
// line ending in a separator has an empty last one.
std::vector<Field> splitFields(QByteArrayView line, const ByteSet& quote, const ByteSet& sep, bool grouping)
{
    std::vector<Field> fields;
    if (line.isEmpty())
        return fields;
    bool inside = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size();) {
        const unsigned char b = byteAt(line, i);
        const qsizetype n = charLen(line, i);
        if (n == 1 && !sjis::isLeadByte(b)) {
            if (quote[b]) {
                if (grouping)
                    inside = !inside;
            } else if (sep[b] && (!grouping || !inside)) {
                fields.push_back({start, i});
                start = i + 1;
            }
        }
        i += n;
    }
    fields.push_back({start, line.size()});
    return fields;
}

QByteArrayView fieldText(QByteArrayView line, const Field& f)
{
    return line.sliced(f.begin, f.end - f.begin);
}

// Case-insensitive for ASCII letters only.
bool equalsNoCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

QByteArray padded(const QByteArray& text, int width, bool left)
{
    if (text.size() >= width)
        return text;
    const QByteArray pad(width - text.size(), ' ');
    return left ? text + pad : pad + text;
}

// ---------------------------------------------------------------------------
// Numbers

// Optional sign, digits, optional fraction, optional exponent, nothing else;
// at least one digit in the mantissa.
bool isDecimalNumber(QByteArrayView t) noexcept
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < n && (t[i] == '+' || t[i] == '-'))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == n;
}

// The value of a decimal number; nothing when the text is no number or its
// value lies outside what an extended float holds.
std::optional<long double> parseFloat(QByteArrayView text)
{
    QByteArrayView t = trimBlanks(text);
    if (!isDecimalNumber(t))
        return std::nullopt;
    if (t.front() == '+')
        t = t.sliced(1); // from_chars takes no plus sign
    long double value = 0;
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Decimal with an optional sign, blanks allowed around it, 32 bits.
std::optional<qint32> parseInt32(QByteArrayView text)
{
    const QByteArrayView t = trimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    if (i == t.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
        value = value * 10 + (t[i] - '0');
        if (value > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

QByteArray charsOf(long double value, std::optional<int> fixedDecimals)
{
    // The widest text: 4933 integral digits of the largest extended value
    // plus 255 decimals, or the 4950-odd places of the smallest.
    std::string buf(6000, '\0');
    for (;;) {
        const auto r = fixedDecimals
            ? std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, *fixedDecimals)
            : std::to_chars(buf.data(), buf.data() + buf.size(), value);
        if (r.ec == std::errc())
            return QByteArray(buf.data(), r.ptr - buf.data());
        buf.resize(buf.size() * 2);
    }
}

// Digits after the point in the shortest fixed-point form of the value.
int shortestDecimals(long double value)
{
    std::string buf(6000, '\0');
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    if (r.ec != std::errc())
        return 255;
    const std::string_view s(buf.data(), r.ptr - buf.data());
    const auto dot = s.find('.');
    return dot == std::string_view::npos ? 0 : int(std::min<size_t>(s.size() - dot - 1, 255));
}

// ---------------------------------------------------------------------------
// Dates and times: days since 1899-12-30 plus the fraction of the day.

const qint64 kDayZero = QDate(1899, 12, 30).toJulianDay();

// One to nine digits: longer numbers are never valid parts of a date or time
// and would only risk overflow.
std::optional<int> smallNumber(QByteArrayView t)
{
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Splits at every `sep`; nothing when there are not 2 or 3 parts, all numbers.
std::optional<std::vector<int>> numbersSeparatedBy(QByteArrayView t, char sep, bool allowTwo)
{
    std::vector<int> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t[i] == sep) {
            const auto v = smallNumber(t.sliced(start, i - start));
            if (!v || parts.size() == 3)
                return std::nullopt;
            parts.push_back(*v);
            start = i + 1;
        }
    }
    if (parts.size() == 3 || (allowTwo && parts.size() == 2))
        return parts;
    return std::nullopt;
}

enum class Marker { None, AM, PM };

// Takes a trailing " AM" or " PM" (any case) off the text.
Marker stripMarker(QByteArrayView& t)
{
    if (t.size() < 3 || t[t.size() - 3] != ' ')
        return Marker::None;
    const QByteArrayView m = t.last(2);
    if (equalsNoCase(m, "AM")) {
        t.chop(3);
        return Marker::AM;
    }
    if (equalsNoCase(m, "PM")) {
        t.chop(3);
        return Marker::PM;
    }
    return Marker::None;
}

// A date is year, month and day in that order. A year of one or two digits
// is taken in 2000-2099, so that the two-digit form written without
// CsvFourDigitYears reads back as this century.
std::optional<qint64> parseDate(QByteArrayView t, char dateSep)
{
    const auto parts = numbersSeparatedBy(t, dateSep, false);
    if (!parts)
        return std::nullopt;
    const qsizetype yearDigits = t.indexOf(dateSep);
    int year = (*parts)[0];
    if (yearDigits <= 2)
        year += 2000;
    if (year < 1 || year > 9999)
        return std::nullopt;
    const QDate d(year, (*parts)[1], (*parts)[2]);
    if (!d.isValid())
        return std::nullopt;
    return d.toJulianDay() - kDayZero;
}

// "h:m:s" or "h:m", with an optional " AM" or " PM"; the fraction of the day.
std::optional<double> parseTime(QByteArrayView t)
{
    const Marker marker = stripMarker(t);
    const auto parts = numbersSeparatedBy(t, ':', true);
    if (!parts)
        return std::nullopt;
    int h = (*parts)[0];
    const int m = (*parts)[1];
    const int s = parts->size() == 3 ? (*parts)[2] : 0;
    if (m > 59 || s > 59)
        return std::nullopt;
    if (marker == Marker::None) {
        if (h > 23)
            return std::nullopt;
    } else {
        if (h > 12)
            return std::nullopt;
        if (marker == Marker::AM && h == 12)
            h = 0;
        else if (marker == Marker::PM && h < 12)
            h += 12;
    }
    return (h * 3600 + m * 60 + s) / 86400.0;
}

// A date column takes a date or a date and time, a time column a time or a
// date and time, a time-stamp column any of the three: type inference merges
// such columns, and what it merged must convert.
std::optional<double> parseDateTime(QByteArrayView text, ColumnType type, char dateSep)
{
    QByteArrayView t = trimBlanks(text);
    if (t.isEmpty())
        return std::nullopt;
    // At most two blanks in a date (when the separator is one), one before
    // the time and one before AM/PM: more cannot be a date or time, and the
    // limit keeps the search for the split linear.
    if (t.count(' ') <= 4) {
        for (qsizetype p = t.indexOf(' '); p >= 0; p = t.indexOf(' ', p + 1)) {
            const auto d = parseDate(t.first(p), dateSep);
            const auto tm = d ? parseTime(t.sliced(p + 1)) : std::nullopt;
            if (d && tm)
                return double(*d) + *tm;
        }
    }
    if (type != ColumnType::Time) {
        QByteArrayView dateOnly = t;
        stripMarker(dateOnly); // a date may carry AM/PM; it says nothing
        if (const auto d = parseDate(dateOnly, dateSep))
            return double(*d);
    }
    if (type != ColumnType::Date) {
        if (const auto tm = parseTime(t))
            return *tm;
    }
    return std::nullopt;
}

QByteArray formatDate(qint64 days, bool fourDigitYear, char sep)
{
    const QDate d = QDate::fromJulianDay(kDayZero + days);
    char buf[32];
    if (fourDigitYear)
        std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", d.year(), sep, d.month(), sep, d.day());
    else
        std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", d.year() % 100, sep, d.month(), sep, d.day());
    return buf;
}

QByteArray formatTime(int seconds, bool hours24)
{
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char buf[32];
    if (hours24)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d %s", h % 12 == 0 ? 12 : h % 12, m, s, h < 12 ? "AM" : "PM");
    return buf;
}

// ---------------------------------------------------------------------------
// Type inference

bool looksLikeDate(QByteArrayView t, char dateSep)
{
    stripMarker(t);
    return numbersSeparatedBy(t, dateSep, false).has_value();
}

bool looksLikeTime(QByteArrayView t)
{
    stripMarker(t);
    return numbersSeparatedBy(t, ':', false).has_value();
}

bool looksLikeTimeStamp(QByteArrayView t, char dateSep)
{
    if (t.count(' ') > 4)
        return false;
    for (qsizetype p = t.indexOf(' '); p >= 0; p = t.indexOf(' ', p + 1)) {
        if (numbersSeparatedBy(t.first(p), dateSep, false) && looksLikeTime(t.sliced(p + 1)))
            return true;
    }
    return false;
}

CsvColumn inferColumn(QByteArrayView raw, const ByteSet& quote, char dateSep)
{
    CsvColumn c;
    const QByteArrayView t = trimBlanks(raw);
    if (t.isEmpty() || (charLen(t, 0) == 1 && !sjis::isLeadByte(byteAt(t, 0)) && quote[byteAt(t, 0)]))
        return c;
    if (const auto v = parseFloat(t); v && !(t.front() == '0' && *v != 0)) {
        if (*v == std::floor(*v)) {
            c.dataType = *v >= -32768 && *v <= 32767 ? ColumnType::Number : ColumnType::LongInt;
        } else {
            c.dataType = ColumnType::Float;
            c.decimals = quint8(shortestDecimals(*v));
        }
        return c;
    }
    if (t.size() == 1 && QByteArrayView("TtFf").contains(t.front()))
        c.dataType = ColumnType::Bool;
    else if (looksLikeTimeStamp(t, dateSep))
        c.dataType = ColumnType::TimeStamp;
    else if (looksLikeDate(t, dateSep))
        c.dataType = ColumnType::Date;
    else if (looksLikeTime(t))
        c.dataType = ColumnType::Time;
    return c;
}

// A fixed-width cell: the column's bytes of the line, as they fall (the
// format counts bytes, so a character across a boundary is cut), without the
// blanks that pad them.
QByteArray fixedCell(QByteArrayView line, const CsvColumn& c)
{
    if (c.offset >= line.size())
        return {};
    return trimBlanks(line.sliced(c.offset).first(std::min<qsizetype>(c.width, line.size() - c.offset))).toByteArray();
}

quint16 clamp16(qsizetype v)
{
    return quint16(std::min<qsizetype>(v, 0xFFFF));
}

// ---------------------------------------------------------------------------
// Sorting

// Text order of the user's locale, where a lower-case letter sorts just
// before its capital. Without a locale of its own (C, POSIX) the machine
// sorts as a Japanese one would.
class TextOrder {
public:
    TextOrder()
    {
        QLocale locale;
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::Japanese, QLocale::Japan);
        m_cased = QCollator(locale);
        m_cased.setCaseSensitivity(Qt::CaseSensitive);
        m_caseless = QCollator(locale);
        m_caseless.setCaseSensitivity(Qt::CaseInsensitive);
    }

    int compare(const QString& a, const QString& b) const
    {
        if (const int c = m_caseless.compare(a, b))
            return c;
        return settleCase(a, b);
    }

    // The caseless part of compare(), made once per text: comparing two of
    // these gives what the collator would.
    QCollatorSortKey caselessKey(const QString& text) const { return m_caseless.sortKey(text); }

    // compare() for two texts whose caseless keys are equal.
    int settleCase(const QString& a, const QString& b) const
    {
        // Equal but for case or finer marks. Some locales (Danish) put the
        // capital first; settle a difference of case here so every locale
        // puts the small letter first.
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (a[i] == b[i])
                continue;
            if (a[i].toLower() == b[i].toLower() && a[i].isLower() != b[i].isLower())
                return a[i].isLower() ? -1 : 1;
            break;
        }
        return m_cased.compare(a, b);
    }

private:
    QCollator m_cased;
    QCollator m_caseless;
};

} // namespace

void prepareTextOrder()
{
    // The first use opens the locale's collation in ICU, which keeps it for
    // every later collator of that locale in the process.
    const TextOrder order;
    (void)order.compare(QStringLiteral("a"), QStringLiteral("A"));
}

// One cell as the sort sees it, made once per sort.
struct CsvFile::SortKey {
    bool hasValue = false;
    QString text;           // ColumnType::Char
    long double number = 0; // every other type
};

namespace {

CsvFile::SortKey sortKeyOf(const CsvValue& value)
{
    CsvFile::SortKey k;
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                k.hasValue = true;
                k.text = sjis::toUnicode(v);
            } else {
                k.hasValue = true;
                k.number = static_cast<long double>(v);
            }
        },
        value);
    return k;
}

} // namespace

// ---------------------------------------------------------------------------
// The component

struct CsvFile::Syntax {
    ByteSet quote;
    ByteSet sep;
    ByteSet del;
    bool grouping = false;
    bool delStr = false;
    bool ltrim = false;
    bool rtrim = false;

    // The cleaned text of a field: removed characters first, then blanks.
    // Between quotes, a removed quote character written twice stands for
    // itself and is kept once: that is how a text with quotes in it is
    // written. Outside quotes there is no such pair: "" is an empty field.
    QByteArray clean(QByteArrayView raw) const
    {
        QByteArray out;
        if (delStr) {
            out.reserve(raw.size());
            bool inside = false;
            for (qsizetype i = 0; i < raw.size();) {
                const qsizetype n = charLen(raw, i);
                const unsigned char b = byteAt(raw, i);
                const bool single = n == 1 && !sjis::isLeadByte(b);
                if (single && grouping && quote[b]) {
                    if (inside && del[b] && i + 1 < raw.size() && byteAt(raw, i + 1) == b) {
                        out.append(char(b));
                        i += 2;
                        continue;
                    }
                    inside = !inside;
                }
                if (!single || !del[b])
                    out.append(raw.sliced(i, n));
                i += n;
            }
        } else {
            out = raw.toByteArray();
        }
        QByteArrayView v = out;
        if (ltrim)
            v = trimLeft(v);
        if (rtrim)
            v = trimRight(v);
        return v.size() == out.size() ? out : v.toByteArray();
    }
};

// A text cell as written: between two of the first quote character, every
// quote character in it doubled, so that it neither ends the quotes nor
// lets a separator in it split the field.
QByteArray CsvFile::quotedField(const QByteArray& text) const
{
    const QByteArray quote = firstChar(m_delimiter);
    if (!flags.testFlag(CsvQuoted))
        return quote + text + quote;
    const ByteSet quotes = singleByteChars(m_delimiter);
    QByteArray out;
    out.reserve(text.size() + 2 * quote.size());
    out += quote;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = charLen(text, i);
        if (n == 1 && !sjis::isLeadByte(byteAt(text, i)) && quotes[byteAt(text, i)])
            out += text[i];
        out += QByteArrayView(text).sliced(i, n);
        i += n;
    }
    out += quote;
    return out;
}

CsvFile::Syntax CsvFile::syntax() const
{
    Syntax s;
    s.quote = singleByteChars(m_delimiter);
    s.sep = singleByteChars(m_separator);
    s.del = singleByteChars(removedChars);
    s.grouping = flags.testFlag(CsvQuoted);
    s.delStr = flags.testFlag(CsvRemoveChars);
    s.ltrim = flags.testFlag(CsvTrimLeft);
    s.rtrim = flags.testFlag(CsvTrimRight);
    return s;
}

void CsvFile::setDelimiter(const QByteArray& value)
{
    m_delimiter = value.isEmpty() ? QByteArray("\"") : value;
}

void CsvFile::setSeparator(const QByteArray& value)
{
    m_separator = value.isEmpty() ? QByteArray(",") : value;
}

int CsvFile::rowCount() const noexcept
{
    if (m_mode == Mode::Raw)
        return int(m_rawLines.size());
    return m_columns.empty() ? 0 : int(m_columns.front().values.size());
}

void CsvFile::checkPosition(qint64 col, qint64 row) const
{
    if (col < 0 || col >= colCount() || row < 0 || row >= rowCount())
        throw CsvRangeError::cellPosition(col, row, colCount() - 1, rowCount() - 1);
}

void CsvFile::clearColumns()
{
    m_columns.clear();
    m_columnNames.clear();
    m_mode = Mode::Raw;
    flags.setFlag(CsvFixedWidth, false);
}

// ---------------------------------------------------------------------------
// Loading

void CsvFile::readLines(const QString& fileName)
{
    const QByteArray text = readUpToNul(fileName);

    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start));
        i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        start = i;
    }
    if (start < text.size())
        lines.append(text.sliced(start));

    // An end-of-file mark left by old editors is no data.
    if (!lines.isEmpty() && lines.last().endsWith(kCtrlZ)) {
        QByteArray last = lines.takeLast();
        last.chop(1);
        if (!last.isEmpty())
            lines.append(last);
    }
    m_rawLines = std::move(lines);
}

// The disk is read again even when the name is the one loaded last: the
// table then always shows the file as it is now, never an older reading.
// A failed load leaves an empty table rather than a half-converted one.
void CsvFile::loadFromFile(const QString& fileName)
{
    clearColumns();
    m_modified = false;
    if (fileName.isEmpty()) {
        m_rawLines.clear();
        return;
    }
    try {
        readLines(fileName);
        m_loadedFileName = fileName;
        int fromSchema = 0;
        if (flags.testFlag(CsvLoadSchema))
            fromSchema = readSchema();
        if (fromSchema == 0)
            analyseColumns();
        if (!flags.testFlag(CsvKeepRaw)) {
            if (qint64(m_rawLines.size()) * qint64(m_columns.size()) > kMaxTypedCells)
                throw FileError::cannotOpen(
                    fileName,
                    QStringLiteral("表が大きすぎます（%1 行 × %2 列）。").arg(m_rawLines.size()).arg(m_columns.size()));
            convertToTyped();
        }
    } catch (...) {
        clearColumns();
        m_rawLines.clear();
        m_loadedFileName.clear();
        throw;
    }
}

int CsvFile::readSchema()
{
    if (m_loadedFileName.isEmpty())
        return 0;
    clearColumns();

    const QString full = QFileInfo(m_loadedFileName).absoluteFilePath();
    const qsizetype slash = full.lastIndexOf(QLatin1Char('/'));
    const QString name = full.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot >= 0 ? name.left(dot) : name;
    const IniFile ini(full.left(slash + 1) + base + QStringLiteral(".SCH"));
    const QByteArray section = sjis::fromUnicode(base);

    // The profile reader hands out at most 255 bytes; a character that would
    // be cut in two goes whole.
    auto read = [&](const QByteArray& key, const QByteArray& def = {}) {
        QByteArray v = ini.readString(section, key, def);
        if (v.size() > kProfileValueMax) {
            qsizetype end = 0;
            while (end < v.size() && end + charLen(v, end) <= kProfileValueMax)
                end += charLen(v, end);
            v.truncate(end);
        }
        return v;
    };
    // A key that is there but empty leaves the character as it was.
    auto replaceFirst = [](const QByteArray& setting, const QByteArray& value) {
        const QByteArray c = firstChar(value);
        return c.isEmpty() ? setting : c + setting.mid(firstChar(setting).size());
    };

    const QByteArray fileType = read("Filetype");
    if (fileType.isEmpty())
        return 0;
    if (equalsNoCase(fileType, "Fixed")) {
        flags.setFlag(CsvFixedWidth, true);
    } else {
        flags.setFlag(CsvFixedWidth, false);
        m_delimiter = replaceFirst(m_delimiter, read("Delimiter", firstChar(m_delimiter)));
        removedChars = m_delimiter;
        m_separator = replaceFirst(m_separator, read("Separator", firstChar(m_separator)));
    }

    static const char* const typeNames[] = {"Char", "Bool", "LongInt", "Number", "Float", "Date", "Time", "TimeStamp"};
    ByteSet quote, comma;
    quote.set('"');
    comma.set(',');
    for (int i = 1; i <= 255; ++i) {
        const QByteArray value = read("Field" + QByteArray::number(i));
        if (value.isEmpty())
            break;
        const std::vector<Field> pieces = splitFields(value, quote, comma, true);
        auto piece = [&](size_t k) { return k < pieces.size() ? fieldText(value, pieces[k]) : QByteArrayView(); };
        auto number = [&](size_t k, int max) {
            const auto v = parseInt32(piece(k));
            if (!v)
                throw ConvertError::notInteger(piece(k));
            if (*v < 0 || *v > max)
                throw ConvertError::outOfRange(piece(k));
            return *v;
        };

        m_columnNames.append(piece(0).toByteArray());
        CsvColumn c;
        const QByteArrayView typeName = trimBlanks(piece(1));
        for (int t = 0; t < 8; ++t) {
            if (equalsNoCase(typeName, typeNames[t]))
                c.dataType = ColumnType(t);
        }
        c.width = quint16(number(2, 0xFFFF));
        if (c.dataType == ColumnType::Float)
            c.decimals = quint8(number(3, 0xFF));
        c.offset = quint16(number(4, 0xFFFF));
        m_columns.push_back(std::move(c));
    }
    return int(m_columnNames.size());
}

void CsvFile::analyseColumns()
{
    if (flags.testFlag(CsvFixedWidth))
        return;
    if (m_rawLines.isEmpty()) {
        clearColumns();
        return;
    }
    const ByteSet quote = singleByteChars(m_delimiter);
    const ByteSet sep = singleByteChars(m_separator);
    const bool grouping = flags.testFlag(CsvQuoted);
    for (const QByteArray& line : std::as_const(m_rawLines)) {
        const std::vector<Field> fields = splitFields(line, quote, sep, grouping);
        for (size_t j = 0; j < fields.size(); ++j) {
            const QByteArrayView raw = fieldText(line, fields[j]);
            CsvColumn cand = inferColumn(raw, quote, dateSeparator);
            cand.width = clamp16(raw.size());
            cand.offset = clamp16(fields[j].begin);
            if (j == m_columns.size()) {
                m_columns.push_back(std::move(cand));
                continue;
            }
            if (raw.isEmpty())
                continue;
            CsvColumn& c = m_columns[j];
            if (c.dataType > cand.dataType && c.dataType != ColumnType::Float) {
                c.dataType = cand.dataType;
                c.width = cand.width;
                c.decimals = cand.decimals;
            } else {
                c.width = std::max(c.width, cand.width);
                c.decimals = c.dataType == ColumnType::Float ? std::max(c.decimals, cand.decimals) : quint8(0);
            }
        }
    }
}

namespace {

// How a cell's raw text becomes its value while loading. Integers take the
// text before the first point, empty as 0, a ColumnType::Number keeping its low 16 bits;
// an empty float is 0; an empty date or time is no value, so a short row
// reads back empty rather than as 1899-12-30.
CsvValue convertLoaded(const CsvColumn& column, const QByteArray& text, char dateSep)
{
    switch (column.dataType) {
    case ColumnType::Char: return text.isEmpty() ? CsvValue() : CsvValue(text);
    case ColumnType::Bool: return text.startsWith('T') || text.startsWith('t');
    case ColumnType::LongInt:
    case ColumnType::Number: {
        QByteArrayView whole = text;
        if (const qsizetype dot = whole.indexOf('.'); dot >= 0)
            whole = whole.first(dot);
        if (whole.isEmpty())
            whole = "0";
        const auto v = parseInt32(whole);
        if (!v)
            throw ConvertError::notInteger(whole);
        if (column.dataType == ColumnType::Number)
            return qint16(quint16(quint32(*v)));
        return *v;
    }
    case ColumnType::Float: {
        if (trimBlanks(text).isEmpty())
            return 0.0L;
        const auto v = parseFloat(text);
        if (!v)
            throw ConvertError::notFloat(text);
        return *v;
    }
    case ColumnType::Date:
    case ColumnType::Time:
    case ColumnType::TimeStamp: {
        if (trimBlanks(text).isEmpty())
            return {};
        const auto v = parseDateTime(text, column.dataType, dateSep);
        if (!v) {
            if (column.dataType == ColumnType::Date)
                throw ConvertError::notDate(text);
            if (column.dataType == ColumnType::Time)
                throw ConvertError::notTime(text);
            throw ConvertError::notDateTime(text);
        }
        return *v;
    }
    }
    return {};
}

} // namespace

void CsvFile::convertToTyped()
{
    const Syntax syn = syntax();
    const bool fixed = flags.testFlag(CsvFixedWidth);
    for (CsvColumn& c : m_columns) {
        c.values.clear();
        c.values.reserve(m_rawLines.size());
    }
    // Row by row, so each line is split once for all its cells.
    for (const QByteArray& line : std::as_const(m_rawLines)) {
        const std::vector<Field> fields =
            fixed ? std::vector<Field>() : splitFields(line, syn.quote, syn.sep, syn.grouping);
        for (size_t j = 0; j < m_columns.size(); ++j) {
            CsvColumn& c = m_columns[j];
            QByteArray text;
            if (fixed)
                text = fixedCell(line, c);
            else if (j < fields.size())
                text = syn.clean(fieldText(line, fields[j]));
            c.values.push_back(convertLoaded(c, text, dateSeparator));
        }
    }
    m_mode = Mode::Typed;
}

// ---------------------------------------------------------------------------
// Cells

QByteArray CsvFile::rawCell(const Syntax& syn, int col, int row) const
{
    const QByteArray& line = m_rawLines[row];
    const CsvColumn& c = m_columns[col];
    if (flags.testFlag(CsvFixedWidth))
        return fixedCell(line, c);
    const std::vector<Field> fields = splitFields(line, syn.quote, syn.sep, syn.grouping);
    return size_t(col) < fields.size() ? syn.clean(fieldText(line, fields[col])) : QByteArray();
}

// The cell's text without the onGetText handler and without range check.
QByteArray CsvFile::currentText(int col, int row) const
{
    const CsvColumn& c = m_columns[col];
    if (m_mode == Mode::Raw) {
        QByteArray text = rawCell(syntax(), col, row);
        // A text that is no number is shown as it stands: reading a cell
        // never fails on its contents.
        if (flags.testFlag(CsvShortestNumbers)
            && (c.dataType == ColumnType::LongInt || c.dataType == ColumnType::Number
                || c.dataType == ColumnType::Float)
            && text.contains('.')) {
            if (const auto v = parseFloat(text))
                text = charsOf(*v, std::nullopt);
        }
        return text;
    }
    return textOf(c, c.values[row]);
}

QByteArray CsvFile::textOf(const CsvColumn& c, const CsvValue& value) const
{
    return std::visit(
        [&](const auto& v) -> QByteArray {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return {};
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                return v;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "T" : "F";
            } else if constexpr (std::is_same_v<T, qint32> || std::is_same_v<T, qint16>) {
                return QByteArray::number(v);
            } else if constexpr (std::is_same_v<T, long double>) {
                return charsOf(v, flags.testFlag(CsvShortestNumbers) ? std::nullopt : std::optional<int>(c.decimals));
            } else {
                qint64 days = qint64(std::floor(v));
                qint64 seconds = std::llround((v - double(days)) * 86400.0);
                if (seconds >= 86400) {
                    ++days;
                    seconds -= 86400;
                }
                const QByteArray date = formatDate(days, flags.testFlag(CsvFourDigitYears), dateSeparator);
                const QByteArray time = formatTime(int(seconds), flags.testFlag(Csv24HourTime));
                if (c.dataType == ColumnType::Date)
                    return date;
                if (c.dataType == ColumnType::Time)
                    return time;
                return date + ' ' + time;
            }
        },
        value);
}

QByteArray CsvFile::cellText(int col, int row) const
{
    QByteArray text = currentText(col, row);
    if (onGetText)
        onGetText(*this, col, row, m_columns[col], text);
    return text;
}

QByteArray CsvFile::cell(int col, int row) const
{
    checkPosition(col, row);
    return cellText(col, row);
}

// The value a text stores when set by a caller: stricter than loading, an
// integer must be all of the text and the empty text is no integer.
CsvValue CsvFile::toValueForSet(const CsvColumn& column, const QByteArray& text) const
{
    switch (column.dataType) {
    case ColumnType::LongInt:
    case ColumnType::Number: {
        const auto v = parseInt32(text);
        if (!v)
            throw ConvertError::notInteger(text);
        if (column.dataType == ColumnType::LongInt)
            return *v;
        if (*v < -32768 || *v > 32767)
            throw CsvRangeError::numberRange(*v);
        return qint16(*v);
    }
    default: return convertLoaded(column, text, dateSeparator);
    }
}

void CsvFile::setCell(int col, int row, const QByteArray& newText)
{
    checkPosition(col, row);
    if (newText == currentText(col, row))
        return;
    QByteArray text = newText;
    if (onSetText) {
        onSetText(*this, col, row, m_columns[col], text);
        checkPosition(col, row); // the handler may have changed the table
    }
    if (m_mode == Mode::Typed)
        m_columns[col].values[row] = toValueForSet(m_columns[col], text);
    else
        setRawCell(col, row, text);
    m_modified = true;
}

// A raw table is edited in its lines: the cell's field is replaced by the
// text as saveToFile would write it, so it reads back as a typed cell would.
void CsvFile::setRawCell(int col, int row, const QByteArray& text)
{
    const CsvColumn& c = m_columns[col];
    const QByteArray written = textOf(c, toValueForSet(c, text));

    QByteArray& line = m_rawLines[row];
    if (flags.testFlag(CsvFixedWidth)) {
        const QByteArray cell = padded(written, c.width, c.dataType == ColumnType::Char);
        if (line.size() < c.offset)
            line.append(QByteArray(c.offset - line.size(), ' '));
        line.replace(c.offset, std::min<qsizetype>(c.width, line.size() - c.offset), cell);
        return;
    }
    const QByteArray field = c.dataType == ColumnType::Char ? quotedField(written) : written;
    const Syntax syn = syntax();
    const std::vector<Field> fields = splitFields(line, syn.quote, syn.sep, syn.grouping);
    if (size_t(col) < fields.size()) {
        line.replace(fields[col].begin, fields[col].end - fields[col].begin, field);
        return;
    }
    const qsizetype missing = fields.empty() ? col : col - qsizetype(fields.size()) + 1;
    line += firstChar(m_separator).repeated(missing) + field;
}

const QList<QByteArray>& CsvFile::column(int col)
{
    checkPosition(col, 0);
    m_scratch.clear();
    const int rows = rowCount();
    m_scratch.reserve(rows);
    for (int r = 0; r < rows; ++r)
        m_scratch.append(cellText(col, r));
    return m_scratch;
}

// ---------------------------------------------------------------------------
// Rows

int CsvFile::addRow()
{
    const int count = rowCount();
    if (m_mode == Mode::Typed) {
        for (CsvColumn& c : m_columns)
            c.values.emplace_back();
    } else {
        m_rawLines.append(QByteArray());
    }
    m_modified = true;
    return count;
}

int CsvFile::addRow(const QList<QByteArray>& values)
{
    const int row = addRow();
    setRow(row, values);
    return row;
}

void CsvFile::setRow(int row, const QList<QByteArray>& values)
{
    checkPosition(0, row);
    for (int i = 0; i < colCount(); ++i)
        setCell(i, row, i < values.size() ? values[i] : QByteArray());
}

void CsvFile::deleteRow(int row)
{
    checkPosition(0, row);
    if (m_mode == Mode::Typed) {
        for (CsvColumn& c : m_columns)
            c.values.erase(c.values.begin() + row);
    } else {
        m_rawLines.removeAt(row);
    }
    m_modified = true;
}

void CsvFile::exchangeRows(int a, int b)
{
    if (a == b)
        return;
    if (m_mode == Mode::Typed) {
        for (CsvColumn& c : m_columns)
            std::swap(c.values[a], c.values[b]);
    } else {
        m_rawLines.swapItemsAt(a, b);
    }
}

std::vector<std::vector<CsvFile::SortKey>> CsvFile::sortKeys(const QList<int>& keyColumns) const
{
    for (int k : keyColumns) {
        const qint64 col = std::abs(qint64(k)) - 1;
        if (col < 0 || col >= colCount())
            throw CsvRangeError::columnNumber(col, colCount() - 1);
    }
    // Every key cell is read (and a text decoded) once; a raw table converts
    // its cells here, so a bad cell fails the sort before any row moves.
    const int rows = rowCount();
    const Syntax syn = syntax();
    std::vector<std::vector<SortKey>> keys;
    for (int k : keyColumns) {
        const int col = int(std::abs(qint64(k)) - 1);
        const CsvColumn& c = m_columns[col];
        std::vector<SortKey> column;
        column.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            column.push_back(
                sortKeyOf(m_mode == Mode::Typed ? c.values[r] : convertLoaded(c, rawCell(syn, col, r), dateSeparator)));
        }
        keys.push_back(std::move(column));
    }
    return keys;
}

void CsvFile::sort(const QList<int>& keyColumns)
{
    std::vector<std::vector<SortKey>> keys = sortKeys(keyColumns);
    const int rows = rowCount();
    if (keyColumns.isEmpty() || rows < 2)
        return;

    // The rows ranked once by all keys: equal keys, equal rank. The texts are
    // compared through collation keys made once each, and the collator itself
    // is asked only to settle texts that differ in case alone.
    const TextOrder order;
    std::vector<std::vector<QCollatorSortKey>> textKeys(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        if (m_columns[std::abs(qint64(keyColumns[i])) - 1].dataType != ColumnType::Char)
            continue;
        textKeys[i].reserve(rows);
        for (const SortKey& k : keys[i])
            textKeys[i].push_back(order.caselessKey(k.text));
    }
    auto compare = [&](int a, int b) {
        for (size_t i = 0; i < keys.size(); ++i) {
            const SortKey& x = keys[i][a];
            const SortKey& y = keys[i][b];
            int c;
            if (!textKeys[i].empty()) {
                c = textKeys[i][a].compare(textKeys[i][b]);
                if (c == 0)
                    c = order.settleCase(x.text, y.text);
            } else if (x.hasValue != y.hasValue) {
                c = x.hasValue ? 1 : -1;
            } else {
                c = x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
            }
            if (c != 0)
                return keyColumns[int(i)] > 0 ? c : -c;
        }
        return 0;
    };
    std::vector<int> byKey(rows);
    std::iota(byKey.begin(), byKey.end(), 0);
    std::stable_sort(byKey.begin(), byKey.end(), [&](int a, int b) { return compare(a, b) < 0; });
    std::vector<int> rank(rows);
    rank[byKey[0]] = 0;
    for (int i = 1; i < rows; ++i)
        rank[byKey[i]] = rank[byKey[i - 1]] + (compare(byKey[i - 1], byKey[i]) != 0 ? 1 : 0);
    keys.clear();
    textKeys.clear();

    // The selection sort's steps, each found in O(log n): a tournament tree
    // over the positions holds, at every node, the position with the smallest
    // rank below it, the earlier position on a tie, as the sort's scan keeps
    // the earlier of equals. A placed position takes a rank above all others.
    constexpr int kPlaced = std::numeric_limits<int>::max();
    int leaves = 1;
    while (leaves < rows)
        leaves *= 2;
    std::vector<int> tree(2 * size_t(leaves), -1);
    auto better = [&](int a, int b) {
        if (a < 0 || b < 0)
            return a < 0 ? b : a;
        return rank[b] < rank[a] ? b : a; // a < b as positions
    };
    for (int i = 0; i < rows; ++i)
        tree[size_t(leaves + i)] = i;
    for (int n = leaves - 1; n >= 1; --n)
        tree[size_t(n)] = better(tree[size_t(2 * n)], tree[size_t(2 * n + 1)]);
    auto update = [&](int pos) {
        for (int n = (leaves + pos) / 2; n >= 1; n /= 2)
            tree[size_t(n)] = better(tree[size_t(2 * n)], tree[size_t(2 * n + 1)]);
    };

    for (int p = 0; p < rows; ++p) {
        const int best = tree[1];
        if (best != p) {
            exchangeRows(p, best);
            std::swap(rank[size_t(p)], rank[size_t(best)]);
            update(best);
        }
        rank[size_t(p)] = kPlaced;
        update(p);
    }
}

void CsvFile::sortBySelection(const QList<int>& keyColumns)
{
    std::vector<std::vector<SortKey>> keys = sortKeys(keyColumns);
    const int rows = rowCount();
    if (keyColumns.isEmpty() || rows < 2)
        return;

    const TextOrder order;
    auto compare = [&](const std::vector<SortKey>& column, bool text, int a, int b) {
        const SortKey& x = column[a];
        const SortKey& y = column[b];
        if (text)
            return order.compare(x.text, y.text);
        if (x.hasValue != y.hasValue)
            return x.hasValue ? 1 : -1;
        return x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
    };
    auto before = [&](int r, int best) {
        for (qsizetype i = 0; i < keyColumns.size(); ++i) {
            const bool text = m_columns[std::abs(qint64(keyColumns[i])) - 1].dataType == ColumnType::Char;
            const int c = compare(keys[i], text, best, r);
            if (c != 0)
                return keyColumns[i] > 0 ? c > 0 : c < 0;
        }
        return false;
    };

    for (int p = 0; p < rows; ++p) {
        int best = p;
        for (int r = p + 1; r < rows; ++r) {
            if (before(r, best))
                best = r;
        }
        if (best != p) {
            exchangeRows(p, best);
            for (std::vector<SortKey>& column : keys)
                std::swap(column[p], column[best]);
        }
    }
}

// ---------------------------------------------------------------------------
// Saving

void CsvFile::saveToFile(const QString& fileName)
{
    const int rows = rowCount();
    if (rows == 0)
        return;
    FileWriter file(fileName);

    const bool fixed = flags.testFlag(CsvFixedWidth);
    const QByteArray sep = firstChar(m_separator);
    // The rows go out in chunks, since the file is not buffered.
    constexpr qsizetype kChunk = 1 << 16;
    QByteArray out;
    QByteArray line;
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < colCount(); ++c) {
            const CsvColumn& column = m_columns[c];
            const QByteArray text = cellText(c, r);
            if (fixed) {
                line += padded(text, column.width, column.dataType == ColumnType::Char);
            } else {
                if (c > 0)
                    line += sep;
                if (column.dataType == ColumnType::Char)
                    line += quotedField(text);
                else
                    line += text;
            }
        }
        line += "\r\n";
        out += line;
        if (out.size() >= kChunk || r + 1 == rows) {
            file.write(out);
            out.clear();
        }
    }
    file.commit();
    m_modified = false;
}

} // namespace tw
