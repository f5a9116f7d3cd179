/*
 * Runs the options dialog against a bare editor and options record, without a main window. A test
 * calls open() first, which builds the edited state and a dialog pointing into it; ok() or
 * cancel() then shows the dialog modal, lets a lambda work the controls, and closes it with the
 * matching button. Values travel from the state into the controls before the dialog is shown, and
 * back only after OK. The tests therefore check controls inside the lambda and the editor, options
 * and extension file after it. One dialog object serves repeated openings within a test.
 */
#include "options/OptionsDialog.h"

#include "common/ShiftJis.h"
#include "editor/Editor.h"
#include "options/ExtensionFile.h"
#include "options/OptionDriver.h"
#include "options/Options.h"
#include "options/Settings.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <climits>
#include <memory>

using namespace tw;
using tw::test::kBuiltInFile;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

using List = QList<QByteArray>;

// What the dialog edits, standing alone: an editor, an options record, a
// print font and an extension file, set as the program starts them.
struct Edited {
    std::unique_ptr<Editor> ownedEditor = std::make_unique<Editor>();
    // Members are initialised in the order they are declared, so ownedEditor has to stay above
    // this line.
    Editor* editor = ownedEditor.get();
    Options option;
    QFont printFont;
    QColor printFontColor;
    QString extensionFileName;
};

// The dialog on its own, run the way the options command runs it.
class OptionDialog : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::OptionUi optionUi;
    std::unique_ptr<Edited> state;
    // The dialog is given pointers into *state and to optionUi, so it must not outlive either of
    // them.
    std::unique_ptr<OptionsDialog> owned;
    OptionsDialog* dlg = nullptr;
    // The driver keeps a reference to dlg, not its value: dlg is still null here, and the dialog
    // that open() assigns later is the one the driver works.
    test::OptionDriver driver{optionUi, dlg};

    void TearDown() override
    {
        // The dialog goes first, while the state and the scripted answers it points to still
        // exist.
        owned.reset();
        EXPECT_TRUE(optionUi.allAnswersUsed()) << "scripted answers left over";
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString extFile() const { return path("tagwright.ext"); }

    // Builds the state and the dialog, and must come before ok() or cancel(), which use dlg. The
    // returned reference stays good until the next open() or the end of the test, so a test can
    // change values between openings and see them picked up.
    Edited& open()
    {
        state = std::make_unique<Edited>();
        Edited& e = *state;
        // The settings' defaults, as the program puts them on its editor.
        const Settings defaults;
        e.editor->setCaretFree(defaults.caretFree);
        // The setting and the editor's flag are opposites: stopping at the line end means not
        // moving on to the next line.
        e.editor->setCaretNextLine(!defaults.caretEndStop);
        e.editor->setTabSpaceCount(defaults.tabWidth);
        QFont font = e.editor->font();
        font.setFamily(defaults.editFontName);
        font.setPointSize(defaults.editFontSize);
        e.editor->setEditorFont(font);
        e.editor->wrapOption().setWrapByte(e.option.wrapWidth);
        e.printFont = e.editor->font();
        e.printFontColor = e.editor->fontColor();
        // Only the name is set. Unless a test writes the file, the dialog starts from the six
        // built-in extensions.
        e.extensionFileName = extFile();
        OptionsContext context;
        context.ui = &optionUi;
        context.editor = e.editor;
        context.option = &e.option;
        context.printFont = &e.printFont;
        context.printFontColor = &e.printFontColor;
        context.extensionFileName = e.extensionFileName;
        owned = std::make_unique<OptionsDialog>(context);
        dlg = owned.get();
        return e;
    }

    // Follows the order of the real command. loadValues() must run before exec(), since the dialog
    // object is reused and would otherwise show what the last opening left in its controls;
    // applyValues() runs only when exec() reports OK. The driver queues `inside` beforehand, and
    // it runs once the modal loop of exec() is turning.
    void runOptions(const std::function<void()>& inside, bool ok)
    {
        driver.run(
            [this] {
                dlg->loadValues();
                if (dlg->exec() == QDialog::Accepted)
                    dlg->applyValues();
            },
            inside, ok);
    }
    void ok(const std::function<void()>& inside = [] {}) { runOptions(inside, true); }
    void cancel(const std::function<void()>& inside) { runOptions(inside, false); }
    QStringList listTexts() const { return driver.listTexts(); }
    void typeInto(QLineEdit* edit, const QString& text) { test::OptionDriver::typeInto(edit, text); }
    void changeEverything() { driver.changeEverything(); }
};

} // namespace

