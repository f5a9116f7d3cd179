#include "group/Group.h"

#include "app/AppWindows.h"
#include "app/MainWindowFixture.h"
#include "app/QtUiServices.h"
#include "editor/TEditor.h"
#include "support/SpecialFiles.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

// The scripted answers, plus a multiple choice in the open dialog and (when
// asked) a real process start.
class GroupUi : public tw::test::ScriptedUi {
public:
    std::deque<QStringList> multiFiles; // answers for a dialog that allows several files
    bool reallyStart = false;
    QtUiServices real;

    bool openFile(QWidget* parent, FileDialogState& state) override
    {
        if (!state.multiSelect || multiFiles.empty())
            return ScriptedUi::openFile(parent, state);
        fileDialogs.append(state);
        const QStringList chosen = multiFiles.front();
        multiFiles.pop_front();
        if (chosen.isEmpty())
            return false;
        state.fileName = chosen.first();
        state.fileNames = chosen;
        return true;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        ScriptedUi::startDetached(program, arguments);
        return reallyStart ? real.startDetached(program, arguments) : true;
    }
};

class GroupWindow : public tw::test::MainWindowFixture {
protected:
    GroupUi gui;
    TfrmGroup* grp = nullptr;

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        writeFile(extFile(), ".txt\r\n.htm\r\n");
    }
    void TearDown() override
    {
        qunsetenv("TW_ARG_RECORD");
        MainWindowFixture::TearDown();
        EXPECT_TRUE(gui.allAnswersUsed() && gui.multiFiles.empty()) << "scripted answers left over";
    }

    QString extFile() const { return path("tagwright.ext"); }

    // The program's start: the main window, then the group window last.
    TfrmGroup& startGroup()
    {
        form.reset();
        AppContext context;
        context.ui = &gui;
        context.iniFileName = ini();
        context.searchStoreFileName = path("search.ini");
        form = std::make_unique<TForm1>(context);
        grp = createGroupWindow(*form);
        return *grp;
    }
    // A tree from group-file text, as a loaded file gives it.
    void setTree(const QByteArray& groupFile)
    {
        grp->SetGroupTree(ReadGroup(groupFile, grp->ExtensionList).Tree);
    }
    QTreeWidgetItem* item(int top, int child = -1)
    {
        QTreeWidgetItem* t = grp->TreeView->topLevelItem(top);
        return child < 0 || !t ? t : t->child(child);
    }
    void press(QTreeWidgetItem* it, Qt::MouseButton button = Qt::LeftButton)
    {
        const QRect r = grp->TreeView->visualItemRect(it);
        ASSERT_TRUE(r.isValid()) << "item not on the screen";
        QTest::mouseClick(grp->TreeView->viewport(), button, {}, r.center());
    }
    // Left clicks down to a file item, opening its group on the way.
    void clickFile(int top, int child)
    {
        press(item(top));
        press(item(top, child));
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        writeFile(path(name), bytes);
        return path(name);
    }
    QByteArray groupLine(const QString& p) { return "\t" + p.toUtf8() + "\r\n"; }
    QByteArray viewerText() { return grp->Viewer->Lines().Text(); }
    QAction* sizeItem(const char* caption) { return grp->findChild<QAction*>(QStringLiteral("mnSize") + caption); }
    // The group tree's unsaved-changes question, as asked.
    void expectGroupQuestion(const tw::test::AskedMessage& m)
    {
        EXPECT_EQ(m.text, QStringLiteral("グループリストが保存されていません。保存しますか？"));
        EXPECT_EQ(m.kind, MsgKind::Information);
        EXPECT_EQ(m.buttons, MsgButtons::YesNoAbort);
        EXPECT_EQ(m.defaultAnswer, MsgAnswer::Yes);
        EXPECT_EQ(m.escapeAnswer, MsgAnswer::Abort);
    }
};

// ---- Creation, opening, closing ----

