#pragma once

// The palette's HTML colour codes: six hexadecimal digits, red first, which
// is the reverse of the program's colour integers (red in the low byte).

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <array>
#include <optional>

namespace tw {

struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The 16 colours of the system's standard palette, top row first.
inline constexpr std::array<Rgb, 16> kStandardColors{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// The number a spin edit's text stands for while it is being typed: 0 when
// the text is not a number (empty, or too large for an int).
int spinTextValue(QStringView text);

// What the preview makes of a component while it is being typed: 300 is 44.
constexpr int lowEightBits(int value) noexcept
{
    return value & 0xFF;
}

// What a spin edit shows once it loses the focus: the typed number brought
// into 0 to 255 (a run of digits too long for an int is 255); 0 when the text
// is not a number.
int clampedSpinText(QStringView text);

// Six upper-case hexadecimal digits, red first ("FF8000" for 255, 128, 0).
// Each component is taken to its low eight bits.
QByteArray colorCode(int red, int green, int blue);
inline QByteArray colorCode(const Rgb& c)
{
    return colorCode(c.red, c.green, c.blue);
}

// A slot's code as stored: one to eight hexadecimal digits in either case,
// nothing else. Red is bits 16 to 23 of the number, green 8 to 15, blue 0 to
// 7, so "ff8000" is orange and "FF" is blue. Nothing (empty, or anything that
// is not such a number) when the code cannot be drawn.
std::optional<Rgb> parseColorCode(QByteArrayView code);

} // namespace tw
