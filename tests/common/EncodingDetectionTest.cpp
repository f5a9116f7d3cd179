/*
 * Checks the detection of a Japanese page's encoding and line endings, and the conversion of
 * encodings that are edited in another form. Fixtures come from one Japanese text that page()
 * completes and pageBytes() encodes through Qt, so the expected bytes do not depend on the
 * functions being tested. The detection tests run tables of bytes through detectEncoding(),
 * findCharsetDeclaration(), encodingForCharset() and findLineEnding(). The conversion tests take a
 * file through convertToNative() and back through convertFromNative(), and compare the result with
 * the original bytes. Where the two differ, the reported loss and the offset of the first change
 * must match as well.
 */
#include "common/EncodingDetection.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>
#include <ostream>
#include <string>

using namespace tw;

namespace tw {
// Names in failure messages instead of numbers.
void PrintTo(FileEncoding encoding, std::ostream* os)
{
    *os << charsetName(encoding).toStdString();
}
} // namespace tw

namespace {

// The pages are encoded by ICU through Qt, not by the code under test.
QByteArray encoded(const char* icuName, const QString& text)
{
    // A name the converter library does not know leaves the encoder invalid. EXPECT is used here
    // because the ASSERT macros return void and cannot stand in a function that returns a value.
    QStringEncoder encoder(icuName);
    EXPECT_TRUE(encoder.isValid()) << icuName;
    // encode() returns a lazy proxy, and storing it in a QByteArray is what runs the conversion.
    // hasError() therefore has to be asked after this line.
    QByteArray bytes = encoder.encode(text);
    // A character missing from the target charset is caught here, so text added to a fixture must
    // exist in each encoding it is used with.
    EXPECT_FALSE(encoder.hasError()) << icuName;
    return bytes;
}

// Gives the name the encoder is asked for, which need not be the name a page declares: Shift-JIS
// pages say Shift_JIS, while their bytes are made with windows-31j.
const char* icuName(FileEncoding encoding)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when FileEncoding gains one.
    switch (encoding) {
    case FileEncoding::ShiftJis: return "windows-31j";
    case FileEncoding::EucJp: return "EUC-JP";
    case FileEncoding::Utf8: return "UTF-8";
    case FileEncoding::Iso2022Jp: return "ISO-2022-JP";
    case FileEncoding::Utf16Le: return "UTF-16LE";
    case FileEncoding::Utf16Be: return "UTF-16BE";
    }
    // Reached only by a value that is none of the enumerators; without it, control could run off
    // the end of a function that returns a value.
    return "";
}

// Lines end in a bare LF, which page() later turns into the wanted line end. Kanji, both kana and
// ASCII are mixed, and 表, 予 and ソ have 5C, the ASCII backslash, as their second byte in Shift-JIS.
// The text starts inside the head that page() opens.
const QString kBody = QStringLiteral("<title>日本語のページ</title>\n"
                                     "</head>\n"
                                     "<body>\n"
                                     "<h1>ようこそ</h1>\n"
                                     "<p>このページは漢字、ひらがな、カタカナと ASCII で書かれています。</p>\n"
                                     "<p>表示・予定・ソフト ／ 〒100-0001 東京都千代田区</p>\n"
                                     "</body>\n"
                                     "</html>\n");

// A small page: `declaration` goes in its head, `eol` ends every line.
QString page(const QString& declaration, const QString& eol)
{
    // The declaration gets a line of its own, and an empty one adds no blank line.
    QString text = QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n") + declaration
        + (declaration.isEmpty() ? QString() : QStringLiteral("\n")) + kBody;
    // Replacing comes last, so the line breaks of the head, the declaration and the body all
    // change together and the page has one kind of line end. Inserted text is not searched again,
    // so CR LF does not grow.
    text.replace(u'\n', eol);
    return text;
}