TEST_F(GroupWindow, OpensWithTheViewerSettingsAndClosesBackIntoTheWindowMenu)
{
    TfrmGroup& g = startGroup();
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(g.ExtensionList, (QStringList{".txt", ".htm"}));
    EXPECT_EQ(g.Viewer->ReserveWordList(), form->Editor->ReserveWordList());
    EXPECT_TRUE(g.Viewer->ReadOnly());
    EXPECT_FALSE(g.Viewer->WordWrap());
    EXPECT_TRUE(sizeItem("9")->isChecked());
    EXPECT_FALSE(form->mnWindow->menuAction()->isEnabled());

    form->mnGroupClick();
    EXPECT_TRUE(g.isVisible());
    EXPECT_EQ(g.pos(), QPoint(1, 1));
    EXPECT_EQ(g.size(), QSize(300, 500));
    EXPECT_EQ(g.Viewer->Font().family(), QStringLiteral("FixedSys"));
    EXPECT_EQ(g.Viewer->Font().pointSize(), 9);
    // The wrap width follows what the viewer shows, kept in 20..250.
    // VisibleCols is what the viewer shows: those cells fit, one more would not.
    const int shown = g.Viewer->viewport()->width() - g.Viewer->LeftMargin();
    EXPECT_LE(g.Viewer->VisibleCols() * g.Viewer->cellWidth(), shown);
    EXPECT_GT((g.Viewer->VisibleCols() + 1) * g.Viewer->cellWidth(), shown);
    EXPECT_EQ(g.Viewer->WrapOption().WrapByte(), std::clamp(g.Viewer->VisibleCols(), 20, 250));
    EXPECT_TRUE(form->mnWGroup->isEnabled());
    EXPECT_TRUE(form->mnWindow->menuAction()->isEnabled());

    QTest::mouseClick(g.tbExit, Qt::LeftButton);
    EXPECT_FALSE(g.isVisible());
    EXPECT_FALSE(form->mnWGroup->isEnabled());
    EXPECT_FALSE(form->mnWindow->menuAction()->isEnabled());

    // Without LeftReturn the wrap width is the stored column.
    form->Option.LeftReturn = false;
    form->Option.MaxCol = 100;
    form->mnGroupClick();
    EXPECT_EQ(g.Viewer->WrapOption().WrapByte(), 100);
}

TEST_F(GroupWindow, BoundsAndFontSizeSurviveARestart)
{
    TfrmGroup& g = startGroup();
    form->mnGroupClick();
    g.move(40, 60);
    g.resize(420, 350);
    sizeItem("12")->trigger();
    EXPECT_EQ(g.Viewer->Font().pointSize(), 12);
    EXPECT_FALSE(sizeItem("9")->isChecked());
    g.mnGCloseClick();
    form->SaveSettings();

    TfrmGroup& again = startGroup();
    EXPECT_TRUE(sizeItem("12")->isChecked());
    form->mnGroupClick();
    EXPECT_EQ(again.pos(), QPoint(40, 60));
    EXPECT_EQ(again.size(), QSize(420, 350));
    EXPECT_EQ(again.Viewer->Font().pointSize(), 12);

    // "9" is chosen like every other size.
    sizeItem("9")->trigger();
    EXPECT_EQ(again.Viewer->Font().pointSize(), 9);
    EXPECT_EQ(form->Option.ViewerFontSize, 9);
    EXPECT_TRUE(sizeItem("9")->isChecked());
}

TEST_F(GroupWindow, MissingExtensionFileIsReportedAndTheWindowStillTakesItsSettings)
{
    QFile::remove(extFile());
    writeFile(ini(), "[Viewer]\r\nLeft=30\r\nTop=20\r\nWidth=400\r\nHeight=300\r\nFontSize=14\r\n");
    TfrmGroup& g = startGroup();
    EXPECT_EQ(gui.errors, QStringList{QStringLiteral("ファイル %1 は開けません").arg(extFile())});
    EXPECT_TRUE(g.ExtensionList.isEmpty());
    EXPECT_TRUE(sizeItem("14")->isChecked());
    EXPECT_EQ(g.Viewer->ReserveWordList(), form->Editor->ReserveWordList());
    form->mnGroupClick();
    EXPECT_EQ(g.pos(), QPoint(30, 20));
    EXPECT_EQ(g.size(), QSize(400, 300));

    // Nothing is previewed, and a .txt file shows the plain page.
    const QString txt = file("a.txt", "text\r\n");
    setTree("G\r\n" + groupLine(txt));
    EXPECT_EQ(TfrmGroup::ItemImageIndex(item(0, 0)), giFile);
    clickFile(0, 0);
    EXPECT_EQ(viewerText(), "");
}

// ---- Preview ----

TEST_F(GroupWindow, LeftPressPreviewsFilesWhoseExtensionIsInTheListAndClearsTheViewerForOthers)
{
    struct Case {
        const char* name;
        bool previewed;
        int image;
    };
    const Case cases[] = {
        {"in-list.txt", true, giPreview},
        {"upper.TXT", false, giFile}, // compared case-sensitively
        {"page.htm", true, giHtml},   // HTML only when its extension is listed
        {"page.html", false, giHtml},
        {"other.log", false, giFile},
        {"noext", false, giFile},
        // Japanese names, in the system's UTF-8.
        {"日本語.txt", true, giPreview},
        {"トップ.htm", true, giHtml},
        {"トップ.html", false, giHtml},
    };
    startGroup();
    form->mnGroupClick();
    QByteArray groupFile = "G\r\n";
    for (const Case& c : cases)
        groupFile += groupLine(file(QString::fromUtf8(c.name), QByteArray("content of ") + c.name));
    setTree(groupFile);

    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(item(0, row)->text(0), path(QString::fromUtf8(c.name)));
        EXPECT_EQ(TfrmGroup::ItemImageIndex(item(0, row)), c.image);
        grp->Viewer->Lines().SetText("before");
        clickFile(0, row++);
        EXPECT_EQ(viewerText(), c.previewed ? QByteArray("content of ") + c.name : QByteArray());
    }
}

