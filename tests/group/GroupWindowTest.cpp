// The group window on its own, over a stand-in for the document side.

#include "group/GroupWindow.h"

#include "common/TextEncoding.h"
#include "editor/Editor.h"
#include "editor/RowPlan.h"
#include "group/GroupTestSupport.h"
#include "support/PipesAndDevices.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

// The document side as the group window sees it, with the answers and
// settings a test sets.
class StandInDocuments : public GroupDocuments {
public:
    // Not owned. ui() dereferences it unchecked, so startGroup() points it at the fixture's gui
    // before it makes the window.
    UiServices* services = nullptr;
    Editor mainEditor;
    FileDialogState documentOpen;
    FileDialogState groupOpen;
    FileDialogState groupSave;
    QString extensions;
    // Stands in for the stored settings: the window reads them through viewerSettings() and writes
    // the whole struct back through setViewerSettings(), so a test sets fields before the window
    // reads them and finds the results in the same place.
    GroupViewerSettings settings;
    std::deque<MsgAnswer> confirmAnswers; // empty: Yes
    int confirmAsked = 0;

    StandInDocuments() { settings.fontName = QStringLiteral("FixedSys"); }

    UiServices& ui() override { return *services; }
    FileDialogState& documentOpenDialog() override { return documentOpen; }
    FileDialogState& groupOpenDialog() override { return groupOpen; }
    FileDialogState& groupSaveDialog() override { return groupSave; }
    MsgAnswer confirmSave() override
    {
        // Counted before the answer is chosen, so a question that falls back to the default Yes is
        // counted too.
        ++confirmAsked;
        if (confirmAnswers.empty())
            return MsgAnswer::Yes;
        // Copied, not bound by reference, because pop_front() destroys the front element.
        const MsgAnswer answer = confirmAnswers.front();
        confirmAnswers.pop_front();
        return answer;
    }
    const Editor& editor() const override { return mainEditor; }
    QString extensionFileName() const override { return extensions; }
    GroupViewerSettings viewerSettings() const override { return settings; }
    void setViewerSettings(const GroupViewerSettings& s) override { settings = s; }
};

// The Base that GroupFixture builds on. Its dir is a member, so the folder exists before SetUp()
// runs, and GroupFixture::SetUp() can write the extension file through path() straight after
// calling this SetUp(). The folder and all test files go when the fixture is destroyed.
class TempFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Qt then hands out test locations for its standard writable paths, which keeps the user's own
    // configuration out of the tests.
    void SetUp() override { QStandardPaths::setTestModeEnabled(true); }
    void TearDown() override {}
    QString path(const QString& name) const { return dir.filePath(name); }
};

// Runs the window against StandInDocuments. The window holds on to documents and gui, so both must
// outlive it: gui lives in the base class and documents is declared before owner, which gives the
// right order even if TearDown() were skipped.
class GroupWindowTest : public tw::test::GroupFixture<TempFolder> {
protected:
    StandInDocuments documents;
    // The window the group window belongs to, as the main window is in the program.
    std::unique_ptr<QWidget> owner;

    void TearDown() override
    {
        // The group window goes with its owner, while gui and documents are still there to be
        // called. Only then does the base TearDown() check for unused scripted answers, so a
        // question asked during destruction would still be counted.
        owner.reset();
        GroupFixture::TearDown();
    }

    // Makes a new window without showing it; openWindow() is a separate step. Settings that the
    // constructor reads, such as the reserved words and the checked font size, must be in
    // documents before this call. A second call replaces the window, so pointers from the first
    // one are dead afterwards.
    GroupWindow& startGroup()
    {
        // An earlier window is destroyed before the values it may still read are changed.
        owner.reset();
        documents.services = &gui;
        documents.extensions = extFile();
        owner = std::make_unique<QWidget>();
        grp = new GroupWindow(documents, owner.get());
        return *grp;
    }
    // Tests that click in the tree need this first, as press() fails on an item without a
    // rectangle on the screen. Tests that only call the window's methods can do without it.
    void openWindow() { grp->openWindow(); }
};

// ---- What the window tells the program ----

