/*
 * Pins down the conversions between red, green and blue values, their six-digit hexadecimal codes,
 * and the text typed into a colour edit. Writing and reading codes are checked apart against fixed
 * tables, then joined in a round trip over the standard colours. Failure messages carry the input,
 * so a broken table row can be found at once.
 */
#include "palette/ColorCodes.h"

#include <QString>
#include <gtest/gtest.h>

using namespace tw;

TEST(ColorCodes, CodesAreSixUpperCaseDigitsRedFirst)
{
    struct Case {
        int red, green, blue;
        const char* code;
    };
    // Out-of-range parts wrap instead of clamping: 300 is 0x12C and gives 2C, 256 gives 00, and -1
    // gives FF.
    const Case cases[] = {
        {255, 128, 0, "FF8000"},   {1, 2, 3, "010203"},  {0, 0, 0, "000000"},
        {255, 255, 255, "FFFFFF"}, {0, 0, 10, "00000A"}, {300, 256, -1, "2C00FF"}, // low eight bits each
    };
    for (const Case& c : cases)
        EXPECT_EQ(colorCode(c.red, c.green, c.blue), QByteArray(c.code)) << c.red << "," << c.green << "," << c.blue;
}

TEST(ColorCodes, StoredCodesAreReadRedFirstInEitherCase)
{
    struct Case {
        const char* code;
        std::optional<Rgb> colour;
    };
    const Case cases[] = {
        {"ff8000", Rgb{255, 128, 0}},
        {"FF8000", Rgb{255, 128, 0}},
        {"010203", Rgb{1, 2, 3}},
        {"FF", Rgb{0, 0, 255}},         // a short number is the low bytes
        {"12FF8000", Rgb{255, 128, 0}}, // bits above blue-green-red are dropped
        {"", std::nullopt},
        {"#FF8000", std::nullopt},
        {"FF 800", std::nullopt},
        {"orange", std::nullopt},
        {"123456789", std::nullopt}, // more than a 32-bit number
        {"\x82\x60", std::nullopt},  // Shift-JIS bytes
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseColorCode(c.code), c.colour) << c.code;
}

TEST(ColorCodes, EveryCodeMadeReadsBackAsItsColour)
{
    // The parser returns an optional, so a refused code fails this comparison just as a wrong
    // colour does.
    for (const Rgb& c : kStandardColors)
        EXPECT_EQ(parseColorCode(colorCode(c)), c) << colorCode(c).constData();
}

TEST(ColorCodes, TypedTextPreviewsItsLowByteAndIsClampedWhenLeft)
{
    struct Case {
        const char* text;
        int value, preview, clamped;
    };
    // The last row shows that clamping cannot start from the parsed value: 99999999999 overflows
    // to 0, yet its text still clamps to 255.
    const Case cases[] = {
        {"300", 300, 44, 255}, {"255", 255, 255, 255}, {"256", 256, 0, 255}, {"0", 0, 0, 0},
        {"", 0, 0, 0},         {"abc", 0, 0, 0},       {"-5", -5, 251, 0},   {"99999999999", 0, 0, 255},
    };
    for (const Case& c : cases) {
        const int value = spinTextValue(QString::fromLatin1(c.text));
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(lowEightBits(value), c.preview) << c.text;
        EXPECT_EQ(clampedSpinText(QString::fromLatin1(c.text)), c.clamped) << c.text;
    }
}