// ---- Filling ----

TEST_F(OptionDialog, ShowsTheSettingsInForceEachTimeItOpens)
{
    Edited& f = open();
    EXPECT_EQ(dlg->pgOption->currentWidget(), dlg->shEditor);

    f.editor->setColor(QColor(10, 20, 30));
    f.editor->setCaretFree(true);
    f.editor->setCaretNextLine(false);
    f.editor->setTabSpaceCount(4);
    f.option.wrapWidth = 300;
    f.printFont = QFont(QStringLiteral("Printer"), 11);
    // The margins take the whole int range, negatives included, so a spin box with a narrower
    // range would clamp these values and fail the checks below.
    f.option.upperMargin = -7;
    f.option.leftMargin = INT_MAX;
    f.option.lineMargin = INT_MIN;
    f.option.printRowMax = 41;
    f.option.printColMax = 81;
    f.option.sendToNewInstance = true;
    f.option.viewerWrapsAtWindow = false;
    f.option.viewerWrapColumn = 120;
    f.option.viewerFontName = QStringLiteral("Viewer");
    f.option.viewerFontSize = 13;
    f.option.defaultEncoding = FileEncoding::EucJp;
    // Written unsorted and with bare LF ends; the list box is expected to show .c before .txt.
    writeFile(extFile(), ".txt\n.c\n");

    ok([&] {
        EXPECT_EQ(dlg->memSample->palette().color(QPalette::Base), QColor(10, 20, 30));
        EXPECT_EQ(dlg->memSample->font(), f.editor->font());
        EXPECT_EQ(dlg->memSample->toPlainText(),
                  QStringLiteral("カラー設定\n\nABCDEFG\nＡＢＣＤＥＦＧ\n1234567890\n１２３４５６７８９０"));
        // Both boxes are checked here, although clicking one would clear or block the other:
        // loading shows the state in force and does not apply that rule.
        EXPECT_TRUE(dlg->chFCursol->isChecked());
        EXPECT_TRUE(dlg->chCurEnd->isChecked());
        EXPECT_EQ(dlg->spnTab->value(), 4);
        EXPECT_EQ(dlg->spnMojiMax->value(), 300);
        EXPECT_EQ(dlg->edPFont->text(), QStringLiteral("Printer"));
        EXPECT_EQ(dlg->spnPFontSize->value(), 11);
        EXPECT_TRUE(dlg->edPFont->isReadOnly());
        EXPECT_EQ(dlg->spnUpperMargin->value(), -7);
        EXPECT_EQ(dlg->spnLeftMargin->value(), INT_MAX);
        EXPECT_EQ(dlg->spnLineMargin->value(), INT_MIN);
        EXPECT_EQ(dlg->spnRowMax->value(), 41);
        EXPECT_EQ(dlg->spnColMax->value(), 81);
        EXPECT_FALSE(dlg->chPrintFileName->isEnabled());
        EXPECT_FALSE(dlg->chPrintPageNo->isEnabled());
        EXPECT_TRUE(dlg->chNewTagwright->isChecked());
        EXPECT_TRUE(dlg->rbMaxCol->isChecked());
        EXPECT_EQ(dlg->edNum->text(), QStringLiteral("120"));
        EXPECT_EQ(dlg->trackBar->value(), 120);
        EXPECT_EQ(dlg->edVFont->text(), QStringLiteral("Viewer"));
        EXPECT_EQ(dlg->spnVFontSize->value(), 13);
        EXPECT_EQ(dlg->cbDefaultEncoding->currentText(), QStringLiteral("EUC-JP"));
        EXPECT_EQ(listTexts(), (QStringList{".c", ".txt"}));
    });
}

