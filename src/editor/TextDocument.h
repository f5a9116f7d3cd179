#pragma once

// The text of one editor: the bytes of its encoding (Shift-JIS unless told
// otherwise; see TextEncoding.h) with CR LF line ends, an index of line
// starts and the undo history. The encoding only says where characters start
// and how they read: changing it never touches a byte.
//
// The document also knows the file's encoding (FileEncoding). For
// Shift-JIS, EUC-JP and UTF-8 the held bytes are the file's bytes. An
// ISO-2022-JP file is held as EUC-JP and a UTF-16 file as UTF-8: converted on
// load and back on save (EncodingDetection.h). Where converting back would
// not give the file's exact bytes, the document says what would change and
// waits for the user's agreement (awaitsAgreement()); the caller keeps the
// text read-only and asks before saving until then. A conversion to another
// encoding (convertText) is one undo step that carries the switch of
// encoding, so undo gives back the old bytes and the old encoding together.
//
// A file whose lines end in LF or CR alone
// is held with CR LF like any other, and the document remembers how each
// line ended, so that saving writes the file's own line ends back. Every change goes through insert() and
// remove(), which record undo steps and tell the listeners (the row map, the
// editor model) what changed.
//
// Positions are byte offsets in the whole text, a line end counting two bytes.
// The text always has (line ends + 1) lines here; the last of them is empty
// when the text ends with a line end.

#include "common/EncodingDetection.h"
#include "common/FileStamp.h"
#include "common/Partitioning.h"
#include "common/SplitVector.h"
#include "common/TextEncoding.h"
#include "editor/UndoHistory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tw {

using Pos = std::int64_t; // byte offset in the whole text
using LineIndex = int;    // logical line
using RowIndex = int;     // display row

struct DocumentChange {
    Pos position = 0;
    Pos insertedLength = 0;
    Pos removedLength = 0;
    LineIndex firstLine = 0; // the line the change begins in
    int linesInserted = 0;   // line ends added
    int linesRemoved = 0;    // line ends taken away
    bool wholeText = false;  // loaded or replaced entirely
    // Set for a replace-all's one pass, its undo and its redo: the spots it
    // changed (the span above runs from the first to the end of the last),
    // undone when each spot got its old bytes back. Only a journal needs
    // the spots; the others take the span.
    const ReplacedSpots* spots = nullptr;
    bool spotsUndone = false;
    // With spots: the lines that hold one, ascending. They alone changed in
    // the span; the others between them kept their bytes.
    const std::vector<LineIndex>* spotLines = nullptr;
};

class DocumentListener {
public:
    virtual ~DocumentListener() = default;
    virtual void documentChanged(const DocumentChange& change) = 0;
    // The file encoding (and with it the held encoding) became `to`; with
    // `conversion`, as a conversion's switch or its undo or redo, which also
    // counts as the user's agreement to the new bytes. Only a journal needs
    // this: the layout is told of a new encoding by whoever changes it.
    virtual void fileEncodingChanged(FileEncoding /*to*/, bool /*conversion*/) {}
};

// How a file's lines end. Held text always uses CR LF; this is what saving writes.
enum class LineEnd : quint8 { CrLf, Lf, Cr };

// The encoding a file's text is held in: its own for Shift-JIS, EUC-JP and
// UTF-8, EUC-JP for ISO-2022-JP, UTF-8 for UTF-16.
Encoding heldEncodingOf(FileEncoding file) noexcept;

// What loading learnt about the file's encoding.
struct EncodingFindings {
    // The byte-order mark, the declaration (its charset and whether it agrees
    // with the encoding taken) and what decided. For a forced encoding,
    // `detected.encoding` is the forced one.
    DetectedEncoding detected;
    // The user chose the encoding (reopened in it); nothing was detected.
    bool forced = false;
    // ISO-2022-JP and UTF-16: whether saving gives back the file's bytes,
    // and, when not, what it would change (for the user).
    bool roundTripExact = true;
    QString changeSummary;
};

class TextDocument {
public:
    TextDocument();
    TextDocument(const TextDocument&) = delete;
    TextDocument& operator=(const TextDocument&) = delete;

    Pos length() const noexcept { return m_text.size(); }
    LineIndex lineCount() const noexcept { return static_cast<LineIndex>(m_lines.partitions()); }
    Pos lineStart(LineIndex line) const noexcept;
    // Where the line's content ends: the position of its CR, or the text's end.
    Pos lineEnd(LineIndex line) const noexcept;
    Pos lineLength(LineIndex line) const noexcept { return lineEnd(line) - lineStart(line); }
    bool lineHasEnd(LineIndex line) const noexcept { return line < lineCount() - 1; }
    LineIndex lineOfPosition(Pos pos) const noexcept;

