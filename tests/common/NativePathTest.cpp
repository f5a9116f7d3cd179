#include "common/NativePath.h"

#include <gtest/gtest.h>

using namespace tw;

// Every byte string survives the trip through QString, and valid UTF-8
// reads as the text it is.
TEST(NativePath, RoundTripsAnyBytes)
{
    const QByteArray cases[] = {
        "plain.html",
        "\xE3\x83\x88\xE3\x83\x83\xE3\x83\x97.html", // トップ.html in UTF-8
        "\x83\x67\x83\x62\x83\x76.html",             // トップ.html in Shift-JIS
        "\xED\xA0\x80",                              // an encoded surrogate is not valid UTF-8
        "\xC0\xAF",                                  // overlong '/'
        "\xF4\x90\x80\x80",                          // above U+10FFFF
        "cut\xE3\x83",                               // a sequence cut short
        "\xFF\xFE\x80 mixed \xE6\x97\xA5",
        "\xF0\x9F\x92\x80.txt", // U+1F480: its low surrogate is DC80
        "\xF0\x9F\x92\x80\x80", // the same, then a raw 0x80
    };
    for (const QByteArray& bytes : cases) {
        const QString path = pathFromNative(bytes);
        EXPECT_EQ(nativePath(path), bytes) << bytes.toHex().constData();
    }
}

TEST(NativePath, ValidUtf8IsReadAsText)
{
    EXPECT_EQ(pathFromNative("\xE3\x83\x88\xE3\x83\x83\xE3\x83\x97.html"), QStringLiteral("トップ.html"));
    EXPECT_FALSE(pathHasRawBytes(QStringLiteral("トップ.html")));
    EXPECT_EQ(nativePath(QStringLiteral("トップ.html")), QByteArray("\xE3\x83\x88\xE3\x83\x83\xE3\x83\x97.html"));
    // Characters beyond the basic plane are text, not raw bytes.
    const QString skull = QString::fromUtf8("\xF0\x9F\x92\x80.txt");
    EXPECT_FALSE(pathHasRawBytes(skull));
    EXPECT_EQ(nativePath(skull), QByteArray("\xF0\x9F\x92\x80.txt"));
}

TEST(NativePath, RawBytesAreMarked)
{
    const QString path = pathFromNative("/tmp/\x83\x67.html");
    EXPECT_TRUE(pathHasRawBytes(path));
    EXPECT_TRUE(path.startsWith(QStringLiteral("/tmp/")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".html")));
    EXPECT_FALSE(path.contains(QChar(0xFFFD)));
}
