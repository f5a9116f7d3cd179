#pragma once

// Knowing a file's encoding before it is loaded, and the two encodings that
// are converted rather than held as they are.
//
// A page says what it is in up to three ways, trusted in this order:
//   1. a byte-order mark (UTF-8, UTF-16 little- or big-endian);
//   2. its own declaration in the first 1024 bytes (<meta charset>, the
//      http-equiv Content-Type form, <?xml encoding>), followed only when the
//      bytes read cleanly in the encoding it names: a page copied between
//      sites often keeps a declaration that no longer tells the truth, and
//      following it would show the user mojibake. A declaration that is not
//      followed is still reported, so saving can warn about it;
//   3. the bytes: ISO-2022-JP's escape sequences in 7-bit text, then strict
//      UTF-8 (a Shift-JIS or EUC-JP page is almost never valid UTF-8), then
//      Shift-JIS against EUC-JP. When only one of those two reads the bytes
//      without a fault it is taken; when both do, ICU's charset detector
//      decides on a bounded prefix. A page that no candidate reads cleanly
//      (a damaged file) goes to the one with the fewest faults, so one stray
//      byte does not turn a UTF-8 page into mojibake.
// Text with no byte above 0x7F and no ISO-2022-JP escape reads the same in
// every candidate, so it gets the caller's default.
//
// Validity is checked over the whole file (a fault near the end matters as
// much as one at the start); the scans stop at the first fault and run over
// ASCII eight bytes at a time, so a 100 MB page costs a few passes of memory
// bandwidth. Only the detector is limited to a prefix.
//
// ISO-2022-JP and UTF-16 are converted on load (to EUC-JP and UTF-8, which
// hold the same characters byte for byte) and back on save. Conversion back
// is canonical, so it cannot always give the file's own bytes: the result
// says whether it does and, when it does not, what saving would change.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace tw {

enum class FileEncoding { ShiftJis, EucJp, Utf8, Iso2022Jp, Utf16Le, Utf16Be };

// What decided the encoding.
enum class EncodingEvidence { ByteOrderMark, Declaration, Bytes, Default };

// The line ends found in the file: one convention, several, or none at all.
enum class LineEnding { None, CrLf, Lf, Cr, Mixed };

struct DetectedEncoding {
    FileEncoding encoding = FileEncoding::ShiftJis;
    EncodingEvidence decidedBy = EncodingEvidence::Default;
    // 3 for UTF-8's, 2 for UTF-16's, 0 without one.
    int byteOrderMarkLength = 0;
    // The charset name as the page wrote it (quotes removed), empty when the
    // page declares none.
    QByteArray declaredCharset;
    // Where that name starts in the file; -1 when there is none or the file
    // is UTF-16 (whose text is converted before anyone edits it).
    qsizetype declaredCharsetOffset = -1;
    // The encoding the name stands for; empty for a name this program does
    // not know ("iso-8859-1", a typo).
    std::optional<FileEncoding> declaredEncoding;
    // Whether the declaration names the encoding that was decided. False when
    // there is no declaration, its name is unknown, a byte-order mark says
    // otherwise, or the bytes contradict it.
    bool declarationAgrees = false;
    LineEnding lineEnding = LineEnding::None;

    bool hasByteOrderMark() const noexcept { return byteOrderMarkLength > 0; }
};

// `bytes` is the whole file. `defaultEncoding` is what pure ASCII opens as.
// A caller that counts the line ends itself (loading does) skips their scan,
// and `lineEnding` is then None.
enum class LineEndScan { Yes, No };
DetectedEncoding detectEncoding(QByteArrayView bytes, FileEncoding defaultEncoding,
                                LineEndScan lineEnds = LineEndScan::Yes);

// A charset declaration found in a page.
struct CharsetDeclaration {
    QByteArray name;
    qsizetype offset = -1; // of the name in the bytes searched
};

// The first charset declaration in the first 1024 bytes of ASCII-compatible
// text (comments skipped, names and quotes as HTML allows them); empty when
// there is none.
std::optional<CharsetDeclaration> findCharsetDeclaration(QByteArrayView bytes);