    char byteAt(Pos pos) const noexcept { return m_text.at(pos); }
    QByteArray bytes(Pos start, Pos len) const;
    QByteArray lineBytes(LineIndex line) const { return bytes(lineStart(line), lineLength(line)); }
    // Reads [start, start+len) in place; moves the gap if the range crosses it,
    // which leaves the text as it was but may move bytes that an earlier
    // pointer of these two still points at (see SplitVector.h).
    const char* rangePointer(Pos start, Pos len) const { return m_text.rangePointer(start, len); }
    const char* linePointer(LineIndex line) const { return rangePointer(lineStart(line), lineLength(line)); }
    QByteArray text() const { return bytes(0, length()); }

    // The encoding whose rules give the characters. Listeners that lay the
    // text out are told by whoever changes it (EditorModel::setEncoding).
    Encoding encoding() const noexcept { return m_encoding; }
    // Reads the bytes by another rule set; the file encoding follows unless
    // it is one held in that encoding already (UTF-16 in UTF-8, ...).
    void setEncoding(Encoding encoding);

    // The encoding saving writes; the held encoding follows it. The bytes
    // stay as they are (a conversion is convertText()).
    FileEncoding fileEncoding() const noexcept { return m_fileEncoding; }
    void setFileEncoding(FileEncoding encoding);
    // What the last load found; for a new text, nothing detected and exact.
    const EncodingFindings& findings() const noexcept { return m_findings; }
    // True while saving would change bytes the user did not edit (an inexact
    // ISO-2022-JP or UTF-16 file) and the user has not agreed to that.
    bool awaitsAgreement() const noexcept { return !m_findings.roundTripExact && !m_agreed; }
    void agreeToChanges() noexcept { m_agreed = true; }
    bool changesAgreed() const noexcept { return m_agreed; }

    // A position moved onto a character boundary of its line, never between
    // the CR and LF of a line end, nor inside a multi-byte character.
    Pos snapToBoundary(Pos pos) const;

    // What the file's lines ended with, the most common kind when they mixed;
    // new line ends are written this way. CR LF for a new document.
    LineEnd lineEndStyle() const noexcept { return m_lineEnd; }
    // Whether the file mixed kinds of line end; each line then keeps its own.
    bool lineEndsMixed() const noexcept { return m_lineEndsMixed; }

    // Primitive edits. Inserted CR, LF and CR LF all become CR LF line ends.
    // Returns the number of bytes actually inserted.
    Pos insert(Pos pos, QByteArrayView bytes);
    void remove(Pos pos, Pos len);
    // A replace-all in one pass over the text, in place, as one undo step:
    // at each of `starts` (ascending, apart, in the text as it is), the
    // `lengths[k]` bytes from starts[k] give way to `replacement`. The
    // listeners are told once, of the span from the first spot to the end of
    // the last. Returns where the caret goes: where the same change
    // made as one replaced span (EditorModel::replaceChanged) leaves it.
    // Nothing changes, and nullopt comes back, where one pass would not be
    // sound: spots out of order or out of the text, a spot or the
    // replacement holding a CR or an LF, or a document that keeps each
    // line's own line end. Spots that all hold the replacement already
    // change nothing and record no step.
    std::optional<Pos> replaceSpots(BlockVector<Pos> starts, BlockVector<Pos> lengths, QByteArray replacement);
    // Replaces the whole text without undo (loading, Clear). The file
    // encoding stays; the findings are those of a new text.
    void resetText(QByteArrayView bytes);
    // Replaces the text with `converted` (the same text in `target`'s held
    // encoding, line for line) and switches the file encoding, as one undo
    // step: the old text's removal, the switch, the new text's insertion.
    // Each line keeps its own line end when the number of lines is the same.
    void convertText(QByteArrayView converted, FileEncoding target);

    // Reads a regular file (see FileReader.h): CR LF, CR and LF end lines, and
    // every other byte is kept, Ctrl-Z and NUL included; how each line ended
    // is remembered for saving. The encoding is detected (pure ASCII takes
    // `defaultEncoding`) unless `forced` names it; ISO-2022-JP and UTF-16
    // are converted to their held encoding. Throws FileError and
    // then keeps the old text. The undo history is emptied.
    void loadFromFile(const QString& path, FileEncoding defaultEncoding = FileEncoding::ShiftJis,
                      std::optional<FileEncoding> forced = std::nullopt);
    // Takes the text of `loaded`, which loadFromFile() filled (on another
    // thread, see PageLoad.h) and which has no listeners, with all its load
    // learnt, as if this document had loaded the file; `loaded` is left
    // empty. The undo history is emptied.
    void takeLoadedText(TextDocument& loaded);
    // Writes the text through FileWriter, each line end as the file had it
    // (new ones in the file's style), converted back for ISO-2022-JP and
    // UTF-16: a failure leaves the old file whole, and its links, owner and
    // mode stay. Throws FileError. Saving does not wait for agreement: the
    // caller asks first (awaitsAgreement()).
    void saveToFile(const QString& path) const;
    // The file as the last load read it or the last save wrote it; no file
    // for a new text. Another program's change shows as a different stamp.
    const FileStamp& fileStamp() const noexcept { return m_fileStamp; }
    // The text no longer stands for a file (a new document).
    void forgetFile() noexcept { m_fileStamp = {}; }
    // The text stands for the file of `stamp` (a document recovered from a
    // journal without loading the file again).
    void setFileStamp(const FileStamp& stamp) noexcept { m_fileStamp = stamp; }

