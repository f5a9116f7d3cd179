// The tag list window and tag insertion into the editor.

#include "app/AppWindows.h"
#include "app/MainWindowFixture.h"
#include "tags/TagListWindow.h"
#include "tags/TagTableFixture.h"

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QTest>

using namespace tw;
using tw::test::named;
using tw::test::writeFile;

namespace {

const QByteArray& kTable = tw::test::kTagTable;

class TagList : public tw::test::MainWindowFixture {
protected:
    // Null until startWithTable() sets it. A later call in the same test points it at the new main
    // window's list, so the helpers below act on the newest one.
    TagListWindow* list = nullptr;

    MainWindow& startWithTable(const QByteArray& table = kTable)
    {
        // The table has to be on disk before start(), because start-up already reads and sorts it.
        writeFile(path("Html.Tag"), table);
        MainWindow& f = start();
        list = createTagList(f);
        MainWindow::Windows windows;
        windows.tagList = list;
        f.setWindows(windows);
        return f;
    }
    void showList() { form->toggleTagList(); }
    QByteArray text() const { return form->editor()->model().text(); }
    LineOffset caret() const { return form->editor()->model().caretLineOffset(); }
    // Gives -1 for a name the list does not hold. Passed on to setCurrentRow(), that clears the
    // current row, so a misspelt name in doubleClick() behaves like no selection at all.
    int rowOf(const char* name) const
    {
        for (int i = 0; i < list->lstTag->count(); ++i)
            if (list->lstTag->item(i)->text() == QLatin1String(name))
                return i;
        return -1;
    }
    // Calls the insertion directly instead of sending mouse events, so an Error it throws reaches
    // the test and EXPECT_THROW can see it.
    void doubleClick(const char* name)
    {
        list->lstTag->setCurrentRow(rowOf(name));
        list->insertSelectedTag();
    }
};

} // namespace

TEST_F(TagList, TheSwitchShowsTheSortedNamesAndClosingResetsTheMenus)
{
    MainWindow& f = startWithTable();
    EXPECT_FALSE(named(f, "mnTagView")->isChecked());
    EXPECT_FALSE(named(f, "mnWTag")->isEnabled());

    // Through the menu, as a user would: Qt's own check flip must not count twice.
    action("mnTagView")->trigger();
    EXPECT_TRUE(named(f, "mnTagView")->isChecked());
    EXPECT_TRUE(named(f, "mnWTag")->isEnabled());
    EXPECT_TRUE(named<QMenu>(f, "mnWindow")->menuAction()->isEnabled());
    EXPECT_TRUE(list->isVisible());
    QStringList names;
    for (int i = 0; i < list->lstTag->count(); ++i)
        names << list->lstTag->item(i)->text();
    // Comparing the whole list checks the order too: a missing, extra or misplaced name fails.
    EXPECT_EQ(names, (QStringList{"A HREF=''", "B", "IMG", "NBSP"}));

    list->close(); // the close box
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(named(f, "mnTagView")->isChecked());
    EXPECT_FALSE(named(f, "mnWTag")->isEnabled());
    // The tag list is the only window handed over in startWithTable(), so once it is closed the
    // whole Window menu goes grey.
    EXPECT_FALSE(named<QMenu>(f, "mnWindow")->menuAction()->isEnabled());

    // This depends on the close box having cleared the switch: if it were still checked, the
    // trigger would uncheck it and the window would stay hidden.
    action("mnTagView")->trigger();
    EXPECT_TRUE(named(f, "mnTagView")->isChecked());
    EXPECT_TRUE(list->isVisible());
    action("mnTagView")->trigger();
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(named(f, "mnWTag")->isEnabled());
}

TEST_F(TagList, TheWindowStandsLeftOfTheMainWindowOrAtTheScreensEdge)
{
    MainWindow& f = startWithTable();
    f.move(400, 120);
    list->placeBesideParent();
    // QRect::right() is the last column inside the rectangle, hence the + 1: with the main window
    // at 400 the list's frame ends at 399, with neither gap nor overlap.
    EXPECT_EQ(list->frameGeometry().right() + 1, f.frameGeometry().left());
    EXPECT_EQ(list->frameGeometry().top(), f.frameGeometry().top());
    // Only 50 pixels remain on the left, too few for the list, so it stops at 0 instead of
    // starting off the screen.
    f.move(50, 120);
    list->placeBesideParent();
    EXPECT_EQ(list->frameGeometry().left(), 0);
}

TEST_F(TagList, FailuresReachTheErrorBoxAndInsertNothing)
{
    {
        SCOPED_TRACE("no row was ever selected");
        MainWindow& f = startWithTable();
        showList();
        f.editor()->model().setText("abc");
        list->lstTag->setCurrentRow(-1);
        EXPECT_THROW(list->insertSelectedTag(), Error);
        EXPECT_EQ(text(), QByteArray("abc"));
    }
    {
        SCOPED_TRACE("a table of two columns");
        MainWindow& f = startWithTable("\"B\",\"<\"\r\n");
        showList();
        f.editor()->model().setText("abc");
        EXPECT_THROW(doubleClick("B"), Error);
        // The start tag's column exists here and the later ones do not. The unchanged text shows
        // that the error comes before anything is inserted, not halfway through.
        EXPECT_EQ(text(), QByteArray("abc"));
    }
    {
        SCOPED_TRACE("an empty table: the sort's column range error");
        MainWindow& f = startWithTable(""); // start-up reports the sort's error too
        // Start-up's own report would otherwise be counted in the single error expected below.
        ui.errors.clear();
        ui.asked.clear();
        // Through the menu the error ends up in the error box, unlike the direct calls above,
        // where it is thrown at the caller.
        action("mnTagView")->trigger();
        ASSERT_EQ(ui.errors.size(), 1);
        // An empty table has no columns, so its last column index is -1 and even column 0 is out
        // of range.
        EXPECT_EQ(ui.errors[0], QStringLiteral("0\r項目数の範囲(0 - -1)外です"));
        EXPECT_FALSE(list->isVisible());
        EXPECT_TRUE(named(f, "mnTagView")->isChecked()) << "the switch stays on";
        EXPECT_TRUE(named(f, "mnWTag")->isEnabled());
    }
}

