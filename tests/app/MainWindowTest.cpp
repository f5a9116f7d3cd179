/*
 * Drives a real MainWindow through settings, start-up, document commands, status bar, menus and
 * the tag file, then checks the window, the files on disk and what the user would have been shown.
 * A test queues replies in ui.answers and names in ui.files before the command that uses them, and
 * the replies are taken in that order. Afterwards ui.asked, ui.errors and ui.fileDialogs tell what
 * was asked, reported and proposed. start() builds the window held in form from the settings at
 * ini(), so settings and tag files must be written before it. Within a test, form.reset() followed
 * by start() plays a restart.
 */
#include "app/MainWindow.h"
#include "app/MainWindowFixture.h"
#include "app/StatusBar.h"
#include "common/Colors.h"
#include "common/IniFile.h"
#include "common/NativePath.h"
#include "editor/Editor.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace tw;
using tw::test::named;
using tw::test::readAll;
using tw::test::ScriptedUi;
using tw::test::writeFile;

namespace {
// Adds nothing to the shared fixture; it gives these tests a suite name of their own, so that a
// gtest filter can pick them out.
class MainWindowTest : public tw::test::MainWindowFixture {};
} // namespace

// ---- Settings ----

TEST_F(MainWindowTest, DefaultsWithoutASettingsFile)
{
    // Nothing is stored beforehand, so the values below are the fallbacks the window uses for
    // absent keys. A changed default has to be changed here too.
    MainWindow& f = start();
    EXPECT_EQ(f.pos(), QPoint(100, 100));
    EXPECT_EQ(f.size(), QSize(600, 550));
    EXPECT_EQ(f.editor()->color(), QColor(255, 255, 128));
    EXPECT_EQ(f.editor()->fontColor(), QColor(0, 0, 0));
    EXPECT_EQ(f.editor()->font().family(), QStringLiteral("FixedSys"));
    EXPECT_EQ(f.editor()->font().pointSize(), 9);
    EXPECT_EQ(f.editor()->reserveWordFontColor(), QColor(0, 0, 255));
    EXPECT_EQ(f.editor()->reserveBkColor(), QColor(255, 255, 128));
    // The setting behind caretNextLine is stored the other way round, as CaretEndStop: false here
    // corresponds to a stored 1.
    EXPECT_FALSE(f.editor()->caretFree());
    EXPECT_FALSE(f.editor()->caretNextLine());
    EXPECT_EQ(f.editor()->tabSpaceCount(), 8);
    EXPECT_EQ(f.editor()->wrapOption().wrapByte(), 80);
    // A bare name without a folder. Where the file is found is decided separately, and the setting
    // keeps this name even when the table is read from a data folder.
    EXPECT_EQ(f.tagFileName(), QStringLiteral("Html.Tag"));
    EXPECT_EQ(f.options().leftMargin, 10);
    EXPECT_EQ(f.options().upperMargin, 10);
    EXPECT_EQ(f.options().lineMargin, 5);
    EXPECT_EQ(f.options().printColMax, 80);
    EXPECT_EQ(f.options().printRowMax, 40);
    EXPECT_EQ(f.printFont().family(), QStringLiteral("FixedSys"));
    EXPECT_EQ(f.printFont().pointSize(), 9);
    EXPECT_TRUE(f.options().browserCommand.isEmpty());
    EXPECT_EQ(f.options().viewerLeft, 1);
    EXPECT_EQ(f.options().viewerHeight, 500);
    EXPECT_EQ(f.options().viewerWidth, 300);
    EXPECT_TRUE(f.options().viewerWrapsAtWindow);
    EXPECT_EQ(f.options().viewerFontName, QStringLiteral("FixedSys"));
    EXPECT_TRUE(f.history().isEmpty());
    // The caption the window sets. What the window manager shows (Qt may add
    // to it there) only the X server can tell: WindowTitlesEndToEnd.sh.
    EXPECT_EQ(f.windowTitle(), QStringLiteral("NewFile.txt - Tagwright"));
    EXPECT_FALSE(f.editor()->modified());
}

