// The group window among the program's windows: the Window menu that follows
// it, the settings it keeps over a restart, adding files through the editor's
// own open dialog, the exit question and sending a file into the editor.

#include "group/GroupWindow.h"

#include "app/AppWindows.h"
#include "app/MainWindowFixture.h"
#include "app/QtUiServices.h"
#include "editor/Editor.h"
#include "group/GroupTestSupport.h"
#include "support/PipesAndDevices.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

// The scripted answers, with a real process start when asked.
class MenuUi : public tw::test::GroupUi {
public:
    bool reallyStart = false;
    QtUiServices real;

    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        GroupUi::startDetached(program, arguments);
        return reallyStart ? real.startDetached(program, arguments) : true;
    }
};

class GroupMenu : public tw::test::GroupFixture<tw::test::MainWindowFixture, MenuUi> {
protected:
    void TearDown() override
    {
        qunsetenv("TW_ARG_RECORD");
        GroupFixture::TearDown();
    }

    // The program's start: the main window, then the group window last.
    GroupWindow& startGroup()
    {
        form.reset();
        AppContext context;
        context.ui = &gui;
        context.iniFileName = ini();
        context.dataFolders = QStringList{}; // never an installed copy
        context.searchStoreFileName = path("search.ini");
        form = std::make_unique<MainWindow>(context);
        grp = createGroupWindow(*form);
        MainWindow::Windows windows;
        windows.group = grp;
        form->setWindows(windows);
        return *grp;
    }
};

// ---- Creation, opening, closing ----

TEST_F(GroupMenu, OpensWithTheViewerSettingsAndClosesBackIntoTheWindowMenu)
{
    GroupWindow& g = startGroup();
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(g.extensionList, (QStringList{".txt", ".htm"}));
    EXPECT_EQ(g.viewer->reserveWordList(), form->editor()->reserveWordList());
    EXPECT_TRUE(g.viewer->readOnly());
    EXPECT_FALSE(g.viewer->wordWrap());
    EXPECT_TRUE(sizeItem("9")->isChecked());
    EXPECT_FALSE(menu("mnWindow")->menuAction()->isEnabled());

    form->openGroupWindow();
    EXPECT_TRUE(g.isVisible());
    EXPECT_EQ(g.pos(), QPoint(1, 1));
    EXPECT_EQ(g.size(), QSize(300, 500));
    EXPECT_EQ(g.viewer->font().family(), QStringLiteral("FixedSys"));
    EXPECT_EQ(g.viewer->font().pointSize(), 9);
    // The wrap width follows what the viewer shows, kept in 20..250.
    // VisibleCols is what the viewer shows: those cells fit, one more would not.
    const int shown = g.viewer->viewport()->width() - g.viewer->leftMargin();
    EXPECT_LE(g.viewer->visibleCols() * g.viewer->cellWidth(), shown);
    EXPECT_GT((g.viewer->visibleCols() + 1) * g.viewer->cellWidth(), shown);
    EXPECT_EQ(g.viewer->wrapOption().wrapByte(), std::clamp(g.viewer->visibleCols(), 20, 250));
    EXPECT_TRUE(action("mnWGroup")->isEnabled());
    EXPECT_TRUE(menu("mnWindow")->menuAction()->isEnabled());

    QTest::mouseClick(g.tbExit, Qt::LeftButton);
    EXPECT_FALSE(g.isVisible());
    EXPECT_FALSE(action("mnWGroup")->isEnabled());
    EXPECT_FALSE(menu("mnWindow")->menuAction()->isEnabled());

    // Without LeftReturn the wrap width is the stored column.
    form->options().viewerWrapsAtWindow = false;
    form->options().viewerWrapColumn = 100;
    form->openGroupWindow();
    EXPECT_EQ(g.viewer->wrapOption().wrapByte(), 100);
}

