#pragma once

// The text of one editor: the bytes of its encoding (Shift-JIS unless told
// otherwise; see TextEncoding.h) with CR LF line ends, an index of line
// starts and the undo history. The encoding only says where characters start
// and how they read: changing it never touches a byte. A file whose lines end in LF or CR alone
// is held with CR LF like any other, and the document remembers how each
// line ended, so that saving writes the file's own line ends back. Every change goes through insert() and
// remove(), which record undo steps and tell the listeners (the row map, the
// editor model) what changed.
//
// Positions are byte offsets in the whole text, a line end counting two bytes.
// The text always has (line ends + 1) lines here; the last of them is empty
// when the text ends with a line end.

#include "common/Partitioning.h"
#include "common/SplitVector.h"
#include "common/TextEncoding.h"
#include "editor/UndoHistory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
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
};

class DocumentListener {
public:
    virtual ~DocumentListener() = default;
    virtual void documentChanged(const DocumentChange& change) = 0;
};

// How a file's lines end. Held text always uses CR LF; this is what saving writes.
enum class LineEnd : quint8 { CrLf, Lf, Cr };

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
    void setEncoding(Encoding encoding) noexcept { m_encoding = encoding; }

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
    // Replaces the whole text without undo (loading, Clear).
    void resetText(QByteArrayView bytes);

    // Reads a regular file (see FileReader.h): CR LF, CR and LF end lines, and
    // every other byte is kept, Ctrl-Z and NUL included; how each line ended
    // is remembered for saving. Throws FileError and
    // then keeps the old text. The undo history is emptied.
    void loadFromFile(const QString& path);
    // Writes the text through FileWriter, each line end as the file had it
    // (new ones in the file's style): a failure leaves the old file whole,
    // and its links, owner and mode stay. Throws FileError.
    void saveToFile(const QString& path) const;

    UndoHistory& undoHistory() noexcept { return m_undo; }
    const UndoHistory& undoHistory() const noexcept { return m_undo; }
    // Undo and redo of one step; return the position where the caret belongs, or -1.
    Pos undo();
    Pos redo();

    void addListener(DocumentListener* l) { m_listeners.push_back(l); }
    void removeListener(DocumentListener* l);

    bool checkInvariants() const;

private:
    // `endKinds`, when given, holds the kind of each line end being put back
    // (an undone removal); new line ends otherwise take the document's style.
    Pos insertRaw(Pos pos, QByteArrayView normalized, bool record, QByteArrayView endKinds = {});
    void removeRaw(Pos pos, Pos len, bool record);
    void adoptBuffer(Buffer<char> data, Pos length, Pos capacity, Pos lineEnds = -1);
    void rebuildLineIndex(Pos lineEnds);
    void notify(const DocumentChange& change);

    SplitVector<char> m_text;
    Partitioning<Pos> m_lines;
    Encoding m_encoding = Encoding::ShiftJis;
    LineEnd m_lineEnd = LineEnd::CrLf;
    // One entry per line end, only for a file that mixed kinds (empty otherwise,
    // so a file with one kind pays nothing). Kept up to date while the flag is
    // set, even when edits leave no line end.
    std::vector<LineEnd> m_lineEndKinds;
    bool m_lineEndsMixed = false;
    UndoHistory m_undo;
    std::vector<DocumentListener*> m_listeners;
};

// CR, LF and CR LF in `bytes` made into CR LF.
QByteArray normalizeLineEnds(QByteArrayView bytes);

} // namespace tw