TEST_F(MainWindowTest, SettingsValuesAreReadAndWrittenBack)
{
    // One key per case: the text put in the file, a check that the window took it as intended, and
    // the text expected after saving. stored and written differ where the value is normalised on
    // the way through.
    struct Case {
        const char* section;
        const char* key;
        QByteArray stored;
        std::function<bool(MainWindow&)> inEffect;
        QByteArray written;
    };
    // Numbers may be stored in hexadecimal but are written in decimal: 0x0C gives 12. Colours keep
    // red in the low byte, so 0x0000FF is pure red and comes back as 255. An odd Tab of 5 takes
    // effect as 4 and is saved as 4. MojiMax 300 wraps at 250, yet the option keeps 300, so saving
    // does not lose the user's number. Text that is no number falls back to the default, 40, and a
    // nonzero flag such as 7 counts as true and is written as 1.
    const Case cases[] = {
        {"EditFont", "Size", "0x0C", [](MainWindow& f) { return f.editor()->font().pointSize() == 12; }, "12"},
        {"Editor", "CaretEndStop", "1", [](MainWindow& f) { return !f.editor()->caretNextLine(); }, "1"},
        {"Editor", "CaretEndStop", "0", [](MainWindow& f) { return f.editor()->caretNextLine(); }, "0"},
        {"Editor", "Tab", "5", [](MainWindow& f) { return f.editor()->tabSpaceCount() == 4; }, "4"},
        {"Editor", "MojiMax", "300",
         [](MainWindow& f) { return f.editor()->wrapOption().wrapByte() == 250 && f.options().wrapWidth == 300; },
         "300"},
        {"Editor", "Color", "0x0000FF", [](MainWindow& f) { return f.editor()->color() == QColor(255, 0, 0); }, "255"},
        {"Option", "PrintRowMax", "garbage", [](MainWindow& f) { return f.options().printRowMax == 40; }, "40"},
        {"Viewer", "LeftReturn", "7", [](MainWindow& f) { return f.options().viewerWrapsAtWindow; }, "1"},
    };
    for (const Case& c : cases) {
        writeFile(ini(), QByteArray("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n");
        MainWindow& f = start();
        EXPECT_TRUE(c.inEffect(f)) << c.section << "/" << c.key << "=" << c.stored.constData();
        f.saveSettings();
        EXPECT_EQ(IniFile(ini()).readString(c.section, c.key, "<none>"), c.written) << c.key;
        // The reference f dangles from here on; the next pass gets its window from start().
        form.reset();
    }

    // Every key at once, each with a value of its own, so that two keys read
    // into or written from each other's place cannot hide behind equal
    // defaults. The five Booleans take a different pattern in each of three
    // rounds, so no two of them have the same values in all three.
    using Get = std::function<QByteArray(MainWindow&)>;
    // The getters return values in the form the settings file stores, so one expected text serves
    // for both reading and writing. num also takes the Booleans, which convert to 0 or 1.
    const auto num = [](int v) { return QByteArray::number(v); };
    // Turns a colour back into its stored integer. 0x010203, for instance, is red 3, green 2, blue
    // 1; three different bytes would show up a swapped channel.
    const auto bgr = [num](const QColor& c) { return num(colorToBgr(c)); };
    const auto text = [](const QString& s) { return s.toUtf8(); };
    // Describes a key by where it is stored, the text it takes in a given round, and how to read
    // the value in effect from the window in that same text form.
    struct Key {
        const char* section;
        const char* key;
        std::function<QByteArray(int round)> value;
        Get inEffect;
    };
    // Moves the value on by one each round: number(111) gives 111, 112 and 113. A value left over
    // from the round before therefore fails the comparison.
    const auto number = [num](int base) { return [num, base](int round) { return num(base + round); }; };
    // Bit number round of the pattern is the flag's value. flag(3) is binary 011 and gives 1, 1,
    // 0; flag(5) is 101 and gives 1, 0, 1. A further Boolean needs a pattern not yet used in the
    // table, such as 6.
    const auto flag = [](int pattern) {
        return [pattern](int round) { return QByteArray((pattern >> round) & 1 ? "1" : "0"); };
    };
    // Appends a letter for the round, so name("Tags") gives TagsA, TagsB and TagsC. The loop below
    // uses the same helper to create the tag file that the settings name.
    const auto name = [](const char* base) {
        return [base](int round) { return QByteArray(base) + char('A' + round); };
    };
    // A new setting belongs in this table. Tab steps by two, giving 2, 4 and 6, because an odd
    // width would not come back unchanged. MojiMax is read from options().wrapWidth, which holds
    // the stored number, and not from the wrap option, which is limited. CaretEndStop is negated
    // because the editor holds its opposite. File0 and File1 are both filled, since an empty entry
    // before a filled one would be closed up and shift the second.
    const Key keys[] = {
        {"Position", "Top", number(111), [num](MainWindow& f) { return num(f.y()); }},
        {"Position", "Left", number(122), [num](MainWindow& f) { return num(f.x()); }},
        {"Position", "Width", number(633), [num](MainWindow& f) { return num(f.width()); }},
        {"Position", "Height", number(544), [num](MainWindow& f) { return num(f.height()); }},
        {"Editor", "Color", number(0x010203), [bgr](MainWindow& f) { return bgr(f.editor()->color()); }},
        {"Editor", "CaretFree", flag(1), [num](MainWindow& f) { return num(f.editor()->caretFree()); }},
        {"Editor", "CaretEndStop", flag(2), [num](MainWindow& f) { return num(!f.editor()->caretNextLine()); }},
        {"Editor", "Tab", [num](int round) { return num(2 + 2 * round); },
         [num](MainWindow& f) { return num(f.editor()->tabSpaceCount()); }},
        {"Editor", "MojiMax", number(70), [num](MainWindow& f) { return num(f.options().wrapWidth); }},
        {"EditFont", "Name", name("EditFace"), [text](MainWindow& f) { return text(f.editor()->font().family()); }},
        {"EditFont", "Color", number(0x040000), [bgr](MainWindow& f) { return bgr(f.editor()->fontColor()); }},
        {"EditFont", "Size", number(11), [num](MainWindow& f) { return num(f.editor()->font().pointSize()); }},
        {"TagFont", "Name", name("TagFace"),
         [text](MainWindow& f) { return text(f.editor()->reserveWordFont().family()); }},
        {"TagFont", "Color", number(0x050000),
         [bgr](MainWindow& f) { return bgr(f.editor()->reserveWordFontColor()); }},
        {"TagFont", "Size", number(15),
         [num](MainWindow& f) { return num(f.editor()->reserveWordFont().pointSize()); }},
        {"TagFont", "BkColor", number(0x060000), [bgr](MainWindow& f) { return bgr(f.editor()->reserveBkColor()); }},
        {"Tag", "FileName", name("Tags"), [text](MainWindow& f) { return text(f.tagFileName()); }},
        {"Option", "LeftMargin", number(21), [num](MainWindow& f) { return num(f.options().leftMargin); }},
        {"Option", "UpperMargin", number(31), [num](MainWindow& f) { return num(f.options().upperMargin); }},
        {"Option", "LineMargin", number(41), [num](MainWindow& f) { return num(f.options().lineMargin); }},
        {"Option", "PrintFontName", name("PrintFace"), [text](MainWindow& f) { return text(f.printFont().family()); }},
        {"Option", "PrintFontSize", number(19), [num](MainWindow& f) { return num(f.printFont().pointSize()); }},
        {"Option", "PrintColMax", number(51), [num](MainWindow& f) { return num(f.options().printColMax); }},
        {"Option", "PrintRowMax", number(61), [num](MainWindow& f) { return num(f.options().printRowMax); }},
        {"Option", "WebB", name("browser"), [text](MainWindow& f) { return text(f.options().browserCommand); }},
        {"Option", "WebSave", flag(3), [num](MainWindow& f) { return num(f.options().saveBeforeBrowse); }},
        {"Viewer", "Left", number(2), [num](MainWindow& f) { return num(f.options().viewerLeft); }},
        {"Viewer", "Top", number(5), [num](MainWindow& f) { return num(f.options().viewerTop); }},
        {"Viewer", "Height", number(501), [num](MainWindow& f) { return num(f.options().viewerHeight); }},
        {"Viewer", "Width", number(301), [num](MainWindow& f) { return num(f.options().viewerWidth); }},
        {"Viewer", "NewTagwright", flag(4), [num](MainWindow& f) { return num(f.options().sendToNewInstance); }},
        {"Viewer", "LeftReturn", flag(5), [num](MainWindow& f) { return num(f.options().viewerWrapsAtWindow); }},
        {"Viewer", "MaxCol", number(81), [num](MainWindow& f) { return num(f.options().viewerWrapColumn); }},
        {"Viewer", "FontName", name("ViewFace"), [text](MainWindow& f) { return text(f.options().viewerFontName); }},
        {"Viewer", "FontSize", number(8), [num](MainWindow& f) { return num(f.options().viewerFontSize); }},
        {"History", "File0", name("first"), [text](MainWindow& f) { return text(f.history().value(0)); }},
        {"History", "File1", name("second"), [text](MainWindow& f) { return text(f.history().value(1)); }},
    };
    for (int round = 0; round < 3; ++round) {
        IniFile stored(ini());
        for (const Key& k : keys)
            stored.writeString(k.section, k.key, k.value(round));
        // Has to precede start(), which reads the settings from disk.
        stored.save();
        // The tag file the settings name is there, so start-up asks nothing.
        writeFile(path(QString::fromLatin1(name("Tags")(round))), "\"B\",\"<\",\">\",\"/B\"\r\n");
        MainWindow& f = start();
        for (const Key& k : keys)
            EXPECT_EQ(k.inEffect(f), k.value(round)) << "read " << k.section << "/" << k.key << ", round " << round;
        // Without this, a key that saveSettings forgot could still be found with the right value,
        // left from the file prepared above. Starting from no file, whatever is read back was
        // written by the window.
        QFile::remove(ini());
        f.saveSettings();
        const IniFile written(ini());
        for (const Key& k : keys)
            EXPECT_EQ(written.readString(k.section, k.key, "<none>"), k.value(round))
                << "written " << k.section << "/" << k.key << ", round " << round;
        form.reset();
    }
}

TEST_F(MainWindowTest, AClosedWindowWritesEverySectionInOrder)
{
    // Nothing is edited, so close() meets no question and the settings are written on the way out.
    MainWindow& f = start();
    f.show();
    EXPECT_TRUE(f.close());
    IniFile written(ini());
    // Compares the lists in order, so moving a section or a key fails as well as losing one.
    EXPECT_EQ(written.sections(),
              (QList<QByteArray>{"Position", "Editor", "EditFont", "TagFont", "Tag", "Option", "Viewer", "History"}));
    EXPECT_EQ(written.keys("History").size(), 10);
    EXPECT_EQ(written.readString("History", "File9", "<none>"), QByteArray(""));
    EXPECT_EQ(written.keys("Editor"), (QList<QByteArray>{"Color", "CaretFree", "CaretEndStop", "Tab", "MojiMax"}));
}

TEST_F(MainWindowTest, HistoryGapsCloseUpAndOnlyTenAreWritten)
{
    // Slot 0 is empty and slots 2 to 4 are absent; the two real names must end up next to each
    // other at the front, in their stored order.
    writeFile(ini(), "[History]\r\nFile0=\r\nFile1=/a.html\r\nFile5=/b.html\r\n");
    MainWindow& f = start();
    EXPECT_EQ(f.history(), (QStringList{"/a.html", "/b.html"}));
    EXPECT_EQ(named(f, "HistoryItem0")->text(), QStringLiteral("/a.html"));
    // Menu items beyond the end of the list stay in place with an empty text.
    EXPECT_EQ(named(f, "HistoryItem2")->text(), QString());
    QStringList history = f.history();
    // Each name goes in front of the last, so the list runs /n11, /n10 and so on down to /n0,
    // followed by the two old entries, 14 in all. Position 9 holds /n2, which is the last one
    // saved.
    for (int i = 0; i < 12; ++i)
        history.prepend(QStringLiteral("/n%1").arg(i));
    f.setHistory(history);
    EXPECT_EQ(named(f, "HistoryItem0")->text(), QStringLiteral("/n11")) << "the Reopen menu follows the list";
    f.saveSettings();
    IniFile written(ini());
    EXPECT_EQ(written.readString("History", "File0", ""), QByteArray("/n11"));
    EXPECT_EQ(written.readString("History", "File9", ""), QByteArray("/n2"));
    EXPECT_FALSE(written.valueExists("History", "File10"));
}

TEST_F(MainWindowTest, FileNamesInTheSettingsSurviveARestart)
{
    const QString odd = QStringLiteral("/tmp/日本語 フォルダ/ページ.html");
    // Bytes that are not UTF-8 cannot go through an ordinary decode and come back the same.
    // pathFromNative has to give a string that survives writing to the settings and reading back,
    // or the history entry would name another file after a restart.
    const QString shiftJisName = pathFromNative("/tmp/\x83\x79\x81\x5B\x83\x57.html"); // not UTF-8
    MainWindow& f = start();
    f.setHistory({odd, shiftJisName});
    f.setTagFileName(QStringLiteral("/tmp/タグ.Tag"));
    f.saveSettings();
    form.reset();
    ui.answers = {MsgAnswer::Ok}; // that tag file does not exist
    MainWindow& g = start();
    EXPECT_EQ(g.history(), (QStringList{odd, shiftJisName}));
    EXPECT_EQ(g.tagFileName(), QStringLiteral("/tmp/タグ.Tag"));
}

TEST_F(MainWindowTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheWindowStillCloses)
{
    // The context is built by hand because the settings file has to lie in a folder that does not
    // exist, where start() would use ini().
    AppContext context;
    context.ui = &ui;
    context.iniFileName = path("no/such/folder/tagwright.ini");
    context.dataFolders = QStringList{}; // never an installed copy
    form = std::make_unique<MainWindow>(context);
    form->show();
    // Closing is what writes the settings. The failure is reported once, with the file's name, and
    // must not turn into a refusal to close, or the user could not leave the program.
    EXPECT_TRUE(form->close());
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors.first().contains(context.iniFileName));
}