TEST_F(GroupWindowTest, ClosingSaysSoAndHandsBackItsBoundsAndFontSize)
{
    // Set before startGroup(), because the word list and the checked size item are tested before
    // the window is opened.
    documents.mainEditor.setReserveWordList({"B", "TABLE"});
    documents.settings.left = 30;
    documents.settings.top = 20;
    documents.settings.width = 400;
    documents.settings.height = 300;
    documents.settings.fontSize = 14;
    GroupWindow& g = startGroup();
    QSignalSpy closed(&g, &GroupWindow::closed);
    EXPECT_EQ(g.viewer->reserveWordList(), (QByteArrayList{"B", "TABLE"}));
    EXPECT_TRUE(sizeItem("14")->isChecked());

    openWindow();
    // Position, size and viewer font come from the settings by the time openWindow() returns.
    EXPECT_EQ(g.pos(), QPoint(30, 20));
    EXPECT_EQ(g.size(), QSize(400, 300));
    EXPECT_EQ(g.viewer->font().pointSize(), 14);
    sizeItem("12")->trigger();
    // The new size reaches the settings as soon as the menu item is triggered, without waiting for
    // the window to close.
    EXPECT_EQ(documents.settings.fontSize, 12);
    // Values different from the opening bounds 30, 20, 400 x 300, so the check after closing can't
    // pass on settings that were never written.
    g.move(40, 60);
    g.resize(420, 350);
    EXPECT_EQ(closed.count(), 0);

    QTest::mouseClick(g.tbExit, Qt::LeftButton);
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(
        QRect(documents.settings.left, documents.settings.top, documents.settings.width, documents.settings.height),
        QRect(40, 60, 420, 350));
    // Closing writes the settings back as a whole, which must not bring the 14 from the start back
    // over the 12 chosen since.
    EXPECT_EQ(documents.settings.fontSize, 12);

    // The wrap width is read when the window opens, not kept from before.
    documents.settings.wrapAtWindow = false;
    // Counts only because wrapAtWindow is off. The same window object is opened a second time, so
    // a value read once in the constructor would fail here.
    documents.settings.wrapColumn = 100;
    openWindow();
    EXPECT_EQ(g.viewer->wrapOption().wrapByte(), 100);
}

TEST_F(GroupWindowTest, SendAsksTheDocumentSideAndRequestsTheFileOnlyWhenAllowed)
{
    struct Case {
        MsgAnswer answer;
        bool requested;
    };
    // Yes and No both let the request through, as No only declines saving; Cancel and Abort both
    // hold it back.
    const Case cases[] = {
        {MsgAnswer::Yes, true},
        {MsgAnswer::No, true},
        {MsgAnswer::Cancel, false},
        {MsgAnswer::Abort, false},
    };
    const QString doc = file(QStringLiteral("送る.txt"), "text");
    startGroup();
    QSignalSpy requested(grp, &GroupWindow::documentRequested);
    openWindow();
    setTree("G\r\n" + groupLine(doc));
    // The selection made here serves every case below and the send to a new program as well.
    clickFile(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // The spy and the counter run on from case to case, so both are reset to make the counts
        // below belong to one answer.
        requested.clear();
        documents.confirmAsked = 0;
        documents.confirmAnswers = {c.answer};
        grp->mnESend->trigger();
        EXPECT_EQ(documents.confirmAsked, 1);
        // Stops the test on a wrong count, since requested[0] is read next and must exist.
        ASSERT_EQ(requested.count(), c.requested ? 1 : 0);
        if (c.requested) {
            EXPECT_EQ(requested[0][0].toString(), doc);
        }
    }

    // Sent to a new program: the editor is neither asked nor asked for.
    requested.clear();
    documents.confirmAsked = 0;
    // Changed while the window is open, so this setting has to be looked up at the time of
    // sending.
    documents.settings.sendToNewInstance = true;
    grp->sendSelectedFileToEditor();
    EXPECT_EQ(documents.confirmAsked, 0);
    EXPECT_EQ(requested.count(), 0);
    ASSERT_EQ(gui.started.size(), 1);
    // The first entry is the program itself and is left out of the comparison. By convention
    // \"--\" ends the options, so a file name that begins with a dash is still taken as a file.
    EXPECT_EQ(gui.started[0].mid(1), (QStringList{QStringLiteral("--"), doc}));
}

