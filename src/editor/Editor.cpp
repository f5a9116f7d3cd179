/*
 * Implements a scrolling text widget on a character-cell grid, drawn from a text model that holds
 * the document as encoded bytes. Key, mouse and input-method events become calls on m_model, and
 * the edits and caret moves made that way end in afterCommand, which scrolls to the caret, syncs
 * the scroll bars and repaints. The model's callbacks cover changes made directly on it: they
 * repaint at once but queue the scroll bar work. Painting asks planRow for the runs of a visible
 * row and places their characters cell by cell. The metrics from updateMetrics underlie all of
 * this, so a change of font, margin or size has to pass through it.
 */
#include "editor/Editor.h"

#include "common/TextEncoding.h"
#include "editor/RowPlan.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <utility>
#include <vector>

namespace tw {

namespace {

// How often a selecting drag held above or below the view scrolls on.
constexpr int kDragScrollMs = 50;

// Beyond this many bytes a row's width is taken as its byte count (never more
// than its cells), so keeping the scroll bar right costs little per key.
constexpr Pos kExactWidthBytes = 4096;

// Rounds toward minus infinity, where plain division rounds toward zero; b must be positive. With
// rows of 20 pixels, -1 gives -(20 / 20) = -1 and -21 gives -(40 / 20) = -2, so a point just above
// the first row is row -1 and not row 0.
int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// ---- WrapOption ----

int EditorWrapOption::wrapByte() const
{
    return m_editor.m_model.wrapByte();
}

void EditorWrapOption::setWrapByte(int columns)
{
    // The wrap width also feeds the horizontal scroll range, so the full afterCommand pass follows
    // and not just a repaint.
    m_editor.m_model.setWrapByte(columns);
    m_editor.afterCommand();
}

// ---- Construction ----

Editor::Editor(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Qt sends input method events only to widgets with this attribute; setReadOnly switches it
    // off and on again.
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // Every pixel is painted here; skipping Qt's own fill avoids a flash.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Starting from the same font lets setEditorFont see equal sizes and keep the tag words in
    // step until they are given a size of their own.
    m_reserveFont = font();

    m_model.onCaretMoved = [this] {
        restartBlink();
        // The input method follows the focused widget, so there is nothing to tell it about a
        // caret moved in an unfocused editor.
        if (hasFocus())
            updateMicroFocus();
        viewport()->update();
        emit caretMoved();
    };
    m_model.onTextChanged = [this] {
        scheduleSync();
        viewport()->update();
    };
    m_model.onViewChanged = [this] {
        scheduleSync();
        viewport()->update();
    };
    m_model.onFormatChanged = [this] { emit formatChanged(); };
    updateMetrics();
}

Editor::~Editor()
{
    // The callbacks capture this, and the members are destroyed after this body. Clearing them
    // first keeps a late notification from reaching a half-destroyed widget.
    m_model.onCaretMoved = nullptr;
    m_model.onTextChanged = nullptr;
    m_model.onViewChanged = nullptr;
    m_model.onFormatChanged = nullptr;
}

// ---- Properties ----

void Editor::setFontColor(const QColor& c)
{
    m_fontColor = c;
    viewport()->update();
}

void Editor::setColor(const QColor& c)
{
    m_color = c;
    viewport()->update();
}

void Editor::setCaretFree(bool on)
{
    m_model.setCaretFree(on);
    afterCommand();
}

void Editor::setCaretStyle(CaretStyle s)
{
    m_caretStyle = s;
    viewport()->update();
}

void Editor::setTabSpaceCount(int n)
{
    m_model.setTabSpaceCount(n);
    afterCommand();
}

void Editor::setWordWrap(bool on)
{
    m_model.setWordWrap(on);
    afterCommand();
}

void Editor::setEofMark(bool on)
{
    m_eofMark = on;
    viewport()->update();
}

void Editor::setRetMark(bool on)
{
    m_retMark = on;
    viewport()->update();
}

void Editor::setEncoding(Encoding encoding)
{
    m_model.setEncoding(encoding);
    // The word list has to be matched against the document's bytes, so it follows the encoding
    // along with the model.
    m_tagWords.setEncoding(encoding);
    afterCommand();
}

// The choice goes by the file encoding, because m_model.encoding() alone cannot tell such a page
// from an ordinary EUC-JP one. Callers pass unheld when they need the number of characters the
// encoding could not hold.
QByteArray Editor::toDocumentBytes(QStringView text, UnheldChars* unheld) const
{
    // An ISO-2022-JP page is held as EUC-JP, whose JIS X 0212 characters it
    // could only save under an escape browsers do not read.
    return fileEncoding() == FileEncoding::Iso2022Jp ? fromUnicodeForIso2022Jp(text, unheld)
                                                     : fromUnicode(m_model.encoding(), text, unheld);
}

// Encodes text about to enter the document and adds the characters that could not be held to
// m_unheldInCommand. The caller must reach afterCommand, which reports the sum and resets it: a
// paste with three such characters leads to one charactersReplaced(3).
QByteArray Editor::encodeIncoming(QStringView text)
{
    UnheldChars unheld;
    // Just the count is used here, so no list of the characters is asked for.
    unheld.listLimit = 0;
    QByteArray bytes = toDocumentBytes(text, &unheld);
    // Read-only text takes nothing in, so nothing was replaced.
    if (!m_model.readOnly())
        m_unheldInCommand += static_cast<int>(unheld.count);
    return bytes;
}

void Editor::setReserveWordList(const QByteArrayList& words)
{
    m_tagWords.setWords(words);
    viewport()->update();
}

void Editor::setReserveWordColor(bool on)
{
    m_reserveWordColor = on;
    viewport()->update();
}

namespace {

// Qt gives -1 for the unit a font was not sized in, so comparing both values also tells a pixel
// size from a point size.
bool sameSize(const QFont& a, const QFont& b)
{
    return a.pixelSize() == b.pixelSize() && a.pointSizeF() == b.pointSizeF();
}

} // namespace

void Editor::setEditorFont(const QFont& f)
{
    // This must run before setFont, while font() is still the old one. If the tag word font had
    // the old size it takes the new one, so 12 and 12 become 16 and 16; a tag word font of 14
    // beside a 12 point editor stays at 14.
    if (sameSize(m_reserveFont, font())) {
        // Copies the size in the unit f was made with, since the other unit reads as -1.
        if (f.pixelSize() > 0)
            m_reserveFont.setPixelSize(f.pixelSize());
        else
            m_reserveFont.setPointSizeF(f.pointSizeF());
    }
    // Qt answers a changed font with a FontChange event, and changeEvent then recomputes the
    // metrics.
    setFont(f);
}

// A size different from the editor's stops later setEditorFont calls from resizing this font. Cell
// and row sizes come from the editor font alone, so no metrics change here.
void Editor::setReserveWordFont(const QFont& f)
{
    m_reserveFont = f;
    viewport()->update();
}

void Editor::setReserveWordFontColor(const QColor& c)
{
    m_reserveFontColor = c;
    viewport()->update();
}

// An invalid colour means no background: paintRow fills a cell only if its background colour is
// valid.
void Editor::setReserveBkColor(const QColor& c)
{
    m_reserveBkColor = c;
    viewport()->update();
}

void Editor::setReadOnly(bool on)
{
    m_model.setReadOnly(on);
    // Composing text that can never be committed would only confuse.
    setAttribute(Qt::WA_InputMethodEnabled, !on);
    viewport()->update();
}

void Editor::setLeftMargin(int px)
{
    m_leftMargin = std::max(px, 0);
    updateMetrics();
}

void Editor::setTopMargin(int px)
{
    m_topMargin = std::max(px, 0);
    updateMetrics();
}

// Unlike the other margins this one may be negative, to draw rows closer together; rowHeight keeps
// the result at 1 or more.
void Editor::setLineMargin(int px)
{
    m_lineMargin = px;
    updateMetrics();
}

void Editor::setRow(int row)
{
    m_model.setRow(row);
    afterCommand();
}

void Editor::setCol(int col)
{
    m_model.setCol(col);
    afterCommand();
}

// Leaves out afterCommand on purpose: its ensureCaretVisible could scroll straight back to the
// caret and undo the requested position.
void Editor::setTopRow(int row)
{
    m_model.setTopRow(row);
    updateScrollBars();
    viewport()->update();
}

int Editor::rowHeight() const
{
    // Row height is used as a divisor, so it must not reach zero. A line height of 16 with a
    // margin of -20 gives 1, not -4.
    return std::max(m_lineHeight + m_lineMargin, 1);
}

void Editor::setOverWrite(bool on)
{
    m_model.setOverWrite(on);
    viewport()->update();
}

void Editor::setSelStart(qint64 pos)
{
    m_model.setSelStart(pos);
    afterCommand();
}

void Editor::setSelLength(qint64 len)
{
    m_model.setSelLength(len);
    afterCommand();
}

// The bytes go to the model unconverted, so they must already be in the document's encoding; text
// from outside goes through encodeIncoming first, as in pasteFromClipboard.
void Editor::setSelText(QByteArrayView bytes)
{
    m_model.setSelText(bytes);
    afterCommand();
}

// ---- Operations ----

void Editor::undo()
{
    if (readOnly())
        return;
    m_model.undo();
    afterCommand();
}

void Editor::redo()
{
    if (readOnly())
        return;
    m_model.redo();
    afterCommand();
}

void Editor::copyToClipboard()
{
    // With nothing selected the clipboard keeps what it had, where going on would replace it with
    // empty text.
    if (!selected())
        return;
    auto* mime = new QMimeData;
    mime->setText(toUnicode(m_model.encoding(), m_model.selText()));
    // The clipboard takes ownership of the mime object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

void Editor::cutToClipboard()
{
    if (!selected() || readOnly())
        return;
    // The copy reads the selected text, so it has to come before the deletion.
    copyToClipboard();
    m_model.deleteSelection();
    afterCommand();
}

void Editor::pasteFromClipboard()
{
    if (readOnly())
        return;
    const QString text = QGuiApplication::clipboard()->text();
    // A clipboard without text, such as one holding an image, yields an empty string; stopping
    // here leaves the selection alone.
    if (text.isEmpty())
        return;
    m_model.setSelText(encodeIncoming(text));
    afterCommand();
}

void Editor::clear()
{
    m_model.clear();
    afterCommand();
}

// Gives {-1, -1} for a point above the view or below the text, where the mouse handlers clamp to
// the nearest row instead.
LineOffset Editor::pointToPos(const QPoint& point)
{
    if (point.y() < 0)
        return {-1, -1};
    // Division here rounds toward zero, so a point in a top margin narrower than a row counts as
    // the first visible row: y 2 with margin 4 and height 16 gives -2 / 16 = 0.
    RowIndex row = m_model.topRow() + (point.y() - m_topMargin) / rowHeight();
    RowMap& rows = m_model.rows();
    // The bounds are tested first so that lineOfRow is asked only about a row that exists.
    if (row < 0 || row >= rows.rowCount() || rows.lineOfRow(row) >= m_model.linesCount())
        return {-1, -1};
    return m_model.cellToLineOffset(row, boundaryCellAt(row, point.x()));
}

// ---- Geometry ----

void Editor::updateMetrics()
{
    // The digit 0 sets the width of one cell, and columns are multiples of it whatever the glyphs
    // measure. The new sizes must be stored before the visible counts are derived from them, and
    // those counts before updateScrollBars reads them.
    QFontMetrics fm(font());
    m_cellWidth = std::max(fm.horizontalAdvance(QLatin1Char('0')), 1);
    m_lineHeight = std::max(fm.height(), 1);
    m_ascent = fm.ascent();
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    // Whole rows and columns are counted, and at least one: a height of 100 with rows of 16 gives
    // 6, and the partly shown seventh is left out.
    m_model.setVisibleRows(std::max(viewport()->height() / rowHeight(), 1));
    m_model.setVisibleCols(std::max((viewport()->width() - m_leftMargin) / m_cellWidth, 1));
    updateScrollBars();
    viewport()->update();
}

// Returns the cell as x and the row as y, both unclamped, so callers must bring them into range. A
// point above the view gives a row before topRow, which is what makes a selecting drag scroll
// upward.
QPoint Editor::cellAtPoint(const QPoint& p, bool* below) const
{
    RowIndex row = m_model.topRow() + floorDiv(p.y() - m_topMargin, rowHeight());
    int cell = m_model.leftCell() + floorDiv(p.x() - m_leftMargin, m_cellWidth);
    if (below)
        *below = row >= m_model.rows().rowCount();
    return {cell, row};
}

// Finds the cell boundary nearest to x by walking the row's characters from its start, since tabs
// and wide characters make the widths uneven. Past the end of the text it still returns a column,
// so the caller can place the caret in free space.
int Editor::boundaryCellAt(RowIndex row, int x)
{
    const int cw = m_cellWidth;
    // Pixels from the row's first cell; comparisons are in half pixels so a
    // click exactly on a character's middle goes to the boundary after it.
    const int px = x - m_leftMargin + m_model.leftCell() * cw;
    if (px <= 0)
        return 0;
    RowMap& rows = m_model.rows();
    // A row beyond either end is pulled to the nearest one; this needs at least one row to exist.
    row = std::clamp(row, 0, rows.rowCount() - 1);
    TextDocument& doc = m_model.document();
    LineIndex line = rows.lineOfRow(row);
    Pos start = rows.rowStartOffset(row);
    Pos len = rows.rowEndOffset(row) - start;
    const char* p = doc.rangePointer(doc.lineStart(line) + start, len);
    const int tab = rows.tabWidth();
    return withRules(m_model.encoding(), [&](auto rules) {
        int cell = 0;
        for (Pos i = 0; i < len;) {
            int n;
            int w = cellWidthAt<decltype(rules)>(p, len, i, cell, tab, &n);
            // Tests against the middle of the character. For a two-cell character at cell 3 with
            // 8-pixel cells, 2 * px is compared with (6 + 2) * 8 = 64: pixel 31 gives cell 3,
            // while pixel 32 moves on to cell 5.
            if (2 * px < (2 * cell + w) * cw)
                return cell;
            cell += w;
            i += n;
        }
        // Beyond the text the nearest column is taken: pixel 100 with 8-pixel cells gives 104 / 8
        // = 13. The maximum matters just past the middle of a wide last character: if it ends at
        // cell 5, pixel 33 would round to 4, inside it.
        return std::max(cell, (px + cw / 2) / cw);
    });
}

// The result is in viewport coordinates. It serves the painting, the blink repaint and the input
// method's cursor rectangle, so the three agree on where the caret is.
QRect Editor::caretRect() const
{
    const int cw = m_cellWidth;
    const int rh = rowHeight();
    RowCol rc = m_model.caretRowCol();
    int cell = m_model.cellOfCaret() - m_model.leftCell();
    if (!m_preeditText.isEmpty()) {
        // During composition the caret stands inside the uncommitted text, so the cells before the
        // composition cursor are added. A negative cursor, used when it is hidden, counts the
        // whole text.
        const qsizetype upTo = m_preeditCursor < 0 ? m_preeditText.size() : m_preeditCursor;
        // Going through UCS-4 makes a surrogate pair one character, so its width is added once.
        for (const char32_t ch : QStringView(m_preeditText).first(std::min(upTo, m_preeditText.size())).toUcs4())
            cell += preeditCells(m_model.encoding(), ch);
    }
    int x = m_leftMargin + cell * cw;
    int y = m_topMargin + (rc.row - m_model.topRow()) * rh;

    // A block caret covers the whole character under it.
    int cells = 1;
    // In free space, at a line end, on a tab or while composing, there is no character to measure
    // and the caret stays one cell wide.
    if (m_preeditText.isEmpty() && m_model.virtualSpace() == 0) {
        const TextDocument& doc = m_model.document();
        const Pos pos = m_model.caretPosition();
        // Four bytes cover the longest UTF-8 character; the minimum keeps the read inside the
        // line.
        const Pos ahead = std::min<Pos>(doc.lineEnd(doc.lineOfPosition(pos)) - pos, 4);
        if (ahead > 0 && doc.byteAt(pos) != '\t') {
            const char* p = doc.rangePointer(pos, ahead);
            cells = std::max(
                withRules(m_model.encoding(), [&](auto rules) { return decltype(rules)::cells(p, ahead, 0); }), 1);
        }
    }
    // Overwrite mode takes precedence over the caret style.
    if (m_model.overWrite())
        return {x, y, cells * cw, rh};
    // The lower half of the row; subtracting keeps an odd height exact, so 17 starts 8 down and is
    // 9 high.
    if (m_caretStyle == CaretStyle::Brief)
        return {x, y + rh / 2, cells * cw, rh - rh / 2};
    return {x, y, std::max(2, cw / 4), rh};
}

// ---- Keeping view and scroll bars in step ----

void Editor::scheduleSync()
{
    // Model notifications can come in the thousands (Lines().Add in a loop);
    // the scroll bars need to be right only once control returns to the loop.
    if (m_syncPending)
        return;
    m_syncPending = true;
    // With this as the context object, Qt drops the queued call if the editor is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A command may have called updateScrollBars in the meantime, which clears the flag
            // and makes a second pass needless. The modified state is still checked, because
            // updateScrollBars does not report it.
            if (m_syncPending)
                updateScrollBars();
            reportModified();
        },
        Qt::QueuedConnection);
}

void Editor::updateScrollBars()
{
    m_syncPending = false;
    // Setting a range or value makes Qt call scrollContentsBy, which would copy bar positions that
    // are not yet updated back into the model. The guard blocks that and is undone on return.
    QScopedValueRollback guard(m_syncingScrollBars, true);
    RowMap& rows = m_model.rows();
    const int visibleRows = m_model.visibleRows();
    const int visibleCols = m_model.visibleCols();

    // Qt's maximum is the top row that shows the last page.
    QScrollBar* vb = verticalScrollBar();
    // With 100 rows and 30 visible the last top row is 70; text shorter than the view gives 0.
    vb->setRange(0, std::max(rows.rowCount() - visibleRows, 0));
    vb->setPageStep(visibleRows);
    vb->setValue(m_model.topRow());

    // The widest line of the text is not known without reading all of it,
    // so the range covers the rows in view, the caret and the wrap width.
    int widest = m_model.wordWrap() ? m_model.wrapByte() + 1 : 0;
    if (!m_model.wordWrap()) {
        TextDocument& doc = m_model.document();
        // One row more than the full rows, for the one partly shown at the bottom.
        const RowIndex end = std::min(m_model.topRow() + visibleRows + 1, rows.rowCount());
        for (RowIndex r = m_model.topRow(); r < end; ++r) {
            LineIndex line = rows.lineOfRow(r);
            Pos len = doc.lineLength(line);
            // The cap leaves room for the + 1 below without overflowing an int.
            int cells = static_cast<int>(std::min<Pos>(len, INT_MAX / 2));
            if (len <= kExactWidthBytes)
                cells = cellOfOffset(doc.encoding(), doc.linePointer(line), len, len, rows.tabWidth());
            // The extra cell is room for the caret after the last character.
            widest = std::max(widest, cells + 1);
        }
        widest = std::max(widest, m_model.cellOfCaret() + 1);
    }
    QScrollBar* hb = horizontalScrollBar();
    // The range never ends before the current left cell. If the widest row in view is 50 cells, 80
    // are visible and the view stands at 20, the maximum is 20; with 0, setValue would be clamped
    // and the bar would disagree with the model.
    hb->setRange(0, std::max(std::max(widest - visibleCols, 0), m_model.leftCell()));
    hb->setPageStep(visibleCols);
    hb->setValue(m_model.leftCell());
}

// The order matters: ensureCaretVisible may move the top row and left cell, which the scroll bars
// and the caret rectangle given to the input method then read.
void Editor::afterCommand()
{
    m_model.ensureCaretVisible();
    updateScrollBars();
    restartBlink();
    updateMicroFocus();
    viewport()->update();
    // Told once the text is in, however many pieces the command took in.
    if (const int replaced = std::exchange(m_unheldInCommand, 0); replaced > 0)
        emit charactersReplaced(replaced);
}

void Editor::setModified(bool on)
{
    m_model.setModified(on);
    reportModified();
}

// Signals only a change from the state last reported. The new state is stored before the signal,
// so a slot that calls back in here does not repeat it.
void Editor::reportModified()
{
    if (m_model.modified() == m_shownModified)
        return;
    m_shownModified = m_model.modified();
    emit modificationChanged(m_shownModified);
}

// Reports at once, without waiting for afterCommand, and adds nothing to the running count.
void Editor::noteCharactersReplaced(qsizetype count)
{
    if (count > 0)
        emit charactersReplaced(static_cast<int>(count));
}

void Editor::scrollContentsBy(int, int)
{
    // The bars are being set from the model here, so there is nothing to copy back.
    if (m_syncingScrollBars)
        return;
    // Reads the bars' absolute values and ignores the pixel deltas, because the view moves in
    // whole rows and cells. The caret is not pulled into view, so the user can scroll away from
    // it.
    m_model.setTopRow(verticalScrollBar()->value());
    m_model.setLeftCell(horizontalScrollBar()->value());
    viewport()->update();
}

void Editor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateMetrics();
}