// Encodes a page and can put a byte-order mark before it. The mark is added by hand because the
// encoder, created without the flag for it, writes none. For Shift-JIS, EUC-JP and ISO-2022-JP,
// `bom` has no effect.
QByteArray pageBytes(FileEncoding encoding, const QString& declaration, const QString& eol, bool bom = false)
{
    QByteArray bytes = encoded(icuName(encoding), page(declaration, eol));
    if (bom && encoding == FileEncoding::Utf8)
        bytes.prepend("\xEF\xBB\xBF");
    // U+FEFF with its low byte first; the big-endian case below has the same two bytes the other
    // way round.
    if (bom && encoding == FileEncoding::Utf16Le)
        bytes.prepend("\xFF\xFE");
    if (bom && encoding == FileEncoding::Utf16Be)
        bytes.prepend("\xFE\xFF");
    return bytes;
}

const QString kLf = QStringLiteral("\n");
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// ---- Detection ----

struct DetectionCase {
    // Shown by SCOPED_TRACE, so a failed check says which row it belongs to.
    const char* name;
    QByteArray bytes;
    // Differs from `expected` in every row that a mark, a declaration or the bytes decide, so
    // falling back to the default cannot pass for detection. In the rows decided by Default the
    // two are equal. Keep to this when adding a row.
    FileEncoding defaultEncoding;
    FileEncoding expected;
    // The evidence that settled the result, checked apart from the encoding because the right
    // answer could also be reached for the wrong reason.
    EncodingEvidence decidedBy;
    LineEnding lineEnding;
    // The name exactly as the page spells it, case included; empty when no declaration counts, as
    // with one inside a comment.
    QByteArray declaredCharset;
    // The encoding the name stands for. It is empty without a declaration and also for an unknown
    // name: x-kanji-1983 is reported as the declared charset but maps to nothing.
    std::optional<FileEncoding> declaredEncoding;
    // True where the declared encoding is the detected one. False covers a contradiction, an
    // unknown name and the absence of a declaration alike.
    bool declarationAgrees;
};

