#include "common/NativePath.h"

namespace tw {

namespace {

constexpr char16_t kRawBase = 0xDC00; // byte b (0x80..0xFF) is kRawBase + b

bool isLowSurrogateOfRawRange(char16_t u)
{
    return u >= 0xDC80 && u <= 0xDCFF;
}

// A unit in U+DC80..U+DCFF stands for a raw byte only when it is lone: the
// second half of a surrogate pair (an emoji, say) can fall in the same range.
bool isRawUnitAt(QStringView s, qsizetype i)
{
    return isLowSurrogateOfRawRange(s.at(i).unicode()) && !(i > 0 && s.at(i - 1).isHighSurrogate());
}

// Length of the valid UTF-8 sequence at p (at most n bytes), 0 if none.
// Overlong forms, surrogates and code points above U+10FFFF are invalid.
int validSequenceLength(const unsigned char* p, qsizetype n)
{
    const unsigned char c = p[0];
    int len;
    char32_t min;
    char32_t cp;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

} // namespace

QString pathFromNative(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const int len = validSequenceLength(p + i, n - i);
        if (len == 0) {
            out.append(QChar(char16_t(kRawBase + p[i])));
            ++i;
        } else {
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(p + i), len));
            i += len;
        }
    }
    return out;
}

QByteArray nativePath(const QString& path)
{
    if (!pathHasRawBytes(path))
        return path.toUtf8();
    QByteArray out;
    out.reserve(path.size() * 3);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t u = path.at(i).unicode();
        if (isRawUnitAt(path, i)) {
            out.append(QStringView(path).mid(runStart, i - runStart).toUtf8());
            out.append(char(u - kRawBase));
            runStart = i + 1;
        }
    }
    out.append(QStringView(path).mid(runStart).toUtf8());
    return out;
}

bool pathHasRawBytes(const QString& path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isRawUnitAt(path, i))
            return true;
    }
    return false;
}

} // namespace tw