// ---- Start-up ----

TEST_F(MainWindowTest, AFileOnTheCommandLineIsOpened)
{
    // The page is Shift-JIS, and the editor is expected to hold those same bytes. The line comes
    // back without its CR LF.
    writeFile(path("page.html"), "<B>\x93\xfa\x96\x7b</B>\r\n");
    MainWindow& f = start({path("page.html")});
    EXPECT_EQ(f.editor()->lines().get(0), QByteArray("<B>\x93\xfa\x96\x7b</B>"));
    EXPECT_EQ(f.windowTitle(), path("page.html") + " - Tagwright");
    EXPECT_FALSE(f.editor()->modified());
    EXPECT_EQ(f.fileName(), path("page.html"));
}

TEST_F(MainWindowTest, AnUnreadableCommandLineFileIsReportedAndStartUpGoesOn)
{
    writeFile(ini(), "[Editor]\r\nTab=4\r\n");
    // One error is expected here as well as for the missing file below, but the outcome differs. A
    // path that cannot be read leaves the default name, so a later save does not aim at it; a
    // missing path is kept as the name of the new document.
    MainWindow& f = start({dir.path()}); // a folder: exists, cannot be read as a file
    EXPECT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(f.fileName(), QStringLiteral("NewFile.txt"));
    EXPECT_EQ(f.editor()->tabSpaceCount(), 4); // later steps still ran
    form.reset();
    // The list gathers errors across restarts, so it is emptied to let the next check count from
    // zero.
    ui.errors.clear();
    MainWindow& g = start({path("new.html")}); // missing: a new document under that name
    EXPECT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(g.fileName(), path("new.html"));
    EXPECT_EQ(g.editor()->lines().count(), 0);
}

// ---- Document commands ----