// ---- OK and Cancel ----

TEST_F(OptionDialog, OkAppliesEveryValue)
{
    Edited& f = open();
    ok([&] {
        changeEverything();
        // These two replace the 2 and 5 that changeEverything() entered, to carry the ends of the
        // int range through to the options.
        dlg->spnLeftMargin->setValue(INT_MIN);
        dlg->spnColMax->setValue(INT_MAX);
    });
    const QColor chosen(1, 2, 3);
    EXPECT_EQ(f.editor->font().family(), QStringLiteral("Courier"));
    EXPECT_EQ(f.editor->font().pointSize(), 15);
    EXPECT_EQ(f.editor->fontColor(), chosen);
    EXPECT_EQ(f.editor->color(), chosen);
    // The coloured tag words stand on the new background too.
    EXPECT_EQ(f.editor->reserveBkColor(), chosen);
    EXPECT_TRUE(f.editor->caretFree());
    // Nobody clicked chCurEnd. Checking the free caret cleared it, and a cleared stop means the
    // caret moves on to the next line.
    EXPECT_TRUE(f.editor->caretNextLine());
    EXPECT_EQ(f.editor->tabSpaceCount(), 4);
    EXPECT_EQ(f.printFont.family(), QStringLiteral("Courier"));
    EXPECT_EQ(f.printFont.pointSize(), 15);
    // The scripted font dialog never writes to the colour it is handed, so this value can only
    // have come through the colour dialog.
    EXPECT_EQ(f.printFontColor, chosen);
    EXPECT_EQ(f.option.upperMargin, 1);
    EXPECT_EQ(f.option.leftMargin, INT_MIN);
    EXPECT_EQ(f.option.lineMargin, 3);
    EXPECT_EQ(f.option.printRowMax, 4);
    EXPECT_EQ(f.option.printColMax, INT_MAX);
    EXPECT_EQ(f.option.wrapWidth, 100);
    EXPECT_EQ(f.editor->wrapOption().wrapByte(), 100);
    EXPECT_TRUE(f.option.sendToNewInstance);
    EXPECT_FALSE(f.option.viewerWrapsAtWindow);
    // changeEverything() moved the track bar to 40, and the column follows it.
    EXPECT_EQ(f.option.viewerWrapColumn, 40);
    EXPECT_EQ(f.option.viewerFontName, QStringLiteral("Mono"));
    EXPECT_EQ(f.option.viewerFontSize, 20);
    EXPECT_EQ(f.option.defaultEncoding, FileEncoding::Utf8);
    EXPECT_EQ(f.editor->model().defaultEncoding(), FileEncoding::Utf8);
    // No file existed, so the built-in list was loaded; the typed md became .md and went in
    // between .html and .pas.
    EXPECT_EQ(readAll(extFile()), ".c\r\n.h\r\n.htm\r\n.html\r\n.md\r\n.pas\r\n.txt\r\n");
}

TEST_F(OptionDialog, TabWidthIsWhatTheEditorKeepsAndReopeningShowsIt)
{
    Edited& f = open();
    // The editor may keep another width than the one typed: 12 becomes 8, and both 3 and 0 become
    // 2. Reopening must show the editor's value, which is why each case opens the dialog a second
    // time and cancels it.
    struct Case {
        int typed;
        int inForce;
    };
    for (const Case c : {Case{12, 8}, Case{3, 2}, Case{0, 2}, Case{6, 6}}) {
        ok([&] { dlg->spnTab->setValue(c.typed); });
        EXPECT_EQ(f.editor->tabSpaceCount(), c.inForce) << c.typed;
        cancel([&] { EXPECT_EQ(dlg->spnTab->value(), c.inForce) << c.typed; });
    }
}

