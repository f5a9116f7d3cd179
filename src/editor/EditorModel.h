#pragma once

// Everything the editor control does that needs no screen: the caret and the
// selection, the commands behind keys and mouse, the property rules, and the
// view's scroll position in rows. The widget turns events into calls here and
// paints what this says. Every character rule (boundaries, cells, words)
// comes from the document's encoding; positions stay byte offsets, and the
// columns the user is told count display cells.

#include "editor/PageLoad.h"
#include "editor/RowMap.h"
#include "editor/TextDocument.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <functional>
#include <optional>

namespace tw {

// A character a conversion cannot carry over: one the target encoding cannot
// hold (it becomes a numeric reference), or bytes that are no character of
// the document's encoding (they stop the conversion).
struct UnconvertibleChar {
    LineIndex line = 0;     // logical line, from 0
    Pos column = 0;         // display cells before it on its line (a tab one)
    char32_t codePoint = 0; // U+FFFD for bytes that are no character
    QByteArray bytes;       // as the document holds it
};

// What converting the document to another encoding would give, worked out
// before anything changes so that the user can see the list and choose.
struct ConversionPlan {
    static constexpr int kListLimit = 100;

    FileEncoding target = FileEncoding::ShiftJis;
    // The whole text in the target's held encoding, CR LF line ends; what the
    // target cannot hold is an HTML numeric reference.
    QByteArray text;
    // The first kListLimit of each kind, in text order, and how many in all.
    QList<UnconvertibleChar> unheld;
    qsizetype unheldCount = 0;
    QList<UnconvertibleChar> invalid;
    qsizetype invalidCount = 0;
    // Invalid bytes have no character to convert: such a text is not
    // converted until the user has dealt with them.
    bool possible() const noexcept { return invalidCount == 0; }
};

class EditorModel {
public:
    EditorModel();
    EditorModel(const EditorModel&) = delete;
    EditorModel& operator=(const EditorModel&) = delete;

    TextDocument& document() noexcept { return m_doc; }
    const TextDocument& document() const noexcept { return m_doc; }
    RowMap& rows() noexcept { return m_rows; }
    const RowMap& rows() const noexcept { return m_rows; }

    // ---- Notifications (set by the widget) ----
    std::function<void()> onCaretMoved;  // after each caret move
    std::function<void()> onTextChanged; // after each change of the text
    std::function<void()> onViewChanged; // scroll position, layout or selection
    // After a load, a new text, a conversion and its undo or redo, a change
    // of encoding: whatever may have changed the encoding, the file encoding
    // or the line-end style.
    std::function<void()> onFormatChanged;