// The rows fix the order of the evidence. A byte-order mark beats a declaration, so UTF-8 with a
// mark that declares EUC-JP stays UTF-8. Bytes beat a declaration they contradict, so ISO-2022-JP
// declared as Shift_JIS is decided by Bytes. A declaration decides when the bytes fit it, even if
// they are plain ASCII, and the default is left for files that offer none of these.
TEST(EncodingDetection, PagesAreDetectedByMarkDeclarationOrBytes)
{
    using E = FileEncoding;
    using By = EncodingEvidence;
    const auto sjis = E::ShiftJis;
    const QString httpEquiv =
        QStringLiteral(R"(<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">)");

    // Hiragana whose EUC-JP bytes all lie in A1-DF: Shift-JIS reads them as
    // half-width katakana without a fault, so only the detector can tell.
    const QByteArray eucAlsoValidShiftJis =
        encoded("EUC-JP", QStringLiteral("<p>あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみ</p>\n"));
    ASSERT_TRUE([&] {
        QStringDecoder decoder("windows-31j");
        decoder.decode(eucAlsoValidShiftJis);
        return !decoder.hasError();
    }()) << "the fixture must be valid Shift-JIS too";

    QByteArray utf8WithStrayByte = pageBytes(E::Utf8, {}, kLf);
    // 82 is a UTF-8 continuation byte, and here it follows a line end with no lead byte before it.
    // The page is therefore not valid UTF-8 throughout, yet one fault must not outweigh the rest
    // of the text.
    utf8WithStrayByte.insert(utf8WithStrayByte.indexOf("<h1>"), char(0x82));

    // Some rows sit on a boundary. E0 80 AF spells U+002F in three bytes and ED A0 80 spells
    // U+D800, so strict UTF-8 refuses both. ESC [ is a terminal sequence and leaves the text
    // ASCII, whereas a file that ends in the middle of an escape is still ISO-2022-JP because of
    // the complete escapes before it.
    const DetectionCase cases[] = {
        {"Shift-JIS, no declaration, LF",
         pageBytes(sjis, {}, kLf),
         E::EucJp,
         sjis,
         By::Bytes,
         LineEnding::Lf,
         {},
         {},
         false},
        {"Shift-JIS, http-equiv, CR LF", pageBytes(sjis, httpEquiv, kCrLf), E::Utf8, sjis, By::Declaration,
         LineEnding::CrLf, "Shift_JIS", sjis, true},
        {"EUC-JP, no declaration, LF",
         pageBytes(E::EucJp, {}, kLf),
         sjis,
         E::EucJp,
         By::Bytes,
         LineEnding::Lf,
         {},
         {},
         false},
        {"EUC-JP, unquoted meta charset, CR LF", pageBytes(E::EucJp, QStringLiteral("<META CHARSET=euc-jp>"), kCrLf),
         sjis, E::EucJp, By::Declaration, LineEnding::CrLf, "euc-jp", E::EucJp, true},
        {"EUC-JP that is valid Shift-JIS",
         eucAlsoValidShiftJis,
         sjis,
         E::EucJp,
         By::Bytes,
         LineEnding::Lf,
         {},
         {},
         false},
        {"UTF-8, no declaration, LF",
         pageBytes(E::Utf8, {}, kLf),
         sjis,
         E::Utf8,
         By::Bytes,
         LineEnding::Lf,
         {},
         {},
         false},
        {"UTF-8, meta charset, CR LF", pageBytes(E::Utf8, QStringLiteral("<meta charset=\"UTF-8\">"), kCrLf), sjis,
         E::Utf8, By::Declaration, LineEnding::CrLf, "UTF-8", E::Utf8, true},
        {"UTF-8 with BOM, LF",
         pageBytes(E::Utf8, {}, kLf, true),
         sjis,
         E::Utf8,
         By::ByteOrderMark,
         LineEnding::Lf,
         {},
         {},
         false},
        {"UTF-8 with BOM and a declaration, CR LF",
         pageBytes(E::Utf8, QStringLiteral("<meta charset='utf-8'>"), kCrLf, true), sjis, E::Utf8, By::ByteOrderMark,
         LineEnding::CrLf, "utf-8", E::Utf8, true},
        {"ISO-2022-JP, no declaration, LF",
         pageBytes(E::Iso2022Jp, {}, kLf),
         sjis,
         E::Iso2022Jp,
         By::Bytes,
         LineEnding::Lf,
         {},
         {},
         false},
        {"ISO-2022-JP, xml declaration, CR LF",
         pageBytes(E::Iso2022Jp, QStringLiteral("<?xml version=\"1.0\" encoding='ISO-2022-JP'?>"), kCrLf), sjis,
         E::Iso2022Jp, By::Declaration, LineEnding::CrLf, "ISO-2022-JP", E::Iso2022Jp, true},
        {"ISO-2022-JP declared as Shift_JIS", pageBytes(E::Iso2022Jp, httpEquiv, kLf), sjis, E::Iso2022Jp, By::Bytes,
         LineEnding::Lf, "Shift_JIS", sjis, false},
        {"UTF-16LE with BOM declaring utf-16, CR LF",
         pageBytes(E::Utf16Le, QStringLiteral("<meta charset=\"utf-16\">"), kCrLf, true), sjis, E::Utf16Le,
         By::ByteOrderMark, LineEnding::CrLf, "utf-16", E::Utf16Le, true},
        {"UTF-16BE with BOM, LF",
         pageBytes(E::Utf16Be, {}, kLf, true),
         sjis,
         E::Utf16Be,
         By::ByteOrderMark,
         LineEnding::Lf,
         {},
         {},
         false},
        {"UTF-8 that declares Shift_JIS", pageBytes(E::Utf8, httpEquiv, kLf), sjis, E::Utf8, By::Bytes, LineEnding::Lf,
         "Shift_JIS", sjis, false},
        {"Shift-JIS that declares UTF-8", pageBytes(sjis, QStringLiteral("<meta charset=\"utf-8\">"), kLf), E::Utf8,
         sjis, By::Bytes, LineEnding::Lf, "utf-8", E::Utf8, false},
        {"UTF-8 with a BOM that declares EUC-JP",
         pageBytes(E::Utf8, QStringLiteral("<meta charset=euc-jp>"), kLf, true), sjis, E::Utf8, By::ByteOrderMark,
         LineEnding::Lf, "euc-jp", E::EucJp, false},
        {"unknown charset name",
         pageBytes(E::EucJp, QStringLiteral("<meta charset=\"x-kanji-1983\">"), kLf),
         sjis,
         E::EucJp,
         By::Bytes,
         LineEnding::Lf,
         "x-kanji-1983",
         {},
         false},
        {"declaration inside a comment",
         pageBytes(E::Utf8, QStringLiteral("<!-- <meta charset=\"euc-jp\"> -->"), kLf),
         E::EucJp,
         E::Utf8,
         By::Bytes,
         LineEnding::Lf,
         {},
         {},
         false},
        {"UTF-8 with one stray byte", utf8WithStrayByte, sjis, E::Utf8, By::Bytes, LineEnding::Lf, {}, {}, false},
        // An overlong form and an encoded surrogate are not UTF-8.
        {"overlong UTF-8", "<p>\xE0\x80\xAF</p>\n", E::Utf8, sjis, By::Bytes, LineEnding::Lf, {}, {}, false},
        {"surrogate in UTF-8", "<p>\xED\xA0\x80</p>\n", E::Utf8, sjis, By::Bytes, LineEnding::Lf, {}, {}, false},
        {"UTF-8 BOM and nothing else",
         "\xEF\xBB\xBF",
         sjis,
         E::Utf8,
         By::ByteOrderMark,
         LineEnding::None,
         {},
         {},
         false},
        {"UTF-16BE BOM and nothing else",
         "\xFE\xFF",
         sjis,
         E::Utf16Be,
         By::ByteOrderMark,
         LineEnding::None,
         {},
         {},
         false},
        {"empty file", {}, E::EucJp, E::EucJp, By::Default, LineEnding::None, {}, {}, false},
        {"pure ASCII, default Shift-JIS",
         "<html>\r\n<p>Hello</p>\r\n</html>\r\n",
         sjis,
         sjis,
         By::Default,
         LineEnding::CrLf,
         {},
         {},
         false},
        {"pure ASCII, default EUC-JP",
         "<html>\n<p>Hello</p>\n</html>\n",
         E::EucJp,
         E::EucJp,
         By::Default,
         LineEnding::Lf,
         {},
         {},
         false},
        {"pure ASCII, default UTF-8",
         "<html>\r<p>Hello</p>\r</html>",
         E::Utf8,
         E::Utf8,
         By::Default,
         LineEnding::Cr,
         {},
         {},
         false},
        {"pure ASCII declaring EUC-JP", "<meta charset=euc-jp>\n<p>Hello</p>\n", sjis, E::EucJp, By::Declaration,
         LineEnding::Lf, "euc-jp", E::EucJp, true},
        {"ESC not starting a JIS escape",
         "<p>\x1B[1mbold\x1B[0m</p>\n",
         sjis,
         sjis,
         By::Default,
         LineEnding::Lf,
         {},
         {},
         false},
        {"ISO-2022-JP cut inside an escape",
         QByteArray("<p>\x1B$B$3$s\x1B(B</p>\n\x1B$"),
         sjis,
         E::Iso2022Jp,
         By::Bytes,
         LineEnding::Lf,
         {},
         {},
         false},
    };
    for (const DetectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DetectedEncoding found = detectEncoding(c.bytes, c.defaultEncoding);
        EXPECT_EQ(found.encoding, c.expected);
        // FileEncoding has a printer above; this enum and the next are compared as int so that a
        // failure shows numbers.
        EXPECT_EQ(int(found.decidedBy), int(c.decidedBy));
        EXPECT_EQ(int(found.lineEnding), int(c.lineEnding));
        EXPECT_EQ(found.declaredCharset, c.declaredCharset);
        EXPECT_EQ(found.declaredEncoding, c.declaredEncoding);
        EXPECT_EQ(found.declarationAgrees, c.declarationAgrees);
        // Worked out from the row's bytes instead of from a field, so the mark is checked
        // separately from what decided the encoding.
        const bool bomExpected =
            c.bytes.startsWith("\xEF\xBB\xBF") || c.bytes.startsWith("\xFF\xFE") || c.bytes.startsWith("\xFE\xFF");
        EXPECT_EQ(found.hasByteOrderMark(), bomExpected);
        // The offset is where a later fix of the declaration rewrites the name.
        if (found.declaredCharsetOffset >= 0) {
            // The offset counts bytes from the start of the file, including any mark. In the
            // UTF-16 row each letter of the name takes two bytes, so no slice could equal it, and
            // that row passes only if its offset is negative.
            EXPECT_EQ(c.bytes.mid(found.declaredCharsetOffset, found.declaredCharset.size()), c.declaredCharset);
        }
    }
}