TEST_F(GroupWindowTest, FilesShowTheirNamesWithTheFullPathAsTooltipAndAreOpenedByTheFullPath)
{
    // Two sites under one long folder: elided, every item showed the same
    // leading folders.
    const QString deep = QStringLiteral("とても長いフォルダーの名前/さらに長いフォルダーの名前/");
    // Both folders must exist before file() writes into them.
    ASSERT_TRUE(QDir().mkpath(path(deep + QStringLiteral("site-a"))));
    ASSERT_TRUE(QDir().mkpath(path(deep + QStringLiteral("site-b"))));
    const QString a = file(deep + QStringLiteral("site-a/index.html"), "a");
    const QString b = file(deep + QStringLiteral("site-b/表紙.txt"), "b");
    startGroup();
    QSignalSpy requested(grp, &GroupWindow::documentRequested);
    openWindow();
    setTree("G\r\n" + groupLine(a) + groupLine(b));

    EXPECT_EQ(item(0)->text(0), QStringLiteral("G"));
    EXPECT_TRUE(item(0)->toolTip(0).isEmpty());
    EXPECT_EQ(item(0, 0)->text(0), QStringLiteral("index.html"));
    EXPECT_EQ(item(0, 0)->toolTip(0), a);
    EXPECT_EQ(item(0, 1)->text(0), QStringLiteral("表紙.txt"));
    EXPECT_EQ(item(0, 1)->toolTip(0), b);
    // itemText() gives the stored path, unlike text(0), which gives only the name shown. Code that
    // opens or saves files has to use the former.
    EXPECT_EQ(GroupWindow::itemText(item(0, 0)), a);
    EXPECT_EQ(GroupWindow::itemText(item(0, 1)), b);

    // The second file is taken, so sending the first item by mistake would be noticed.
    clickFile(0, 1);
    grp->mnESend->trigger();
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested[0][0].toString(), b);

    // An edit in place starts from the whole path, and a new path shows its
    // own name.
    grp->treeView->setCurrentItem(item(0, 0));
    grp->renameSelectedItem();
    // The view may delete the editor when the edit ends. QPointer turns null then, so the wait
    // below can test it without touching a dead object.
    QPointer<QLineEdit> editor = grp->treeView->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), a);
    const QString moved = path(QStringLiteral("top.htm"));
    editor->setText(moved);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, 5000));
    EXPECT_EQ(item(0, 0)->text(0), QStringLiteral("top.htm"));
    EXPECT_EQ(item(0, 0)->toolTip(0), moved);
    EXPECT_EQ(GroupWindow::itemText(item(0, 0)), moved);
    EXPECT_TRUE(grp->modified());
}

// ---- Preview ----

TEST_F(GroupWindowTest, LeftPressPreviewsFilesWhoseExtensionIsInTheListAndClearsTheViewerForOthers)
{
    struct Case {
        const char* name;
        bool previewed;
        int image;
    };
    // The list written in SetUp() holds .txt and .htm. Icon and preview are decided separately:
    // page.html gets the HTML icon although .html is not listed, and for the same reason its text
    // is not shown. upper.TXT matches neither way and ends with the plain icon and an empty
    // viewer.
    const Case cases[] = {
        {"in-list.txt", true, PreviewFileIcon},
        {"upper.TXT", false, OtherFileIcon}, // compared case-sensitively
        {"page.htm", true, HtmlFileIcon},    // HTML only when its extension is listed
        {"page.html", false, HtmlFileIcon},
        {"other.log", false, OtherFileIcon},
        {"noext", false, OtherFileIcon},
        // Japanese names, in the system's UTF-8.
        {"日本語.txt", true, PreviewFileIcon},
        {"トップ.htm", true, HtmlFileIcon},
        {"トップ.html", false, HtmlFileIcon},
    };
    startGroup();
    openWindow();
    QByteArray groupFile = "G\r\n";
    for (const Case& c : cases)
        groupFile += groupLine(file(QString::fromUtf8(c.name), QByteArray("content of ") + c.name));
    setTree(groupFile);

    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GroupWindow::itemText(item(0, row)), path(QString::fromUtf8(c.name)));
        EXPECT_EQ(GroupWindow::itemImageIndex(item(0, row)), c.image);
        // Puts known text in the viewer, so a file that is not previewed has to clear it actively;
        // a press that did nothing would leave \"before\".
        grp->viewer->lines().setText("before");
        clickFile(0, row++);
        // Each file contains its own name, so the text of a neighbouring file can't pass for the
        // right one.
        EXPECT_EQ(viewerText(), c.previewed ? QByteArray("content of ") + c.name : QByteArray());
    }
}

