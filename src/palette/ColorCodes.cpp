#include "palette/ColorCodes.h"

#include "common/HexNumber.h"

#include <QString>

#include <algorithm>

namespace tw {

int spinTextValue(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

int clampedSpinText(QStringView text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (ok)
        return int(std::clamp<qlonglong>(value, 0, 255));
    const bool digits =
        !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digits ? 255 : 0;
}

QByteArray colorCode(int red, int green, int blue)
{
    const quint32 number =
        (quint32(lowEightBits(red)) << 16) | (quint32(lowEightBits(green)) << 8) | quint32(lowEightBits(blue));
    return QByteArray::number(number, 16).toUpper().rightJustified(6, '0');
}

std::optional<Rgb> parseColorCode(QByteArrayView code)
{
    // Eight digits are as many as a 32-bit number holds; a longer code would
    // only be read by dropping digits, which no one would recognise.
    if (code.isEmpty() || code.size() > 8)
        return std::nullopt;
    const std::optional<quint32> number = parseHexNumber(code);
    if (!number)
        return std::nullopt;
    return Rgb{int((*number >> 16) & 0xFF), int((*number >> 8) & 0xFF), int(*number & 0xFF)};
}

} // namespace tw