// A large page is checked in parts at once, on every core: a fault in any
// part must count. Hiragana in EUC-JP bytes that Shift-JIS also reads cleanly
// leave the choice to the detector; one Shift-JIS full-width space (81 40,
// no EUC-JP) anywhere makes it Shift-JIS by the bytes.
TEST(EncodingDetection, EveryPartOfALargePageIsRead)
{
    // The kana stop at み, which is A4 DF in EUC-JP; the next one, む, would be A4 E0 and leave the
    // range that Shift-JIS reads as half-width katakana.
    const QByteArray line =
        encoded("EUC-JP", QStringLiteral("<p>あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみ</p>\n"));
    // The line has 32 kana of two bytes and 8 bytes of ASCII, 72 in all, so 24 MiB holds 349525
    // whole lines. Repeating whole lines keeps characters from being cut at the end.
    const QByteArray page = line.repeated((24 << 20) / line.size());
    // The unmarked page must come out as EUC-JP against a Shift-JIS default, or the loop below
    // would prove nothing.
    ASSERT_EQ(detectEncoding(page, FileEncoding::ShiftJis).encoding, FileEncoding::EucJp);
    for (const double at : {0.1, 0.5, 0.9}) {
        QByteArray marked = page;
        // Searching on to the next '<' puts the two bytes between characters, since 3C is never
        // part of a kana in EUC-JP. An insertion inside a pair would shift the bytes after it and
        // add faults of its own.
        marked.insert(marked.indexOf('<', qsizetype(marked.size() * at)), "\x81\x40");
        EXPECT_EQ(detectEncoding(marked, FileEncoding::ShiftJis).encoding, FileEncoding::ShiftJis) << at;
    }
}

