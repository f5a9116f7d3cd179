#pragma once

// Shift-JIS (Windows code page 932) character rules and conversion.
//
// The whole program works on Shift-JIS bytes: offsets, columns and lengths
// count bytes. A character is one byte, or a lead byte (0x81-0x9F, 0xE0-0xFC)
// and the byte that follows it. The only safe place to start reading
// characters is the start of a line: a second byte can look like anything,
// so boundaries are always found by scanning forwards from a known boundary.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

namespace tw::sjis {

constexpr bool isLeadByte(unsigned char b) noexcept
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Word delimiters of the editor's tag colouring and of whole-word search.
// Each delimiter byte is a word of its own; a run of other bytes (double-byte
// characters included) is one word.
constexpr bool isDelimiter(unsigned char b) noexcept
{
    return b <= 0x2F || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x5E) || b == 0x60 || (b >= 0x7B && b <= 0x80)
        || (b >= 0xA0 && b <= 0xA5) || b >= 0xFD;
}

// Length of the character that starts at `pos` in [text, text+len): 2 for a
// lead byte followed by another byte, 1 otherwise (a lead byte at the end
// stands alone). 0 at or past the end.
std::int64_t charLength(const char* text, std::int64_t len, std::int64_t pos) noexcept;

// The next character boundary after `pos` (pos must be a boundary); len at the end.
std::int64_t nextChar(const char* text, std::int64_t len, std::int64_t pos) noexcept;

// The character boundary at or before `pos`, scanning from `lineStart`, which
// must be a boundary (the start of a line always is).
std::int64_t boundaryAtOrBefore(const char* text, std::int64_t lineStart, std::int64_t pos) noexcept;

// The same, for when `pos` may be the end of the text: without `len` a lead
// byte just before `pos` is taken to pair with the byte at `pos`, but a lead
// byte that ends the text stands alone, so `len` itself is a boundary.
std::int64_t boundaryAtOrBefore(const char* text, std::int64_t len, std::int64_t lineStart, std::int64_t pos) noexcept;

// The boundary before `pos` (pos a boundary, > lineStart), scanning from lineStart.
std::int64_t prevChar(const char* text, std::int64_t lineStart, std::int64_t pos) noexcept;

// One decoded character: its UTF-16 unit, or 0xFFFD when the bytes do not
// form a Shift-JIS character. Table lookup; the table is built once.
char16_t decodeChar(unsigned char first, unsigned char second = 0) noexcept;

// True when the bytes form a character the code page defines.
bool isValidChar(unsigned char first, unsigned char second = 0) noexcept;

// Builds the conversion tables now (they are built from ICU's on first use,
// about a millisecond), so that the first conversion, on any thread, finds
// them ready. Safe on any thread.
void prepareTables();

// Bytes to Unicode for drawing, the clipboard and the input method. Bytes that
// do not decode become U+FFFD (one per byte of a bad single byte, one per bad pair).
QString toUnicode(QByteArrayView bytes);

// Unicode to bytes. A character the code page cannot hold becomes an HTML
// numeric character reference ("&#8364;" for the euro sign), never "?".
// Surrogate pairs become one reference for the whole code point.
QByteArray fromUnicode(QStringView text);

} // namespace tw::sjis