TEST_F(GroupMenu, BoundsAndFontSizeSurviveARestart)
{
    GroupWindow& g = startGroup();
    form->openGroupWindow();
    g.move(40, 60);
    g.resize(420, 350);
    sizeItem("12")->trigger();
    EXPECT_EQ(g.viewer->font().pointSize(), 12);
    EXPECT_FALSE(sizeItem("9")->isChecked());
    g.closeWindow();
    form->saveSettings();

    GroupWindow& again = startGroup();
    EXPECT_TRUE(sizeItem("12")->isChecked());
    form->openGroupWindow();
    EXPECT_EQ(again.pos(), QPoint(40, 60));
    EXPECT_EQ(again.size(), QSize(420, 350));
    EXPECT_EQ(again.viewer->font().pointSize(), 12);

    // "9" is chosen like every other size.
    sizeItem("9")->trigger();
    EXPECT_EQ(again.viewer->font().pointSize(), 9);
    EXPECT_EQ(form->options().viewerFontSize, 9);
    EXPECT_TRUE(sizeItem("9")->isChecked());
}

TEST_F(GroupMenu, MissingExtensionFileIsReportedAndTheWindowStillTakesItsSettings)
{
    QFile::remove(extFile());
    writeFile(ini(), "[Viewer]\r\nLeft=30\r\nTop=20\r\nWidth=400\r\nHeight=300\r\nFontSize=14\r\n");
    GroupWindow& g = startGroup();
    EXPECT_EQ(gui.errors, QStringList{QStringLiteral("ファイル %1 は開けません").arg(extFile())});
    EXPECT_TRUE(g.extensionList.isEmpty());
    EXPECT_TRUE(sizeItem("14")->isChecked());
    EXPECT_EQ(g.viewer->reserveWordList(), form->editor()->reserveWordList());
    form->openGroupWindow();
    EXPECT_EQ(g.pos(), QPoint(30, 20));
    EXPECT_EQ(g.size(), QSize(400, 300));

    // Nothing is previewed, and a .txt file shows the plain page.
    const QString txt = file("a.txt", "text\r\n");
    setTree("G\r\n" + groupLine(txt));
    EXPECT_EQ(GroupWindow::itemImageIndex(item(0, 0)), OtherFileIcon);
    clickFile(0, 0);
    EXPECT_EQ(viewerText(), "");
}

// As the program starts it: the window is made when first opened, but from
// what the program started with, and a missing list is reported at start-up.
TEST_F(GroupMenu, AWindowMadeAtFirstOpenKeepsWhatTheProgramStartedWith)
{
    QFile::remove(extFile());
    AppContext context;
    context.ui = &gui;
    context.iniFileName = ini();
    context.dataFolders = QStringList{};
    context.searchStoreFileName = path("search.ini");
    const auto windows = std::make_unique<AppWindows>(context);
    MainWindow& main = *windows->mainWindow;
    const LazyWindow<GroupWindow>& group = windows->toolWindows.group;
    EXPECT_EQ(gui.errors, QStringList{QStringLiteral("ファイル %1 は開けません").arg(extFile())});
    EXPECT_EQ(group.existing(), nullptr);
    const QByteArrayList startWords = main.editor()->reserveWordList();
    ASSERT_FALSE(startWords.isEmpty());

    // Changed after the start: neither reaches the window.
    writeFile(extFile(), ".txt\r\n");
    main.editor()->setReserveWordList({"CHANGED"});
    // The exit question has no tree to ask about, and makes no window.
    EXPECT_EQ(main.confirmSaveGroup(), MsgAnswer::Yes);
    EXPECT_EQ(group.existing(), nullptr);

    main.openGroupWindow();
    ASSERT_NE(group.existing(), nullptr);
    EXPECT_TRUE(group.existing()->isVisible());
    EXPECT_TRUE(group.existing()->extensionList.isEmpty());
    EXPECT_EQ(group.existing()->viewer->reserveWordList(), startWords);
    EXPECT_EQ(gui.errors.size(), 1);
}

// ---- Tree commands ----