TEST_F(MainWindowTest, ConfirmSaveIsAskedOnlyForAModifiedDocument)
{
    writeFile(path("a.html"), "a");
    MainWindow& f = start();
    ui.files = {path("a.html")};
    f.openDocumentFromDialog(); // nothing modified: no question
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_EQ(f.fileName(), path("a.html"));

    // The caret stands at the start of a freshly opened document, so the typed text lands before
    // the old: "a" becomes "xa".
    type("x");
    // Abort stops the command altogether: text, modified flag and document stay as they were.
    ui.answers = {MsgAnswer::Abort};
    f.newDocument();
    EXPECT_EQ(f.editor()->lines().text(), QByteArray("xa"));
    EXPECT_TRUE(f.editor()->modified());
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0].text, QStringLiteral("保存されていません。保存しますか？"));
    EXPECT_EQ(ui.asked[0].kind, MsgKind::Information);
    EXPECT_EQ(ui.asked[0].buttons, MsgButtons::YesNoAbort);
    EXPECT_EQ(ui.asked[0].defaultAnswer, MsgAnswer::Yes);

    // No lets the command go on and drops the edit. The file on disk still holds "a", which shows
    // that nothing was saved on the way.
    ui.answers = {MsgAnswer::No};
    f.newDocument();
    EXPECT_EQ(f.editor()->lines().count(), 0);
    EXPECT_EQ(f.fileName(), QStringLiteral("NewFile.txt"));
    EXPECT_EQ(readAll(path("a.html")), QByteArray("a"));
}

TEST_F(MainWindowTest, NewMarksTheDocumentModifiedOnlyWhenItEmptiedText)
{
    MainWindow& f = start();
    // There was no text to empty, so the new document counts as unmodified and the close below has
    // nothing to ask.
    f.newDocument();
    EXPECT_FALSE(f.editor()->modified());
    f.show();
    EXPECT_TRUE(f.close()); // no question about an empty page
    EXPECT_TRUE(ui.asked.isEmpty());

    // The closed window is still owned by form and can go on being used.
    type("x");
    ui.answers = {MsgAnswer::No};
    f.newDocument();
    EXPECT_TRUE(f.editor()->modified()) << "the text that was there is gone";
}

// Esc and the close box give the escape answer (the message box tests show
// that): on the save question it must keep the text, as 中止 does.
TEST_F(MainWindowTest, EscOnTheSaveQuestionKeepsTheWindowAndTheText)
{
    writeFile(path("a.html"), "a");
    MainWindow& f = start();
    f.show();
    type("x");
    // Neither ui.files nor the history holds anything, yet each command gets as far as the save
    // question. It comes before the file dialog and before the check that a history entry exists,
    // so Abort ends the command with no other message. The total of four questions confirms this.
    const std::function<void()> commands[] = {
        [&] { f.newDocument(); },
        [&] { f.openDocumentFromDialog(); },
        [&] { f.reopenFromHistory(named(f, "HistoryItem0")); },
        [&] { EXPECT_FALSE(f.close()); },
    };
    for (const auto& command : commands) {
        ui.answers = {MsgAnswer::Abort};
        command();
        EXPECT_EQ(ui.asked.last().text, QStringLiteral("保存されていません。保存しますか？"));
        EXPECT_EQ(ui.asked.last().escapeAnswer, MsgAnswer::Abort);
    }
    EXPECT_EQ(ui.asked.size(), 4);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.editor()->lines().text(), QByteArray("x"));
    // The text is still modified, so the window needs an answer that lets it go.
    ui.answers = {MsgAnswer::No};
    EXPECT_TRUE(f.close());
}

TEST_F(MainWindowTest, YesSavesBeforeTheCommandGoesOn)
{
    writeFile(path("a.html"), "a");
    writeFile(path("b.html"), "b");
    // Opened from the command line, the document already has a name, so Yes saves to it without a
    // file dialog. The one name queued in ui.files is then left for the open dialog.
    MainWindow& f = start({path("a.html")});
    type("1");
    ui.answers = {MsgAnswer::Yes};
    ui.files = {path("b.html")};
    f.openDocumentFromDialog();
    EXPECT_EQ(readAll(path("a.html")), QByteArray("1a"));
    EXPECT_EQ(f.fileName(), path("b.html"));

    type("2");
    ui.answers = {MsgAnswer::Yes};
    // The save has to come before the read. Reloading b.html first would bring back "b" and lose
    // the typed "2"; done in the right order the editor holds "2b", and the "3" typed next makes
    // the "32b" checked at the end.
    f.reopenFromHistory(named(f, "HistoryItem0")); // reopen b itself
    EXPECT_EQ(readAll(path("b.html")), QByteArray("2b"));

    type("3");
    ui.answers = {MsgAnswer::Abort};
    f.show();
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(QFile::exists(ini())); // the settings are written whatever the answer
    ui.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(f.close());
    EXPECT_EQ(readAll(path("b.html")), QByteArray("32b"));
}

TEST_F(MainWindowTest, SavingTheUnnamedDocument)
{
    writeFile(path("exists.html"), "old");
    MainWindow& f = start();
    type("text");
    // An unnamed document takes its name from the save dialog. Picking an existing file leads to a
    // second question, and No there makes save() return false with file, name and text untouched.
    ui.files = {path("exists.html")};
    ui.answers = {MsgAnswer::No};
    EXPECT_FALSE(f.save());
    EXPECT_EQ(ui.asked.last().text,
              QStringLiteral("ﾌｧｲﾙ %1 はすでに存在します。上書き保存しますか？").arg(path("exists.html")));
    EXPECT_EQ(ui.asked.last().buttons, MsgButtons::YesNo);
    EXPECT_EQ(readAll(path("exists.html")), QByteArray("old"));
    EXPECT_EQ(f.fileName(), QStringLiteral("NewFile.txt"));

    // The name is free, so no answer is queued: an overwrite question here would be unexpected.
    ui.files = {path("new.html")};
    EXPECT_TRUE(f.save());
    EXPECT_EQ(readAll(path("new.html")), QByteArray("text"));
    EXPECT_EQ(f.windowTitle(), path("new.html") + " - Tagwright");
    EXPECT_FALSE(f.editor()->modified());

    // Saving leaves the caret where it was, after "text", so the new words are appended.
    type("more ");
    EXPECT_TRUE(f.save()); // named now: no dialog
    EXPECT_EQ(readAll(path("new.html")), QByteArray("textmore "));

    // Saving under a new name does not enter the file in the history; opening one does.
    EXPECT_TRUE(f.history().isEmpty());
}