    // ---- Properties ----
    Encoding encoding() const noexcept { return m_doc.encoding(); }
    // Reads the same bytes by another encoding's rules: rows are wrapped
    // again and the caret and the selection move onto its boundaries. The
    // text, the undo list and Modified stay as they are.
    void setEncoding(Encoding encoding);
    // The encoding saving writes (see TextDocument::fileEncoding()).
    FileEncoding fileEncoding() const noexcept { return m_doc.fileEncoding(); }
    // What pure-ASCII files open as and what a new text is: Shift-JIS,
    // EUC-JP or UTF-8 (the others fall back to Shift-JIS).
    FileEncoding defaultEncoding() const noexcept { return m_defaultEncoding; }
    void setDefaultEncoding(FileEncoding encoding) noexcept;
    bool caretFree() const noexcept { return m_caretFree; }
    void setCaretFree(bool on);
    bool caretNextLine() const noexcept { return m_caretNextLine; }
    void setCaretNextLine(bool on) { m_caretNextLine = on; }
    bool caretAutoIndent() const noexcept { return m_autoIndent; }
    void setCaretAutoIndent(bool on) { m_autoIndent = on; }
    bool overWrite() const noexcept { return m_overWrite; }
    void setOverWrite(bool on) { m_overWrite = on; }
    bool readOnly() const noexcept { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

    int tabSpaceCount() const noexcept { return m_tabSpaceCount; }
    // Clamped to 2..8, then rounded down to even.
    void setTabSpaceCount(int n);
    bool wordWrap() const noexcept { return m_wordWrap; }
    void setWordWrap(bool on);
    int wrapByte() const noexcept { return m_wrapByte; }
    // Clamped to 20..250.
    void setWrapByte(int n);
    int undoListMax() const noexcept { return m_doc.undoHistory().limit(); }
    // At least 64.
    void setUndoListMax(int n) { m_doc.undoHistory().setLimit(n); }

    bool modified() const noexcept { return m_modified; }
    void setModified(bool on) { m_modified = on; }

    // ---- Text ----
    // Lines as the program sees them: a text ending in a line end has no
    // empty line after it here, though the caret may stand there.
    LineIndex linesCount() const noexcept;
    // Get and put also take index linesCount() while the text ends with a
    // line end (or is empty): that row is where the caret stands after the
    // final line end, so a command working on the caret's line must reach it.
    // It reads as empty, and putting bytes there makes them the last line.
    QByteArray line(LineIndex i) const; // throws RangeError
    // Replaces one line (one undo step), drops the selection and puts the
    // caret at the start of the following line. Throws RangeError.
    void putLine(LineIndex i, QByteArrayView bytes);
    void insertLine(LineIndex i, QByteArrayView bytes); // throws RangeError
    void deleteLine(LineIndex i);                       // throws RangeError
    void addLine(QByteArrayView bytes) { insertLine(linesCount(), bytes); }
    QByteArray text() const { return m_doc.text(); }
    void setText(QByteArrayView bytes);
    // Detects the encoding (pure ASCII: defaultEncoding()) unless `forced`
    // names it. Throws FileError.
    void loadFromFile(const QString& path, std::optional<FileEncoding> forced = std::nullopt);
    // The same for a file a PageLoad has read (or failed to) meanwhile.
    void loadFromFile(PageLoad& load);
    void saveToFile(const QString& path) const; // throws FileError
    // Empties the text and the undo list; sets Modified only when there was
    // text. The new text is in the default encoding.
    void clear();

    // ---- Encodings ----
    // Converting the text to `target`: the converted text and what does not
    // convert. Changes nothing.
    ConversionPlan planConversion(FileEncoding target) const;
    // Puts a plan's text in place and switches to its encoding, in one undo
    // step; with `updateDeclaration`, the page's charset declaration is made
    // to name the target in the same step. Sets Modified. A plan that is
    // not possible() changes nothing. The caret stays on its line.
    void convert(const ConversionPlan& plan, bool updateDeclaration);
    // The page's charset declaration in the first 1024 bytes of the text.
    std::optional<CharsetDeclaration> charsetDeclaration() const;
    // Whether that declaration names another encoding than the file's
    // (an unknown name does too); false without a declaration.
    bool declarationDisagrees() const;
    // Makes the declaration name the file's encoding, as one undo step.
    void fixDeclaration();

    // ---- Caret and selection ----
    Pos caretPosition() const noexcept { return m_caret; }
    Pos anchorPosition() const noexcept { return m_anchor; }
    int virtualSpace() const noexcept { return m_virtual; }
    LineOffset caretLineOffset() const;
    void setCaretLineOffset(LineOffset pos, bool extend = false);

    // The caret's row and column. A column counts the display cells of the
    // characters before it on its row (a tab one), and the free caret's
    // cells past the end; in Shift-JIS it is the byte count.
    RowIndex row() const;
    Pos col() const;
    void setRow(RowIndex row);
    void setCol(Pos col);
    // The caret's row and its byte offset in the row, plus the free caret's
    // cells past the end (in RowCol::col).
    RowCol caretRowCol() const;
    // Row and byte offset in the row of a text position, as the caret would
    // show it there.
    RowCol rowColOf(Pos pos) const;
    Pos positionOf(LineOffset lo) const;
    LineOffset lineOffsetOf(Pos pos) const;

    bool selected() const noexcept { return m_anchor != m_caret; }
    Pos selStart() const noexcept { return std::min(m_anchor, m_caret); }
    Pos selEnd() const noexcept { return std::max(m_anchor, m_caret); }
    Pos selLength() const noexcept { return selEnd() - selStart(); }
    // Drops the selection; the caret goes to the (snapped) position.
    void setSelStart(Pos pos);
    // Selects from SelStart on; the caret ends at the selection's end.
    void setSelLength(Pos len);
    QByteArray selText() const;
    // Replaces the selection (or inserts at the caret) in one undo step.
    void setSelText(QByteArrayView bytes);
    // Replaces bytes [start, start + len) in one undo step; the caret goes to
    // the end of the new bytes.
    void replaceRange(Pos start, Pos len, QByteArrayView bytes);
    // Makes the text `now` in one undo step that holds only the span between
    // the first and the last byte that differ (a replace-all).
    void replaceChanged(QByteArrayView now);
    // The same for a replace-all given as its spots (see
    // TextDocument::replaceSpots): made in place, the caret where
    // replaceChanged() would leave it. False, changing nothing, where that
    // cannot be done in one pass; the caller then builds the text.
    bool replaceSpots(BlockVector<Pos> starts, BlockVector<Pos> lengths, QByteArray replacement);
    void selectAll();
    void select(Pos anchor, Pos caret);

    // Rows and columns of the selection's ends, columns in cells as col().
    RowIndex selStartRow() const;
    Pos selStartCol() const;
    // The row of the selection's end, and one before the end's column: the
    // last byte's place while the selection ends inside a line. A selection
    // that ends at a line's start reports that line and column -1, and the
    // print range relies on that row (it prints up to the line before it);
    // commands that need the last byte itself take selEnd() - 1.
    RowIndex selEndRow() const;
    Pos selEndCol() const;

    // ---- Commands from keys and mouse; extend keeps the anchor ----
    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveUp(bool extend) { moveRows(-1, extend); }
    void moveDown(bool extend) { moveRows(1, extend); }
    void moveRows(int delta, bool extend);
    void pageUp(bool extend);
    void pageDown(bool extend);
    void moveHome(bool extend);
    void moveEnd(bool extend);
    void moveDocStart(bool extend);
    void moveDocEnd(bool extend);
    void moveWordLeft(bool extend);
    void moveWordRight(bool extend);
    // Puts the caret at a display cell of a row (a click).
    void moveToCell(RowIndex row, int cell, bool extend);
    void selectWordAt(Pos pos);

    // Typing: honours OverWrite, ReadOnly, the free caret's spaces.
    void typeText(QByteArrayView bytes);
    void newLine();
    void backspace();
    void deleteForward();
    void deleteSelection();

    bool canUndo() const noexcept { return m_doc.undoHistory().canUndo(); }
    bool canRedo() const noexcept { return m_doc.undoHistory().canRedo(); }
    void undo();
    void redo();

    // ---- Word and cell helpers for the view ----
    // The line position under a display cell: a character boundary, or the
    // line's length when the cell lies beyond its end.
    LineOffset cellToLineOffset(RowIndex row, int cell) const;
    int cellOfCaret() const;

    // ---- View state ----
    RowIndex topRow() const noexcept { return m_topRow; }
    void setTopRow(RowIndex row);
    int visibleRows() const noexcept { return m_visibleRows; }
    void setVisibleRows(int n);
    int leftCell() const noexcept { return m_leftCell; }
    void setLeftCell(int cell);
    int visibleCols() const noexcept { return m_visibleCols; }
    void setVisibleCols(int n) { m_visibleCols = std::max(n, 1); }
    // Scrolls so that the caret's row and cell are in view.
    void ensureCaretVisible();

    bool checkInvariants() const;

private:
    class Command;
    friend class Command;

    void placeCaret(Pos pos, bool extend, int virtualCells = 0, bool upstream = false);
    void placeAtRowCol(RowIndex row, Pos column);
    // The column of a row and byte offset in the row (see col()).
    Pos columnOf(RowCol rc) const;
    Pos lineStartPos(LineIndex line) const { return m_doc.lineStart(line); }
    int maxVirtual() const;
    void insertAtCaret(QByteArrayView bytes, CoalesceKind kind);
    void fillVirtualSpace();
    void onDocumentChanged(const DocumentChange& change);
    void notifyCaret();
    void replaceDeclarationName(FileEncoding encoding);
    // Calls onFormatChanged when the format differs from `before` (or always).
    struct Format {
        FileEncoding file;
        LineEnd lineEnd;
        bool mixed;
        friend bool operator==(const Format&, const Format&) = default;
    };
    Format format() const noexcept { return {m_doc.fileEncoding(), m_doc.lineEndStyle(), m_doc.lineEndsMixed()}; }
    void reportFormat(std::optional<Format> before = std::nullopt);

    class Listener : public DocumentListener {
    public:
        explicit Listener(EditorModel& m) : m_model(m) {}
        void documentChanged(const DocumentChange& change) override { m_model.onDocumentChanged(change); }

    private:
        EditorModel& m_model;
    };

    TextDocument m_doc;
    RowMap m_rows;
    Listener m_listener;

    Pos m_caret = 0;
    Pos m_anchor = 0;
    int m_virtual = 0;       // cells past the line's end (free caret)
    bool m_upstream = false; // at a wrap boundary, shown at the end of the upper row
    int m_desiredCell = -1;  // kept across vertical moves

    bool m_caretFree = false;
    bool m_caretNextLine = true;
    bool m_autoIndent = true;
    bool m_overWrite = false;
    bool m_readOnly = false;
    int m_tabSpaceCount = 8;
    bool m_wordWrap = false;
    int m_wrapByte = 80;
    bool m_modified = false;
    FileEncoding m_defaultEncoding = FileEncoding::ShiftJis;

    RowIndex m_topRow = 0;
    int m_visibleRows = 1;
    int m_leftCell = 0;
    int m_visibleCols = 80;

    int m_commandDepth = 0;
    RowCol m_lastReportedCaret{-1, -1};
    Pos m_lastReportedPos = -1;
};

} // namespace tw
