#pragma once

// Find and replace over the editor's whole text: its lines joined by CR LF into
// one byte string in the document's encoding (Shift-JIS unless one is given).
// Positions and lengths count bytes, a line end two.
//
// Characters follow the encoding's rules (common/TextEncoding.h). In Shift-JIS
// a lead byte (0x81-0x9F, 0xE0-0xFC) and the byte after it form one
// character, except that a lead byte before CR or LF, or at the very end,
// stands alone - as it does at the end of an editor line, whose line end is
// never part of a character. CR and LF therefore always start a character, in
// every encoding. A byte that forms no character is one of its own.

#include "common/BlockVector.h"
#include "common/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace tw {

// The bit set of find and replace options, as the dialogs fill it.
enum SearchOption : quint16 {
    SearchForward = 0x001,        // toward the end of the text; clear: toward the start
    SearchMatchCase = 0x002,      // letters compare with case
    SearchWholeWord = 0x004,      // a match must be a whole word
    SearchIgnoreWidth = 0x008,    // full-width and half-width forms match each other
    SearchReplace = 0x010,        // the replace dialog was closed with OK
    SearchReplaceAll = 0x020,     // replace every match
    SearchReplaceConfirm = 0x040, // ask before each replacement
    SearchSkipLineBreaks = 0x080, // CR and LF inside a match are passed over
    SearchSkipBlanks = 0x100,     // tab, space and the full-width space inside a match are passed over
};
using SearchOptions = quint16;

// A selection or a match: start offset and length in bytes.
struct SearchPos {
    qint64 start = 0;
    qint64 length = 0;
    friend bool operator==(const SearchPos&, const SearchPos&) = default;
};

// One search from the selection `pos` (its start and length on entry).
// Forward, candidate starts run from start + length toward the end; backward,
// from start minus the search text's length (with SearchIgnoreWidth, that many
// characters back) down to 0. A candidate never starts inside a character,
// and a match never ends inside one.
// On success `pos` holds the match, its length counting skipped bytes too;
// on failure `pos` is left as it was. Empty text or search text: false.
//
// Whole words: the character before the match must be a delimiter (or the
// match starts the text), and the character after it too (or the end).
// Delimiters are the ASCII punctuation, blanks and controls, the underscore
// included, and the half-width ｡｢｣､･. In Shift-JIS the test is the byte's, as
// it has always been: a single byte in that set or among the undefined single
// bytes 80, A0, FD-FF; a double-byte character is a word character, even when
// its second byte has the value of a delimiter (0x5C in 表). In EUC-JP and
// UTF-8 a byte that forms no character delimits, as the undefined bytes do.
//
// Without SearchMatchCase, ASCII letters fold to upper case and the full-width
// Latin small letters (Shift-JIS 0x8281-0x829A) to the capitals (0x8260-0x8279);
// bytes 0x80-0xFF standing alone do not change.
//
// With SearchIgnoreWidth, ASCII 0x20-0x7E and the half-width katakana compare
// as their full-width forms on both sides, and a half-width katakana followed
// by ﾞ or ﾟ is the one voiced or semi-voiced character when JIS X 0208 has it
// (ｶﾞ as ガ, ﾊﾟ as パ, ｳﾞ as ヴ); such a pair is one character, so ｶ alone
// does not match the start of ｶﾞ. Shift-JIS and EUC-JP take the JIS X 0208
// forms (" as ”, ' as ’, \ as ￥, ~ as ￣); UTF-8 takes Unicode's full-width
// forms (U+FF01-FF5E: ＂ ＇ ＼ ～), and the ideographic space for the space in
// every encoding.
//
// SearchSkipBlanks passes over tab, space and the full-width space (81 40,
// A1 A1, E3 80 80).
bool searchBuffer(QByteArrayView text, SearchPos& pos, QByteArrayView searchText, quint16 options,
                  Encoding encoding = Encoding::ShiftJis);

// One replacement: where it happened in the text as it was at that moment
// (the previous edits of the list applied), what it removed and inserted.
struct ReplaceEdit {
    qint64 position = 0;
    qint64 removedLength = 0;
    qint64 insertedLength = 0;
    friend bool operator==(const ReplaceEdit&, const ReplaceEdit&) = default;
};

struct ReplaceAllResult {
    QByteArray text;     // the whole text after every replacement (unless skipped)
    qint64 count = 0;    // number of replacements
    SearchPos selection; // what the replace loop leaves selected
    // In the order the loop makes them. A million of them are 24 MB, which
    // a block of its own grows without copying or faulting page by page.
    BlockVector<ReplaceEdit> edits;
};

// Whether replaceAll() puts the new text together, or only says where the
// replacements go (a caller that makes them in place, in the text it holds).
enum class ReplaceAllText { Build, Skip };

// What the replace-all loop gives: search from `start`, replace the match by
// `replacement`, search again from the caret the replacement leaves, until
// nothing is found. Linear in the text, however many matches.
//
// After a replacement nothing is selected. Forward, the caret stands after
// the inserted text and the next search starts there. Backward, starting
// there would find a replacement that contains the search text again and
// never end, so the caret stands before the inserted text, at the replaced
// match's start: only text before the replacements is searched, though a
// match found there may still run on into them (when blanks are skipped, for
// instance).
//
// `selection` is that caret after the last replacement, or `start` when
// nothing matched. The replacement is inserted byte for byte; the editor turns
// lone CR and LF into CR LF when it inserts, so normalise the line ends of the
// replacement first when the result must equal the editor's own loop.
//
// With ReplaceAllText::Skip, `text` stays empty and nothing else changes:
// the same edits, count and selection. Forward, the edits' matches lie in
// the original text one after another; backward they do too unless a match
// ran on into a replacement after it.
ReplaceAllResult replaceAll(QByteArrayView text, SearchPos start, QByteArrayView searchText, QByteArrayView replacement,
                            quint16 options, Encoding encoding = Encoding::ShiftJis,
                            ReplaceAllText build = ReplaceAllText::Build);

namespace detail {
// SearchBuffer without its shortcuts: every position is tried in turn and
// character boundaries come from a plain walk from the start of the line.
// Slow; the tests and the fuzzer hold the fast search against it.
bool searchBufferByWalking(QByteArrayView text, SearchPos& pos, QByteArrayView searchText, quint16 options,
                           Encoding encoding = Encoding::ShiftJis);
} // namespace detail

} // namespace tw