TEST_F(MainWindowTest, SaveAsAsksBeforeReplacingAFile)
{
    MainWindow& f = start();
    type("first");
    ui.files = {path("a.html")};
    // On success the document takes over the name and is no longer modified, which is why
    // newDocument below asks nothing and the later count of questions is exactly one.
    EXPECT_TRUE(f.saveAs()); // a new file: no question
    EXPECT_TRUE(ui.asked.isEmpty());

    // New, type, Save As, Enter: the dialog proposes the name saved last.
    f.newDocument();
    type("second");
    ui.files = {path("a.html")};
    ui.answers = {MsgAnswer::No};
    EXPECT_FALSE(f.saveAs());
    // The proposal survives newDocument: it belongs to the save dialog's state and not to the
    // document, whose own name is back to the default.
    EXPECT_EQ(ui.fileDialogs.last().fileName, path("a.html"));
    EXPECT_EQ(ui.fileDialogs.last().filterIndex, 1);
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0].text, QStringLiteral("ﾌｧｲﾙ %1 はすでに存在します。上書き保存しますか？").arg(path("a.html")));
    EXPECT_EQ(ui.asked[0].escapeAnswer, MsgAnswer::No);
    EXPECT_EQ(readAll(path("a.html")), QByteArray("first"));
    EXPECT_EQ(f.fileName(), QStringLiteral("NewFile.txt"));
    EXPECT_TRUE(f.editor()->modified());

    // The refused attempt changed nothing, so the same command can be repeated and this time
    // replaces "first" with "second".
    ui.files = {path("a.html")};
    ui.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(f.saveAs());
    EXPECT_EQ(readAll(path("a.html")), QByteArray("second"));
    EXPECT_EQ(f.fileName(), path("a.html"));
}

// Documents, the tag table and group files each keep their own last name
// and type.
TEST_F(MainWindowTest, EachKindOfFileHasItsOwnSaveDialog)
{
    MainWindow& f = start();
    // Group's dialog state is set by hand to values no other kind uses here. They are checked
    // again at the end, after both other kinds have been saved.
    f.saveDialog(FileKind::Group).fileName = path("site.grp");
    f.saveDialog(FileKind::Group).filterIndex = 4;
    f.tagTable().addRow({"I", "<", ">", "/I"});
    ui.files = {path("mine.tag")};
    f.saveTagFileAs();

    type("page");
    ui.files = {path("page.html")};
    EXPECT_TRUE(f.save());
    // The tag file was saved just before, yet the document's first save dialog proposes no name
    // and starts at its own first filter.
    EXPECT_EQ(ui.fileDialogs.last().fileName, QString());
    EXPECT_EQ(ui.fileDialogs.last().filterIndex, 1);

    ui.files = {path("other.tag")};
    f.saveTagFileAs();
    EXPECT_EQ(ui.fileDialogs.last().fileName, path("mine.tag")); // the tag file's name, not the page's
    EXPECT_EQ(f.saveDialog(FileKind::Group).fileName, path("site.grp"));
    EXPECT_EQ(f.saveDialog(FileKind::Group).filterIndex, 4);
    EXPECT_EQ(f.saveDialog().fileName, path("page.html"));
    // Open and save dialogs are kept apart too: opening a tag table starts at filter 1, while
    // saving one uses filter 3.
    EXPECT_EQ(f.openDialog(FileKind::TagTable).filterIndex, 1);
}

TEST_F(MainWindowTest, AFailedSaveKeepsModifiedAndStopsTheCommand)
{
    MainWindow& f = start();
    type("precious");
    // Yes leads into the save dialog, which returns a path in a missing folder. The failed write
    // makes the save fail, and that in turn makes close() return false.
    ui.answers = {MsgAnswer::Yes};
    ui.files = {path("missing-folder/x.html")};
    f.show();
    EXPECT_FALSE(f.close()); // the save failed: the text must not be thrown away
    EXPECT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(f.editor()->modified());
    EXPECT_EQ(f.fileName(), QStringLiteral("NewFile.txt"));

    ui.answers = {MsgAnswer::Yes};
    // An empty name stands for a cancelled dialog. After answering Yes, cancelling must stop New
    // just as a failed write does, without an error message.
    ui.files = {QString()}; // the dialog cancelled
    f.newDocument();
    EXPECT_EQ(f.editor()->lines().text(), QByteArray("precious"));
    ui.answers = {MsgAnswer::No};
    EXPECT_TRUE(f.close());
}

TEST_F(MainWindowTest, HistoryKeepsOrderAndDuplicatesAndMissingEntries)
{
    writeFile(path("a.html"), "a");
    writeFile(path("b.html"), "b");
    MainWindow& f = start();
    // Opening puts a name at the front without looking for an earlier copy, so the list grows as
    // a, then b a, then a b a.
    ui.files = {path("a.html"), path("b.html"), path("a.html")};
    f.openDocumentFromDialog();
    f.openDocumentFromDialog();
    f.openDocumentFromDialog();
    EXPECT_EQ(f.history(), (QStringList{path("a.html"), path("b.html"), path("a.html")}));
    EXPECT_EQ(named(f, "HistoryItem1")->text(), path("b.html"));
    EXPECT_EQ(named<QMenu>(f, "mnReopen")->actions().size(), 10);

    QFile::remove(path("b.html"));
    ui.answers = {MsgAnswer::Ok};
    // The entry is kept although its file is gone, and the open document stays. The user gets a
    // warning and no change of state.
    f.reopenFromHistory(named(f, "HistoryItem1"));
    EXPECT_EQ(ui.asked.last().text, QStringLiteral("ﾌｧｲﾙが存在しません。"));
    EXPECT_EQ(ui.asked.last().kind, MsgKind::Warning);
    EXPECT_EQ(f.fileName(), path("a.html"));
    EXPECT_EQ(f.history().size(), 3);

    ui.answers = {MsgAnswer::Ok}; // an empty item behaves as a missing file
    ui.asked.clear();
    f.reopenFromHistory(named(f, "HistoryItem5"));
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0].text, QStringLiteral("ﾌｧｲﾙが存在しません。"));
    EXPECT_EQ(ui.asked[0].kind, MsgKind::Warning);
    EXPECT_EQ(f.fileName(), path("a.html"));
    EXPECT_EQ(f.editor()->lines().text(), QByteArray("a"));
    EXPECT_EQ(f.history().size(), 3);

    // A name picked in the open dialog that does not exist must not enter the history either.
    ui.files = {path("gone.html")};
    ui.answers = {MsgAnswer::Ok};
    f.openDocumentFromDialog();
    EXPECT_EQ(f.history().size(), 3);
    EXPECT_EQ(ui.fileDialogs.last().filterIndex, 1);
    EXPECT_TRUE(ui.fileDialogs.last().preview);
}

// ---- Status bar, keys and menus ----