TEST_F(GroupWindow, PressOnEmptySpaceReloadsTheSelectedFileAndAnUnreadableOneIsReported)
{
    startGroup();
    form->mnGroupClick();
    const QString txt = file("a.txt", "first");
    const QString gone = path(QStringLiteral("無い.txt"));
    setTree("G\r\n" + groupLine(txt) + groupLine(gone));
    clickFile(0, 0);
    EXPECT_EQ(viewerText(), "first");

    writeFile(txt, "second");
    QTest::mouseClick(grp->TreeView->viewport(), Qt::LeftButton, {}, QPoint(5, grp->TreeView->viewport()->height() - 3));
    EXPECT_EQ(grp->SelectedItem(), item(0, 0));
    EXPECT_EQ(viewerText(), "second");

    // The viewer does not go on showing the other file.
    clickFile(0, 1);
    EXPECT_EQ(gui.errors, QStringList{QStringLiteral("ファイル %1 は開けません").arg(gone)});
    EXPECT_EQ(viewerText(), "");
}

TEST_F(GroupWindow, CopyIsOfferedOnlyWithASelectionInTheViewer)
{
    startGroup();
    form->mnGroupClick();
    grp->Viewer->Lines().SetText("abc");
    grp->ViewerMenuPopup();
    EXPECT_FALSE(grp->mnCopy->isEnabled());
    grp->Viewer->setSelStart(0);
    grp->Viewer->setSelLength(2);
    grp->ViewerMenuPopup();
    ASSERT_TRUE(grp->mnCopy->isEnabled());
    grp->mnCopy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ab"));
}

// ---- The popup menu ----

TEST_F(GroupWindow, RightPressSetsThePopupItemsFromTheSelectionWithoutChangingIt)
{
    // Before each press every item is set the opposite way, so "unchanged"
    // shows as the opposite state.
    enum Sel { None, Group, File, Deeper };
    struct Case {
        Sel selected;
        bool startEnabled;
        bool newFile, delFile, newGroup, reName;
    };
    const Case cases[] = {
        {None, true, false, false, true, true},
        {Group, false, true, true, true, true},
        {File, false, true, true, true, false},
        {File, true, true, true, true, false},
        {Deeper, false, false, false, false, false},
        {Deeper, true, true, true, true, true},
    };
    startGroup();
    form->mnGroupClick();
    setTree("G\r\n\ta.txt\r\n\t\tdeep\r\nH\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "selection " << c.selected << " start " << c.startEnabled);
        grp->TreeView->clearSelection();
        QTreeWidgetItem* chosen = c.selected == Group ? item(0)
                                : c.selected == File  ? item(0, 0)
                                : c.selected == Deeper ? item(0, 0)->child(0)
                                                       : nullptr;
        if (chosen) {
            grp->TreeView->setCurrentItem(chosen);
            grp->TreeView->expandAll();
        }
        for (QAction* a : grp->PopupMenu->actions())
            a->setEnabled(c.startEnabled);
        // Pressed on another item: the selection stays where it was.
        press(item(1), Qt::RightButton);
        EXPECT_EQ(grp->SelectedItem(), chosen);
        EXPECT_EQ(grp->mnNewFile->isEnabled(), c.newFile);
        EXPECT_EQ(grp->mnDelFile->isEnabled(), c.delFile);
        EXPECT_EQ(grp->mnNewGroup->isEnabled(), c.newGroup);
        EXPECT_EQ(grp->mnReName->isEnabled(), c.reName);
        EXPECT_EQ(grp->mnGOpen->isEnabled(), c.startEnabled);
        EXPECT_EQ(grp->mnESend->isEnabled(), c.startEnabled);
    }
}

// ---- Tree commands ----

