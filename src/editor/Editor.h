#pragma once

// The editor control: a view over EditorModel that draws the visible rows on
// a character grid (a narrow character one cell, a wide character two) and
// turns keys, mouse, input method and clipboard into model commands. Text
// from the keyboard, the input method and the clipboard is written in the
// document's encoding; what that encoding cannot hold goes in as numeric
// references, and charactersReplaced() says so.

#include "editor/EditorLines.h"
#include "editor/EditorModel.h"
#include "editor/RowPlan.h"
#include "editor/TagWords.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QPoint>

class QMimeData;
class QPainter;

namespace tw {

class Editor;

// `WrapOption` of the control; WrapByte is clamped to 20..250.
class EditorWrapOption {
public:
    explicit EditorWrapOption(Editor& editor) : m_editor(editor) {}
    int wrapByte() const;
    void setWrapByte(int columns);

private:
    Editor& m_editor;
};

enum class CaretStyle { Default, Brief };

class Editor : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit Editor(QWidget* parent = nullptr);
    ~Editor() override;

    EditorModel& model() noexcept { return m_model; }
    const EditorModel& model() const noexcept { return m_model; }

    // ---- Published properties ----
    EditorLines& lines() noexcept { return m_lines; }
    // The tag-word font is drawn on the same grid: while its size is the
    // editor font's, it follows the editor font to a new size. A size the
    // user set apart for it stays.
    void setEditorFont(const QFont& f);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor& c);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    bool caretFree() const { return m_model.caretFree(); }
    void setCaretFree(bool on);
    bool caretNextLine() const { return m_model.caretNextLine(); }
    void setCaretNextLine(bool on) { m_model.setCaretNextLine(on); }
    bool caretAutoIndent() const { return m_model.caretAutoIndent(); }
    void setCaretAutoIndent(bool on) { m_model.setCaretAutoIndent(on); }
    CaretStyle caretStyle() const { return m_caretStyle; }
    void setCaretStyle(CaretStyle s);
    int tabSpaceCount() const { return m_model.tabSpaceCount(); }
    void setTabSpaceCount(int n);
    bool wordWrap() const { return m_model.wordWrap(); }
    void setWordWrap(bool on);
    EditorWrapOption& wrapOption() noexcept { return m_wrapOption; }
    bool eofMark() const { return m_eofMark; }
    void setEofMark(bool on);
    bool retMark() const { return m_retMark; }
    void setRetMark(bool on);
    QByteArrayList reserveWordList() const { return m_tagWords.words(); }
    void setReserveWordList(const QByteArrayList& words);
    bool reserveWordColor() const { return m_reserveWordColor; }
    void setReserveWordColor(bool on);
    QFont reserveWordFont() const { return m_reserveFont; }
    void setReserveWordFont(const QFont& f);
    QColor reserveWordFontColor() const { return m_reserveFontColor; }
    void setReserveWordFontColor(const QColor& c);
    QColor reserveBkColor() const { return m_reserveBkColor; }
    void setReserveBkColor(const QColor& c);
    int undoListMax() const { return m_model.undoListMax(); }
    void setUndoListMax(int n) { m_model.setUndoListMax(n); }
    bool wantTabs() const { return m_wantTabs; }
    void setWantTabs(bool on) { m_wantTabs = on; }
    bool readOnly() const { return m_model.readOnly(); }
    void setReadOnly(bool on);
    int leftMargin() const { return m_leftMargin; }
    void setLeftMargin(int px);
    int topMargin() const { return m_topMargin; }
    void setTopMargin(int px);
    int lineMargin() const { return m_lineMargin; }
    void setLineMargin(int px);

    // ---- Run-time properties and operations ----
    // The document's encoding (see EditorModel::setEncoding); tag words are
    // matched as it writes them.
    Encoding encoding() const { return m_model.encoding(); }
    void setEncoding(Encoding encoding);
    // Text that comes in, in the document's bytes: what the page's encoding
    // cannot hold becomes numeric references, each added to `unheld`.
    QByteArray toDocumentBytes(QStringView text, UnheldChars* unheld = nullptr) const;
    // For commands that bring text in from outside the control (a tag from
    // the Shift-JIS table): says charactersReplaced(count) when count > 0.
    void noteCharactersReplaced(qsizetype count);
    // The encoding saving writes (ISO-2022-JP and UTF-16 are held as EUC-JP
    // and UTF-8); the line-end style is the document's.
    FileEncoding fileEncoding() const { return m_model.fileEncoding(); }
    bool modified() const { return m_model.modified(); }
    void setModified(bool on);
    int row() const { return m_model.row(); }
    void setRow(int row);
    int col() const { return static_cast<int>(m_model.col()); }
    void setCol(int col);
    int topRow() const { return m_model.topRow(); }
    void setTopRow(int row);
    int visibleRows() const { return m_model.visibleRows(); }
    int rowHeight() const;
    int visibleCols() const { return m_model.visibleCols(); }
    bool overWrite() const { return m_model.overWrite(); }
    void setOverWrite(bool on);
    bool canUndo() const { return m_model.canUndo(); }
    bool canRedo() const { return m_model.canRedo(); }
    void undo();
    void redo();
    void copyToClipboard();
    void cutToClipboard();
    void pasteFromClipboard();
    void clear();
    bool selected() const { return m_model.selected(); }
    int selStartRow() const { return m_model.selStartRow(); }
    int selStartCol() const { return static_cast<int>(m_model.selStartCol()); }
    int selEndRow() const { return m_model.selEndRow(); }
    int selEndCol() const { return static_cast<int>(m_model.selEndCol()); }
    qint64 selStart() const { return m_model.selStart(); }
    void setSelStart(qint64 pos);
    qint64 selLength() const { return m_model.selLength(); }
    void setSelLength(qint64 len);
    QByteArray selText() const { return m_model.selText(); }
    void setSelText(QByteArrayView bytes);
    // A client point as (logical line, byte offset on a character boundary;
    // the line's length right of its end); (-1, -1) outside the text.
    LineOffset pointToPos(const QPoint& point);

    // The cell width and row pitch of the grid, in pixels.
    int cellWidth() const { return m_cellWidth; }