TEST_F(OptionDialog, SpinBoxTextThatIsNoNumberCountsAsZero)
{
    Edited& f = open();
    ok([&] {
        auto* edit = dlg->spnUpperMargin->findChild<QLineEdit*>();
        // A failed ASSERT leaves only this lambda. The driver still clicks OK afterwards, so the
        // dialog closes and the test does not hang.
        ASSERT_NE(edit, nullptr);
        edit->clear();
        EXPECT_EQ(OptionsDialog::spinNumber(dlg->spnUpperMargin), 0);
    });
    EXPECT_EQ(f.option.upperMargin, 0);
}

// ---- While open ----

TEST_F(OptionDialog, FreeCaretAndStopAtLineEndExcludeEachOther)
{
    open();
    ok([&] {
        ASSERT_FALSE(dlg->chFCursol->isChecked());
        ASSERT_TRUE(dlg->chCurEnd->isChecked());
        dlg->chFCursol->click();
        EXPECT_TRUE(dlg->chFCursol->isChecked());
        EXPECT_FALSE(dlg->chCurEnd->isChecked());
        // While the free caret is on, a click on the stop has no lasting effect: the box is still
        // clear afterwards.
        dlg->chCurEnd->click();
        EXPECT_FALSE(dlg->chCurEnd->isChecked());
        // Clearing the free caret lets the stop be checked again.
        dlg->chFCursol->click();
        dlg->chCurEnd->click();
        EXPECT_TRUE(dlg->chCurEnd->isChecked());
    });
    EXPECT_FALSE(state->editor->caretFree());
    // False because the stop ended up checked; the two are opposites.
    EXPECT_FALSE(state->editor->caretNextLine());
}

TEST_F(OptionDialog, WrapFieldAndTrackBarKeepInStep)
{
    Edited& f = open();
    ok([&] {
        ASSERT_EQ(dlg->trackBar->value(), 80);
        struct Case {
            QString typed;
            int bar;
            QString shown;
        };
        // The order of the cases matters, since each starts from the bar position the one before
        // left. The first 300 moves the bar to its end at 255 and the second cannot move it, yet
        // the text is corrected both times. Text that is no number counts as 80: the first abc
        // moves the bar from 255 and the field is rewritten, while the second finds the bar at 80
        // and stays as typed. 0 and -5 are both raised to 1.
        const Case cases[] = {
            {"300", 255, "255"}, {"300", 255, "255"}, // the bar already at its end
            {"abc", 80, "80"},   {"abc", 80, "abc"},  // the bar already at 80: nothing to show
            {"0", 1, "1"},       {"-5", 1, "1"},      {"120", 120, "120"},
        };
        // Typed a key at a time, each text in between counts.
        typeInto(dlg->edNum, QStringLiteral("30"));
        // The field passed through 3 on the way to 30, and moving the bar at that point must not
        // disturb the typing.
        EXPECT_EQ(dlg->trackBar->value(), 30);
        // Whole texts, as pasted.
        for (const Case& c : cases) {
            dlg->edNum->setText(c.typed);
            EXPECT_EQ(dlg->trackBar->value(), c.bar) << c.typed.toStdString();
            EXPECT_EQ(dlg->edNum->text(), c.shown) << c.typed.toStdString();
        }
        dlg->trackBar->setValue(7);
        EXPECT_EQ(dlg->edNum->text(), QStringLiteral("7"));
        dlg->edNum->setText(QStringLiteral("zz"));
    });
    // The bar stood at 7 before zz was entered. Text that is no number falls back to 80, not to
    // the last good value, and that is what OK stores.
    EXPECT_EQ(f.option.viewerWrapColumn, 80);
}