TEST_F(GroupWindow, AddFilesGoesIntoASelectedGroupOnlyAndLeavesTheDialogSingle)
{
    startGroup();
    form->mnGroupClick();
    setTree("G\r\n\told.txt\r\nH\r\n");
    const QStringList chosen{path("one.htm"), path("two.txt"), path("three.log")};

    // A file item selected: the dialog is shown, nothing is added.
    grp->TreeView->setCurrentItem(item(0, 0));
    const TGroupTree before = grp->GroupTree();
    gui.multiFiles.push_back(chosen);
    grp->tbNewFile->click();
    EXPECT_EQ(grp->GroupTree(), before);
    // Nothing selected: the same.
    grp->TreeView->clearSelection();
    gui.multiFiles.push_back(chosen);
    grp->mnNewFileClick();
    EXPECT_EQ(grp->GroupTree(), before);

    // A group selected: the files in the dialog's order, with their images.
    grp->TreeView->setCurrentItem(item(1));
    gui.multiFiles.push_back(chosen);
    grp->mnNewFile->trigger();
    ASSERT_EQ(gui.fileDialogs.size(), 3);
    EXPECT_TRUE(gui.fileDialogs.last().multiSelect);
    EXPECT_EQ(gui.fileDialogs.last().filterIndex, 1);
    ASSERT_EQ(item(1)->childCount(), 3);
    EXPECT_TRUE(item(1)->isExpanded());
    const int images[] = {giHtml, giPreview, giFile};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(TfrmGroup::ItemText(item(1, i)), chosen[i]);
        EXPECT_EQ(TfrmGroup::ItemImageIndex(item(1, i)), images[i]);
    }

    // A cancelled dialog switches multiple selection off as well; the main
    // window's Open then offers a single file.
    gui.multiFiles.push_back({});
    grp->mnNewFileClick();
    EXPECT_FALSE(form->OpenDialog().multiSelect);
    gui.files.push_back(QString());
    form->mnOpenClick();
    EXPECT_FALSE(gui.fileDialogs.last().multiSelect);
}

TEST_F(GroupWindow, NewGroupDeleteAndRename)
{
    startGroup();
    form->mnGroupClick();
    setTree("G\r\n\ta.txt\r\n\tb.txt\r\nH\r\n");

    // With a file selected the new group still goes to the top level.
    grp->TreeView->setCurrentItem(item(0, 0));
    grp->tbNewGroup->click();
    EXPECT_EQ(WriteGroup(grp->GroupTree()), "G\r\n\ta.txt\r\n\tb.txt\r\nH\r\nNewGroup\r\n");

    grp->TreeView->setCurrentItem(item(0));
    gui.answers.push_back(MsgAnswer::Yes);
    grp->tbDelete->click();
    EXPECT_EQ(WriteGroup(grp->GroupTree()), "H\r\nNewGroup\r\n");
    grp->TreeView->clearSelection();
    grp->mnDelFileClick();
    EXPECT_EQ(grp->TreeView->topLevelItemCount(), 2);

    grp->TreeView->setCurrentItem(item(1));
    grp->mnReName->trigger();
    auto* editor = grp->TreeView->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("名前 X"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The edit ends by a queued call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(1)->text(0) != QStringLiteral("NewGroup"); }, 5000));
    // Saved in Shift-JIS, as every name fits it.
    EXPECT_EQ(WriteGroup(grp->GroupTree()), "H\r\n\x96\xBC\x91\x4F X\r\n");
}