signals:
    void caretMoved();
    // Modified changed: at once for setModified(), by the time control is
    // back in the event loop for an edit.
    void modificationChanged(bool modified);
    // The encoding, the file encoding or the line-end style may have changed:
    // a load, a new text, a conversion, its undo or redo, a reopen.
    void formatChanged();
    // Typed, composed or pasted text held `count` characters the document's
    // encoding cannot hold; each went in as a numeric reference. Sent once
    // per command that did so.
    void charactersReplaced(int count);
    // Sent before the control handles the key. The event arrives ignored; a
    // handler that accepts it takes the key, and the control leaves it alone.
    void keyPressed(QKeyEvent* event);
    // A drag over the control; set accept to take it.
    void dragMovedOver(QObject* source, const QPoint& pos, bool& accept);
    void dropped(QObject* source, const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool focusNextPrevChild(bool next) override;

public:
    // The caret's box in viewport coordinates (dialogs placed next to it).
    QRect caretRect() const;

private:
    friend class EditorWrapOption;
    void updateMetrics();
    void updateScrollBars();
    void afterCommand(); // scroll to the caret, repaint
    QPoint cellAtPoint(const QPoint& p, bool* below = nullptr) const;
    // The cell of the character boundary nearest to viewport x on a row.
    int boundaryCellAt(RowIndex row, int x);
    // Drawing only: what a row shows is decided in RowPlan.
    void paintRow(QPainter& painter, const RowPlan& plan, int y);
    void paintPreedit(QPainter& painter, const std::vector<RowRun>& runs, int y);
    // The box of character `index` of a run on the row at viewport y.
    QRect charBox(const RowRun& run, int index, int y) const;
    void scheduleSync();
    void restartBlink();
    void dragSelectTo(const QPoint& p);
    bool handleCommandKey(QKeyEvent* event);
    // Text that comes in, in the document's encoding; what it could not hold
    // is counted for charactersReplaced() at the command's end.
    QByteArray encodeIncoming(QStringView text);
    void reportModified();

    EditorModel m_model;
    bool m_shownModified = false;
    EditorLines m_lines{m_model};
    EditorWrapOption m_wrapOption{*this};
    TagWordSet m_tagWords;

    QColor m_color = Qt::white;
    QColor m_fontColor = Qt::black;
    QFont m_reserveFont;
    QColor m_reserveFontColor = Qt::blue;
    QColor m_reserveBkColor = Qt::white;
    bool m_reserveWordColor = true;
    bool m_eofMark = false;
    bool m_retMark = false;
    bool m_wantTabs = false;
    CaretStyle m_caretStyle = CaretStyle::Default;
    int m_leftMargin = 19;
    int m_topMargin = 2;
    int m_lineMargin = 0;

    int m_cellWidth = 8;
    int m_lineHeight = 16;
    int m_ascent = 12;

    int m_unheldInCommand = 0; // characters the current command wrote as references
    QByteArray m_preedit;      // input method text being composed, shown at the caret
    QString m_preeditText;
    int m_preeditCursor = -1; // UTF-16 units into m_preeditText; -2 when the input method hides the caret
    bool m_caretVisible = true;
    int m_blinkTimer = 0;
    bool m_mouseSelecting = false;
    bool m_syncingScrollBars = false;
    bool m_syncPending = false;
    QBasicTimer m_dragScrollTimer; // repeats a selecting drag held outside the view
    QPoint m_lastMousePos;
};

} // namespace tw