void Editor::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateMetrics();
    else if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

// ---- Painting ----

void Editor::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QRect clip = event->rect();
    // The viewport is marked opaque, so Qt erases nothing beforehand and the margins and empty
    // area would keep old pixels without this fill.
    painter.fillRect(clip, m_color);

    // The words are looked for as the document's encoding writes them, even
    // when the encoding was changed on the model alone.
    m_tagWords.setEncoding(m_model.encoding());
    RowLook look;
    // A null pointer switches tag word colouring off.
    look.tagWords = m_reserveWordColor ? &m_tagWords : nullptr;
    // The division rounds down, so the two spare cells take in the one cut by the right edge: 805
    // pixels with margin 5, 8-pixel cells and left cell 10 give 10 + 100 + 2 = 112.
    look.endCell = m_model.leftCell() + (viewport()->width() - m_leftMargin) / m_cellWidth + 2;
    look.preedit = m_preeditText;
    look.returnMark = m_retMark;
    look.eofMark = m_eofMark;

    const int rh = rowHeight();
    const RowIndex top = m_model.topRow();
    const RowIndex count = m_model.rows().rowCount();
    const int height = viewport()->height();
    for (RowIndex r = top; r < count; ++r) {
        int y = m_topMargin + (r - top) * rh;
        // QRect::bottom() is the last row of pixels inside the rectangle, hence the + 1. Rows
        // outside the clip are never planned, which keeps a blink repaint cheap.
        if (y >= height || y >= clip.bottom() + 1)
            break;
        if (y + rh <= clip.top())
            continue;
        paintRow(painter, planRow(m_model, r, look), y);
    }

    const QRect caret = caretRect();
    if (!m_preeditText.isEmpty()) {
        // The composition is drawn over the text at the caret; it is not part
        // of the text until the input method commits it.
        const int y = m_topMargin + (m_model.caretRowCol().row - top) * rh;
        paintPreedit(painter, planPreedit(m_model, m_preeditText), y);
    }
    // Drawn last, so that it also covers the composition. A composition cursor of -2 means the
    // input method asked for no caret.
    if (hasFocus() && m_caretVisible && m_preeditCursor != -2) {
        // Difference with white inverts the pixels, so a block caret leaves the character under it
        // readable on whatever colours it has.
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(caret, Qt::white);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

// Turns a document cell into pixels. A run at cell 10 with two-cell characters has its character 3
// at cell 16; with left cell 4 it is drawn 12 cells from the margin. Characters scrolled off to
// the left get an x before the margin.
QRect Editor::charBox(const RowRun& run, int index, int y) const
{
    const int cell = run.cell + index * run.charCells - m_model.leftCell();
    return {m_leftMargin + cell * m_cellWidth, y, run.charCells * m_cellWidth, rowHeight()};
}

void Editor::paintRow(QPainter& painter, const RowPlan& plan, int y)
{
    const int cw = m_cellWidth;
    const int rh = rowHeight();
    const QColor highlight = palette().color(QPalette::Highlight);
    const QColor highlightText = palette().color(QPalette::HighlightedText);
    const QFont& normalFont = font();
    const int baseline = y + m_ascent;
    painter.setFont(normalFont);

    for (const RowRun& run : plan.runs) {
        QColor ink = m_fontColor;
        // A default QColor is invalid, which below means that the fill from paintEvent shows
        // through.
        QColor background;
        // Selection colours win over tag word colours, but a selected tag word keeps its own font.
        if (run.selected) {
            background = highlight;
            ink = highlightText;
        } else if (run.tagWord) {
            background = m_reserveBkColor;
            ink = m_reserveFontColor;
        }
        painter.setFont(run.tagWord ? m_reserveFont : normalFont);
        // This has to leave before the loop below, which advances by charCells and could not step
        // through a run with zero.
        if (run.charCells == 0) {
            // Marks of no width, drawn over the character before them.
            painter.setPen(ink);
            painter.drawText(QPoint(charBox(run, 0, y).x(), baseline), run.text);
            continue;
        }
        // Character by character, so a background never covers the glyph before it.
        qsizetype unit = 0;
        // Six cells of two-cell characters make three turns. Placing each character at its own
        // cell also stops glyph widths from adding up and drifting off the grid.
        for (int k = 0; k * run.charCells < run.cells; ++k) {
            const QRect box = charBox(run, k, y);
            if (background.isValid())
                painter.fillRect(box, background);
            switch (run.kind) {
            case RunKind::Tab:
            case RunKind::Preedit: break;
            case RunKind::ControlByte:
                // A control byte is kept as it is; a hollow box shows it is there.
                painter.setPen(ink);
                painter.drawRect(box.adjusted(1, rh / 4, -2, -rh / 4 - 1));
                break;
            case RunKind::Undecodable: {
                // Bytes that are no character of the encoding: a crossed box over their cells.
                painter.setPen(ink);
                const QRect mark = box.adjusted(1, rh / 4, -2, -rh / 4 - 1);
                painter.drawRect(mark);
                painter.drawLine(mark.topLeft(), mark.bottomRight());
                painter.drawLine(mark.bottomLeft(), mark.topRight());
                break;
            }
            case RunKind::Text: {
                painter.setPen(ink);
                // k counts characters while unit counts UTF-16 units; a character stored as a
                // surrogate pair takes two, and cutting it would draw two broken halves.
                const qsizetype units = run.text.at(unit).isHighSurrogate() ? 2 : 1;
                painter.drawText(QPoint(box.x(), baseline), run.text.mid(unit, units));
                unit += units;
                break;
            }
            }
        }
    }

    // A negative end cell means that nothing follows the text in this row.
    if (plan.endCell < 0)
        return;
    const int x = m_leftMargin + (plan.endCell - m_model.leftCell()) * cw;
    if (plan.endSelected)
        painter.fillRect(QRect(x, y, cw, rh), highlight);
    painter.setPen(m_fontColor);
    if (plan.returnMark) {
        // A downward arrow in the cell after the line's last character.
        const int cx = x + cw / 2;
        const int top = y + rh / 5;
        // Taking the same fifth off both ends centres the arrow: a 20-pixel row draws it from 4 to
        // 16.
        const int bottom = y + rh - rh / 5;
        const int head = std::max(cw / 3, 2);
        painter.drawLine(cx, top, cx, bottom);
        painter.drawLine(cx - head, bottom - head, cx, bottom);
        painter.drawLine(cx + head, bottom - head, cx, bottom);
    }
    if (plan.eofMark) {
        painter.setFont(normalFont);
        painter.drawText(QPoint(x, baseline), QStringLiteral("[EOF]"));
    }
}

void Editor::paintPreedit(QPainter& painter, const std::vector<RowRun>& runs, int y)
{
    const int rh = rowHeight();
    painter.setFont(font());
    for (const RowRun& run : runs) {
        // Drawn without a fill, which would erase the character the mark belongs to.
        if (run.charCells == 0) {
            painter.setPen(m_fontColor);
            painter.drawText(QPoint(charBox(run, 0, y).x(), y + m_ascent), run.text);
            continue;
        }
        qsizetype unit = 0;
        for (int k = 0; k * run.charCells < run.cells; ++k) {
            const QRect box = charBox(run, k, y);
            const qsizetype units = run.text.at(unit).isHighSurrogate() ? 2 : 1;
            // The fill hides the document text beneath, and the line along the bottom edge marks
            // the characters as not yet committed.
            painter.fillRect(box, m_color);
            painter.setPen(m_fontColor);
            painter.drawText(QPoint(box.x(), y + m_ascent), run.text.mid(unit, units));
            painter.drawLine(box.x(), y + rh - 1, box.right(), y + rh - 1);
            unit += units;
        }
    }
}

// ---- Caret blinking ----

void Editor::restartBlink()
{
    // Showing the caret at once keeps it in sight while it moves; replacing the timer then gives
    // it a full interval before it goes dark.
    m_caretVisible = true;
    if (m_blinkTimer) {
        killTimer(m_blinkTimer);
        m_blinkTimer = 0;
    }
    // The flash time is a whole on-off cycle, so the timer runs at half: 1000 ms toggles every
    // 500. Zero or less means no blinking, and the caret simply stays on.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blinkTimer = startTimer(flash / 2);
}

void Editor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_blinkTimer) {
        m_caretVisible = !m_caretVisible;
        viewport()->update(caretRect().adjusted(-1, -1, 1, 1));
    } else if (event->timerId() == m_dragScrollTimer.timerId()) {
        // Repeats the drag at the last known point, so the selection grows while the mouse rests
        // outside the view. The point is read relative to the top row, so as the view follows the
        // caret the same point means a further row on the next tick.
        dragSelectTo(m_lastMousePos);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void Editor::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void Editor::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (m_blinkTimer) {
        killTimer(m_blinkTimer);
        m_blinkTimer = 0;
    }
    m_caretVisible = false;
    // A drag selection ends with the focus, so its timer does not go on scrolling an editor that
    // is no longer in use.
    m_dragScrollTimer.stop();
    m_mouseSelecting = false;
    viewport()->update();
}

