/*
 * Drives a live editor widget with key, mouse, drag, wheel and input method events, then checks
 * the bytes it holds, its caret offsets, signals, scroll positions or painted pixels. The fixture
 * builds and shows a fresh widget before a test, and its helpers turn cell and row numbers into
 * viewport points and rectangles and count pixels in a grabbed image. Caret and selection values
 * are byte offsets into the whole text, where a line end counts as two, while drawing and sideways
 * scrolling count in cells. The clipboard is shared by the whole process, so tests that read it
 * first put or copy their own text there.
 */
#include "editor/Editor.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace tw;

namespace {

// Shift-JIS bytes of the Japanese used below.
const QByteArray kNi("\x93\xfa");  // 日
// Both characters take two bytes and two cells, so in Shift-JIS lines without tabs a byte offset
// within the line equals its cell number. Several expected values below rest on that.
const QByteArray kHon("\x96\x7b"); // 本

// The modifiers default to none, so a plain key can be written as {Qt::Key_End} in the case
// tables.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

// A new fixture object is made for each test, so text, caret, fonts and modes set by one test do
// not reach the next.
class EditorWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        ed = std::make_unique<Editor>();
        QFont f(QStringLiteral("FixedSys"));
        // The size is in pixels, which keeps the cell metrics independent of the screen's DPI.
        f.setPixelSize(12);
        ed->setEditorFont(f);
        // Giving both fonts the same value leaves the tag word font not set apart, so it goes on
        // following the editor font. The font test near the end starts from that state.
        ed->setReserveWordFont(f);
        ed->resize(480, 320);
        ed->show();
        // Row counts and grabbed images depend on the window having its real size. A fatal failure
        // here makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(ed.get()));
    }

    // Takes raw bytes in the editor's current encoding, so a test that changes the encoding does
    // so before calling this. The caret goes to offset 0 to give the key sequences a known start.
    void setText(const QByteArray& bytes)
    {
        ed->lines().setText(bytes);
        ed->setSelStart(0);
    }
    // The event goes straight to the editor, whether or not it has the keyboard focus.
    void press(const Key& k) { QTest::keyClick(ed.get(), k.key, k.mods); }
    // QTest::keyClicks maps characters to key codes through a narrow character set, so Japanese
    // text is sent as the text of an unknown key instead. The whole string travels in one key
    // press: "日本" is a single typing command, not two.
    void typeUnicode(const QString& s)
    {
        QTest::sendKeyEvent(QTest::Click, ed.get(), Qt::Key_unknown, s, Qt::NoModifier);
    }

    // Asked the way the platform's input method asks: through QWidget.
    QVariant im(Qt::InputMethodQuery q) const { return static_cast<QWidget*>(ed.get())->inputMethodQuery(q); }

    // The viewport point at a fractional cell of a row in view.
    QPoint at(double cell, int row) const
    {
        // The fraction chooses a side within a cell: 2.9 lies near the right edge of cell 2. The
        // cast cuts to a whole pixel, and the y coordinate is the middle of the row so that
        // rounding cannot land in a neighbouring one.
        return {ed->leftMargin() + static_cast<int>(cell * ed->cellWidth()),
                ed->topMargin() + row * ed->rowHeight() + ed->rowHeight() / 2};
    }
    // Counts cells and rows from the top left of what is in view, as at() does, so the result can
    // be applied directly to an image from render().
    QRect cellRect(int cell, int row, int cells = 1) const
    {
        return {ed->leftMargin() + cell * ed->cellWidth(), ed->topMargin() + row * ed->rowHeight(),
                cells * ed->cellWidth(), ed->rowHeight()};
    }
    // Without focus there is no caret, so only the text is drawn.
    QImage render() const
    {
        ed->clearFocus();
        // Grabbing the viewport rather than the editor leaves out the frame and scroll bars, so
        // image and viewport coordinates agree. The RGB32 format makes every pixel opaque, which
        // lets it compare equal to a plain QColor.
        return ed->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // Counts the pixels that differ from the colour. The rectangle has to lie inside the image:
    // QImage gives an invalid colour for a point outside, which would count as a difference.
    static int pixelsNot(const QImage& img, const QRect& r, QColor c)
    {
        int n = 0;
        // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=
        // in both loops.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += img.pixelColor(x, y) != c;
        return n;
    }
    // The complement of pixelsNot() over the same rectangle. Only exact matches count, so
    // antialiased edge pixels do not.
    static int pixelsOf(const QImage& img, const QRect& r, QColor c)
    {
        return r.width() * r.height() - pixelsNot(img, r, c);
    }

    // Has no parent widget, so the fixture owns it and destroys it after the test body has ended.
    std::unique_ptr<Editor> ed;
};

} // namespace