TEST_F(GroupWindowTest, TheViewerShowsAndCopiesEachFileDecodedByItsOwnEncoding)
{
    const QString text = QStringLiteral("<p>日本語のページです。文字コードを見分けて表示します。</p>");
    struct Case {
        const char* name;
        Encoding encoding;
    };
    // Each file after one in another encoding, so none is read by the last one's rules.
    const Case cases[] = {
        {"utf8.htm", Encoding::Utf8},
        {"euc.htm", Encoding::EucJp},
        {"sjis.htm", Encoding::ShiftJis},
        {"utf8-again.txt", Encoding::Utf8},
    };
    startGroup();
    openWindow();
    QByteArray groupFile = "G\r\n";
    for (const Case& c : cases)
        groupFile += groupLine(file(QString::fromLatin1(c.name), fromUnicode(c.encoding, text)));
    setTree(groupFile);
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickFile(0, row++);
        EXPECT_EQ(grp->viewer->encoding(), c.encoding);
        // The viewer's lines keep the bytes of the file as they are. Decoding happens when a row
        // is planned for display or copied, which is why encoding() must fit the file now loaded.
        EXPECT_EQ(viewerText(), fromUnicode(c.encoding, text));
        QString shown;
        // A row may be split into several runs, so their texts are joined before the comparison
        // with the whole line.
        for (const RowRun& run : planRow(grp->viewer->model(), 0, RowLook{}).runs)
            shown += run.text;
        EXPECT_EQ(shown, text);
        grp->viewer->setSelStart(0);
        // The length is counted in bytes of the stored text, not in characters: 日本語 takes 6 bytes
        // in Shift-JIS and 9 in UTF-8. Using text.size() would select only part of the line.
        grp->viewer->setSelLength(int(viewerText().size()));
        // Copy is enabled from the current selection only when the menu is updated, so this comes
        // between selecting and triggering.
        grp->updateViewerMenu();
        grp->mnCopy->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), text);
    }
}

TEST_F(GroupWindowTest, PressOnEmptySpaceReloadsTheSelectedFileAndAnUnreadableOneIsReported)
{
    startGroup();
    openWindow();
    const QString txt = file("a.txt", "first");
    // Only the path is made; no file is written under it.
    const QString gone = path(QStringLiteral("無い.txt"));
    setTree("G\r\n" + groupLine(txt) + groupLine(gone));
    clickFile(0, 0);
    EXPECT_EQ(viewerText(), "first");

    writeFile(txt, "second");
    // Three pixels above the lower edge is well below the three rows of this tree, so the press
    // hits no item.
    QTest::mouseClick(grp->treeView->viewport(), Qt::LeftButton, {},
                      QPoint(5, grp->treeView->viewport()->height() - 3));
    EXPECT_EQ(grp->selectedItem(), item(0, 0));
    // The text on disk was changed after the first preview, so \"second\" shows that the file was
    // read again, not just kept on display.
    EXPECT_EQ(viewerText(), "second");

    // The viewer does not go on showing the other file.
    clickFile(0, 1);
    // Errors are collected in gui.errors, and comparing the whole list also shows that the two
    // earlier previews reported nothing.
    EXPECT_EQ(gui.errors, QStringList{QStringLiteral("ファイル %1 は開けません").arg(gone)});
    EXPECT_EQ(viewerText(), "");
}

TEST_F(GroupWindowTest, CopyIsOfferedOnlyWithASelectionInTheViewer)
{
    startGroup();
    openWindow();
    grp->viewer->lines().setText("abc");
    grp->updateViewerMenu();
    EXPECT_FALSE(grp->mnCopy->isEnabled());
    grp->viewer->setSelStart(0);
    grp->viewer->setSelLength(2);
    grp->updateViewerMenu();
    ASSERT_TRUE(grp->mnCopy->isEnabled());
    grp->mnCopy->trigger();
    // Two bytes from position 0 of \"abc\" are \"ab\".
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ab"));
}

// ---- The tree menu ----

TEST_F(GroupWindowTest, RightPressSetsThePopupItemsFromTheSelectionWithoutChangingIt)
{
    // Before each press every item is set the opposite way, so "unchanged"
    // shows as the opposite state.
    enum Sel { None, Group, File, Deeper };
    struct Case {
        Sel selected;
        bool startEnabled;
        bool newFile, delFile, newGroup, reName;
    };
    // With File both starting states end alike, so all four items are set outright. With Deeper
    // every result equals the starting state, so none is touched. With nothing selected, adding
    // and deleting files are switched off, while a new group stays possible.
    const Case cases[] = {
        {None, true, false, false, true, true},      {Group, false, true, true, true, true},
        {File, false, true, true, true, false},      {File, true, true, true, true, false},
        {Deeper, false, false, false, false, false}, {Deeper, true, true, true, true, true},
    };
    startGroup();
    openWindow();
    // G holds a.txt, which holds deep, an item on the third level. H is there to be pressed.
    setTree("G\r\n\ta.txt\r\n\t\tdeep\r\nH\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selection " << c.selected << " start " << c.startEnabled);
        grp->treeView->clearSelection();
        QTreeWidgetItem* chosen = c.selected == Group ? item(0)
            : c.selected == File                      ? item(0, 0)
            : c.selected == Deeper                    ? item(0, 0)->child(0)
                                                      : nullptr;
        if (chosen) {
            grp->treeView->setCurrentItem(chosen);
            grp->treeView->expandAll();
        }
        for (QAction* a : grp->treeMenu->actions())
            a->setEnabled(c.startEnabled);
        // Pressed on another item: the selection stays where it was.
        press(item(1), Qt::RightButton);
        EXPECT_EQ(grp->selectedItem(), chosen);
        EXPECT_EQ(grp->mnNewFile->isEnabled(), c.newFile);
        EXPECT_EQ(grp->mnDelFile->isEnabled(), c.delFile);
        EXPECT_EQ(grp->mnNewGroup->isEnabled(), c.newGroup);
        EXPECT_EQ(grp->mnReName->isEnabled(), c.reName);
        // Opening a group file and sending are left alone whatever is selected, so they keep the
        // state given to all items above.
        EXPECT_EQ(grp->mnGOpen->isEnabled(), c.startEnabled);
        EXPECT_EQ(grp->mnESend->isEnabled(), c.startEnabled);
    }
}