// The name is returned as written, without quotes or surrounding blanks. A content attribute
// counts only with http-equiv in the same tag, and a tag that does not qualify does not end the
// search: the description row goes on to find utf8.
TEST(EncodingDetection, DeclarationsAreFoundInTheFormsPagesUse)
{
    // An empty second value means that nothing may be found. After 1020 spaces the complete tag
    // covers bytes 1020 to 1042 and is still not reported, so the search stops before its end.
    // After 1000 spaces the text breaks off at byte 1021 with the quote open, and an unfinished
    // name is not reported either.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"<meta charset=\"utf-8\">", "utf-8"},
        {"<META CHARSET = 'EUC-JP' >", "EUC-JP"},
        {"<meta charset=  sjis />", "sjis"},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-sjis\">", "x-sjis"},
        {"<meta content='text/html;CHARSET=\"euc-jp\"' http-equiv='content-type'>", "euc-jp"},
        {"<meta http-equiv=content-type content=\"text/html; charset = windows-31j ; x=1\">", "windows-31j"},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<html>", "Shift_JIS"},
        {"<!-- <meta charset=\"euc-jp\"> --><meta charset=\"utf-8\">", "utf-8"},
        {"<meta name=\"description\" content=\"charset=euc-jp\"><meta charset=utf8>", "utf8"},
        // Not a declaration: another tag, a content value without
        // http-equiv, an empty name, a comment left open.
        {"<metadata charset=\"euc-jp\">", {}},
        {"<meta name=\"keywords\" content=\"charset=euc-jp\">", {}},
        {"<meta charset=\"\">", {}},
        {"<!-- <meta charset=\"euc-jp\">", {}},
        {QByteArray(1020, ' ') + "<meta charset=\"euc-jp\">", {}},
        {QByteArray(1000, ' ') + "<meta charset=\"euc-jp", {}},
    };
    for (const auto& [text, name] : cases) {
        // The end of the text is shown because the padded rows begin with a thousand or more
        // spaces.
        SCOPED_TRACE(text.right(60).toStdString());
        const std::optional<CharsetDeclaration> found = findCharsetDeclaration(text);
        // ASSERT ends the whole test at the first mismatch, so later rows are not tried.
        ASSERT_EQ(found.has_value(), !name.isEmpty());
        if (found) {
            EXPECT_EQ(found->name, name);
            // The offset must point at the first letter of the name, past any opening quote.
            EXPECT_EQ(text.mid(found->offset, name.size()), name);
        }
    }
}