TEST_F(GroupWindow, SaveAsksBeforeOverwritingAndOpenReadsItBack)
{
    startGroup();
    form->mnGroupClick();
    const QString a = file("a.txt", "");
    const QString b = file("b.html", "");
    setTree("A\r\n" + groupLine(a) + groupLine(b));
    const QString target = path("set.grp");

    gui.files.push_back(target);
    grp->tbSave->click();
    EXPECT_EQ(gui.fileDialogs.last().filterIndex, 4);
    EXPECT_TRUE(gui.asked.isEmpty());
    const QByteArray saved = "A\r\n" + groupLine(a) + groupLine(b);
    EXPECT_EQ(readAll(target), saved);

    // Over an existing file: No leaves it untouched, Yes writes.
    grp->TreeView->setCurrentItem(item(0));
    gui.answers.push_back(MsgAnswer::Yes);
    grp->mnDelFileClick();
    gui.asked.clear();
    gui.files.push_back(target);
    gui.answers.push_back(MsgAnswer::No);
    grp->mnGSaveClick();
    ASSERT_EQ(gui.asked.size(), 1);
    EXPECT_EQ(gui.asked[0].text, QStringLiteral("ﾌｧｲﾙ %1 はすでに存在します。上書き保存しますか？").arg(target));
    EXPECT_EQ(gui.asked[0].kind, MsgKind::Information);
    EXPECT_EQ(gui.asked[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(readAll(target), saved);
    gui.files.push_back(target);
    gui.answers.push_back(MsgAnswer::Yes);
    grp->mnGSaveClick();
    EXPECT_EQ(readAll(target), "");

    // Reading it back replaces the tree, images included.
    writeFile(target, saved);
    gui.files.push_back(target);
    grp->tbOpen->click();
    EXPECT_EQ(gui.fileDialogs.last().filterIndex, 4);
    ASSERT_EQ(WriteGroup(grp->GroupTree()), saved);
    EXPECT_EQ(TfrmGroup::ItemImageIndex(item(0)), giGroup);
    EXPECT_EQ(TfrmGroup::ItemImageIndex(item(0, 0)), giPreview);
    EXPECT_EQ(TfrmGroup::ItemImageIndex(item(0, 1)), giHtml);
    EXPECT_TRUE(gui.errors.isEmpty());

    // The next save proposes the file just opened, not the one saved last.
    const QString opened = path("opened.grp");
    writeFile(opened, saved);
    gui.files.push_back(opened);
    grp->tbOpen->click();
    gui.files.push_back(path("other.grp"));
    grp->mnGSaveClick();
    EXPECT_EQ(gui.fileDialogs.last().fileName, opened);
}

TEST_F(GroupWindow, OpenAndSaveFailuresAreReported)
{
    startGroup();
    setTree("A\r\n\tx.txt\r\n");
    const QByteArray tree = WriteGroup(grp->GroupTree());

    const QString missing = path("missing.grp");
    gui.files.push_back(missing);
    grp->mnGOpenClick();
    EXPECT_EQ(gui.errors.value(0), QStringLiteral("ファイル %1 は開けません").arg(missing));
    EXPECT_EQ(WriteGroup(grp->GroupTree()), tree);

    const QString nowhere = path("no/such/folder/x.grp");
    gui.files.push_back(nowhere);
    grp->mnGSaveClick();
    ASSERT_EQ(gui.errors.size(), 2);
    EXPECT_TRUE(gui.errors[1].startsWith(QStringLiteral("ファイル %1 を作成できません").arg(nowhere)))
        << gui.errors[1].toStdString();

    // Too deep a line: the items before it stay, all with the group image.
    const QString bad = file("bad.grp", "G\r\n\ta.txt\r\n\t\t\tdeep\r\nH\r\n");
    gui.files.push_back(bad);
    grp->mnGOpenClick();
    ASSERT_EQ(gui.errors.size(), 3);
    EXPECT_EQ(gui.errors[2], QStringLiteral("アイテム \"deep\" の階層 (0:d) が不正です"));
    EXPECT_EQ(WriteGroup(grp->GroupTree()), "G\r\n\ta.txt\r\n");
    EXPECT_EQ(TfrmGroup::ItemImageIndex(item(0, 0)), giGroup);
}

TEST_F(GroupWindow, GroupFileFromWindowsShowsReadableNamesAndSavesBackUnchanged)
{
    startGroup();
    form->mnGroupClick();
    const QString windows = QStringLiteral(TW_GROUP_FIXTURES "/windows-site.grp");
    gui.files.push_back(windows);
    grp->tbOpen->click();
    EXPECT_TRUE(gui.errors.isEmpty());
    ASSERT_EQ(grp->TreeView->topLevelItemCount(), 2);
    EXPECT_EQ(item(0)->text(0), QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ"));
    EXPECT_EQ(item(0, 0)->text(0), QStringLiteral("C:\\My Documents\\ﾎｰﾑﾍﾟｰｼﾞ\\表紙.html"));
    EXPECT_EQ(TfrmGroup::ItemImageIndex(item(0, 0)), giHtml);
    EXPECT_EQ(item(1)->text(0), QStringLiteral("日記"));

    const QString copy = path("copy.grp");
    gui.files.push_back(copy);
    grp->tbSave->click();
    EXPECT_EQ(readAll(copy), readAll(windows));
}

// ---- The tree's modified state ----

TEST_F(GroupWindow, EditsMarkTheTreeModifiedAndLoadingOrSavingClearsIt)
{
    startGroup();
    form->mnGroupClick();
    EXPECT_FALSE(grp->Modified());
    const QString saved = file("saved.grp", "G\r\n\ta.txt\r\n\tb.txt\r\nE\r\n");
    gui.files.push_back(saved);
    grp->mnGOpenClick();
    EXPECT_FALSE(grp->Modified());

    auto rename = [&](QTreeWidgetItem* it, const QString& text) {
        grp->TreeView->setCurrentItem(it);
        grp->mnReNameClick();
        QPointer<QLineEdit> editor = grp->TreeView->findChild<QLineEdit*>();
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
    const Step steps[] = {
        {"add a group", [&] { grp->mnNewGroupClick(); }, true},
        {"add a file",
         [&] {
             grp->TreeView->setCurrentItem(item(1));
             gui.multiFiles.push_back({path("c.txt")});
             grp->mnNewFileClick();
         },
         true},
        {"add files, cancelled",
         [&] {
             grp->TreeView->setCurrentItem(item(1));
             gui.multiFiles.push_back({});
             grp->mnNewFileClick();
         },
         false},
        {"rename", [&] { rename(item(1), QStringLiteral("空")); }, true},
        {"rename to the same name", [&] { rename(item(1), QStringLiteral("空")); }, false},
        {"delete a file",
         [&] {
             grp->TreeView->setCurrentItem(item(0, 0));
             grp->mnDelFileClick();
         },
         true},
        {"delete a group, declined",
         [&] {
             grp->TreeView->setCurrentItem(item(0));
             gui.answers.push_back(MsgAnswer::No);
             grp->mnDelFileClick();
         },
         false},
        {"delete with nothing selected",
         [&] {
             grp->TreeView->clearSelection();
             grp->mnDelFileClick();
         },
         false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        grp->setModified(false);
        step.run();
        EXPECT_EQ(grp->Modified(), step.edits);
    }

    grp->setModified(true);
    gui.files.push_back(path("new.grp"));
    grp->mnGSaveClick();
    EXPECT_FALSE(grp->Modified());
    EXPECT_EQ(readAll(path("new.grp")), WriteGroup(grp->GroupTree()));
}

TEST_F(GroupWindow, OpeningAGroupFileAsksBeforeDroppingAnEditedTree)
{
    startGroup();
    form->mnGroupClick();
    const QString other = file("other.grp", "Other\r\n");
    const QString mine = path("mine.grp");
    const QByteArray edited = "NewGroup\r\n";
    auto edit = [&] {
        setTree("");
        grp->mnNewGroupClick();
    };

    // Abort (also Esc): no dialog, the tree stays edited.
    edit();
    gui.answers.push_back(MsgAnswer::Abort);
    grp->tbOpen->click();
    ASSERT_EQ(gui.asked.size(), 1);
    expectGroupQuestion(gui.asked[0]);
    EXPECT_TRUE(gui.fileDialogs.isEmpty());
    EXPECT_EQ(WriteGroup(grp->GroupTree()), edited);
    EXPECT_TRUE(grp->Modified());

    // Yes, but the save dialog is cancelled: nothing is thrown away either.
    gui.answers.push_back(MsgAnswer::Yes);
    gui.files.push_back(QString());
    grp->mnGOpenClick();
    ASSERT_EQ(gui.fileDialogs.size(), 1);
    EXPECT_EQ(WriteGroup(grp->GroupTree()), edited);

    // Yes: saved first, then the other file is opened.
    gui.answers.push_back(MsgAnswer::Yes);
    gui.files.push_back(mine);
    gui.files.push_back(other);
    grp->mnGOpenClick();
    EXPECT_EQ(readAll(mine), edited);
    EXPECT_EQ(WriteGroup(grp->GroupTree()), "Other\r\n");
    EXPECT_FALSE(grp->Modified());

    // No: the edits go.
    edit();
    gui.answers.push_back(MsgAnswer::No);
    gui.files.push_back(other);
    grp->mnGOpenClick();
    EXPECT_EQ(WriteGroup(grp->GroupTree()), "Other\r\n");

    // An unedited tree is replaced without a question.
    gui.asked.clear();
    gui.files.push_back(mine);
    grp->mnGOpenClick();
    EXPECT_TRUE(gui.asked.isEmpty());
    EXPECT_EQ(WriteGroup(grp->GroupTree()), edited);
}

TEST_F(GroupWindow, ExitAsksAboutAnEditedTreeAfterTheDocument)
{
    struct Case {
        const char* name;
        bool documentModified;
        QList<MsgAnswer> answers; // the document's (when modified), then the tree's
        bool closes;
    };
    const Case cases[] = {
        {"tree kept", false, {MsgAnswer::Abort}, false},
        {"tree dropped", false, {MsgAnswer::No}, true},
        {"document kept: the tree is not asked", true, {MsgAnswer::Abort}, false},
        {"document dropped, tree kept", true, {MsgAnswer::No, MsgAnswer::Abort}, false},
        {"both dropped", true, {MsgAnswer::No, MsgAnswer::No}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gui.asked.clear();
        startGroup();
        grp->mnNewGroupClick();
        if (c.documentModified)
            type("x");
        for (MsgAnswer a : c.answers)
            gui.answers.push_back(a);
        EXPECT_EQ(form->FormCloseQuery(), c.closes);
        ASSERT_EQ(gui.asked.size(), c.answers.size());
        if (c.documentModified) {
            EXPECT_EQ(gui.asked.first().text, QStringLiteral("保存されていません。保存しますか？"));
        }
        if (c.answers.size() > (c.documentModified ? 1 : 0))
            expectGroupQuestion(gui.asked.last());
        // The tree is still there to save when the window stays.
        EXPECT_EQ(grp->TreeView->topLevelItemCount(), 1);
    }

    // Yes saves the tree, then the window closes.
    gui.asked.clear();
    startGroup();
    grp->mnNewGroupClick();
    gui.answers.push_back(MsgAnswer::Yes);
    gui.files.push_back(path("at-exit.grp"));
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_EQ(readAll(path("at-exit.grp")), "NewGroup\r\n");

    // An unedited tree asks nothing.
    gui.asked.clear();
    startGroup();
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_TRUE(gui.asked.isEmpty());
}

TEST_F(GroupWindow, DeletingAGroupThatHoldsFilesIsConfirmed)
{
    startGroup();
    form->mnGroupClick();
    setTree("日記\r\n\ta.txt\r\n\tb.txt\r\nEmpty\r\nH\r\n\tc.txt\r\n");

    grp->TreeView->setCurrentItem(item(0));
    gui.answers.push_back(MsgAnswer::No);
    grp->tbDelete->click();
    ASSERT_EQ(gui.asked.size(), 1);
    EXPECT_EQ(gui.asked[0].text, QStringLiteral("グループ 日記 と、その中の 2 個のファイルを削除しますか？"));
    EXPECT_EQ(gui.asked[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(gui.asked[0].defaultAnswer, MsgAnswer::No);
    EXPECT_EQ(grp->TreeView->topLevelItemCount(), 3);

    gui.answers.push_back(MsgAnswer::Yes);
    grp->mnDelFileClick();
    EXPECT_EQ(WriteGroup(grp->GroupTree()), "Empty\r\nH\r\n\tc.txt\r\n");

    // An empty group and a single file go without a question.
    gui.asked.clear();
    grp->TreeView->setCurrentItem(item(0));
    grp->mnDelFileClick();
    grp->TreeView->setCurrentItem(item(0, 0));
    grp->mnDelFileClick();
    EXPECT_TRUE(gui.asked.isEmpty());
    EXPECT_EQ(WriteGroup(grp->GroupTree()), "H\r\n");
}

// ---- Sending to the editor ----

TEST_F(GroupWindow, SendLoadsTheFileIntoAnUnchangedEditorAndALaterSaveWritesThere)
{
    startGroup();
    form->mnGroupClick();
    const QString doc = file("doc.txt", "line one\r\nline two");
    setTree("G\r\n" + groupLine(doc));
    grp->TreeView->setCurrentItem(item(0, 0));

    grp->mnESend->trigger();
    EXPECT_TRUE(gui.asked.isEmpty());
    EXPECT_EQ(form->Editor->Lines().Text(), "line one\r\nline two");
    EXPECT_EQ(form->FileName, doc);
    EXPECT_EQ(form->windowTitle(), doc + QStringLiteral(" - Tagwright"));
    EXPECT_FALSE(form->Editor->Modified());
    EXPECT_TRUE(form->HistoryList.isEmpty());
    EXPECT_TRUE(gui.started.isEmpty());

    type("X");
    ASSERT_TRUE(form->mnSaveClick());
    EXPECT_TRUE(readAll(doc).contains('X'));
}

TEST_F(GroupWindow, SendWithChangesFollowsTheAnswer)
{
    startGroup();
    const QString doc = file("doc.txt", "from file");
    setTree("G\r\n" + groupLine(doc));
    grp->TreeView->setCurrentItem(item(0, 0));
    type("typed");

    gui.answers.push_back(MsgAnswer::Abort);
    grp->mnESendClick();
    EXPECT_EQ(form->Editor->Lines().Text(), "typed");
    EXPECT_EQ(form->FileName, TForm1::kNewFileName);

    gui.answers.push_back(MsgAnswer::No);
    grp->mnESendClick();
    EXPECT_EQ(gui.asked.size(), 2);
    EXPECT_EQ(form->Editor->Lines().Text(), "from file");
    EXPECT_EQ(form->FileName, doc);
}

TEST_F(GroupWindow, SendDoesNothingWithoutAnExistingFileItem)
{
    startGroup();
    form->Option.NewTagwright = true;
    setTree("G\r\n" + groupLine(path("gone.txt")) + groupLine(dir.path()));
    type("typed");
    for (QTreeWidgetItem* it : {item(0), item(0, 0), item(0, 1)}) {
        grp->TreeView->setCurrentItem(it);
        grp->mnESendClick();
    }
    EXPECT_TRUE(gui.started.isEmpty());
    EXPECT_TRUE(gui.asked.isEmpty());
    EXPECT_EQ(form->Editor->Lines().Text(), "typed");
}

// The path follows "--": a relative name that begins with "-" used to reach
// the new instance as options ("Unknown options: l, e, a, d").
TEST_F(GroupWindow, SendWithNewTagwrightStartsTheProgramWithThePathWhole)
{
    const QString record = path("args.txt");
    qputenv("TW_ARG_RECORD", QFile::encodeName(record));
    gui.reallyStart = true;
    startGroup();
    form->Option.NewTagwright = true;
    grp->ProgramPath = QStringLiteral(TW_ARG_RECORDER);
    file("-lead my doc.txt", "content");
    const QString doc = QStringLiteral("-lead my doc.txt"); // relative to the working folder
    setTree("G\r\n" + groupLine(doc));
    grp->TreeView->setCurrentItem(item(0, 0));
    type("typed");

    grp->mnESendClick();
    ASSERT_EQ(gui.started.size(), 1);
    EXPECT_EQ(gui.started[0], (QStringList{QStringLiteral(TW_ARG_RECORDER), QStringLiteral("--"), doc}));
    const bool arrived = QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000);
    ASSERT_TRUE(arrived) << "the recorder did not run";
    EXPECT_EQ(readAll(record), "--\n" + QFile::encodeName(doc) + "\n");
    // This instance's document is untouched, and nothing was asked.
    EXPECT_EQ(form->Editor->Lines().Text(), "typed");
    EXPECT_TRUE(form->Editor->Modified());
    EXPECT_TRUE(gui.asked.isEmpty());
}

TEST_F(GroupWindow, SendTakesANameThatIsNotUtf8ByItsBytes)
{
    startGroup();
    const tw::test::FileByBytes doc(dir.path(), "\x83\x67\x83\x76.txt", "sjis name"); // トプ.txt
    // No group file or dialog gives such a name any more (a group file that
    // is not UTF-8 reads as Shift-JIS), so the item is made by hand.
    tw::TGroupTree tree;
    tree.Append(0, QStringLiteral("G"), 0);
    tree.Append(1, pathFromNative(doc.native()), 2);
    grp->SetGroupTree(tree);
    grp->TreeView->setCurrentItem(item(0, 0));

    grp->mnESendClick();
    EXPECT_EQ(form->Editor->Lines().Text(), "sjis name");
    EXPECT_EQ(nativePath(form->FileName), doc.native());

    // A new instance gets its arguments as Unicode text, which cannot carry
    // the name: it would open a replaced name, and could save one.
    form->Option.NewTagwright = true;
    grp->mnESendClick();
    EXPECT_TRUE(gui.started.isEmpty());
    ASSERT_EQ(gui.errors.size(), 1);
    EXPECT_TRUE(gui.errors[0].contains(QStringLiteral("UTF-8"))) << gui.errors[0].toStdString();
}

// ---- Pipes and devices ----

// A group item linked to /dev/zero was read until memory ran out, and a FIFO
// (as an item or as the group file) held the window in open().
TEST_F(GroupWindow, PreviewAndOpenRefusePipesAndDevices)
{
    startGroup();
    form->mnGroupClick();
    const QString zero = path("zero.txt");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString pipe = path("pipe.txt");
    tw::test::makeFifo(pipe);
    const QString pipeGroup = path("pipe.grp");
    tw::test::makeFifo(pipeGroup);
    tw::test::FifoRescue pipeRescue(pipe);
    tw::test::FifoRescue groupRescue(pipeGroup);
    setTree("G\r\n" + groupLine(zero) + groupLine(pipe));
    const QByteArray tree = WriteGroup(grp->GroupTree());

    {
        tw::test::AddressSpaceLimit limit(512 << 20);
        clickFile(0, 0);
        clickFile(0, 1);
        gui.files.push_back(pipeGroup);
        grp->mnGOpenClick();
    }
    EXPECT_EQ(gui.errors, (QStringList{QStringLiteral("ファイル %1 は開けません").arg(zero),
                                       QStringLiteral("ファイル %1 は開けません").arg(pipe),
                                       QStringLiteral("ファイル %1 は開けません").arg(pipeGroup)}));
    EXPECT_EQ(WriteGroup(grp->GroupTree()), tree);
    EXPECT_FALSE(pipeRescue.rescued() || groupRescue.rescued()) << "the window waited in open()";
}

} // namespace