TEST_F(TagList, DraggingANameOntoTheEditor)
{
    MainWindow& f = startWithTable();
    showList();
    f.resize(600, 500);
    f.editor()->model().setText("l1\r\nl2\r\nl3\r\nl4\r\nl5");
    list->lstTag->setCurrentRow(rowOf("B"));

    // Finds the pixel for a text position by putting the caret there and reading its rectangle, so
    // it leaves the caret moved.
    auto pointAt = [&](LineOffset lo) {
        f.editor()->model().setCaretLineOffset(lo);
        return f.editor()->caretRect().center();
    };
    const QPoint line3 = pointAt({2, 0});
    // Three rows under the last line's caret, a point that belongs to no line.
    const QPoint below = pointAt({4, 0}) + QPoint(0, 3 * f.editor()->rowHeight());
    // Undoes the moves made by pointAt(). Without this the caret check after the drag could not
    // show that the drag itself moved it.
    f.editor()->model().setCaretLineOffset({0, 0});

    // Starts as true so that the refusal below has to be written by dragTagOver().
    bool accept = true;
    f.dragTagOver(&f, line3, accept);
    EXPECT_FALSE(accept) << "only the tag list's drags";
    f.dragTagOver(list->lstTag, line3, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(caret(), (LineOffset{2, 0})) << "the caret follows the mouse";

    f.dropTag(list->lstTag, line3);
    EXPECT_EQ(text(), QByteArray("l1\r\nl2\r\n<B>l3\r\nl4\r\nl5"));
    EXPECT_EQ(caret(), (LineOffset{3, 0}));

    // Below the last line the tag goes at the end of the text, where the
    // drag over it put the caret: after a final line end, on the row it opens.
    ASSERT_EQ(f.editor()->pointToPos(below).line, -1);
    f.dropTag(list->lstTag, below);
    EXPECT_EQ(text(), QByteArray("l1\r\nl2\r\n<B>l3\r\nl4\r\nl5<B>"));
    // The two ends are position 0 and position 5, the latter counting both bytes of the line end.
    for (const QByteArray& before : {QByteArray(), QByteArray("abc\r\n")}) {
        f.editor()->model().setText(before);
        f.dragTagOver(list->lstTag, below, accept);
        EXPECT_EQ(f.editor()->model().caretPosition(), before.size());
        f.dropTag(list->lstTag, below);
        EXPECT_EQ(text(), before + "<B>");
        EXPECT_TRUE(ui.errors.isEmpty());
    }
}

TEST_F(TagList, TheProgramsWindowsDoubleClickABNameAroundASelectedWord)
{
    writeFile(path("Html.Tag"), kTable);
    AppContext context;
    context.ui = &ui;
    context.iniFileName = ini();
    context.dataFolders = QStringList{}; // never an installed copy
    context.searchStoreFileName = path("search.ini");
    // Here the program's own set-up creates and connects the windows. The fixture's list stays
    // null, so rowOf() and doubleClick() cannot be used in this test.
    AppWindows windows(context);
    MainWindow& f = *windows.mainWindow;
    ASSERT_NE(windows.toolWindows.tagList, nullptr);
    ASSERT_NE(windows.toolWindows.htmlOptions, nullptr);
    ASSERT_NE(windows.toolWindows.palette, nullptr);
    f.show();

    f.editor()->model().setText("a word here");
    // Positions 2 to 6 cover "word"; the end is exclusive.
    f.editor()->model().select(2, 6);
    f.findChild<QAction*>(QStringLiteral("mnTagView"))->trigger();
    QListWidget* names = windows.toolWindows.tagList->lstTag;
    ASSERT_TRUE(names->isVisible());
    int b = -1;
    for (int i = 0; i < names->count(); ++i)
        if (names->item(i)->text() == QLatin1String("B"))
            b = i;
    // item(-1) would be null, so a missing name has to stop the test here.
    ASSERT_GE(b, 0);
    const QRect itemRect = names->visualItemRect(names->item(b));
    // A click on a real screen makes the list's window active and the list focused.
    windows.toolWindows.tagList->activateWindow();
    names->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return names->hasFocus(); }));
    // Item views take mouse events on their viewport, and visualItemRect() is in that widget's
    // coordinates.
    QTest::mouseClick(names->viewport(), Qt::LeftButton, {}, itemRect.center());
    QTest::mouseDClick(names->viewport(), Qt::LeftButton, {}, itemRect.center());
    EXPECT_EQ(f.editor()->model().text(), QByteArray("a <B>word</B> here"));

    // The keyboard is back in the editor: typing goes into the text, not to
    // the list's type-ahead.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.editor()->hasFocus(); }));
    // The keys go to whichever widget has the focus, not straight to the editor, so a focus left
    // in the list would show. The caret stands after the start tag, which is why the letter lands
    // before "word".
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("i"));
    EXPECT_EQ(f.editor()->model().text(), QByteArray("a <B>iword</B> here"));
}