TEST_F(EditorWidget, TypedTextIsStoredAsShiftJis)
{
    QTest::keyClicks(ed.get(), "<p>");
    typeUnicode(QStringLiteral("日本"));
    typeUnicode(QStringLiteral("€")); // no Shift-JIS form: kept as a reference
    // € is U+20AC, which is 8364 in decimal, so the reference is "&#8364;".
    EXPECT_EQ(ed->lines()[0], "<p>" + kNi + kHon + "&#8364;");
    // Three bytes of "<p>", two double-byte characters and the seven bytes of the reference: the
    // caret ends at 14, behind everything typed.
    EXPECT_EQ(ed->selStart(), 3 + 4 + 7);
    EXPECT_TRUE(ed->modified());
}

TEST_F(EditorWidget, CaretKeysMoveByCharactersAndSelect)
{
    struct Case {
        const char* name;
        std::vector<Key> keys;
        // selStart is the lower end of the selection, not the caret or the anchor: Shift+Left from
        // offset 6 gives start 4 and length 2.
        qint64 selStart;
        qint64 selLength;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // Line 0 "ab日本" (6 bytes), line 1 "  cd" from byte 8.
    const QByteArray text = "ab" + kNi + kHon + "\r\n  cd";
    const std::vector<Case> cases{
        {"right over a double-byte char", {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Right}}, 4, 0},
        {"end", {{Qt::Key_End}}, 6, 0},
        {"left from end", {{Qt::Key_End}, {Qt::Key_Left}}, 4, 0},
        {"right at line end wraps", {{Qt::Key_End}, {Qt::Key_Right}}, 8, 0},
        {"shift+end", {{Qt::Key_End, shift}}, 0, 6},
        {"shift+left from end", {{Qt::Key_End}, {Qt::Key_Left, shift}}, 4, 2},
        {"down then home", {{Qt::Key_Right}, {Qt::Key_Down}, {Qt::Key_Home}}, 8, 0},
        {"shift+down", {{Qt::Key_Down, shift}}, 0, 8},
        {"ctrl+end", {{Qt::Key_End, ctrl}}, 12, 0},
        {"ctrl+home", {{Qt::Key_End, ctrl}, {Qt::Key_Home, ctrl}}, 0, 0},
        {"ctrl+shift+end", {{Qt::Key_End, ctrl | shift}}, 0, 12},
        {"ctrl+right", {{Qt::Key_Right, ctrl}}, 6, 0},
        {"ctrl+a", {{Qt::Key_A, ctrl}}, 0, 12},
        {"left collapses a selection", {{Qt::Key_A, ctrl}, {Qt::Key_Left}}, 0, 0},
    };
    for (const Case& c : cases) {
        // Resetting text and caret for each case keeps them independent of the order in the table.
        setText(text);
        for (const Key& k : c.keys)
            press(k);
        EXPECT_EQ(ed->selStart(), c.selStart) << c.name;
        EXPECT_EQ(ed->selLength(), c.selLength) << c.name;
    }
}

TEST_F(EditorWidget, BackspaceAndDeleteRemoveWholeCharacters)
{
    struct Case {
        const char* name;
        qint64 caret;
        Qt::Key key;
        QByteArray expected;
    };
    const QByteArray text = "ab" + kNi + kHon;
    // In "ab日本" 日 is bytes 2-3 and 本 bytes 4-5. Backspace at 6 takes 4-5 and Delete at 2 takes
    // 2-3, because removing one byte would leave half a character. Backspace at 2 takes just the
    // single byte of "b".
    for (const Case& c :
         {Case{"backspace", 6, Qt::Key_Backspace, "ab" + kNi}, Case{"delete", 2, Qt::Key_Delete, "ab" + kHon},
          Case{"backspace after ascii", 2, Qt::Key_Backspace, "a" + kNi + kHon}}) {
        setText(text);
        ed->setSelStart(c.caret);
        press({c.key});
        EXPECT_EQ(ed->lines()[0], c.expected) << c.name;
    }
}

TEST_F(EditorWidget, EnterKeepsTheIndent)
{
    setText("\t  <td>");
    press({Qt::Key_End});
    press({Qt::Key_Return});
    ASSERT_EQ(ed->lines().count(), 2);
    // The indent is copied byte for byte: the tab stays a tab and is not turned into spaces.
    EXPECT_EQ(ed->lines()[1], "\t  ");
    // The first line has 7 bytes, its line end 2 and the copied indent 3, so the caret stands at
    // 12, ready to type behind the indent.
    EXPECT_EQ(ed->selStart(), 7 + 2 + 3);
}

