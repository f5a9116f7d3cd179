// The options dialog as the main window's command opens it: what OK and
// Cancel leave in the settings file the window writes.

#include "options/OptionsDialog.h"

#include "app/AppWindows.h"
#include "app/MainWindowFixture.h"
#include "editor/Editor.h"
#include "options/OptionDriver.h"

#include <QFile>
#include <QPlainTextEdit>

using namespace tw;
using tw::test::kBuiltInFile;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

// Runs the dialog through the main window's own command, so loading and applying are the window's
// work here and the results can be read from its settings file. open() must come first in each
// test.
class OptionsCommand : public test::MainWindowFixture {
protected:
    test::OptionUi optionUi;
    OptionsDialog* dlg = nullptr;
    test::OptionDriver driver{optionUi, dlg};

    // Overriding TearDown() replaces the fixture's own, so that one has to be called here as well.
    void TearDown() override
    {
        EXPECT_TRUE(optionUi.allAnswersUsed()) << "scripted answers left over";
        MainWindowFixture::TearDown();
    }

    QString extFile() const { return path("tagwright.ext"); }

    MainWindow& open()
    {
        AppContext context;
        context.ui = &optionUi;
        context.iniFileName = ini();
        context.dataFolders = QStringList{}; // never an installed copy
        context.searchStoreFileName = path("search.ini");
        form = std::make_unique<MainWindow>(context);
        // The window is the dialog's Qt parent and deletes it, so dlg is a plain pointer and must
        // not be deleted or used once form is gone.
        dlg = new OptionsDialog(form->optionsContext(), form.get());
        MainWindow::Windows windows;
        windows.options = dlg;
        form->setWindows(windows);
        return *form;
    }

    void runOptions(const std::function<void()>& inside, bool ok)
    {
        // Only the command is called: unlike the test of the dialog alone, nothing here calls
        // loadValues() or applyValues().
        driver.run([this] { form->editOptions(); }, inside, ok);
    }
    void ok(const std::function<void()>& inside = [] {}) { runOptions(inside, true); }
    void cancel(const std::function<void()>& inside) { runOptions(inside, false); }
    QStringList listTexts() const { return driver.listTexts(); }
    void changeEverything() { driver.changeEverything(); }

    // Everything but the window's position, which the platform may nudge
    // once the window system has placed it.
    QByteArray settingsAsWritten()
    {
        // With the old file removed, the bytes read back come from this save alone. Two results
        // can then be compared whole to show that no setting changed.
        QFile::remove(ini());
        form->saveSettings();
        const QByteArray all = readAll(ini());
        return all.mid(all.indexOf("[Editor]"));
    }
};

} // namespace

TEST_F(OptionsCommand, OkWithoutTouchingAnythingChangesNoSettingAndWritesTheBuiltInList)
{
    open();
    const QByteArray before = settingsAsWritten();
    ASSERT_FALSE(QFile::exists(extFile()));
    ok([&] { EXPECT_EQ(listTexts(), (QStringList{".c", ".h", ".htm", ".html", ".pas", ".txt"})); });
    EXPECT_EQ(settingsAsWritten(), before);
    // The file did not exist before: OK creates it from the built-in list even though nothing was
    // edited.
    EXPECT_EQ(readAll(extFile()), kBuiltInFile);
    EXPECT_TRUE(optionUi.errors.isEmpty());
}

TEST_F(OptionsCommand, MainCommandDoesNothingWithoutTheDialog)
{
    open();
    // The dialog still exists as a child of the window, but the window no longer has a pointer to
    // it, and the command must cope with that.
    form->setWindows({});
    form->editOptions();
    EXPECT_FALSE(QFile::exists(extFile()));
}

TEST_F(OptionsCommand, CancelAfterChangingEverythingLeavesEditorSettingsAndExtensionFileAlone)
{
    MainWindow& f = open();
    // Unsorted, with a bare LF and no end after the last entry, so any rewrite by the dialog would
    // change these bytes.
    writeFile(extFile(), ".txt\n.c");
    const QByteArray before = settingsAsWritten();
    const QFont editorFont = f.editor()->font();
    const QFont printFont = f.printFont();

    cancel([&] { changeEverything(); });

    EXPECT_EQ(settingsAsWritten(), before);
    EXPECT_EQ(f.editor()->font(), editorFont);
    EXPECT_EQ(f.printFont(), printFont);
    // changeEverything() had entered 100.
    EXPECT_EQ(f.editor()->wrapOption().wrapByte(), 80);
    EXPECT_EQ(readAll(extFile()), QByteArray(".txt\n.c"));

    // The next opening shows the values in force again, on the page left open.
    optionUi.font.reset();
    optionUi.colour.reset();
    cancel([&] {
        // changeEverything() ended on this page. The page survives a cancel, while the values are
        // loaded afresh.
        EXPECT_EQ(dlg->pgOption->currentWidget(), dlg->shGroup);
        EXPECT_EQ(dlg->memSample->font(), editorFont);
        EXPECT_EQ(dlg->memSample->palette().color(QPalette::Base), f.editor()->color());
        EXPECT_FALSE(dlg->chFCursol->isChecked());
        EXPECT_TRUE(dlg->chCurEnd->isChecked());
        EXPECT_EQ(dlg->spnTab->value(), 8);
        EXPECT_EQ(dlg->spnMojiMax->value(), 80);
        EXPECT_EQ(dlg->edPFont->text(), printFont.family());
        EXPECT_EQ(dlg->spnUpperMargin->value(), 10);
        EXPECT_FALSE(dlg->chNewTagwright->isChecked());
        EXPECT_TRUE(dlg->rbLeftReturn->isChecked());
        EXPECT_EQ(dlg->trackBar->value(), 80);
        EXPECT_EQ(dlg->edVFont->text(), QStringLiteral("FixedSys"));
        EXPECT_EQ(dlg->spnVFontSize->value(), 9);
        // The .md added before the cancel is gone: the list was read from the file again and
        // sorted for display only.
        EXPECT_EQ(listTexts(), (QStringList{".c", ".txt"}));
        EXPECT_TRUE(dlg->edExt->text().isEmpty());
    });
}

TEST_F(OptionsCommand, WrapWidthBelowTheEditorsLimitIsKeptAsTyped)
{
    MainWindow& f = open();
    ok([&] { dlg->spnMojiMax->setValue(10); });
    // The same 10 ends up as two values: the editor raises it to its minimum of 20, while the
    // options and the settings file keep the 10 that was typed. Reading the width back from the
    // editor when saving would lose it.
    EXPECT_EQ(f.editor()->wrapOption().wrapByte(), 20);
    EXPECT_EQ(f.options().wrapWidth, 10);
    EXPECT_TRUE(settingsAsWritten().contains("MojiMax=10\r\n"));
}