TEST_F(OptionDialog, FontAndColourButtonsChangeOnlyTheWorkingCopies)
{
    Edited& f = open();
    f.option.viewerFontName = QStringLiteral("ViewerFont");
    f.option.viewerFontSize = 14;
    const QColor background = f.editor->color();
    cancel([&] {
        // Cancelled dialogs change nothing.
        dlg->btnFont->click();
        dlg->btnBak->click();
        EXPECT_EQ(dlg->memSample->font(), f.editor->font());
        EXPECT_EQ(dlg->memSample->palette().color(QPalette::Base), background);
        // Both buttons were clicked but only one colour was asked for: a cancelled font dialog is
        // not followed by a colour dialog.
        ASSERT_EQ(optionUi.coloursOffered.size(), 1);
        EXPECT_EQ(optionUi.coloursOffered[0], background);

        optionUi.font = QFont(QStringLiteral("Chosen"), 17);
        optionUi.colour = QColor(Qt::red);
        dlg->btnFont->click();
        EXPECT_EQ(dlg->memSample->font().family(), QStringLiteral("Chosen"));
        // The scripted font dialog sets no colour, so the red text shows that btnFont also went
        // through the colour dialog.
        EXPECT_EQ(dlg->memSample->palette().color(QPalette::Text), QColor(Qt::red));
        dlg->btnBak->click();
        EXPECT_EQ(dlg->memSample->palette().color(QPalette::Base), QColor(Qt::red));
        // The next font dialog starts from the working font.
        dlg->btnFont->click();
        EXPECT_EQ(optionUi.fontsOffered.last().family(), QStringLiteral("Chosen"));

        dlg->btnPFont->click();
        EXPECT_EQ(dlg->edPFont->text(), QStringLiteral("Chosen"));
        EXPECT_EQ(dlg->spnPFontSize->value(), 17);

        dlg->btnVFont->click();
        // The viewer's dialog starts from the viewer's own font, not from the font just chosen for
        // the editor and the printer.
        EXPECT_EQ(optionUi.fontsOffered.last().family(), QStringLiteral("ViewerFont"));
        EXPECT_EQ(optionUi.fontsOffered.last().pointSize(), 14);
        EXPECT_EQ(dlg->edVFont->text(), QStringLiteral("Chosen"));
        EXPECT_EQ(dlg->spnVFontSize->value(), 17);
    });
}

// ---- The extension list ----

TEST_F(OptionDialog, AddPutsADotInFrontAndKeepsTheListSorted)
{
    open();
    writeFile(extFile(), ".txt\r\n.c\r\n");
    ok([&] {
        // The last text is the UTF-8 form of テ, which the file must hold as the Shift-JIS bytes
        // 0x83 0x65. The empty text adds nothing, so five clicks add four entries; txt and .txt
        // give the same entry, and duplicates are kept beside the one from the file.
        for (const char* typed : {"txt", ".txt", "", "A", "\xE3\x83\x86"}) {
            dlg->edExt->setText(QString::fromUtf8(typed));
            dlg->btnAdd->click();
        }
        EXPECT_EQ(listTexts(), (QStringList{".A", ".c", ".txt", ".txt", ".txt", ".テ"}));
    });
    EXPECT_EQ(readAll(extFile()), QByteArray(".A\r\n.c\r\n.txt\r\n.txt\r\n.txt\r\n.\x83\x65\r\n"));
}

// A long list goes into the list box in one insertion (one at a time made
// opening quadratic), sorted, and back to the file unchanged.
TEST_F(OptionDialog, ALongExtensionListIsShownInOneInsertionSortedAndKept)
{
    open();
    QList<QByteArray> entries;
    // 7919 shares no factor with 1000, so each run of 1000 steps gives every number from 0 to 999
    // once, out of order: i = 1 gives .E919 and i = 2 gives .e838. Over 3000 steps each entry
    // comes up three times, which mixes duplicates and both cases into the list.
    for (int i = 0; i < 3000; ++i)
        entries << (i % 2 ? ".E" : ".e") + QByteArray::number((i * 7919) % 1000);
    entries << ".\x83\x65"
            << ".\xff"; // a Shift-JIS letter and a byte no character has
    writeFile(extFile(), entries.join("\r\n") + "\r\n");
    QList<QByteArray> sorted = entries;
    // Sorted with the program's own comparison, so this test checks that the dialog follows that
    // order; the order itself is tested with the extension file.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QByteArray& a, const QByteArray& b) { return extensionLess(a, b); });

    // The spy has to exist before ok(), because the list is filled by loadValues(), before the
    // lambda runs.
    QSignalSpy inserts(dlg->lbExt->model(), &QAbstractItemModel::rowsInserted);
    ok([&] {
        EXPECT_EQ(inserts.count(), 1);
        ASSERT_EQ(dlg->lbExt->count(), sorted.size());
        EXPECT_EQ(dlg->lbExt->item(0)->text(), sjis::toUnicode(sorted.first()));
        EXPECT_EQ(dlg->lbExt->item(2999)->text(), sjis::toUnicode(sorted[2999]));
    });
    // Nothing was edited, yet OK writes the list in sorted order. The 0xff entry must come back as
    // that same byte.
    EXPECT_EQ(readAll(extFile()), sorted.join("\r\n") + "\r\n");
}