TEST_F(EditorWidget, InsertKeyIsIgnoredAndOverWriteReplacesCharacters)
{
    setText(kNi + kHon);
    // Overwriting is switched through setOverWrite() alone; the key neither toggles the mode nor
    // changes what the next typed character does.
    press({Qt::Key_Insert});
    EXPECT_FALSE(ed->overWrite());
    QTest::keyClicks(ed.get(), "X");
    EXPECT_EQ(ed->lines()[0], "X" + kNi + kHon);

    // Offset 1 lies between "X" and 日. Overwriting works by character, so one typed byte replaces
    // two and the line shrinks from 5 bytes to 4.
    ed->setSelStart(1);
    ed->setOverWrite(true);
    QTest::keyClicks(ed.get(), "Y"); // takes the place of the whole of 日
    EXPECT_EQ(ed->lines()[0], "XY" + kHon);
}

// Uses a window of its own, because a Tab that moves the focus needs a second widget to move it
// to. The layout gives both children to the window, which deletes them when it goes out of scope.
TEST_F(EditorWidget, TabIsTextOnlyWhileWantTabs)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new Editor;
    auto* next = new QLineEdit;
    layout->addWidget(editor);
    layout->addWidget(next);
    window.show();
    // The fixture's editor is already on screen as a separate window. Focus is granted only within
    // the active window, so this one has to be activated before setFocus() can take effect.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->hasFocus(); }));

    editor->setWantTabs(true);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(editor->lines().text(), "\t");
    EXPECT_TRUE(editor->hasFocus());

    editor->setWantTabs(false);
    QTest::keyClick(editor, Qt::Key_Tab);
    // The text still holds the one tab from before: a Tab that moves the focus must not also be
    // typed.
    EXPECT_EQ(editor->lines().text(), "\t");
    EXPECT_TRUE(QTest::qWaitFor([&] { return next->hasFocus(); }));
}

TEST_F(EditorWidget, ClickPutsTheCaretOnTheNearestBoundary)
{
    // "ab日本x": 日 covers cells 2-3, 本 cells 4-5.
    struct Case {
        double cell;
        qint64 offset;
    };
    // The boundary nearest the pointer wins, measured over the whole character. 日 spans cells 2 to
    // 4 with its middle at 3.0, so 2.9 gives offset 2 and 3.1 gives 4. Cell 30 is far right of the
    // text and stops at 7, the end of that line, without running on into "next".
    for (const Case& c :
         {Case{0.2, 0}, Case{1.6, 2}, Case{2.4, 2}, Case{2.9, 2}, Case{3.1, 4}, Case{5.8, 6}, Case{30, 7}}) {
        setText("ab" + kNi + kHon + "x\r\nnext");
        QTest::mouseClick(ed->viewport(), Qt::LeftButton, {}, at(c.cell, 0));
        EXPECT_EQ(ed->selStart(), c.offset) << "cell " << c.cell;
        EXPECT_EQ(ed->selLength(), 0);
    }

    QTest::mouseClick(ed->viewport(), Qt::LeftButton, {}, at(2, 1));
    EXPECT_EQ(ed->selStart(), 9 + 2);
    QTest::mouseClick(ed->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(4, 0));
    // Shift keeps the anchor of the previous click at 11 and moves the caret back to 4. The
    // selection is reported from its lower end, with 11 - 4 = 7 bytes.
    EXPECT_EQ(ed->selStart(), 4);
    EXPECT_EQ(ed->selLength(), 7);
}

