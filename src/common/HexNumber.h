#pragma once

// Hexadecimal numbers as the settings file and the palette store them: digits
// only, in either case, no prefix. The settings file writes colours as
// 0xRRGGBB and the palette's codes are RRGGBB, and both must read the same
// run of digits the same way.

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace tw {

// The value of one or more hexadecimal digits; nothing when the run is empty,
// holds anything else, or stands for more than 32 bits hold. Leading zeros
// do not count against the 32 bits.
inline std::optional<quint32> parseHexNumber(QByteArrayView digits) noexcept
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 n = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        n = n * 16 + quint64(digit);
        if (n > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return quint32(n);
}

} // namespace tw