// ---- Keys ----

void Editor::keyPressEvent(QKeyEvent* event)
{
    // Key events start out accepted. Clearing that first means that acceptance after the signal
    // can only come from a listener that handled the key itself.
    event->ignore();
    emit keyPressed(event);
    if (event->isAccepted())
        return;
    if (handleCommandKey(event)) {
        event->accept();
        afterCommand();
    } else {
        // An ignored key goes on to the parent widget.
        event->ignore();
    }
}

// Returns true if the key belongs to the editor, even when it changed nothing, such as a copy
// without a selection. The caller then runs afterCommand, so the plain model calls here need none
// of their own.
bool Editor::handleCommandKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = mods & Qt::AltModifier;

    switch (event->key()) {
    case Qt::Key_Left: ctrl ? m_model.moveWordLeft(shift) : m_model.moveLeft(shift); return true;
    case Qt::Key_Right: ctrl ? m_model.moveWordRight(shift) : m_model.moveRight(shift); return true;
    case Qt::Key_Up: m_model.moveUp(shift); return true;
    case Qt::Key_Down: m_model.moveDown(shift); return true;
    case Qt::Key_Home: ctrl ? m_model.moveDocStart(shift) : m_model.moveHome(shift); return true;
    case Qt::Key_End: ctrl ? m_model.moveDocEnd(shift) : m_model.moveEnd(shift); return true;
    case Qt::Key_PageUp: m_model.pageUp(shift); return true;
    case Qt::Key_PageDown: m_model.pageDown(shift); return true;
    case Qt::Key_Backspace: m_model.backspace(); return true;
    case Qt::Key_Delete:
        // Shift+Delete cuts and does nothing without a selection; it does not fall back to
        // deleting a character.
        if (shift && !ctrl)
            cutToClipboard();
        else
            m_model.deleteForward();
        return true;
    case Qt::Key_Insert:
        // Insert alone does not toggle overwrite here; only the old clipboard chords act.
        if (ctrl && !shift) {
            copyToClipboard();
            return true;
        }
        if (shift && !ctrl) {
            pasteFromClipboard();
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter: m_model.newLine(); return true;
    case Qt::Key_Tab:
        if (!m_wantTabs || ctrl || alt)
            return false;
        m_model.typeText("\t");
        return true;
    case Qt::Key_Backtab:
    case Qt::Key_Escape: return false;
    default: break;
    }

    if (ctrl && !alt) {
        switch (event->key()) {
        case Qt::Key_A: m_model.selectAll(); return true;
        case Qt::Key_C: copyToClipboard(); return true;
        case Qt::Key_X: cutToClipboard(); return true;
        case Qt::Key_V: pasteFromClipboard(); return true;
        case Qt::Key_Z: shift ? redo() : undo(); return true;
        case Qt::Key_Y:
        case Qt::Key_R: redo(); return true;
        // Other Ctrl chords are declined, so they stay available to the parent.
        default: return false;
        }
    }

    const QString text = event->text();
    if (text.isEmpty() || alt)
        return false;
    // One control character rejects the whole text, so keys that produce such codes are not typed
    // into the document.
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    m_model.typeText(encodeIncoming(text));
    return true;
}