TEST(EncodingDetection, CharsetNamesMapCaseInsensitively)
{
    using E = FileEncoding;
    // Blanks around a name are ignored, as in " utf-16be ", but the rest must match as a whole:
    // utf-88 is not taken for utf-8. Unsupported and empty names give nullopt.
    const std::pair<const char*, std::optional<FileEncoding>> cases[] = {
        {"Shift_JIS", E::ShiftJis},
        {"SJIS", E::ShiftJis},
        {"x-sjis", E::ShiftJis},
        {"Windows-31J", E::ShiftJis},
        {"CP932", E::ShiftJis},
        {"MS_Kanji", E::ShiftJis},
        {"EUC-JP", E::EucJp},
        {"x-euc-jp", E::EucJp},
        {"UTF-8", E::Utf8},
        {"utf8", E::Utf8},
        {"ISO-2022-JP", E::Iso2022Jp},
        {" utf-16be ", E::Utf16Be},
        {"iso-8859-1", std::nullopt},
        {"utf-88", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(encodingForCharset(name), expected) << name;
}

// CR LF counts as one line end, and any two different kinds in a file make it Mixed. A lone CR as
// the last character counts too.
TEST(EncodingDetection, LineEndingsAreFoundInBytesAndInUtf16Units)
{
    using E = FileEncoding;
    // The UTF-16 rows pass a length because a QByteArray made from a plain literal would stop at
    // the first zero byte. Their CR and LF have to be matched as two-byte units: the last row read
    // byte by byte would be LF, CR, CR, LF and come out as Mixed.
    const struct {
        QByteArray bytes;
        FileEncoding encoding;
        LineEnding expected;
    } cases[] = {
        {"a\r\nb\r\n", E::ShiftJis, LineEnding::CrLf},
        {"a\nb", E::Utf8, LineEnding::Lf},
        {"a\rb\r", E::EucJp, LineEnding::Cr},
        {"a\r\nb\nc\r\n", E::Utf8, LineEnding::Mixed},
        {"a\rb\n", E::Utf8, LineEnding::Mixed},
        {"a\r\nb\r", E::Utf8, LineEnding::Mixed},
        {"\r", E::Utf8, LineEnding::Cr},
        {"abc", E::Utf8, LineEnding::None},
        {QByteArray("a\0\r\0\n\0", 6), E::Utf16Le, LineEnding::CrLf},
        {QByteArray("\0a\0\n\0b\0\r", 8), E::Utf16Be, LineEnding::Mixed},
        // U+0D0A and U+0A0D hold CR and LF bytes but are not line ends.
        {QByteArray("\x0A\x0D\x0D\x0A", 4), E::Utf16Le, LineEnding::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(findLineEnding(c.bytes, c.encoding)), int(c.expected)) << testing::PrintToString(c.bytes);
}

// ---- Conversion ----

TEST(EncodingConversion, CanonicalFilesConvertLikeIcuAndRoundTripExactly)
{
    // 𠮷 lies outside the BMP, so it is a surrogate pair in UTF-16 and four bytes in UTF-8. The
    // final bare LF after CR LF lines shows that conversion does not even out line ends, and the
    // declared charset "x" must stay as it is.
    const QString text = page(QStringLiteral("<meta charset=\"x\">"), kCrLf) + QStringLiteral("𠮷野家\n");
    // ISO-2022-JP becomes EUC-JP and UTF-16 becomes UTF-8. The byte-order mark is not in the
    // native text, so a file of just FF FE gives empty text. In the last row each 7-bit code gains
    // 80: kana 31 becomes 8E B1, the JIS X 0212 pair 30 21 becomes 8F B0 A1, and 24 22 becomes A4
    // A2.
    const struct {
        FileEncoding encoding;
        QByteArray file;
        NativeTarget target;
        QByteArray native;
    } cases[] = {
        {FileEncoding::Iso2022Jp, encoded("ISO-2022-JP", page({}, kLf)), NativeTarget::EucJp,
         encoded("EUC-JP", page({}, kLf))},
        {FileEncoding::Utf16Le, "\xFF\xFE" + encoded("UTF-16LE", text), NativeTarget::Utf8, text.toUtf8()},
        {FileEncoding::Utf16Be, "\xFE\xFF" + encoded("UTF-16BE", text), NativeTarget::Utf8, text.toUtf8()},
        {FileEncoding::Utf16Le, "\xFF\xFE", NativeTarget::Utf8, {}},
        // Half-width kana and JIS X 0212, which ISO-2022-JP proper lacks.
        {FileEncoding::Iso2022Jp, "a\x1B(I1\x1B$(D0!\x1B$B$\"\x1B(B\n", NativeTarget::EucJp,
         "a\x8E\xB1\x8F\xB0\xA1\xA4\xA2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(charsetName(c.encoding).toStdString() + " " + testing::PrintToString(c.file.left(24)));
        const NativeText native = convertToNative(c.encoding, c.file);
        EXPECT_EQ(int(native.target), int(c.target));
        EXPECT_EQ(native.bytes, c.native);
        EXPECT_TRUE(native.roundTripExact);
        EXPECT_EQ(unsigned(native.losses), 0U);
        // -1 stands for no change, since 0 is a real offset.
        EXPECT_EQ(native.firstChangedByte, -1);
        EXPECT_TRUE(native.changeSummary.isEmpty());
        // Writing back gets only the encoding and the native bytes, so the mark and the escapes
        // have to be made anew from these.
        EXPECT_EQ(convertFromNative(c.encoding, native.bytes), c.file);
    }
}

// Covers files that convert but would be saved with other bytes. Each row has one kind of loss,
// and the result must name it, locate it and describe it.
TEST(EncodingConversion, InexactRoundTripsSayWhatSavingChanges)
{
    using L = RoundTripLoss;
    // Some literals are split because a hex escape takes in every hex digit that follows: \xFE
    // directly before "a" would be read as one longer number.
    const struct {
        const char* name;
        FileEncoding encoding;
        QByteArray file;
        QByteArray native;
        RoundTripLoss losses;
        // Offset in the original file of the first byte that saving would alter. For kanji
        // followed by ESC ( J it is 7: five bytes of escape and kanji, then ESC and (, and only
        // the J becomes B. Where saving merely appends, as with a missing closing escape, it
        // equals the file's length.
        qsizetype firstChangedByte;
        // A fragment the Japanese summary has to contain, not its full wording.
        const char16_t* summaryMentions;
    } cases[] = {
        {"JIS-Roman yen sign", FileEncoding::Iso2022Jp, "\x1B(J\\100\x1B(B\n", "\\100\n", L::JisRoman, 0, u"ESC ( J"},
        {"JIS-Roman after kanji", FileEncoding::Iso2022Jp, "\x1B$B0B\x1B(J~\n", "\xB0\xC2~\n", L::JisRoman, 7, u"‾"},
        {"1978 kanji escape", FileEncoding::Iso2022Jp, "\x1B$@0B\x1B(B", "\xB0\xC2", L::OldJisEscape, 2, u"ESC $ @"},
        {"escape to the set in use", FileEncoding::Iso2022Jp, "\x1B$B0B\x1B$B0D\x1B(B", "\xB0\xC2\xB0\xC4",
         L::RedundantEscapes, 5, u"エスケープ"},
        {"escape with no character after it", FileEncoding::Iso2022Jp, "ab\x1B$B\x1B(Bc", "abc", L::RedundantEscapes, 2,
         u"エスケープ"},
        {"no closing ESC ( B", FileEncoding::Iso2022Jp, "\x1B$B0B", "\xB0\xC2", L::MissingFinalReset, 5, u"ESC ( B"},
        {"escape cut inside a kanji run", FileEncoding::Iso2022Jp, "\x1B$B0B\x1B(", "\xB0\xC2\x1B(", L::BadSequences, 7,
         u"バイト"},
        {"line end inside a kanji run", FileEncoding::Iso2022Jp, "\x1B$B0B\n0D\x1B(B", "\xB0\xC2\n\xB0\xC4",
         L::BadSequences, 5, u"バイト"},
        {"unpaired high surrogate", FileEncoding::Utf16Le,
         QByteArray("\xFF\xFE"
                    "a\0\x3D\xD8"
                    "b\0",
                    8),
         "a\xEF\xBF\xBD"
         "b",
         L::UnpairedSurrogates, 4, u"サロゲート"},
        {"unpaired low surrogate", FileEncoding::Utf16Be, QByteArray("\xFE\xFF\xDC\x00\0a", 6),
         "\xEF\xBF\xBD"
         "a",
         L::UnpairedSurrogates, 2, u"U+FFFD"},
        {"odd last byte", FileEncoding::Utf16Le,
         QByteArray("\xFF\xFE"
                    "a\0b",
                    5),
         "a\xEF\xBF\xBD", L::BadSequences, 4, u"バイト"},
        {"no byte-order mark", FileEncoding::Utf16Le, QByteArray("a\0b\0", 4), "ab", L::ByteOrderMarkAdded, 0, u"BOM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NativeText native = convertToNative(c.encoding, c.file);
        EXPECT_EQ(native.bytes, c.native);
        EXPECT_FALSE(native.roundTripExact);
        // Compares the whole set of flags, so an additional loss fails the row as much as a
        // missing one.
        EXPECT_EQ(unsigned(native.losses), unsigned(c.losses));
        EXPECT_EQ(native.firstChangedByte, c.firstChangedByte);
        EXPECT_TRUE(native.changeSummary.contains(QString::fromUtf16(c.summaryMentions)))
            << native.changeSummary.toStdString();
        // Confirms that the reported loss is real: the bytes written back do differ from the file.
        EXPECT_NE(convertFromNative(c.encoding, native.bytes), c.file);
    }
}

// The closing ESC $ is incomplete but follows ESC ( B, so it is kept as ASCII and nothing has to
// be added before it. In the table above, an escape cut off inside a kanji run is a loss because
// writing must first close the run.
TEST(EncodingConversion, FaultsThatSurviveTheRoundTripAreNotReported)
{
    // A foreign escape in ASCII text is kept as ASCII and written back as it was.
    const QByteArray file("<p>\x1B[1m\x1B$B$\"\x1B(B\x1B$</p>");
    const NativeText native = convertToNative(FileEncoding::Iso2022Jp, file);
    EXPECT_TRUE(native.roundTripExact);
    EXPECT_EQ(unsigned(native.losses), 0U);
    EXPECT_EQ(native.bytes, QByteArray("<p>\x1B[1m\xA4\xA2\x1B$</p>"));
}

// These three encodings are edited as their own bytes. Both conversions throw for them instead of
// passing the bytes through, so a caller has to ask isConvertedEncoding() first.
TEST(EncodingConversion, EncodingsHeldAsTheirBytesAreNotConverted)
{
    for (FileEncoding encoding : {FileEncoding::ShiftJis, FileEncoding::EucJp, FileEncoding::Utf8}) {
        EXPECT_FALSE(isConvertedEncoding(encoding));
        EXPECT_THROW(convertToNative(encoding, "abc"), std::invalid_argument);
        EXPECT_THROW(convertFromNative(encoding, "abc"), std::invalid_argument);
    }
}