TEST_F(EditorWidget, DragSelectsAndDoubleClickSelectsAWord)
{
    setText("<td class=big>" + kNi + kHon + "</td>");
    QTest::mousePress(ed->viewport(), Qt::LeftButton, {}, at(1, 0));
    // QTest::mouseMove carries no button state; send the move a drag would.
    QMouseEvent move(QEvent::MouseMove, at(10, 0), ed->viewport()->mapToGlobal(at(10, 0)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(ed->viewport(), &move);
    QTest::mouseRelease(ed->viewport(), Qt::LeftButton, {}, at(10, 0));
    EXPECT_EQ(ed->selStart(), 1);
    EXPECT_EQ(ed->selLength(), 9);

    struct Case {
        double cell;
        qint64 start;
        qint64 length;
    };
    // "class" is bytes 4-8 and 日本 bytes 14-17, so a run of Japanese counts as one word. The "=" at
    // 9 belongs to neither neighbour and is selected alone.
    for (const Case& c : {Case{5.5, 4, 5}, Case{14.5, 14, 4}, Case{9.5, 9, 1}}) {
        QTest::mouseDClick(ed->viewport(), Qt::LeftButton, {}, at(c.cell, 0));
        EXPECT_EQ(ed->selStart(), c.start) << "cell " << c.cell;
        EXPECT_EQ(ed->selLength(), c.length) << "cell " << c.cell;
    }
}

TEST_F(EditorWidget, PointToPosGivesBoundariesInsideTheText)
{
    ed->setWordWrap(true);
    ed->wrapOption().setWrapByte(20);
    // Line 0 is "ab日本", line 1 wraps after 20 bytes, then a final line end.
    setText("ab" + kNi + kHon + "\r\n" + QByteArray(25, 'z') + "\r\n");
    // The middle of row 3, the empty row behind the final line end. It holds no text, so a point
    // there belongs to no line.
    const int belowText = ed->topMargin() + 3 * ed->rowHeight() + ed->rowHeight() / 2;
    struct Case {
        const char* name;
        QPoint point;
        LineOffset expected;
    };
    // Expected offsets count from the start of the line, not of the text or the row: cell 3 of the
    // wrapped row is 20 + 3 = 23. Points in the left or top margin are drawn to the nearest text,
    // whereas a point above the view or below the text gives -1 for both line and offset.
    const std::vector<Case> cases{
        {"second half of a double-byte char", at(3.7, 0), {0, 4}},
        {"first half of a double-byte char", at(2.2, 0), {0, 2}},
        {"right of the end", at(40, 0), {0, 6}},
        {"left of the text", QPoint(1, at(0, 0).y()), {0, 0}},
        {"left of a wrapped row", QPoint(1, at(0, 2).y()), {1, 20}},
        {"inside a wrapped row", at(3, 2), {1, 23}},
        {"top margin", QPoint(at(1, 0).x(), 0), {0, 1}},
        {"above the view", QPoint(at(1, 0).x(), -1), {-1, -1}},
        {"row after the final line end", QPoint(at(1, 0).x(), belowText), {-1, -1}},
        {"far below the text", QPoint(at(1, 0).x(), 10 * ed->rowHeight()), {-1, -1}},
    };
    for (const Case& c : cases) {
        LineOffset got = ed->pointToPos(c.point);
        EXPECT_EQ(got.line, c.expected.line) << c.name;
        EXPECT_EQ(got.offset, c.expected.offset) << c.name;
    }
}

TEST_F(EditorWidget, ClipboardRoundTripsShiftJis)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    setText("<b>" + kNi + kHon + "</b>");
    // Bytes 3 to 6 are 日本 between the two tags; the clipboard must receive them as Unicode text,
    // not as raw bytes.
    ed->setSelStart(3);
    ed->setSelLength(4);
    QTest::keyClick(ed.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("日本"));

    // End also drops the selection, so the paste appends instead of replacing what was copied.
    press({Qt::Key_End});
    QTest::keyClick(ed.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(ed->lines()[0], "<b>" + kNi + kHon + "</b>" + kNi + kHon);

    ed->setSelStart(0);
    ed->setSelLength(3);
    QTest::keyClick(ed.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("<b>"));
    EXPECT_EQ(ed->lines()[0], kNi + kHon + "</b>" + kNi + kHon);

    clipboard->setText(QStringLiteral("€\nx")); // a bare LF becomes a line end
    ed->setSelStart(0);
    // The selection covers the leading 日本, so this paste replaces text, and both conversions
    // happen in one step: € becomes a reference and the LF becomes CR LF.
    ed->setSelLength(4);
    ed->pasteFromClipboard();
    EXPECT_EQ(ed->lines().text(), "&#8364;\r\nx</b>" + kNi + kHon);

    // Without a selection copying and cutting leave the clipboard alone.
    ed->copyToClipboard();
    ed->cutToClipboard();
    EXPECT_EQ(clipboard->text(), QStringLiteral("€\nx"));
}

TEST_F(EditorWidget, ReadOnlyBlocksEveryEdit)
{
    setText("abc");
    // Leaves "xabc". Without an undo step on record, the Ctrl+Z and undo() calls below would have
    // nothing to do and would prove nothing.
    QTest::keyClicks(ed.get(), "x"); // one undo step to try undoing later
    ed->setReadOnly(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    const QByteArray before = ed->lines().text();

    QTest::keyClicks(ed.get(), "typed");
    // Keys, direct calls and the input method reach the text by different routes, so each is
    // tried. The text is compared once at the end, which is enough because none may change it.
    for (Key k : {Key{Qt::Key_Return}, Key{Qt::Key_Backspace}, Key{Qt::Key_Delete}, Key{Qt::Key_Tab},
                  Key{Qt::Key_V, Qt::ControlModifier}, Key{Qt::Key_Z, Qt::ControlModifier}})
        press(k);
    ed->pasteFromClipboard();
    ed->undo();
    // Cutting needs a selection to have something to remove; the same selection serves the copy at
    // the end.
    ed->setSelStart(0);
    ed->setSelLength(2);
    ed->cutToClipboard();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(ed.get(), &commit);
    EXPECT_EQ(ed->lines().text(), before);

    ed->copyToClipboard(); // reading is still allowed
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("xa"));
}

TEST_F(EditorWidget, UndoAndRedoKeys)
{
    QTest::keyClicks(ed.get(), "ab");
    press({Qt::Key_Return});
    QTest::keyClicks(ed.get(), "cd");
    const QByteArray full = ed->lines().text();
    // Each round takes back the last step and restores it, so the next shortcut starts again from
    // the full text.
    for (Key redo : {Key{Qt::Key_Y, Qt::ControlModifier}, Key{Qt::Key_R, Qt::ControlModifier},
                     Key{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}}) {
        press({Qt::Key_Z, Qt::ControlModifier});
        // Checks just that something was undone; how much typing one step covers is left open
        // here.
        EXPECT_NE(ed->lines().text(), full);
        EXPECT_TRUE(ed->canRedo());
        press(redo);
        EXPECT_EQ(ed->lines().text(), full);
    }
}

TEST_F(EditorWidget, InputMethodCommitsShiftJisAndPreeditStaysOutOfTheText)
{
    setText("<p>");
    press({Qt::Key_End});
    // A composition without a commit string: the three kana take two cells each, so the caret is
    // shown 6 cells beyond offset 3, at cell 9, while the text keeps its three bytes.
    QInputMethodEvent preedit(QStringLiteral("にほん"), {});
    QApplication::sendEvent(ed.get(), &preedit);
    EXPECT_EQ(ed->lines().text(), "<p>");
    // The composition is drawn at the caret, so the caret is shown after it.
    EXPECT_EQ(im(Qt::ImCursorRectangle).toRect().x(),
              ed->viewport()->x() + ed->leftMargin() + (3 + 6) * ed->cellWidth());

    // This event carries no preedit text, so it ends the composition as well as inserting the
    // result.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    QApplication::sendEvent(ed.get(), &commit);
    EXPECT_EQ(ed->lines().text(), "<p>" + kNi + kHon);
    EXPECT_EQ(ed->selStart(), 7);
    EXPECT_EQ(im(Qt::ImSurroundingText).toString(), QStringLiteral("<p>日本"));
    // Input methods count UTF-16 units of the surrounding text, so the caret after "<p>日本" is 5
    // here although selStart() is 7.
    EXPECT_EQ(im(Qt::ImCursorPosition).toInt(), 5);
    // The rectangle is in the editor's own coordinates while margins and cells are measured in the
    // viewport, hence the viewport's x.
    EXPECT_EQ(im(Qt::ImCursorRectangle).toRect().x(), ed->viewport()->x() + ed->leftMargin() + 7 * ed->cellWidth());
}

TEST_F(EditorWidget, SignalsCaretMovedAndKeyDownBeforeActing)
{
    setText("abc");
    QSignalSpy moved(ed.get(), &Editor::caretMoved);
    press({Qt::Key_Right});
    EXPECT_EQ(moved.count(), 1);
    QTest::mouseClick(ed->viewport(), Qt::LeftButton, {}, at(3, 0));
    // A click is a press and a release but moves the caret once, from 1 to 3, so it adds a single
    // signal.
    EXPECT_EQ(moved.count(), 2);
    press({Qt::Key_Up}); // already on the first row: nowhere to go
    EXPECT_EQ(moved.count(), 2);

    QByteArray seenText;
    int seenKey = 0;
    bool swallow = false;
    // The handler reads the text from inside the signal, which shows that it runs before the
    // character goes in. A handler that leaves the accepted flag alone has not taken the key: "d"
    // is still typed.
    QObject::connect(ed.get(), &Editor::keyPressed, [&](QKeyEvent* e) {
        seenText = ed->lines().text();
        seenKey = e->key();
        if (swallow)
            e->accept();
    });
    QTest::keyClicks(ed.get(), "d");
    EXPECT_EQ(seenKey, Qt::Key_D);
    EXPECT_EQ(seenText, "abc");
    EXPECT_EQ(ed->lines().text(), "abcd");

    swallow = true; // a handler that takes the key keeps it from the control
    QTest::keyClicks(ed.get(), "e");
    EXPECT_EQ(ed->lines().text(), "abcd");
}

TEST_F(EditorWidget, DragOverIsAcceptedOnlyWhenTheHandlerSaysSo)
{
    bool allow = false;
    // A non-null marker that is compared but never dereferenced. It lets the nullptr check below
    // tell a handler that got a null source from one that was never called.
    QObject* seenSource = reinterpret_cast<QObject*>(1);
    QPoint dropped(-1, -1);
    // The answer comes back through the bool reference, so the slot has to run directly, before
    // the emitting event handler returns.
    QObject::connect(ed.get(), &Editor::dragMovedOver, [&](QObject* source, const QPoint&, bool& accept) {
        seenSource = source;
        accept = allow;
    });
    QObject::connect(ed.get(), &Editor::dropped, [&](QObject*, const QPoint& pos) { dropped = pos; });

    QMimeData data;
    data.setText(QStringLiteral("<TD>"));
    // Ends with true, so allow stays set for the drop that follows.
    for (bool a : {false, true}) {
        allow = a;
        QDragEnterEvent enter(at(2, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ed->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), a);
        QDragMoveEvent move(at(3, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ed->viewport(), &move);
        EXPECT_EQ(move.isAccepted(), a);
    }
    EXPECT_EQ(seenSource, nullptr); // from outside the program

    QDropEvent drop(at(4, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ed->viewport(), &drop);
    EXPECT_EQ(dropped, at(4, 0));
    EXPECT_TRUE(drop.isAccepted());
}

TEST_F(EditorWidget, ScrollBarsFollowTheCaretAndTheWheel)
{
    QByteArray text;
    for (int i = 0; i < 200; ++i)
        text += "line " + QByteArray::number(i) + "\r\n";
    setText(text);
    QScrollBar* vbar = ed->verticalScrollBar();
    const int rows = ed->visibleRows();
    EXPECT_EQ(rows, ed->viewport()->height() / ed->rowHeight());
    // 200 line ends make 201 rows, the last one empty. The highest top row puts that last row at
    // the bottom of the view: with 20 visible rows it would be 181.
    EXPECT_EQ(vbar->maximum(), 201 - rows);
    EXPECT_EQ(vbar->pageStep(), rows);

    press({Qt::Key_End, Qt::ControlModifier});
    EXPECT_EQ(ed->topRow(), 201 - rows);
    EXPECT_EQ(vbar->value(), ed->topRow());

    vbar->setValue(10);
    EXPECT_EQ(ed->topRow(), 10);

    // A delta of -120 is one wheel notch towards the user, which scrolls down by the system's
    // number of lines: from row 10 to 13 where that setting is 3.
    QWheelEvent wheel(at(1, 1), ed->viewport()->mapToGlobal(at(1, 1)), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(ed->viewport(), &wheel);
    EXPECT_EQ(ed->topRow(), 10 + QApplication::wheelScrollLines());

    // Without wrap a long line scrolls sideways to keep the caret in view.
    setText(QByteArray(300, 'w'));
    press({Qt::Key_End});
    QScrollBar* hbar = ed->horizontalScrollBar();
    EXPECT_GT(hbar->value(), 0);
    // The horizontal bar's value is the leftmost cell in view, not a pixel position.
    EXPECT_EQ(hbar->value(), ed->model().leftCell());
    // The caret stands at cell 300, so its distance from the left edge must be less than the
    // visible columns.
    EXPECT_LT(300 - hbar->value(), ed->visibleCols());
}

TEST_F(EditorWidget, EveryKindOfRunReachesTheScreen)
{
    // Which runs a row holds is decided (and tested) in RowPlan; this only
    // checks that each kind is drawn where its cells are.
    const QColor bg = ed->color();
    const QColor bk(255, 255, 0);
    const QColor highlight = ed->palette().color(QPalette::Highlight);
    ed->setReserveBkColor(bk);
    // Only the word between the brackets gets the yellow background, cells 2-3; the check on cell
    // 4, the ">", makes sure it stops there.
    ed->setReserveWordList({"TD"});
    // Cells: a 0, <TD> 1-4, a control byte 5, an undefined pair 6-7, a tab 8-15, b 16.
    setText("a<TD>\x01\x85\x40\tb");
    // An offset, not a cell: "b" is byte 9, but the tab before it stretches from cell 8 to the
    // next multiple of 8 and puts it in cell 16.
    ed->setSelStart(9);
    ed->setSelLength(1);
    QImage img = render();
    EXPECT_GT(pixelsNot(img, cellRect(0, 0), bg), 0) << "text";
    EXPECT_GT(pixelsOf(img, cellRect(2, 0, 2), bk), 0) << "tag word";
    EXPECT_EQ(pixelsOf(img, cellRect(4, 0), bk), 0) << "after the tag word";
    EXPECT_GT(pixelsNot(img, cellRect(5, 0), bg), 0) << "control byte";
    EXPECT_GT(pixelsNot(img, cellRect(6, 0, 2), bg), 0) << "undecodable pair";
    EXPECT_EQ(pixelsNot(img, cellRect(8, 0, 8), bg), 0) << "tab";
    EXPECT_GT(pixelsOf(img, cellRect(16, 0), highlight), 0) << "selected";

    ed->setReserveWordColor(false);
    EXPECT_EQ(pixelsOf(render(), cellRect(2, 0, 2), bk), 0) << "tag words switched off";
    // The checks after the composition look for the yellow background again.
    ed->setReserveWordColor(true);

    // Composing text after the "a" is drawn there, underlined, and pushes the row aside.
    ed->setSelStart(1);
    QInputMethodEvent preedit(QStringLiteral("x"), {});
    QApplication::sendEvent(ed.get(), &preedit);
    img = render();
    // The composed "x" takes cell 1, so "<" moves to cell 2 and "TD" to cells 3-4. The underline
    // is looked for in the bottom pixel line of the composed cell.
    const QRect composing = cellRect(1, 0);
    EXPECT_GT(pixelsNot(img, QRect(composing.left(), composing.bottom(), composing.width(), 1), bg), 0)
        << "composing text";
    EXPECT_EQ(pixelsOf(img, cellRect(2, 0), bk), 0) << "the row pushed aside";
    EXPECT_GT(pixelsOf(img, cellRect(3, 0, 2), bk), 0) << "the row pushed aside";
}

TEST_F(EditorWidget, TheTagWordFontFollowsTheEditorsSizeUnlessSetApart)
{
    QFont large(QStringLiteral("FixedSys"));
    large.setPointSize(16);
    ed->setEditorFont(large);
    EXPECT_EQ(ed->reserveWordFont().pointSize(), 16);
    EXPECT_EQ(ed->reserveWordFont().family(), QStringLiteral("FixedSys"));

    QFont apart = ed->reserveWordFont();
    apart.setPointSize(10);
    // From here the tag word font has a size of its own, so going to 8 points in the editor leaves
    // it at 10.
    ed->setReserveWordFont(apart);
    QFont small(QStringLiteral("FixedSys"));
    small.setPointSize(8);
    ed->setEditorFont(small);
    EXPECT_EQ(ed->reserveWordFont().pointSize(), 10);
}

TEST_F(EditorWidget, ReturnAndEofMarksFollowTheirProperties)
{
    const QColor bg = ed->color();
    setText("ab\r\ncd");
    for (bool on : {false, true}) {
        ed->setRetMark(on);
        ed->setEofMark(on);
        // Both marks start at cell 2, right behind the two letters of their row; "[EOF]" takes
        // five cells. Running with the marks off as well shows that the pixels come from the
        // marks.
        QImage img = render();
        EXPECT_EQ(pixelsNot(img, cellRect(2, 0), bg) > 0, on) << "return mark " << on;
        EXPECT_EQ(pixelsNot(img, cellRect(2, 1, 5), bg) > 0, on) << "[EOF] " << on;
        EXPECT_EQ(pixelsNot(img, cellRect(0, 2, 8), bg), 0) << "nothing below the text";
    }
}

TEST_F(EditorWidget, PaintsAMillionLineText)
{
    QByteArray text;
    text.reserve(12 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        text += "<TD>row</TD>\r\n";
    setText(text);
    // The final line end adds a row but no line: there are 1,000,000 lines here and 1,000,001 rows
    // in the scrolling checks below.
    ASSERT_EQ(ed->lines().count(), 1000000);
    ed->setTopRow(500000);
    EXPECT_EQ(ed->verticalScrollBar()->value(), 500000);
    QImage img = render();
    EXPECT_GT(pixelsNot(img, cellRect(0, 0, 12), ed->color()), 0);

    press({Qt::Key_End, Qt::ControlModifier});
    img = render();
    EXPECT_EQ(ed->topRow(), 1000001 - ed->visibleRows());
    // The bottom row in view is the empty one after the final line end, so the last line of text
    // is one row higher, at visibleRows() - 2.
    EXPECT_GT(pixelsNot(img, cellRect(0, ed->visibleRows() - 2, 12), ed->color()), 0);
}

// The input methods of this platform send 〜 as U+301C, pages from code page
// 932 as U+FF5E: typed, composed or pasted, both are the encoding's one 〜.
TEST_F(EditorWidget, VariantCharactersLandAsTheEncodingsBytes)
{
    struct Case {
        Encoding encoding;
        QByteArray wave;
    };
    // The encoding is part of the case because the same character has different bytes in each: 81
    // 60 in Shift-JIS, a1 c1 in EUC-JP.
    for (const Case& c :
         {Case{Encoding::ShiftJis, QByteArray::fromHex("8160")}, Case{Encoding::EucJp, QByteArray::fromHex("a1c1")}}) {
        ed->setEncoding(c.encoding);
        for (const QString& spelling : {QStringLiteral("\u301C"), QStringLiteral("\uFF5E")}) {
            setText("");
            typeUnicode(spelling);
            QInputMethodEvent commit;
            commit.setCommitString(spelling);
            QApplication::sendEvent(ed.get(), &commit);
            QGuiApplication::clipboard()->setText(spelling);
            ed->pasteFromClipboard();
            // Typing, committing and pasting each add the character once behind the previous one,
            // so the text is three equal pairs. Hex keeps a failure readable where the raw bytes
            // would not be.
            EXPECT_EQ(ed->lines().text().toHex(' '), (c.wave + c.wave + c.wave).toHex(' '))
                << encodingName(c.encoding).toStdString() << " U+" << std::hex << int(spelling.at(0).unicode());
        }
    }
}

TEST_F(EditorWidget, CharactersTheEncodingCannotHoldAreReportedOncePerCommand)
{
    QSignalSpy replaced(ed.get(), &Editor::charactersReplaced);
    ed->setEncoding(Encoding::EucJp);
    typeUnicode(QStringLiteral("€"));
    QGuiApplication::clipboard()->setText(QStringLiteral("a€한"));
    ed->pasteFromClipboard();
    typeUnicode(QStringLiteral("x")); // held: nothing to report
    EXPECT_EQ(ed->lines().text(), QByteArray("&#8364;a&#8364;&#54620;x"));
    // The typed € gives one signal and the paste one more, although it replaces two characters;
    // the signal's argument carries the number. 한 is U+D55C, 54620 in decimal.
    ASSERT_EQ(replaced.count(), 2);
    EXPECT_EQ(replaced.at(0).at(0).toInt(), 1);
    EXPECT_EQ(replaced.at(1).at(0).toInt(), 2);

    ed->setReadOnly(true); // nothing goes in, so nothing is replaced
    typeUnicode(QStringLiteral("€"));
    ed->pasteFromClipboard();
    ed->setReadOnly(false);

    ed->setEncoding(Encoding::Utf8); // UTF-8 holds them
    setText("");
    // The clipboard still holds "a€한" from above. Its characters now go in as UTF-8 bytes, and the
    // unchanged count also covers the read-only attempts.
    ed->pasteFromClipboard();
    EXPECT_EQ(ed->lines().text().toHex(' '), QByteArray::fromHex("61 e282ac ed959c").toHex(' '));
    EXPECT_EQ(replaced.count(), 2);

    // An ISO-2022-JP page is held as EUC-JP, but é's JIS X 0212 bytes would
    // save under an escape browsers do not read: it goes in as a reference.
    ed->setEncoding(Encoding::EucJp);
    // The text in memory stays EUC-JP; the file encoding alone decides that é becomes a reference,
    // while 漢 goes in as its two bytes b4 c1.
    ed->model().document().setFileEncoding(FileEncoding::Iso2022Jp);
    setText("");
    typeUnicode(QStringLiteral("é漢"));
    EXPECT_EQ(ed->lines().text(), QByteArray("&#233;\xb4\xc1"));
    EXPECT_EQ(replaced.count(), 3);
}

TEST_F(EditorWidget, Utf8TextReachesTheClipboardTheInputMethodAndTheKeys)
{
    const QByteArray ni = QByteArray::fromHex("e697a5");  // 日
    const QByteArray hon = QByteArray::fromHex("e69cac"); // 本
    ed->setEncoding(Encoding::Utf8);
    setText("<p>" + ni + hon);
    ed->setSelStart(3);
    // In UTF-8 the two characters take three bytes each, so the selection runs from 3 to 9.
    ed->setSelLength(6);
    QTest::keyClick(ed.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("日本"));

    press({Qt::Key_End});
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("語"));
    QApplication::sendEvent(ed.get(), &commit);
    EXPECT_EQ(im(Qt::ImSurroundingText).toString(), QStringLiteral("<p>日本語"));
    // Six UTF-16 units lie before the caret, while the line is 3 + 9 = 12 bytes long and 9 cells
    // wide; the three measures must not be mixed up.
    EXPECT_EQ(im(Qt::ImCursorPosition).toInt(), 6);
    EXPECT_EQ(ed->col(), 3 + 6); // cells, not bytes
    EXPECT_EQ(im(Qt::ImCursorRectangle).toRect().x(), ed->viewport()->x() + ed->leftMargin() + 9 * ed->cellWidth());

    // Left moves from byte 12 to 9, between 本 and 語, so that Backspace and Delete each have a
    // three-byte character to remove.
    press({Qt::Key_Left});
    press({Qt::Key_Backspace}); // takes 本 whole
    press({Qt::Key_Delete});    // takes 語 whole
    EXPECT_EQ(ed->lines().text(), "<p>" + ni);
}