    UndoHistory& undoHistory() noexcept { return m_undo; }
    const UndoHistory& undoHistory() const noexcept { return m_undo; }
    // Undo and redo of one step; return the position where the caret belongs, or -1.
    Pos undo();
    Pos redo();

    // ---- For the edit journal (EditJournal.h) ----
    // The text as the two pieces it is held in, without moving the gap.
    struct Pieces {
        QByteArrayView first;
        QByteArrayView second;
    };
    Pieces pieces() const noexcept
    {
        return {QByteArrayView(m_text.part1(), m_text.part1Length()),
                QByteArrayView(m_text.part2(), m_text.part2Length())};
    }
    // The XXH3 hash of the held text, kept until the text changes: a page
    // read on another thread (PageLoad.h) brings it along, so starting its
    // journal does not read 100 MB again on the GUI thread.
    quint64 textHash() const;
    // The kind of each line end while lineEndsMixed(); empty otherwise.
    const std::vector<LineEnd>& lineEndKinds() const noexcept { return m_lineEndKinds; }
    // Puts back a recorded line-end convention: the style, and for a mixed
    // document one kind per line end (missing kinds take the style).
    void restoreLineEnds(LineEnd style, bool mixed, std::vector<LineEnd> kinds);
    // Puts back what a load learnt and whether the user agreed to changes.
    void restoreFindings(EncodingFindings findings, bool agreed);
    // The primitive edits as listeners were told of them, applied again
    // without undo. Positions and lengths are clamped to the text, bytes
    // that are not in CR LF form are made so, and `endKinds` (one LineEnd
    // a line end, for a mixed document) is used when it fits.
    Pos replayInsert(Pos pos, QByteArrayView bytes, QByteArrayView endKinds);
    void replayRemove(Pos pos, Pos len);
    void replayEncodingChange(FileEncoding to, bool conversion);
    // A replace-all's pass again (or its undo, with `undone`); `spots.removed`
    // is read only when undone. Spots that do not fit the text as it is
    // (a changed file) are applied one by one, clamped like the edits above.
    void replaySpots(const ReplacedSpots& spots, bool undone);
    // Replaces the whole text, without undo, by `length` bytes in CR LF form
    // that `fill` writes; the format stays (restoreLineEnds() puts back the
    // kinds of a mixed document's line ends).
    void replayWholeText(Pos length, const std::function<void(char*)>& fill);

    void addListener(DocumentListener* l) { m_listeners.push_back(l); }
    void removeListener(DocumentListener* l);

    bool checkInvariants() const;

private:
    // `endKinds`, when given, holds the kind of each line end being put back
    // (an undone removal); new line ends otherwise take the document's style.
    Pos insertRaw(Pos pos, QByteArrayView normalized, bool record, QByteArrayView endKinds = {});
    void removeRaw(Pos pos, Pos len, bool record);
    // Whether `spots` lie in order inside the text (undone: as the pass
    // left them), without a line end in the bytes either side of the pass.
    bool spotsFit(const ReplacedSpots& spots, bool undone) const;
    // The pass itself, or its inverse with `undone`; records nothing.
    // Tells nothing: the caller records the undo step first.
    DocumentChange applySpots(const ReplacedSpots& spots, bool undone);
    void switchEncoding(FileEncoding to);
    void notifyEncoding(FileEncoding before, bool conversion);
    // `lineStarts`, when given, is the line index already built: 0, each
    // line's start, the length (lineEnds + 2 of them).
    void adoptBuffer(Buffer<char> data, Pos length, Pos capacity, Pos lineEnds = -1, Buffer<Pos> lineStarts = {});
    void rebuildLineIndex(Pos lineEnds);
    void notify(const DocumentChange& change);

    SplitVector<char> m_text;
    Partitioning<Pos> m_lines;
    Encoding m_encoding = Encoding::ShiftJis;
    FileEncoding m_fileEncoding = FileEncoding::ShiftJis;
    EncodingFindings m_findings;
    bool m_agreed = false;
    mutable FileStamp m_fileStamp; // follows the file, also through a const save
    LineEnd m_lineEnd = LineEnd::CrLf;
    // One entry per line end, only for a file that mixed kinds (empty otherwise,
    // so a file with one kind pays nothing). Kept up to date while the flag is
    // set, even when edits leave no line end.
    std::vector<LineEnd> m_lineEndKinds;
    bool m_lineEndsMixed = false;
    mutable std::optional<quint64> m_textHash; // textHash() until the next change
    UndoHistory m_undo;
    std::vector<DocumentListener*> m_listeners;
    // The lines a replace-all's pass changed, for the listeners it tells.
    std::vector<LineIndex> m_spotLines;
};

// CR, LF and CR LF in `bytes` made into CR LF.
QByteArray normalizeLineEnds(QByteArrayView bytes);
// Whether `bytes` hold a CR or an LF.
bool holdsLineBreak(QByteArrayView bytes);

} // namespace tw