TEST_F(MainWindowTest, CaretPanelAndInsertToggle)
{
    MainWindow& f = start();
    type("ab\r\ncd");
    // Rows and columns count from 0 in the editor and from 1 in the panel: row 1, column 2 is
    // shown as 2 and 3.
    f.editor()->setRow(0);
    f.editor()->setCol(0);
    EXPECT_EQ(named<StatusBar>(f, "StatusBar")->panelText(0), QStringLiteral("1行 : 1桁"));
    f.editor()->setRow(1);
    f.editor()->setCol(2);
    EXPECT_EQ(named<StatusBar>(f, "StatusBar")->panelText(0), QStringLiteral("2行 : 3桁"));
    EXPECT_EQ(named<StatusBar>(f, "StatusBar")->panelText(1), QStringLiteral("挿入"));

    f.show();
    struct Press {
        int x;
        bool toggles;
    };
    // Panel 1 spans 100..150 as laid out, or from where a caret panel grown
    // for its widest text ends; its borders belong to neither panel.
    const QRect panel = named<StatusBar>(f, "StatusBar")->panelRect(1);
    ASSERT_GE(panel.left(), 100);
    ASSERT_EQ(panel.width(), 50);
    const int left = panel.left();
    // With the panel starting at 100, clicks at 100 and 150 do nothing while 101 and 149 toggle.
    // The coordinates are taken from the panel itself because its start can move with the width of
    // the caret panel's text.
    for (Press p : {Press{left, false}, Press{left + 1, true}, Press{left + 49, true}, Press{left + 50, false}}) {
        bool before = f.editor()->overWrite();
        QTest::mouseClick(named<StatusBar>(f, "StatusBar"), Qt::RightButton, {}, QPoint(p.x, 5));
        EXPECT_EQ(f.editor()->overWrite() != before, p.toggles) << p.x;
        EXPECT_EQ(named<StatusBar>(f, "StatusBar")->panelText(1),
                  f.editor()->overWrite() ? QStringLiteral("上書") : QStringLiteral("挿入"));
    }

    // Two of the clicks above toggled and cancelled each other out, so the editor is back in
    // insert mode and the key turns overwriting on.
    QTest::keyClick(f.editor(), Qt::Key_Insert);
    EXPECT_TRUE(f.editor()->overWrite());
    EXPECT_EQ(named<StatusBar>(f, "StatusBar")->panelText(1), QStringLiteral("上書"));
    // The caret is still in the second line, "cd". Typing over its first character gives "Xd";
    // insert mode would have given "Xcd".
    f.editor()->setCol(0);
    QTest::keyClicks(f.editor(), "X");
    EXPECT_EQ(f.editor()->lines().get(1), QByteArray("Xd"));
    QTest::keyClick(f.editor(), Qt::Key_Insert);
    EXPECT_EQ(named<StatusBar>(f, "StatusBar")->panelText(1), QStringLiteral("挿入"));
}

TEST_F(MainWindowTest, EditMenuEnablingAndViewSwitches)
{
    MainWindow& f = start();
    // The items get their state from the undo history when updateEditItems runs, so the test calls
    // it after each change and before looking at them.
    f.updateEditItems();
    EXPECT_FALSE(action("mnUndo")->isEnabled());
    EXPECT_FALSE(action("mnRedo")->isEnabled());
    type("x");
    f.updateEditItems();
    EXPECT_TRUE(action("mnUndo")->isEnabled());
    f.undo();
    f.updateEditItems();
    EXPECT_FALSE(action("mnUndo")->isEnabled());
    EXPECT_TRUE(action("mnRedo")->isEnabled());

    f.show();
    // The switch starts on, so one trigger turns it off. The tool button then turns it on again,
    // and the menu's check mark has to follow although the menu was not used.
    action("mnHtml")->trigger(); // from the menu
    EXPECT_FALSE(action("mnHtml")->isChecked());
    EXPECT_FALSE(f.editor()->reserveWordColor());
    action("tbtnHtml")->trigger(); // the tool button runs the same handler
    EXPECT_TRUE(action("mnHtml")->isChecked());
    EXPECT_TRUE(f.editor()->reserveWordColor());
    // One command governs two marks, the end of file and the line ends, and both must go.
    action("mnControl")->trigger();
    EXPECT_FALSE(f.editor()->eofMark());
    EXPECT_FALSE(f.editor()->retMark());
    action("tbtnWordwrap")->trigger();
    EXPECT_FALSE(f.editor()->wordWrap());
    action("mnStatusbarOn")->trigger();
    EXPECT_FALSE(named<StatusBar>(f, "StatusBar")->isVisible());
    action("mnToolbarOn")->trigger();
    EXPECT_FALSE(named<QToolBar>(f, "ToolBar2")->isVisible());
}

TEST_F(MainWindowTest, WindowMenuIsEnabledWhileAnyOfItsItemsIs)
{
    MainWindow& f = start();
    EXPECT_FALSE(named<QMenu>(f, "mnWindow")->menuAction()->isEnabled());
    named(f, "mnWColor")->setEnabled(true);
    EXPECT_TRUE(named<QMenu>(f, "mnWindow")->menuAction()->isEnabled());
    // The second item is enabled before the first is disabled. This catches a menu that merely
    // copies the state of the item changed last: disabling mnWColor has to leave it enabled while
    // mnWTag is.
    named(f, "mnWTag")->setEnabled(true);
    named(f, "mnWColor")->setEnabled(false);
    EXPECT_TRUE(named<QMenu>(f, "mnWindow")->menuAction()->isEnabled());
    named(f, "mnWTag")->setEnabled(false);
    EXPECT_FALSE(named<QMenu>(f, "mnWindow")->menuAction()->isEnabled());
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAndShortcuts)
{
    start();
    struct Item {
        const char* name;
        QString caption;
        QString keys;
    };
    // The edit commands exist twice, and the copies may differ: pmnRedo shows no shortcut where
    // mnRedo has Ctrl+R, and pmnUndo repeats Ctrl+Z with another caption. An empty keys text means
    // that the action must have no shortcut at all.
    for (const Item& i :
         {Item{"mnNew", "新規作成(&N)", "Ctrl+N"}, Item{"mnExit", "Tagwrightの終了(&X)", "Ctrl+Q"},
          Item{"mnOpen", "開く(&O)...", "Ctrl+O"}, Item{"mnSave", "上書き保存(&S)", "Ctrl+S"},
          Item{"mnSaveAs", "名前を付けて保存(&A)...", "Ctrl+Shift+S"}, Item{"mnPrint", "印刷(&P)...", "Ctrl+P"},
          Item{"mnFind", "検索(&F)...", "Ctrl+F"}, Item{"mnFindNext", "次を検索(&N)", "F3"},
          Item{"mnFindPrevious", "前を検索(&B)", "Shift+F3"}, Item{"mnReplace", "置換(&E)...", "Ctrl+H"},
          Item{"mnUndo", "取り消し(&U)", "Ctrl+Z"}, Item{"mnRedo", "やり直し(&R)", "Ctrl+R"},
          Item{"mnCut", "切り取り(T)", "Ctrl+X"}, Item{"mnPaste", "貼り付け(&P)", "Ctrl+V"},
          Item{"pmnUndo", "元に戻す(&U)", "Ctrl+Z"}, Item{"pmnRedo", "やり直し(&R)", ""},
          Item{"mnWordwrap", "WordWrap", ""}, Item{"tbtnWordwrap", "Wardwrap", ""}, Item{"tbtnCopy", "複写", ""}}) {
        QAction* a = action(i.name);
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), i.caption) << i.name;
        EXPECT_EQ(a->shortcut().toString(), i.keys) << i.name;
    }
    EXPECT_EQ(named<QToolBar>(*form, "ToolBar2")->actions().size(), 26); // 19 buttons and 7 separators

    // No two commands of the menu bar answer the same keys.
    QMap<QString, QString> owner;
    // Goes down through submenus and notes the first owner of each shortcut, so a clash names both
    // commands. It is a std::function because a lambda needs a name to call itself by. Starting
    // from the menu bar keeps pmnUndo, which shares Ctrl+Z with mnUndo on purpose of this table,
    // out of the comparison.
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (a->menu())
                walk(a->menu()->actions());
            const QString keys = a->shortcut().toString();
            if (keys.isEmpty())
                continue;
            EXPECT_FALSE(owner.contains(keys)) << keys.toStdString() << ": " << owner.value(keys).toStdString()
                                               << " and " << a->objectName().toStdString();
            owner.insert(keys, a->objectName());
        }
    };
    walk(form->menuBar()->actions());
    // Guards the check itself: a walk that found no menus would report no clashes and pass.
    EXPECT_GE(owner.size(), 15);
}