bool Editor::focusNextPrevChild(bool next)
{
    // While tabs are wanted, Tab must reach keyPressEvent instead of moving focus.
    if (m_wantTabs)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// ---- Input method ----

void Editor::inputMethodEvent(QInputMethodEvent* event)
{
    // One event can carry both a commit and a new composition. The commit goes in first, so the
    // composition is shown at the caret behind it.
    if (!event->commitString().isEmpty())
        m_model.typeText(encodeIncoming(event->commitString()));
    m_preeditText = event->preeditString();
    m_preedit = toDocumentBytes(m_preeditText);
    m_preeditCursor = static_cast<int>(m_preeditText.size());
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        // By Qt's convention a cursor attribute of length 0 hides the cursor, stored here as -2.
        // Without the attribute it stays at the end of the composition.
        if (a.type == QInputMethodEvent::Cursor)
            m_preeditCursor = a.length > 0 ? static_cast<int>(a.start) : -2;
    }
    event->accept();
    afterCommand();
}

QVariant Editor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return !m_model.readOnly();
    // caretRect is relative to the viewport, while the query is answered in the widget's own
    // coordinates.
    case Qt::ImCursorRectangle: return caretRect().translated(viewport()->pos());
    case Qt::ImFont: return font();
    case Qt::ImHints: return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: {
        const TextDocument& doc = m_model.document();
        LineOffset lo = m_model.lineOffsetOf(m_model.caretPosition());
        // The caret's line stands for the surrounding text, and the cursor and anchor are given
        // relative to its start.
        QByteArray bytes = doc.lineBytes(lo.line);
        if (query == Qt::ImSurroundingText)
            return toUnicode(m_model.encoding(), bytes);
        // Converting the bytes before the offset and counting the result gives the units: three
        // two-byte EUC-JP kanji are offset 6 here and position 3 there.
        Pos offset = lo.offset;
        if (query == Qt::ImAnchorPosition) {
            LineOffset anchor = m_model.lineOffsetOf(m_model.anchorPosition());
            // An anchor on another line lies outside the text given, so the caret's own place is
            // returned and the input method sees no selection.
            if (anchor.line == lo.line)
                offset = anchor.offset;
        }
        // Offsets are bytes here but UTF-16 units to the input method.
        return static_cast<int>(toUnicode(m_model.encoding(), QByteArrayView(bytes).first(offset)).size());
    }
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- Mouse ----