TEST_F(OptionDialog, DeleteRemovesTheSelectedEntryOnlyAndClickCopiesIt)
{
    open();
    ok([&] {
        // The list's page is brought to the front so that the item has a place on screen for the
        // mouse click below.
        dlg->pgOption->setCurrentWidget(dlg->shGroup);
        dlg->btnDel->click(); // none selected
        EXPECT_EQ(dlg->lbExt->count(), 6);

        // Row 2 of the built-in list is .htm.
        QListWidgetItem* htm = dlg->lbExt->item(2);
        const QRect r = dlg->lbExt->visualItemRect(htm);
        QTest::mouseClick(dlg->lbExt->viewport(), Qt::LeftButton, {}, r.center());
        EXPECT_EQ(dlg->edExt->text(), QStringLiteral(".htm"));
        dlg->btnDel->click();
        EXPECT_EQ(listTexts(), (QStringList{".c", ".h", ".html", ".pas", ".txt"}));
        // The selection went with the entry: a second click deletes nothing.
        dlg->btnDel->click();
        EXPECT_EQ(dlg->lbExt->count(), 5);
    });
    EXPECT_EQ(readAll(extFile()), QByteArray(".c\r\n.h\r\n.html\r\n.pas\r\n.txt\r\n"));
}

TEST_F(OptionDialog, ExtensionFileThatCannotBeWrittenIsReportedAndTheOtherValuesApply)
{
    Edited& f = open();
    writeFile(extFile(), ".c\r\n");
    // Nothing else is written while the dialog is open.
    {
        // Even .c with its CRLF takes 4 bytes, so no list fits in 3. The limit spans the whole of
        // ok(), because the file is written by applyValues() after the dialog has closed.
        tw::test::FileSizeLimit limit(3);
        ok([&] {
            dlg->edExt->setText(QStringLiteral("html"));
            dlg->btnAdd->click();
            dlg->spnMojiMax->setValue(60);
        });
    }
    ASSERT_EQ(optionUi.errors.size(), 1);
    EXPECT_TRUE(optionUi.errors[0].contains(extFile())) << optionUi.errors[0].toStdString();
    EXPECT_EQ(readAll(extFile()), QByteArray(".c\r\n"));
    // The failed write is reported but does not stop the remaining values from being applied.
    EXPECT_EQ(f.option.wrapWidth, 60);
    EXPECT_EQ(f.editor->wrapOption().wrapByte(), 60);
}

TEST_F(OptionDialog, UnreadableExtensionFileIsReportedAndNotReplacedUnlessTheListIsEdited)
{
    open();
    // A folder under the file's name can be neither read nor replaced as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("tagwright.ext"));
    ok([&] { EXPECT_EQ(listTexts(), (QStringList{".c", ".h", ".htm", ".html", ".pas", ".txt"})); });
    // The one error comes from loading. OK with an untouched list made no attempt to write, or the
    // folder would have caused another.
    ASSERT_EQ(optionUi.errors.size(), 1);
    EXPECT_TRUE(optionUi.errors[0].contains(extFile()));

    // Edited, the list is written, and the folder refuses it: a second report.
    ok([&] {
        dlg->edExt->setText(QStringLiteral("md"));
        dlg->btnAdd->click();
    });
    // One error from the first opening, one from loading again at the second, and one from the
    // write that the added entry caused.
    EXPECT_EQ(optionUi.errors.size(), 3);
    EXPECT_TRUE(QFileInfo(extFile()).isDir());
}