// ---- Tag file ----

TEST_F(MainWindowTest, TheTagFileGivesTheColouredWordsInFileOrder)
{
    // IMG comes before B in the file and has an empty fourth field. The editor's words must keep
    // that order while the table is sorted, so sorting must not reach the word list. cell() takes
    // the column first: after the sort IMG is row 1, and cell(3, 1) is its empty field.
    writeFile(path("Html.Tag"), "\"IMG\",\"<\",\">\",\"\"\r\n\"B\",\"<\",\">\",\"/B\"\r\n");
    MainWindow& f = start();
    EXPECT_EQ(f.editor()->reserveWordList(), (QByteArrayList{"IMG", "B"}));
    EXPECT_EQ(f.tagTable().cell(0, 0), QByteArray("B")); // the table is sorted
    EXPECT_EQ(f.tagTable().cell(3, 1), QByteArray(""));
    EXPECT_TRUE(ui.asked.isEmpty());
}

TEST_F(MainWindowTest, AMissingTagFileKeepsTheBuiltInWords)
{
    // The fixture supplies a small Html.Tag, which has to go before start() looks for it. The
    // built-in words then stay in the editor, and a warning is given in place of an error.
    QFile::remove(path("Html.Tag"));
    ui.answers = {MsgAnswer::Ok};
    MainWindow& f = start();
    EXPECT_EQ(ui.asked.last().text, QStringLiteral("ﾀｸﾞﾌｧｲﾙが存在しません。"));
    EXPECT_EQ(ui.asked.last().kind, MsgKind::Warning);
    EXPECT_EQ(f.editor()->reserveWordList().size(), 37);
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(MainWindowTest, ShippedDataFilesAreReadFromTheDataFoldersAndChangesSavedInTheUsers)
{
    QFile::remove(path("Html.Tag"));
    const QString user = path("home/tagwright");
    const QString shipped = path("share/tagwright");
    // The order matters: the user's folder is searched before the shipped one. That is what lets a
    // saved copy take over at the restart below.
    dataFolders = {user, shipped};
    QDir().mkpath(shipped);
    const QByteArray table = "\"b\",\"<\",\">\",\"/b\"\r\n";
    writeFile(shipped + "/Html.Tag", table);
    writeFile(shipped + "/tagwright.ext", ".html\r\n");

    MainWindow& f = start();
    EXPECT_TRUE(ui.asked.isEmpty()) << "no warning when the shipped table is there";
    EXPECT_EQ(f.editor()->reserveWordList(), QByteArrayList{"b"});
    EXPECT_EQ(f.tagFileName(), QStringLiteral("Html.Tag")); // the setting stays the name
    // The group viewer reads the shipped list until the user saves one
    // beside the settings.
    EXPECT_EQ(f.extensionFileToRead(), shipped + "/tagwright.ext");
    writeFile(f.extensionFileName(), ".txt\r\n");
    EXPECT_EQ(f.extensionFileToRead(), f.extensionFileName());

    // The table came from the shipped folder, but the changed one goes to the user's. Both files
    // are compared in full, to show that the original is untouched and that the copy holds the old
    // rows as well as the new one.
    f.tagTable().addRow({"i", "<", ">", "/i"});
    ui.answers = {MsgAnswer::Yes};
    EXPECT_EQ(f.confirmSaveTagTable(), MsgAnswer::Yes);
    EXPECT_EQ(readAll(shipped + "/Html.Tag"), table) << "a shipped copy is never written";
    EXPECT_EQ(readAll(user + "/Html.Tag"), table + "\"i\",\"<\",\">\",\"/i\"\r\n");

    form.reset();
    // Both folders now hold an Html.Tag. Getting "i" as well as "b" proves that the user's copy
    // was read.
    EXPECT_EQ(start().editor()->reserveWordList(), (QByteArrayList{"b", "i"}));
}

TEST_F(MainWindowTest, AnEmptyTagFileLeavesNoWordsAndReportsTheSortsRangeError)
{
    // An empty file is neither missing nor broken, so no question appears, and the built-in words
    // are cleared too. The one error comes from the sort: with no rows the highest valid index is
    // -1, so row 0 lies outside the range "0 - -1".
    writeFile(path("Html.Tag"), "");
    MainWindow& f = start();
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_TRUE(f.editor()->reserveWordList().isEmpty());
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(ui.errors.first(), QStringLiteral("0\r項目数の範囲(0 - -1)外です"));
}

TEST_F(MainWindowTest, ATagFileThatCannotBeConvertedIsReportedAsBroken)
{
    // The file exists and can be read, so the message must be the one for a broken table and not
    // the one for a missing file.
    writeFile(path("Html.Tag"), "A,1.5,x\r\nB,word,y\r\n");
    ui.answers = {MsgAnswer::Ok};
    start();
    EXPECT_EQ(ui.asked.last().text, QStringLiteral("TAGﾌｧｲﾙが壊れています。"));
}

TEST_F(MainWindowTest, SavingTheTagTableUnderANewName)
{
    MainWindow& f = start();
    // The text ends in two quotes. Doubled they make four, and the closing quote of the field
    // makes the five seen in the expected file. The row also ends up ahead of B there, although it
    // was added after it.
    f.tagTable().addRow({"A HREF=\"\"", "<", ">", "/A"});
    ui.files = {path("mine.tag")};
    // The result is the new path on success, and an empty string when the user declines or the
    // write fails. Success also makes the new file the current tag file and clears the table's
    // modified flag.
    EXPECT_EQ(f.saveTagFileAs(), path("mine.tag"));
    EXPECT_EQ(ui.fileDialogs.last().filterIndex, 3);
    EXPECT_EQ(ui.fileDialogs.last().fileName, QStringLiteral("Html.Tag"));
    // Quotes in a text are written doubled, and read back as they were.
    EXPECT_EQ(readAll(path("mine.tag")),
              QByteArray("\"A HREF=\"\"\"\"\",\"<\",\">\",\"/A\"\r\n\"B\",\"<\",\">\",\"/B\"\r\n"));
    EXPECT_EQ(f.tagFileName(), path("mine.tag"));
    EXPECT_FALSE(f.tagTable().modified());

    // Declined or failed: nothing written, and the next start still loads
    // the file the table came from.
    writeFile(path("other.tag"), "keep");
    ui.files = {path("other.tag")};
    ui.answers = {MsgAnswer::No};
    EXPECT_EQ(f.saveTagFileAs(), QString());
    EXPECT_EQ(readAll(path("other.tag")), QByteArray("keep"));
    EXPECT_EQ(ui.asked.last().text,
              QStringLiteral("ﾌｧｲﾙ %1 はすでに存在します。上書き保存しますか？").arg(path("other.tag")));
    EXPECT_EQ(f.tagFileName(), path("mine.tag"));

    ui.files = {path("no-such-folder/x.tag")};
    EXPECT_EQ(f.saveTagFileAs(), QString());
    EXPECT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(f.tagFileName(), path("mine.tag"));
    f.show();
    EXPECT_TRUE(f.close());
    // Closing stores the tag file's name, so this is what the next start will load: the last file
    // saved successfully, not one of the two failed targets.
    EXPECT_TRUE(IniFile(ini()).readString("Tag", "FileName").endsWith("mine.tag"));
}

TEST_F(MainWindowTest, AChangedTagTableIsAskedAboutAtExitAfterTheDocument)
{
    const QByteArray original = readAll(path("Html.Tag"));
    for (MsgAnswer answer : {MsgAnswer::Abort, MsgAnswer::No, MsgAnswer::Yes}) {
        SCOPED_TRACE(int(answer));
        // The Yes round rewrites the file, so every round puts the original back before the window
        // loads it.
        writeFile(path("Html.Tag"), original);
        MainWindow& f = start();
        f.show();
        type("x");
        f.tagTable().addRow({"A", "<", ">", "/A"});
        ui.asked.clear();
        // The first reply is for the document and the second for the table. Declining to save the
        // document does not skip the question about the table, and Abort at the second still
        // cancels the close.
        ui.answers = {MsgAnswer::No, answer};
        EXPECT_EQ(f.close(), answer != MsgAnswer::Abort);
        ASSERT_EQ(ui.asked.size(), 2);
        EXPECT_EQ(ui.asked[0].text, QStringLiteral("保存されていません。保存しますか？"));
        EXPECT_EQ(ui.asked[1].text, QStringLiteral("ﾀｸﾞﾌｧｲﾙ Html.Tag は保存されていません。保存しますか？"));
        EXPECT_EQ(ui.asked[1].buttons, MsgButtons::YesNoAbort);
        EXPECT_EQ(ui.asked[1].escapeAnswer, MsgAnswer::Abort);
        EXPECT_EQ(readAll(path("Html.Tag")),
                  answer == MsgAnswer::Yes ? QByteArray("\"A\",\"<\",\">\",\"/A\"\r\n\"B\",\"<\",\">\",\"/B\"\r\n")
                                           : original);
        if (answer == MsgAnswer::Abort) {
            EXPECT_TRUE(f.isVisible());
            // After Abort both are still modified, so the second attempt asks both questions again
            // and needs two replies.
            ui.answers = {MsgAnswer::No, MsgAnswer::No};
            EXPECT_TRUE(f.close());
        }
    }

    // A save that fails keeps the window open; an unchanged table asks nothing.
    writeFile(path("Html.Tag"), original);
    MainWindow& f = start();
    f.show();
    // With B gone and A added, the saved file must hold A alone, so a deleted row is seen to stay
    // deleted.
    f.tagTable().deleteRow(0);
    f.tagTable().addRow({"A", "<", ">", "/A"});
    // Sends the save into a missing folder. The document is unmodified this time, so the single
    // reply goes to the table's question.
    f.setTagFileName(path("no-such-folder/Html.Tag"));
    ui.asked.clear();
    ui.answers = {MsgAnswer::Yes};
    EXPECT_FALSE(f.close());
    EXPECT_EQ(ui.errors.size(), 1);
    f.setTagFileName(path("Html.Tag"));
    // The failed save left the table modified, so it is asked about again, and with a usable name
    // the close goes through.
    ui.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(f.close());
    EXPECT_EQ(readAll(path("Html.Tag")), QByteArray("\"A\",\"<\",\">\",\"/A\"\r\n"));
    start().show();
    EXPECT_TRUE(form->close());
}

TEST_F(MainWindowTest, TheShippedTagTableLoadsCleanly)
{
    // QFile::copy does not overwrite, so the fixture's file has to be removed first or the copy
    // would fail.
    QFile::remove(path("Html.Tag"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAGWRIGHT_SOURCE_DIR "/data/Html.Tag"), path("Html.Tag")));
    MainWindow& f = start();
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_EQ(f.tagTable().colCount(), 4);
    // A lower limit, not an exact count, so that rows can be added to the shipped table without
    // touching this test.
    EXPECT_GT(f.tagTable().rowCount(), 200);
    EXPECT_TRUE(f.editor()->reserveWordList().contains("table"));
    EXPECT_TRUE(f.editor()->reserveWordList().contains("href"));
}

// The caption stays the design's; the status bar shows at a glance whether
// there is something to save, after an edit and after saving.
TEST_F(MainWindowTest, TheStatusBarMarksAModifiedDocument)
{
    // page.html does not exist, so the window starts with an empty document under that name. That
    // is enough for save() below to write it without a dialog.
    MainWindow& f = start({path("page.html")});
    StatusBar* bar = named<StatusBar>(f, "StatusBar");
    EXPECT_EQ(bar->panelText(4), "");
    type("x");
    // Lets pending events run before the panel is read after an edit. After save() the panel is
    // read at once, so saving has to update it directly.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->panelText(4), "変更");
    EXPECT_EQ(f.windowTitle(), f.fileName() + " - Tagwright");
    ASSERT_TRUE(f.save());
    EXPECT_EQ(bar->panelText(4), "");
    // Undoing past the save makes the text differ from the file again, so the mark must return
    // even though the user typed nothing new.
    f.editor()->undo();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->panelText(4), "変更");
}