// ---- Tree commands ----

TEST_F(GroupWindowTest, NewGroupDeleteAndRename)
{
    startGroup();
    openWindow();
    setTree("G\r\n\ta.txt\r\n\tb.txt\r\nH\r\n");

    // With a file selected the new group still goes to the top level.
    grp->treeView->setCurrentItem(item(0, 0));
    grp->tbNewGroup->click();
    EXPECT_EQ(writeGroup(grp->groupTree()), "G\r\n\ta.txt\r\n\tb.txt\r\nH\r\nNewGroup\r\n");

    grp->treeView->setCurrentItem(item(0));
    // G holds two files, so deleting it asks first. The answer must be queued before the click,
    // because the question is answered during it.
    gui.answers.push_back(MsgAnswer::Yes);
    grp->tbDelete->click();
    EXPECT_EQ(writeGroup(grp->groupTree()), "H\r\nNewGroup\r\n");
    grp->treeView->clearSelection();
    // Without a selection this removes nothing, so H and NewGroup are still there.
    grp->deleteSelectedItem();
    EXPECT_EQ(grp->treeView->topLevelItemCount(), 2);

    grp->treeView->setCurrentItem(item(1));
    grp->mnReName->trigger();
    // The edit in place uses a line edit that lives inside the tree view, which is how the test
    // gets hold of it.
    auto* editor = grp->treeView->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("名前 X"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit ends by a queued call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(1)->text(0) != QStringLiteral("NewGroup"); }, 5000));
    // Saved in Shift-JIS, as every name fits it.
    EXPECT_EQ(writeGroup(grp->groupTree()), "H\r\n\x96\xBC\x91\x4F X\r\n");
}