TEST_F(GroupMenu, AddFilesGoesIntoASelectedGroupOnlyAndLeavesTheDialogSingle)
{
    startGroup();
    form->openGroupWindow();
    setTree("G\r\n\told.txt\r\nH\r\n");
    const QStringList chosen{path("one.htm"), path("two.txt"), path("three.log")};

    // A file item selected: the dialog is shown, nothing is added.
    grp->treeView->setCurrentItem(item(0, 0));
    const GroupTree before = grp->groupTree();
    gui.multiFiles.push_back(chosen);
    grp->tbNewFile->click();
    EXPECT_EQ(grp->groupTree(), before);
    // Nothing selected: the same.
    grp->treeView->clearSelection();
    gui.multiFiles.push_back(chosen);
    grp->addFiles();
    EXPECT_EQ(grp->groupTree(), before);

    // A group selected: the files in the dialog's order, with their images.
    grp->treeView->setCurrentItem(item(1));
    gui.multiFiles.push_back(chosen);
    grp->mnNewFile->trigger();
    ASSERT_EQ(gui.fileDialogs.size(), 3);
    EXPECT_TRUE(gui.fileDialogs.last().multiSelect);
    EXPECT_EQ(gui.fileDialogs.last().filterIndex, 1);
    ASSERT_EQ(item(1)->childCount(), 3);
    EXPECT_TRUE(item(1)->isExpanded());
    const int images[] = {HtmlFileIcon, PreviewFileIcon, OtherFileIcon};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GroupWindow::itemText(item(1, i)), chosen[i]);
        EXPECT_EQ(GroupWindow::itemImageIndex(item(1, i)), images[i]);
    }

    // A cancelled dialog switches multiple selection off as well; the main
    // window's Open then offers a single file.
    gui.multiFiles.push_back({});
    grp->addFiles();
    EXPECT_FALSE(form->openDialog().multiSelect);
    gui.files.push_back(QString());
    form->openDocumentFromDialog();
    EXPECT_FALSE(gui.fileDialogs.last().multiSelect);
}

TEST_F(GroupMenu, ExitAsksAboutAnEditedTreeAfterTheDocument)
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
        grp->addGroup();
        if (c.documentModified)
            type("x");
        for (MsgAnswer a : c.answers)
            gui.answers.push_back(a);
        EXPECT_EQ(form->mayClose(), c.closes);
        ASSERT_EQ(gui.asked.size(), c.answers.size());
        if (c.documentModified) {
            EXPECT_EQ(gui.asked.first().text, QStringLiteral("保存されていません。保存しますか？"));
        }
        if (c.answers.size() > (c.documentModified ? 1 : 0))
            expectGroupQuestion(gui.asked.last());
        // The tree is still there to save when the window stays.
        EXPECT_EQ(grp->treeView->topLevelItemCount(), 1);
    }

    // Yes saves the tree, then the window closes.
    gui.asked.clear();
    startGroup();
    grp->addGroup();
    gui.answers.push_back(MsgAnswer::Yes);
    gui.files.push_back(path("at-exit.grp"));
    EXPECT_TRUE(form->mayClose());
    EXPECT_EQ(readAll(path("at-exit.grp")), "NewGroup\r\n");

    // An unedited tree asks nothing.
    gui.asked.clear();
    startGroup();
    EXPECT_TRUE(form->mayClose());
    EXPECT_TRUE(gui.asked.isEmpty());
}

// ---- Sending to the editor ----

TEST_F(GroupMenu, SendLoadsTheFileIntoAnUnchangedEditorAndALaterSaveWritesThere)
{
    startGroup();
    form->openGroupWindow();
    const QString doc = file("doc.txt", "line one\r\nline two");
    setTree("G\r\n" + groupLine(doc));
    grp->treeView->setCurrentItem(item(0, 0));

    grp->mnESend->trigger();
    EXPECT_TRUE(gui.asked.isEmpty());
    EXPECT_EQ(form->editor()->lines().text(), "line one\r\nline two");
    EXPECT_EQ(form->fileName(), doc);
    EXPECT_EQ(form->windowTitle(), doc + QStringLiteral(" - Tagwright"));
    EXPECT_FALSE(form->editor()->modified());
    EXPECT_TRUE(form->history().isEmpty());
    EXPECT_TRUE(gui.started.isEmpty());

    type("X");
    ASSERT_TRUE(form->save());
    EXPECT_TRUE(readAll(doc).contains('X'));
}