void Editor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Ends the composition before the caret moves, so that its text goes in where it was typed and
    // not at the click.
    if (!m_preeditText.isEmpty())
        QGuiApplication::inputMethod()->commit();
    const QPoint p = event->position().toPoint();
    // A click above or below the text goes to the first or last row.
    RowIndex row = std::clamp(cellAtPoint(p).y(), 0, m_model.rows().rowCount() - 1);
    m_model.moveToCell(row, boundaryCellAt(row, p.x()), event->modifiers() & Qt::ShiftModifier);
    m_mouseSelecting = true;
    m_lastMousePos = p;
    afterCommand();
}

void Editor::dragSelectTo(const QPoint& p)
{
    RowIndex row = std::clamp(cellAtPoint(p).y(), 0, m_model.rows().rowCount() - 1);
    int cell = boundaryCellAt(row, p.x());
    // Left of the margin, one cell more to the left so the view follows.
    if (p.x() < m_leftMargin && m_model.leftCell() > 0)
        cell = std::min(cell, m_model.leftCell() - 1);
    m_model.moveToCell(row, cell, true);
    afterCommand();
}

void Editor::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_mouseSelecting || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_lastMousePos = event->position().toPoint();
    dragSelectTo(m_lastMousePos);
    if (viewport()->rect().contains(m_lastMousePos))
        m_dragScrollTimer.stop();
    else if (!m_dragScrollTimer.isActive())
        m_dragScrollTimer.start(kDragScrollMs, this);
}