TEST_F(GroupWindowTest, SaveAsksBeforeOverwritingAndOpenReadsItBack)
{
    startGroup();
    openWindow();
    const QString a = file("a.txt", "");
    const QString b = file("b.html", "");
    setTree("A\r\n" + groupLine(a) + groupLine(b));
    const QString target = path("set.grp");

    // The file name is queued before the click, as the dialog takes its answer while the click is
    // handled.
    gui.files.push_back(target);
    grp->tbSave->click();
    EXPECT_EQ(gui.fileDialogs.last().filterIndex, 4);
    // The target does not exist yet, so there is nothing to overwrite and no question.
    EXPECT_TRUE(gui.asked.isEmpty());
    const QByteArray saved = "A\r\n" + groupLine(a) + groupLine(b);
    EXPECT_EQ(readAll(target), saved);

    // Over an existing file: No leaves it untouched, Yes writes.
    grp->treeView->setCurrentItem(item(0));
    // This answers the question about deleting a group with two files, not the one about
    // overwriting. The list of questions is cleared afterwards so that asked[0] is the overwrite
    // question.
    gui.answers.push_back(MsgAnswer::Yes);
    grp->deleteSelectedItem();
    gui.asked.clear();
    gui.files.push_back(target);
    gui.answers.push_back(MsgAnswer::No);
    grp->saveGroupFileAs();
    ASSERT_EQ(gui.asked.size(), 1);
    EXPECT_EQ(gui.asked[0].text, QStringLiteral("ﾌｧｲﾙ %1 はすでに存在します。上書き保存しますか？").arg(target));
    EXPECT_EQ(gui.asked[0].kind, MsgKind::Information);
    EXPECT_EQ(gui.asked[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(readAll(target), saved);
    gui.files.push_back(target);
    gui.answers.push_back(MsgAnswer::Yes);
    grp->saveGroupFileAs();
    // The tree was emptied above, so an empty file proves that Yes wrote the present tree over the
    // old contents.
    EXPECT_EQ(readAll(target), "");

    // Reading it back replaces the tree, images included.
    writeFile(target, saved);
    gui.files.push_back(target);
    grp->tbOpen->click();
    EXPECT_EQ(gui.fileDialogs.last().filterIndex, 4);
    ASSERT_EQ(writeGroup(grp->groupTree()), saved);
    EXPECT_EQ(GroupWindow::itemImageIndex(item(0)), GroupIcon);
    // a.txt has a listed extension and gets the preview icon; b.html gets the HTML icon although
    // .html is not in the list.
    EXPECT_EQ(GroupWindow::itemImageIndex(item(0, 0)), PreviewFileIcon);
    EXPECT_EQ(GroupWindow::itemImageIndex(item(0, 1)), HtmlFileIcon);
    EXPECT_TRUE(gui.errors.isEmpty());

    // The next save proposes the file just opened, not the one saved last.
    const QString opened = path("opened.grp");
    writeFile(opened, saved);
    gui.files.push_back(opened);
    grp->tbOpen->click();
    gui.files.push_back(path("other.grp"));
    grp->saveGroupFileAs();
    // The recorded dialog state holds the name proposed when it opened, not other.grp, which was
    // the scripted answer.
    EXPECT_EQ(gui.fileDialogs.last().fileName, opened);
}

TEST_F(GroupWindowTest, OpenAndSaveFailuresAreReported)
{
    startGroup();
    setTree("A\r\n\tx.txt\r\n");
    // Kept to show that a failed open leaves the tree as it was.
    const QByteArray tree = writeGroup(grp->groupTree());

    const QString missing = path("missing.grp");
    gui.files.push_back(missing);
    grp->openGroupFile();
    // value(0) gives an empty string if no error was reported, so the check fails cleanly where an
    // index would run past the end of the list.
    EXPECT_EQ(gui.errors.value(0), QStringLiteral("ファイル %1 は開けません").arg(missing));
    EXPECT_EQ(writeGroup(grp->groupTree()), tree);

    const QString nowhere = path("no/such/folder/x.grp");
    gui.files.push_back(nowhere);
    grp->saveGroupFileAs();
    ASSERT_EQ(gui.errors.size(), 2);
    // Only the beginning is compared, so the test does not depend on what the message says after
    // the file name.
    EXPECT_TRUE(gui.errors[1].startsWith(QStringLiteral("ファイル %1 を作成できません").arg(nowhere)))
        << gui.errors[1].toStdString();

    // Too deep a line: the items before it stay, all with the group image.
    const QString bad = file("bad.grp", "G\r\n\ta.txt\r\n\t\t\tdeep\r\nH\r\n");
    gui.files.push_back(bad);
    grp->openGroupFile();
    ASSERT_EQ(gui.errors.size(), 3);
    EXPECT_EQ(gui.errors[2], QStringLiteral("アイテム \"deep\" の階層 (0:d) が不正です"));
    EXPECT_EQ(writeGroup(grp->groupTree()), "G\r\n\ta.txt\r\n");
    // a.txt would have the preview icon after a complete load, as .txt is listed.
    EXPECT_EQ(GroupWindow::itemImageIndex(item(0, 0)), GroupIcon);
}

TEST_F(GroupWindowTest, GroupFileFromWindowsShowsReadableNamesAndSavesBackUnchanged)
{
    startGroup();
    openWindow();
    // TW_GROUP_FIXTURES must be a string literal, because it is joined with the file name at
    // compile time.
    const QString windows = QStringLiteral(TW_GROUP_FIXTURES "/windows-site.grp");
    gui.files.push_back(windows);
    grp->tbOpen->click();
    EXPECT_TRUE(gui.errors.isEmpty());
    ASSERT_EQ(grp->treeView->topLevelItemCount(), 2);
    EXPECT_EQ(item(0)->text(0), QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ"));
    // The stored path has backslashes, so the name shown must be cut at those as well as at the
    // slashes used by the other tests.
    EXPECT_EQ(item(0, 0)->text(0), QStringLiteral("表紙.html"));
    EXPECT_EQ(item(0, 0)->toolTip(0), QStringLiteral("C:\\My Documents\\ﾎｰﾑﾍﾟｰｼﾞ\\表紙.html"));
    EXPECT_EQ(GroupWindow::itemImageIndex(item(0, 0)), HtmlFileIcon);
    EXPECT_EQ(item(1)->text(0), QStringLiteral("日記"));

    const QString copy = path("copy.grp");
    gui.files.push_back(copy);
    grp->tbSave->click();
    // Compared byte for byte, so names, line ends and encoding all have to survive loading and
    // saving.
    EXPECT_EQ(readAll(copy), readAll(windows));
}

// ---- The tree's modified state ----

TEST_F(GroupWindowTest, EditsMarkTheTreeModifiedAndLoadingOrSavingClearsIt)
{
    startGroup();
    openWindow();
    EXPECT_FALSE(grp->modified());
    const QString saved = file("saved.grp", "G\r\n\ta.txt\r\n\tb.txt\r\nE\r\n");
    gui.files.push_back(saved);
    grp->openGroupFile();
    EXPECT_FALSE(grp->modified());

    auto rename = [&](QTreeWidgetItem* it, const QString& text) {
        grp->treeView->setCurrentItem(it);
        grp->renameSelectedItem();
        // Guarded for the same reason as in the test of edits in place above: the editor may be
        // gone before the wait ends.
        QPointer<QLineEdit> editor = grp->treeView->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The edit ends by a queued call, which stores the text and then
        // closes the editor.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, 5000));
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        bool edits;
    };
    // The steps build on each other and can't be reordered freely. From G with a.txt and b.txt,
    // and E, a group is added, E receives c.txt and is renamed to 空, and a.txt is deleted from G.
    // b.txt is still in G, so deleting that group asks and the queued No is used up.
    const Step steps[] = {
        {"add a group", [&] { grp->addGroup(); }, true},
        {"add a file",
         [&] {
             grp->treeView->setCurrentItem(item(1));
             // c.txt is never created; a path is added to the tree without the file having to
             // exist.
             gui.multiFiles.push_back({path("c.txt")});
             grp->addFiles();
         },
         true},
        {"add files, cancelled",
         [&] {
             grp->treeView->setCurrentItem(item(1));
             // An empty list makes GroupUi::openFile() return false, as a cancelled dialog does.
             gui.multiFiles.push_back({});
             grp->addFiles();
         },
         false},
        {"rename", [&] { rename(item(1), QStringLiteral("空")); }, true},
        {"rename to the same name", [&] { rename(item(1), QStringLiteral("空")); }, false},
        {"delete a file",
         [&] {
             grp->treeView->setCurrentItem(item(0, 0));
             grp->deleteSelectedItem();
         },
         true},
        {"delete a group, declined",
         [&] {
             grp->treeView->setCurrentItem(item(0));
             gui.answers.push_back(MsgAnswer::No);
             grp->deleteSelectedItem();
         },
         false},
        {"delete with nothing selected",
         [&] {
             grp->treeView->clearSelection();
             grp->deleteSelectedItem();
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared before each step, so the flag tells about that step alone.
        grp->setModified(false);
        step.run();
        EXPECT_EQ(grp->modified(), step.edits);
    }

    grp->setModified(true);
    gui.files.push_back(path("new.grp"));
    grp->saveGroupFileAs();
    EXPECT_FALSE(grp->modified());
    EXPECT_EQ(readAll(path("new.grp")), writeGroup(grp->groupTree()));
}

TEST_F(GroupWindowTest, OpeningAGroupFileAsksBeforeDroppingAnEditedTree)
{
    startGroup();
    openWindow();
    const QString other = file("other.grp", "Other\r\n");
    const QString mine = path("mine.grp");
    const QByteArray edited = "NewGroup\r\n";
    // Leaves the tree with the single group NewGroup and the modified mark set, whatever the part
    // before left behind.
    auto edit = [&] {
        setTree("");
        grp->addGroup();
    };

    // Abort (also Esc): no dialog, the tree stays edited.
    edit();
    gui.answers.push_back(MsgAnswer::Abort);
    grp->tbOpen->click();
    ASSERT_EQ(gui.asked.size(), 1);
    expectGroupQuestion(gui.asked[0]);
    EXPECT_TRUE(gui.fileDialogs.isEmpty());
    EXPECT_EQ(writeGroup(grp->groupTree()), edited);
    EXPECT_TRUE(grp->modified());

    // Yes, but the save dialog is cancelled: nothing is thrown away either.
    gui.answers.push_back(MsgAnswer::Yes);
    // An empty name stands for a cancelled save dialog.
    gui.files.push_back(QString());
    grp->openGroupFile();
    // The one dialog is the save dialog: after its cancel the dialog for opening is not reached,
    // so no second file name is queued.
    ASSERT_EQ(gui.fileDialogs.size(), 1);
    EXPECT_EQ(writeGroup(grp->groupTree()), edited);

    // Yes: saved first, then the other file is opened.
    gui.answers.push_back(MsgAnswer::Yes);
    // Answers are taken in order: mine goes to the save dialog and other to the open dialog that
    // follows it.
    gui.files.push_back(mine);
    gui.files.push_back(other);
    grp->openGroupFile();
    EXPECT_EQ(readAll(mine), edited);
    EXPECT_EQ(writeGroup(grp->groupTree()), "Other\r\n");
    EXPECT_FALSE(grp->modified());

    // No: the edits go.
    edit();
    gui.answers.push_back(MsgAnswer::No);
    gui.files.push_back(other);
    grp->openGroupFile();
    EXPECT_EQ(writeGroup(grp->groupTree()), "Other\r\n");

    // An unedited tree is replaced without a question.
    gui.asked.clear();
    // mine.grp was written in the Yes part above and holds NewGroup, which is what the last check
    // expects.
    gui.files.push_back(mine);
    grp->openGroupFile();
    EXPECT_TRUE(gui.asked.isEmpty());
    EXPECT_EQ(writeGroup(grp->groupTree()), edited);
}

TEST_F(GroupWindowTest, DeletingAGroupThatHoldsFilesIsConfirmed)
{
    startGroup();
    openWindow();
    setTree("日記\r\n\ta.txt\r\n\tb.txt\r\nEmpty\r\nH\r\n\tc.txt\r\n");

    grp->treeView->setCurrentItem(item(0));
    gui.answers.push_back(MsgAnswer::No);
    grp->tbDelete->click();
    ASSERT_EQ(gui.asked.size(), 1);
    EXPECT_EQ(gui.asked[0].text, QStringLiteral("グループ 日記 と、その中の 2 個のファイルを削除しますか？"));
    EXPECT_EQ(gui.asked[0].buttons, MsgButtons::YesNo);
    // With No as the default, a hasty Enter does not delete the group.
    EXPECT_EQ(gui.asked[0].defaultAnswer, MsgAnswer::No);
    EXPECT_EQ(grp->treeView->topLevelItemCount(), 3);

    gui.answers.push_back(MsgAnswer::Yes);
    grp->deleteSelectedItem();
    EXPECT_EQ(writeGroup(grp->groupTree()), "Empty\r\nH\r\n\tc.txt\r\n");

    // An empty group and a single file go without a question.
    gui.asked.clear();
    grp->treeView->setCurrentItem(item(0));
    grp->deleteSelectedItem();
    // Empty has just been deleted, so H has moved up to row 0 and this is its c.txt.
    grp->treeView->setCurrentItem(item(0, 0));
    grp->deleteSelectedItem();
    EXPECT_TRUE(gui.asked.isEmpty());
    EXPECT_EQ(writeGroup(grp->groupTree()), "H\r\n");
}

// ---- Pipes and devices ----

// A group item linked to /dev/zero was read until memory ran out, and a FIFO
// (as an item or as the group file) held the window in open().
TEST_F(GroupWindowTest, PreviewAndOpenRefusePipesAndDevices)
{
    startGroup();
    openWindow();
    const QString zero = path("zero.txt");
    // The .txt ending is in the extension list, so a press on the item really tries the preview
    // and doesn't stop at the extension check.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString pipe = path("pipe.txt");
    tw::test::makeFifo(pipe);
    const QString pipeGroup = path("pipe.grp");
    tw::test::makeFifo(pipeGroup);
    // Both are set up before anything is opened, and the last check uses them: rescued() must
    // still be false for both pipes.
    tw::test::FifoRescue pipeRescue(pipe);
    tw::test::FifoRescue groupRescue(pipeGroup);
    setTree("G\r\n" + groupLine(zero) + groupLine(pipe));
    const QByteArray tree = writeGroup(grp->groupTree());

    {
        // 512 << 20 is 536,870,912. The limit covers just the two presses and the open, so an
        // endless read hits it instead of using up the machine's memory.
        tw::test::AddressSpaceLimit limit(512 << 20);
        clickFile(0, 0);
        clickFile(0, 1);
        gui.files.push_back(pipeGroup);
        grp->openGroupFile();
    }
    // One error for each refusal, in the order of the actions: the device, the pipe in the tree,
    // then the pipe given as group file.
    EXPECT_EQ(gui.errors,
              (QStringList{QStringLiteral("ファイル %1 は開けません").arg(zero),
                           QStringLiteral("ファイル %1 は開けません").arg(pipe),
                           QStringLiteral("ファイル %1 は開けません").arg(pipeGroup)}));
    EXPECT_EQ(writeGroup(grp->groupTree()), tree);
    EXPECT_FALSE(pipeRescue.rescued() || groupRescue.rescued()) << "the window waited in open()";
}

} // namespace