TEST_F(GroupMenu, SendWithChangesFollowsTheAnswer)
{
    startGroup();
    const QString doc = file("doc.txt", "from file");
    setTree("G\r\n" + groupLine(doc));
    grp->treeView->setCurrentItem(item(0, 0));
    type("typed");

    gui.answers.push_back(MsgAnswer::Abort);
    grp->sendSelectedFileToEditor();
    EXPECT_EQ(form->editor()->lines().text(), "typed");
    EXPECT_EQ(form->fileName(), MainWindow::kNewFileName);

    gui.answers.push_back(MsgAnswer::No);
    grp->sendSelectedFileToEditor();
    EXPECT_EQ(gui.asked.size(), 2);
    EXPECT_EQ(form->editor()->lines().text(), "from file");
    EXPECT_EQ(form->fileName(), doc);
}

TEST_F(GroupMenu, SendDoesNothingWithoutAnExistingFileItem)
{
    startGroup();
    form->options().sendToNewInstance = true;
    setTree("G\r\n" + groupLine(path("gone.txt")) + groupLine(dir.path()));
    type("typed");
    for (QTreeWidgetItem* it : {item(0), item(0, 0), item(0, 1)}) {
        grp->treeView->setCurrentItem(it);
        grp->sendSelectedFileToEditor();
    }
    EXPECT_TRUE(gui.started.isEmpty());
    EXPECT_TRUE(gui.asked.isEmpty());
    EXPECT_EQ(form->editor()->lines().text(), "typed");
}

// The path follows "--": a relative name that begins with "-" used to reach
// the new instance as options ("Unknown options: l, e, a, d").
TEST_F(GroupMenu, SendWithNewTagwrightStartsTheProgramWithThePathWhole)
{
    const QString record = path("args.txt");
    qputenv("TW_ARG_RECORD", QFile::encodeName(record));
    gui.reallyStart = true;
    startGroup();
    form->options().sendToNewInstance = true;
    grp->programPath = QStringLiteral(TW_ARG_RECORDER);
    file("-lead my doc.txt", "content");
    const QString doc = QStringLiteral("-lead my doc.txt"); // relative to the working folder
    setTree("G\r\n" + groupLine(doc));
    grp->treeView->setCurrentItem(item(0, 0));
    type("typed");

    grp->sendSelectedFileToEditor();
    ASSERT_EQ(gui.started.size(), 1);
    EXPECT_EQ(gui.started[0], (QStringList{QStringLiteral(TW_ARG_RECORDER), QStringLiteral("--"), doc}));
    const bool arrived = QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000);
    ASSERT_TRUE(arrived) << "the recorder did not run";
    EXPECT_EQ(readAll(record), "--\n" + QFile::encodeName(doc) + "\n");
    // This instance's document is untouched, and nothing was asked.
    EXPECT_EQ(form->editor()->lines().text(), "typed");
    EXPECT_TRUE(form->editor()->modified());
    EXPECT_TRUE(gui.asked.isEmpty());
}

TEST_F(GroupMenu, SendTakesANameThatIsNotUtf8ByItsBytes)
{
    startGroup();
    const tw::test::FileByBytes doc(dir.path(), "\x83\x67\x83\x76.txt", "sjis name"); // トプ.txt
    // No group file or dialog gives such a name any more (a group file that
    // is not UTF-8 reads as Shift-JIS), so the item is made by hand.
    tw::GroupTree tree;
    tree.append(0, QStringLiteral("G"), 0);
    tree.append(1, pathFromNative(doc.native()), 2);
    grp->setGroupTree(tree);
    grp->treeView->setCurrentItem(item(0, 0));

    grp->sendSelectedFileToEditor();
    EXPECT_EQ(form->editor()->lines().text(), "sjis name");
    EXPECT_EQ(nativePath(form->fileName()), doc.native());

    // A new instance gets its arguments as Unicode text, which cannot carry
    // the name: it would open a replaced name, and could save one.
    form->options().sendToNewInstance = true;
    grp->sendSelectedFileToEditor();
    EXPECT_TRUE(gui.started.isEmpty());
    ASSERT_EQ(gui.errors.size(), 1);
    EXPECT_TRUE(gui.errors[0].contains(QStringLiteral("UTF-8"))) << gui.errors[0].toStdString();
}

} // namespace
