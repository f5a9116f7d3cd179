#pragma once

// Colours are stored as integers with red in the low byte (0x00BBGGRR).

#include <QColor>

namespace tw {

inline QColor colorFromBgr(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

inline int colorToBgr(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

} // namespace tw