void Editor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_mouseSelecting = false;
    m_dragScrollTimer.stop();
    event->accept();
}

void Editor::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The word is the one under the pointer, so no rounding to a boundary here.
    const QPoint cp = cellAtPoint(event->position().toPoint());
    RowIndex row = std::clamp(cp.y(), 0, m_model.rows().rowCount() - 1);
    // A point in the left margin has a negative cell and is taken as the row's start.
    LineOffset lo = m_model.cellToLineOffset(row, std::max(cp.x(), 0));
    m_model.selectWordAt(m_model.positionOf(lo));
    // Moving on with the button held then leaves the selected word as it is.
    m_mouseSelecting = false;
    afterCommand();
}

void Editor::wheelEvent(QWheelEvent* event)
{
    // The vertical bar moves singleStep (one row) times the wheel lines per notch.
    QAbstractScrollArea::wheelEvent(event);
}

// ---- Drag and drop ----

void Editor::dragEnterEvent(QDragEnterEvent* event)
{
    // A connected slot decides by setting accept during the emit, so it must be connected
    // directly; if none does, the drag is refused.
    bool accept = false;
    emit dragMovedOver(event->source(), event->position().toPoint(), accept);
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void Editor::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked again for each move, so a listener can allow some places and refuse others.
    bool accept = false;
    emit dragMovedOver(event->source(), event->position().toPoint(), accept);
    if (accept)
        event->acceptProposedAction();
    else
        event->ignore();
}

void Editor::dropEvent(QDropEvent* event)
{
    // Nothing is inserted here: the listener acts on the drop, and gets its position in viewport
    // coordinates.
    emit dropped(event->source(), event->position().toPoint());
    event->acceptProposedAction();
}

} // namespace tw