// The encoding a charset name stands for, case-insensitively; empty for a
// name not known here. Plain "utf-16" is taken as little-endian.
std::optional<FileEncoding> encodingForCharset(QByteArrayView name);

// The name a declaration and the status bar use ("Shift_JIS", "EUC-JP", ...).
QByteArray charsetName(FileEncoding encoding);

// The line-end convention of ASCII-compatible bytes (CR and LF bytes never
// occur inside a character in any of them), or of UTF-16 code units.
LineEnding findLineEnding(QByteArrayView bytes, FileEncoding encoding);

// ---- The converted encodings ----

// The encodings a converted document is held in.
enum class NativeTarget { EucJp, Utf8 };

// Whether a file in this encoding is converted on load: ISO-2022-JP and
// UTF-16. The others are held as their own bytes.
bool isConvertedEncoding(FileEncoding encoding) noexcept;
// The encoding a converted file is held in (EUC-JP for ISO-2022-JP, UTF-8
// for UTF-16). Precondition: isConvertedEncoding(encoding).
NativeTarget nativeTargetOf(FileEncoding encoding);

// Why converting back would not give the file's bytes. Flags.
enum class RoundTripLoss : unsigned {
    None = 0,
    // ESC ( J text (JIS-Roman: 5C is ¥, 7E is ‾) is held as ASCII and saved
    // under ESC ( B.
    JisRoman = 1U << 0,
    // ESC $ @ (the 1978 set) is saved as ESC $ B.
    OldJisEscape = 1U << 1,
    // Escapes that switch to the set already in use, or are followed by
    // another escape before any character, are dropped.
    RedundantEscapes = 1U << 2,
    // The file ends inside a two-byte or kana run; saving adds ESC ( B.
    MissingFinalReset = 1U << 3,
    // Bytes that are not text of the encoding: 8-bit bytes, unknown or cut
    // escapes or control bytes inside a two-byte run (ISO-2022-JP), an odd
    // last byte (UTF-16).
    BadSequences = 1U << 4,
    // UTF-16 surrogates without their partner become U+FFFD.
    UnpairedSurrogates = 1U << 5,
    // A UTF-16 file without a byte-order mark is saved with one.
    ByteOrderMarkAdded = 1U << 6,
};
constexpr RoundTripLoss operator|(RoundTripLoss a, RoundTripLoss b) noexcept
{
    return RoundTripLoss(unsigned(a) | unsigned(b));
}
constexpr RoundTripLoss& operator|=(RoundTripLoss& a, RoundTripLoss b) noexcept
{
    return a = a | b;
}
constexpr bool hasLoss(RoundTripLoss set, RoundTripLoss flag) noexcept
{
    return (unsigned(set) & unsigned(flag)) != 0;
}

struct NativeText {
    NativeTarget target = NativeTarget::Utf8;
    QByteArray bytes;
    // Whether convertFromNative() gives back the file's bytes exactly.
    bool roundTripExact = true;
    // Why not; None when exact.
    RoundTripLoss losses = RoundTripLoss::None;
    // The first byte of the file that saving would change; -1 when exact.
    qsizetype firstChangedByte = -1;
    // What saving would change, for the user; empty when exact.
    QString changeSummary;
};

// A file's bytes (with its byte-order mark, if any) in the encoding it is held
// in. Never fails: what cannot be converted is reported in `losses`.
// Precondition: isConvertedEncoding(encoding).
NativeText convertToNative(FileEncoding encoding, QByteArrayView fileBytes);

// The bytes to save: canonical ISO-2022-JP escapes (ending in ASCII), or
// UTF-16 with its byte-order mark. Bytes that are not valid in the native
// encoding are written as they are (ISO-2022-JP) or as U+FFFD (UTF-16).
// Precondition: isConvertedEncoding(encoding).
QByteArray convertFromNative(FileEncoding encoding, QByteArrayView nativeBytes);

// The user's text for a set of losses ("ESC ( J ..."), one sentence each.
QString describeLosses(RoundTripLoss losses);

} // namespace tw
