/*
 * Tests the HTML options dialog and the browser view on real tag files in a temporary folder,
 * while scripted answers stand in for message boxes and for file, font and colour dialogs. One
 * fixture offers two set-ups: startAlone hands the dialog a bare editor, table and settings, and
 * start builds a main window so that its command, questions and saves take part. The accessors for
 * table, editor and tag file name read from whichever was built, so the same checks serve both.
 * Answers must be queued in ui before the step that asks, and TearDown fails a test that leaves
 * some over.
 */
#include "tags/HtmlOptionsDialog.h"

#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "app/QtUiServices.h"
#include "editor/Editor.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"
#include "tags/CsvFile.h"
#include "tags/TagContext.h"
#include "tags/TagListWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>

using namespace tw;
using tw::test::readAll;
using tw::test::ScriptedUi;
using tw::test::writeFile;

namespace {

// The scripted answers, plus a font and colour dialog, and (when asked) a
// real process start.
class HtmlUi : public ScriptedUi {
public:
    std::optional<QFont> font;    // the font dialog's answer; none cancels
    std::optional<QColor> colour; // the colour dialog's answer; none cancels
    // While false, startDetached records the call and reports success without running anything.
    bool reallyStart = false;
    QtUiServices real;

    bool chooseFont(QWidget*, QFont& f, QColor&) override
    {
        // The answer is a plain field, not a queue: it stays set for further font dialogs, and
        // allAnswersUsed does not notice if it was not asked for. The colour argument is left as
        // it came, so a test that wants a new colour sets the colour field too.
        if (!font)
            return false;
        f = *font;
        return true;
    }
    bool chooseColor(QWidget*, QColor& c) override
    {
        if (!colour)
            return false;
        c = *colour;
        return true;
    }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        // Called only for its record in started, which the tests read; its own result is dropped
        // in favour of the line below.
        ScriptedUi::startDetached(program, arguments);
        return reallyStart ? real.startDetached(program, arguments) : true;
    }
};

using Row = QStringList;

class HtmlDialog : public ::testing::Test {
protected:
    QTemporaryDir dir;
    HtmlUi ui;
    // Set by startForm and start, null after startAlone. The helpers below test it to tell the two
    // set-ups apart.
    std::unique_ptr<MainWindow> form;
    // What the dialog is handed when it is built without a main window.
    struct DocumentSide {
        QWidget window;
        // Created with window as its Qt parent, which deletes it, so no one else may.
        Editor* editor = nullptr;
        CsvFile table;
        // A relative name; it means the file in the temporary folder because SetUp makes that the
        // current folder.
        QString tagFileName = QStringLiteral("Html.Tag");
        BrowserSettings browser;
        FileDialogState tableDialog;
    };
    // The dialog's context holds pointers into this struct, so it must outlive dlg.
    std::unique_ptr<DocumentSide> alone;
    std::unique_ptr<HtmlOptionsDialog> dlg;
    QString savedCwd;

    void SetUp() override
    {
        // Sends Qt's standard locations to test folders, so a run neither reads nor changes the
        // user's own settings there.
        QStandardPaths::setTestModeEnabled(true);
        savedCwd = QDir::currentPath();
        // Relative names such as "Html.Tag" and "a.html" now resolve inside the temporary folder.
        QDir::setCurrent(dir.path());
        // Loaded in this order, sorted at start-up: B, IMG, P.
        writeFile(path("Html.Tag"),
                  "\"IMG\",\"<\",\">\",\"\"\r\n"
                  "\"B\",\"<\",\">\",\"/B\"\r\n"
                  "\"P\",\"<\",\">\",\"/P\"\r\n");
    }
    void TearDown() override
    {
        // Step out of the temporary folder first: dir removes it when the fixture is destroyed,
        // and some platforms refuse to remove a current folder.
        QDir::setCurrent(savedCwd);
        // The dialog goes before the editor and table it points to, whichever of the two owners
        // below holds them.
        dlg.reset();
        alone.reset();
        form.reset();
        EXPECT_TRUE(ui.allAnswersUsed()) << "scripted answers left over";
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Gives null when the form has no action of that name, and the callers use the result
    // unchecked.
    QAction* action(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }

    MainWindow& startForm()
    {
        AppContext context;
        context.ui = &ui;
        context.iniFileName = path("tagwright.ini");
        context.dataFolders = QStringList{}; // never an installed copy
        form = std::make_unique<MainWindow>(context);
        return *form;
    }
    HtmlOptionsDialog& makeDialog()
    {
        // The fixture owns the dialog, and the main window receives a plain pointer through
        // setWindows. Without that step editHtmlOptions has no dialog to run and does nothing.
        dlg.reset(createHtmlDialog(*form, nullptr));
        MainWindow::Windows windows;
        windows.htmlOptions = dlg.get();
        form->setWindows(windows);
        return *dlg;
    }
    // The dialog as the HTML options command shows it, for the tests of that
    // command and of what the main window's table questions and saves do.
    HtmlOptionsDialog& start()
    {
        startForm();
        return makeDialog();
    }
    // The dialog alone, handed the tag table as the program loads it at
    // start-up (sorted) and the browser settings in effect; nothing here
    // changes the table before asking.
    HtmlOptionsDialog& startAlone(const BrowserSettings& browser = {})
    {
        alone = std::make_unique<DocumentSide>();
        alone->browser = browser;
        alone->editor = new Editor(&alone->window);
        // The tag words' font in points, as the program's editor has it.
        alone->editor->setReserveWordFont(QFont(QStringLiteral("Monospace"), 9));
        // With the file removed beforehand, the table stays without rows or columns, which is the
        // state the test of a table without columns needs.
        if (QFileInfo::exists(path("Html.Tag"))) {
            alone->table.loadFromFile(path("Html.Tag"));
            // Sort keys count columns from 1, so this sorts by tag name and turns IMG, B, P into
            // B, IMG, P. The column argument of cell() counts from 0.
            alone->table.sort({1});
        }
        TagContext context;
        context.ui = &ui;
        context.editor = alone->editor;
        context.table = &alone->table;
        context.tagFileName = &alone->tagFileName;
        context.tableDialog = &alone->tableDialog;
        // This callback and the next turn an unexpected question or save into a test failure.
        // Tests that open or save over a changed table therefore use start(), where the main
        // window supplies the real ones.
        context.confirmSaveTable = [] {
            ADD_FAILURE() << "asked to save a table that was not changed";
            return MsgAnswer::Abort;
        };
        context.saveTableAs = [] {
            ADD_FAILURE() << "the table was saved";
            return QString();
        };
        // The settings are fetched through a function that reads alone->browser at the time of
        // each call, not a copy made here.
        dlg = std::make_unique<HtmlOptionsDialog>(context, [this] { return alone->browser; });
        return *dlg;
    }
    // The document side the dialog works on, whichever way it was built.
    CsvFile& table() const { return form ? form->tagTable() : alone->table; }
    // One of the set-ups must have run first: with neither, form and alone are both null and this
    // would dereference a null pointer.
    Editor* editor() const { return form ? form->editor() : alone->editor; }
    QString tagFileName() const { return form ? form->tagFileName() : alone->tagFileName; }

    Row listRow(int row) const
    {
        Row texts;
        for (int col = 0; col < 4; ++col) {
            const QTableWidgetItem* item = dlg->lstHtml->item(row, col);
            texts << (item ? item->text() : QStringLiteral("<none>"));
        }
        return texts;
    }
    QList<Row> listRows() const
    {
        QList<Row> rows;
        for (int r = 0; r < dlg->lstHtml->rowCount(); ++r)
            rows << listRow(r);
        return rows;
    }
    // Rows are as wide as the table, while listRow always gives four texts. The two lists can be
    // compared directly only when the table has four columns.
    QList<Row> tableRows() const
    {
        QList<Row> rows;
        for (int r = 0; r < table().rowCount(); ++r) {
            Row texts;
            for (int c = 0; c < table().colCount(); ++c)
                texts << QString::fromLatin1(table().cell(c, r));
            rows << texts;
        }
        return rows;
    }
    // A mouse click on the row, as the user makes it.
    void clickRow(int row)
    {
        // The list must be on screen, since a row that is not laid out has no valid rectangle. The
        // ASSERT leaves only this helper; the calling test goes on.
        QTableWidget* list = dlg->lstHtml;
        const QRect cell = list->visualRect(list->model()->index(row, 0));
        ASSERT_TRUE(cell.isValid()) << "row " << row << " is not on the screen";
        // Item views take mouse events on their viewport, and visualRect gives coordinates in that
        // same viewport.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Only fills the edits; nothing reaches the table until Add or Change is clicked or addRow is
    // called.
    void setEdits(const QString& tag, const QString& front, const QString& end, const QString& endTag)
    {
        dlg->edTag->setText(tag);
        dlg->edMFront->setText(front);
        dlg->edMEnd->setText(end);
        dlg->edEndTag->setText(endTag);
    }
    // Runs the command (or, built alone, the dialog) modal; `inside` works it
    // and must close it. A dialog left open fails the test instead of hanging it.
    void runHtmlOptions(const std::function<void()>& inside)
    {
        bool ran = false;
        // The call below blocks until the dialog closes, so the work is queued first. A zero timer
        // fires once the dialog's own event loop runs.
        QTimer::singleShot(0, dlg.get(), [&] {
            ran = true;
            inside();
        });
        // Lives on the stack, so it is gone when this function returns and cannot fire into a
        // later run.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, dlg.get(), [&] {
            ADD_FAILURE() << "the dialog did not close";
            // The qualified call goes straight to QDialog and skips any override in the dialog, so
            // a refusal to close there cannot keep the loop running.
            dlg->QDialog::done(QDialog::Rejected);
        });
        guard.start(10000);
        if (form)
            form->editHtmlOptions();
        else
            dlg->exec();
        // Stays false if the command returned without ever running an event loop, in which case
        // the checks in inside would have been skipped silently.
        EXPECT_TRUE(ran);
        EXPECT_FALSE(dlg->isVisible());
    }
};

// Fields in the order of the list's columns: tag, front, end, end tag.
const Row kB{"B", "<", ">", "/B"};
const Row kImg{"IMG", "<", ">", ""};
const Row kP{"P", "<", ">", "/P"};

} // namespace

// ---- Creation and showing ----

TEST_F(HtmlDialog, StartsOnTheTagPageWithTheTableAndTheMainWindowsSettings)
{
    HtmlOptionsDialog& d = startAlone({QStringLiteral("/usr/bin/web"), true});

    EXPECT_EQ(d.pgHtml->currentWidget(), d.shTag);
    QStringList headers;
    QList<int> widths;
    for (int c = 0; c < d.lstHtml->columnCount(); ++c) {
        headers << d.lstHtml->horizontalHeaderItem(c)->text();
        widths << d.lstHtml->columnWidth(c);
    }
    EXPECT_EQ(headers, (QStringList{"Tag", "Front", "End", "EndTag"}));
    EXPECT_EQ(widths, (QList<int>{150, 60, 60, 80}));
    EXPECT_EQ(d.edTag->text(), "");
    EXPECT_EQ(d.edMFront->text(), "");
    // The first two edits start empty, but these two start with a single blank, and Add takes them
    // over as they are.
    EXPECT_EQ(d.edMEnd->text(), " ");
    EXPECT_EQ(d.edEndTag->text(), " ");
    EXPECT_EQ(d.selectedRow, -1);
    EXPECT_FALSE(d.closeAllowed);
    EXPECT_EQ(d.dialogTagFileName, tagFileName());
    EXPECT_EQ(d.edWeb->text(), "/usr/bin/web");
    EXPECT_TRUE(d.chWebSave->isChecked());
    EXPECT_EQ(d.edVFont->text(), editor()->reserveWordFont().family());
    EXPECT_EQ(d.spnVFontSize->value(), editor()->reserveWordFont().pointSize());
    EXPECT_EQ(d.listFont(), editor()->reserveWordFont());
    EXPECT_EQ(d.listFontColor(), editor()->reserveWordFontColor());
    EXPECT_EQ(d.lstHtml->palette().color(QPalette::Base), editor()->color());
    EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The rows are compared only after showing, because each showing fills the list from the table
    // again.
    d.show();
    EXPECT_EQ(listRows(), (QList<Row>{kB, kImg, kP}));
}

// ---- Rows ----

TEST_F(HtmlDialog, AddingWithUntouchedEditsGivesAnEmptyNameAndBlankMarks)
{
    HtmlOptionsDialog& d = startAlone();
    d.show();
    // The click copies the row into the edits, so they have to be set back to their starting texts
    // afterwards.
    clickRow(1);
    setEdits("", "", " ", " "); // as a fresh dialog holds them
    d.btnAdd->click();

    // Add appends at the end wherever the selection is, and the selection stays on the clicked row
    // 1.
    EXPECT_EQ(tableRows().last(), (Row{"", "", " ", " "}));
    EXPECT_EQ(listRows(), tableRows());
    EXPECT_EQ(d.selectedRow, 1);
}

// Walks one row through change, a refused delete, a confirmed delete and a delete with nothing
// selected, comparing table and list after each change.
TEST_F(HtmlDialog, ChangeAndDeleteActOnlyOnTheClickedRowAndDeleteOnlyOnce)
{
    HtmlOptionsDialog& d = startAlone();
    d.show();
    // Nothing clicked yet: both do nothing.
    d.btnEdit->click();
    // No answer is queued here, and the later count of one question shows that this click did not
    // ask.
    d.btnDelete->click();
    EXPECT_EQ(tableRows(), (QList<Row>{kB, kImg, kP}));

    clickRow(1);
    EXPECT_EQ(d.selectedRow, 1);
    EXPECT_EQ((Row{d.edTag->text(), d.edMFront->text(), d.edMEnd->text(), d.edEndTag->text()}), kImg);

    d.edTag->setText("EM");
    d.edEndTag->setText("/EM");
    // Front and end still hold what the click on IMG put there, so only the name and the end tag
    // of row 1 change.
    d.btnEdit->click();
    EXPECT_EQ(tableRows(), (QList<Row>{kB, {"EM", "<", ">", "/EM"}, kP}));
    EXPECT_EQ(listRows(), tableRows());

    // Delete asks first; No keeps the row.
    ui.answers = {MsgAnswer::No, MsgAnswer::Yes};
    d.btnDelete->click();
    EXPECT_EQ(tableRows(), (QList<Row>{kB, {"EM", "<", ">", "/EM"}, kP}));
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0].text, "ﾀｸﾞ EM を削除しますか？");
    EXPECT_EQ(ui.asked[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(ui.asked[0].escapeAnswer, MsgAnswer::No);
    // Gets the Yes: EM goes and selectedRow falls to -1. The click after it finds no selection and
    // asks nothing, so the count stays at 2 and row P is not taken in its place.
    d.btnDelete->click();
    d.btnDelete->click();
    EXPECT_EQ(ui.asked.size(), 2);
    EXPECT_EQ(tableRows(), (QList<Row>{kB, kP}));
    EXPECT_EQ(listRows(), tableRows());
    EXPECT_EQ(d.selectedRow, -1);
    EXPECT_EQ(d.edTag->text(), "EM") << "the edits keep their texts";
}

TEST_F(HtmlDialog, KeyboardMovesSelectAsAClickDoes)
{
    HtmlOptionsDialog& d = startAlone();
    d.show();
    clickRow(0);
    // The arrow key moves from row 0 to row 1, and the edits must follow just as after a click.
    QTest::keyClick(d.lstHtml, Qt::Key_Down);
    EXPECT_EQ(d.selectedRow, 1);
    EXPECT_EQ(d.edTag->text(), "IMG");
}

TEST_F(HtmlDialog, EachShowingShowsTheTableAsItIsNow)
{
    HtmlOptionsDialog& d = startAlone();
    d.show();
    setEdits("A", "<", ">", "/A");
    d.btnAdd->click();
    // Cancel closes the dialog but leaves the added row in the table.
    d.btnCancel->click();
    ASSERT_FALSE(d.isVisible());

    // A was appended as row 3 and the sort moves it to row 0, so a list kept from the first
    // showing would be one row off for the other tags.
    table().sort({1}); // as the tag list does when it is switched on
    d.show();
    const QList<Row> sorted{{"A", "<", ">", "/A"}, kB, kImg, kP};
    EXPECT_EQ(listRows(), sorted);
    EXPECT_EQ(d.selectedRow, -1);

    // Row 2 is now IMG in both list and table. The change must land on that table row, not on row
    // 1, where IMG stood before the sort.
    clickRow(2);
    d.edTag->setText("IMAGE");
    d.btnEdit->click();
    EXPECT_EQ(tableRows(), (QList<Row>{sorted[0], kB, {"IMAGE", "<", ">", ""}, kP}));
}

TEST_F(HtmlDialog, ARowThatFailsToConvertLeavesTheListShowingTheTable)
{
    // Column 1 holds numbers, so a word cannot go there.
    writeFile(path("Html.Tag"), "\"B\",1,\">\",\"/B\"\r\n");
    HtmlOptionsDialog& d = startAlone();
    d.show();
    setEdits("I", "x", ">", "/I");
    d.btnAdd->click();
    ASSERT_EQ(ui.errors.size(), 1);
    // Compares the list with the table, not with fixed rows: the rule is that they agree after a
    // failed add, whatever the add left behind.
    EXPECT_EQ(listRows(), tableRows());

    clickRow(0);
    d.edMFront->setText("y");
    d.btnEdit->click();
    EXPECT_EQ(ui.errors.size(), 2);
    EXPECT_EQ(listRows(), tableRows());
    // The failed change leaves the old number in place, shown as text.
    EXPECT_EQ(listRow(0)[1], "1");
}

TEST_F(HtmlDialog, AShortTableShowsItsMissingFieldsEmpty)
{
    writeFile(path("Html.Tag"), "\"B\",\"<\"\r\n");
    HtmlOptionsDialog& d = startAlone();
    d.show();
    EXPECT_EQ(listRows(), (QList<Row>{{"B", "<", "", ""}}));
}

TEST_F(HtmlDialog, ATableWithoutColumnsReportsAnAddAndShowsNoRow)
{
    QFile::remove(path("Html.Tag"));
    HtmlOptionsDialog& d = startAlone();
    d.btnAdd->click();
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.errors[0].contains("ｾﾙ位置が範囲")) << ui.errors[0].toStdString();
    EXPECT_EQ(d.lstHtml->rowCount(), 0);
}

// ---- Tag files ----

TEST_F(HtmlDialog, OpeningATagFile)
{
    writeFile(path("other.tag"), "\"Z\",\"<\",\">\",\"/Z\"\r\n\"A\",\"<\",\">\",\"/A\"\r\n");
    // The second line has x where the first has 1.5, so loading fails after a row that reads well.
    // That shows whether a half-read file can replace the table in use.
    writeFile(path("broken.tag"), "\"A\",1.5\r\n\"B\",x\r\n");
    HtmlOptionsDialog& d = startAlone();
    // The dialog is not shown in this test, so the list is filled by hand.
    d.fillTagList();

    // Missing: a warning, nothing else changes.
    ui.files.push_back(path("missing.tag"));
    ui.answers.push_back(MsgAnswer::Ok);
    d.openTagFile();
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0].text, "ﾌｧｲﾙが存在しません。");
    EXPECT_EQ(ui.asked[0].kind, MsgKind::Warning);
    EXPECT_EQ(ui.fileDialogs.last().filterIndex, 3);
    EXPECT_EQ(tagFileName(), "Html.Tag");
    EXPECT_EQ(d.lstHtml->rowCount(), 3);

    // Present: loaded as it stands, not sorted.
    ui.files.push_back(path("other.tag"));
    // Z stays ahead of A: opening keeps the file's order, unlike the sorted load at start-up.
    d.openTagFile();
    EXPECT_EQ(listRows(), (QList<Row>{{"Z", "<", ">", "/Z"}, {"A", "<", ">", "/A"}}));
    EXPECT_EQ(tagFileName(), path("other.tag"));
    EXPECT_EQ(d.dialogTagFileName, path("other.tag"));
    EXPECT_TRUE(ui.errors.isEmpty());

    // Unreadable: reported; the table in use and the name the next start
    // loads stay as they were.
    ui.files.push_back(path("broken.tag"));
    d.openTagFile();
    EXPECT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(tagFileName(), path("other.tag"));
    EXPECT_EQ(d.dialogTagFileName, path("other.tag"));
    EXPECT_EQ(tableRows(), (QList<Row>{{"Z", "<", ">", "/Z"}, {"A", "<", ">", "/A"}}));
    EXPECT_EQ(listRows(), tableRows());
}

TEST_F(HtmlDialog, OpeningAnotherTagFileAsksAboutAChangedTable)
{
    writeFile(path("other.tag"), "\"Z\",\"<\",\">\",\"/Z\"\r\n");
    // Needs the main window, because the question about the unsaved table comes from there.
    HtmlOptionsDialog& d = start();
    setEdits("A", "<", ">", "/A");
    d.addRow();

    // No file name is queued for this call, so it must end at the question and never reach a file
    // dialog.
    ui.answers = {MsgAnswer::Abort};
    d.openTagFile(); // no dialog: the user kept the table
    EXPECT_EQ(ui.asked.last().text, QStringLiteral("ﾀｸﾞﾌｧｲﾙ Html.Tag は保存されていません。保存しますか？"));
    EXPECT_EQ(tableRows().size(), 4);

    ui.answers = {MsgAnswer::Yes};
    // The one name queued is for opening; saving to the known Html.Tag asks for none.
    ui.files = {path("other.tag")};
    d.openTagFile();
    // A was added last but is written first: the save sorts the table before writing it.
    EXPECT_EQ(readAll(path("Html.Tag")),
              "\"A\",\"<\",\">\",\"/A\"\r\n\"B\",\"<\",\">\",\"/B\"\r\n"
              "\"IMG\",\"<\",\">\",\"\"\r\n\"P\",\"<\",\">\",\"/P\"\r\n");
    EXPECT_EQ(listRows(), (QList<Row>{{"Z", "<", ">", "/Z"}}));
    EXPECT_FALSE(form->tagTable().modified());
}

TEST_F(HtmlDialog, SavingKeepsTheDialogOpenAndShowsTheSortedTable)
{
    HtmlOptionsDialog& d = start();
    const QString target = path("saved.tag");
    runHtmlOptions([&] {
        setEdits("A", "<", ">", "/A");
        d.btnAdd->click();
        ui.files.push_back(target);
        d.btnSave->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(d.closeAllowed);
        EXPECT_EQ(listRows(), (QList<Row>{{"A", "<", ">", "/A"}, kB, kImg, kP}));
        EXPECT_EQ(d.dialogTagFileName, target);
        // Cancel does not take the save back: the new file name and the words stay in effect, as
        // the checks after the run show.
        d.btnCancel->click();
    });
    EXPECT_EQ(readAll(target),
              "\"A\",\"<\",\">\",\"/A\"\r\n\"B\",\"<\",\">\",\"/B\"\r\n"
              "\"IMG\",\"<\",\">\",\"\"\r\n\"P\",\"<\",\">\",\"/P\"\r\n");
    // The words were taken before the save sorted the table.
    EXPECT_EQ(form->editor()->reserveWordList(), (QByteArrayList{"B", "IMG", "P", "A"}));
    EXPECT_EQ(form->tagFileName(), target);
}

TEST_F(HtmlDialog, SavingATableWithoutRowsIsReportedAndAsksForNoName)
{
    HtmlOptionsDialog& d = startAlone();
    d.show();
    ui.answers = {MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes};
    for (int i = 0; i < 3; ++i) {
        // Row 0 each time, because the remaining rows move up after a deletion.
        clickRow(0);
        d.btnDelete->click();
    }
    ASSERT_EQ(table().rowCount(), 0);
    ui.answers.clear(); // the three deletions' questions were answered
    // Must stop before the context's saveTableAs, which fails the test when called.
    d.saveTagFileAs();
    EXPECT_EQ(ui.errors.size(), 1);
    EXPECT_TRUE(ui.fileDialogs.isEmpty());
}

// ---- OK and Cancel ----

TEST_F(HtmlDialog, OkAppliesBrowserFontAndTagFileName)
{
    HtmlOptionsDialog& d = start();
    // Enabled by hand so that the check after OK can see it being switched off.
    action("mnWTag")->setEnabled(true);
    ui.font = QFont(QStringLiteral("Courier New"), 14);
    ui.colour = QColor(Qt::red);
    ui.files.push_back(QStringLiteral("/b/web"));
    runHtmlOptions([&] {
        d.btnWeb->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.edWeb->text(), "/b/web");
        d.chWebSave->setChecked(true);
        d.btnFont->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.edVFont->text(), "Courier New");
        EXPECT_EQ(d.spnVFontSize->value(), 14);
        EXPECT_EQ(d.listFont().family(), "Courier New");
        EXPECT_EQ(d.listFontColor(), QColor(Qt::red));
        setEdits("NEW", "<", ">", "/NEW");
        d.btnAdd->click();
        // Set directly, without opening a file, to show that OK passes this name on to the main
        // window.
        d.dialogTagFileName = QStringLiteral("chosen.tag");
        d.btnOk->click();
    });
    EXPECT_EQ(form->options().browserCommand, "/b/web");
    EXPECT_TRUE(form->options().saveBeforeBrowse);
    EXPECT_EQ(form->tagFileName(), "chosen.tag");
    EXPECT_EQ(form->editor()->reserveWordFont().family(), "Courier New");
    EXPECT_EQ(form->editor()->reserveWordFont().pointSize(), 14);
    EXPECT_EQ(form->editor()->reserveWordFontColor(), QColor(Qt::red));
    // NEW stays last: OK takes the words in table order and does not sort.
    EXPECT_EQ(form->editor()->reserveWordList(), (QByteArrayList{"B", "IMG", "P", "NEW"}));
    EXPECT_FALSE(action("mnWTag")->isEnabled());
    // The browser dialog offers every file first; Linux programs have no .exe.
    EXPECT_EQ(ui.fileDialogs.last().filter, "すべてのﾌｧｲﾙ(*)|*|EXEﾌｧｲﾙ(*.exe)|*.exe");
    EXPECT_EQ(ui.fileDialogs.last().filterIndex, 1);
}

TEST_F(HtmlDialog, CancelKeepsTableEditsButNotTheSettingsNotEvenForTheNextOk)
{
    HtmlOptionsDialog& d = start();
    const QFont wordFont = form->editor()->reserveWordFont();
    const QColor wordColour = form->editor()->reserveWordFontColor();
    const QByteArrayList words = form->editor()->reserveWordList();
    ui.font = QFont(QStringLiteral("Courier New"), 14);
    ui.colour = QColor(Qt::red);
    runHtmlOptions([&] {
        d.edWeb->setText("/b/web");
        d.btnFont->click();
        setEdits("NEW", "<", ">", "/NEW");
        d.btnAdd->click();
        d.btnCancel->click();
    });
    EXPECT_TRUE(form->options().browserCommand.isEmpty());
    EXPECT_EQ(form->editor()->reserveWordFont(), wordFont);
    EXPECT_EQ(form->editor()->reserveWordFontColor(), wordColour);
    EXPECT_EQ(form->editor()->reserveWordList(), words);
    // Add writes to the table at once, so Cancel has no pending row to drop. The editor's words
    // stay as they were because only OK or a save hands them over.
    EXPECT_EQ(tableRows().last(), (Row{"NEW", "<", ">", "/NEW"}));

    // The next showing starts from what is in effect, so OK brings nothing back.
    runHtmlOptions([&] {
        EXPECT_EQ(d.edWeb->text(), "");
        EXPECT_EQ(d.edVFont->text(), wordFont.family());
        EXPECT_EQ(d.listFont(), wordFont);
        d.btnOk->click();
    });
    EXPECT_TRUE(form->options().browserCommand.isEmpty());
    EXPECT_EQ(form->editor()->reserveWordFont(), wordFont);
    EXPECT_EQ(form->editor()->reserveWordFontColor(), wordColour);
}

// Clicks a button that leaves the dialog open before each way of closing, so that nothing left
// from that click can turn Esc or the close box into an OK.
TEST_F(HtmlDialog, EscAndTheCloseBoxCancelAfterAButtonThatStayedOpen)
{
    HtmlOptionsDialog& d = start();
    ui.files.push_back(QString()); // the browser dialog, cancelled
    runHtmlOptions([&] {
        d.btnWeb->click();
        // A failed ASSERT returns from the lambda with the dialog still open; the guard timer then
        // closes it.
        ASSERT_TRUE(d.isVisible());
        d.edWeb->setText("/b/web");
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_TRUE(form->options().browserCommand.isEmpty());

    ui.font = QFont(QStringLiteral("Courier New"), 14);
    runHtmlOptions([&] {
        d.btnFont->click();
        ASSERT_TRUE(d.isVisible());
        // Closes the dialog as its close box would. No colour answer is set in this test, so a
        // colour dialog would count as cancelled.
        d.close();
    });
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_NE(form->editor()->reserveWordFont().family(), "Courier New");
}

// The table keeps its columns but has no rows, and OK then empties the word list. A table that was
// never loaded is treated differently, as the next test shows.
TEST_F(HtmlDialog, OkWithEveryRowDeletedClearsTheWords)
{
    HtmlOptionsDialog& d = startAlone();
    ui.answers = {MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes};
    runHtmlOptions([&] {
        for (int i = 0; i < 3; ++i) {
            clickRow(0);
            d.btnDelete->click();
        }
        d.btnOk->click();
    });
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_TRUE(editor()->reserveWordList().isEmpty());
}

TEST_F(HtmlDialog, OkWithoutATagFileKeepsTheBuiltInWordsAndAppliesTheBrowser)
{
    // Removed before start(), since the main window loads the tag file while it is being built.
    QFile::remove(path("Html.Tag"));
    ui.answers.push_back(MsgAnswer::Ok); // "ﾀｸﾞﾌｧｲﾙが存在しません。" at start-up
    HtmlOptionsDialog& d = start();
    const QByteArrayList builtIn = form->editor()->reserveWordList();
    ASSERT_EQ(builtIn.size(), 37);
    runHtmlOptions([&] {
        d.edWeb->setText("/b/web");
        d.btnOk->click();
    });
    EXPECT_TRUE(ui.errors.isEmpty());
    EXPECT_EQ(form->options().browserCommand, "/b/web");
    EXPECT_EQ(form->editor()->reserveWordList(), builtIn);
}

TEST_F(HtmlDialog, TheFontEditsPreviewInTheList)
{
    HtmlOptionsDialog& d = startAlone();
    d.edVFont->setText("Courier New");
    EXPECT_EQ(d.listFont().family(), "Courier New");
    d.spnVFontSize->setValue(20);
    EXPECT_EQ(d.listFont().pointSize(), 20);
    // Empties the spin box's inner line edit, as a user deleting the digits would; setValue could
    // not produce an empty text.
    d.spnVFontSize->findChild<QLineEdit*>()->clear();
    EXPECT_EQ(d.listFont().pointSize(), 9) << "an empty size is 9";
    EXPECT_EQ(d.listFont().family(), "Courier New");

    // Any integer may be typed; the list still draws its rows.
    d.show();
    d.spnVFontSize->setValue(INT_MAX);
    EXPECT_EQ(d.listFont().pointSize(), INT_MAX);
    // The negative size is refused and the last good one stays, so the font is still at INT_MAX
    // and does not fall back to 9.
    d.spnVFontSize->setValue(INT_MIN);
    EXPECT_EQ(d.listFont().pointSize(), INT_MAX) << "a font has at least one point";
    d.spnVFontSize->setValue(1);
    // Counts the pixels that differ from the list's background colour, whatever drew them.
    const auto inkIn = [&](QWidget* w) {
        const QImage image = w->grab().toImage();
        const QRgb base = d.lstHtml->palette().color(QPalette::Base).rgb();
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ink += image.pixel(x, y) != base;
        return ink;
    };
    // The list's cells with their texts, against the same cells emptied.
    const int drawn = inkIn(d.lstHtml->viewport());
    // Emptying the items leaves grid lines and other decoration in both counts, so a larger first
    // count can only come from the texts. The first count must be taken before this loop.
    for (int r = 0; r < d.lstHtml->rowCount(); ++r)
        for (int c = 0; c < 4; ++c)
            d.lstHtml->item(r, c)->setText(QString());
    EXPECT_GT(drawn, inkIn(d.lstHtml->viewport()));
}

TEST_F(HtmlDialog, TheCommandClosesTheTagListFirst)
{
    HtmlOptionsDialog& d = start();
    TagListWindow* tagList = createTagList(*form);
    MainWindow::Windows windows;
    // setWindows takes the whole set at once, so the dialog is named again beside the tag list.
    windows.htmlOptions = &d;
    windows.tagList = tagList;
    form->setWindows(windows);
    tagList->show();
    runHtmlOptions([&] {
        EXPECT_FALSE(tagList->isVisible());
        d.btnCancel->click();
    });
    windows.tagList = nullptr;
    form->setWindows(windows);
}

TEST_F(HtmlDialog, WithoutADialogTheCommandDoesNothing)
{
    MainWindow& f = startForm();
    // Values that differ from the defaults, so that a command which wrote back empty settings
    // would be noticed.
    f.options().browserCommand = QStringLiteral("/b/web");
    f.options().saveBeforeBrowse = true;
    f.setTagFileName(QStringLiteral("mine.tag"));
    const QFont font = f.editor()->reserveWordFont();
    f.editHtmlOptions();
    EXPECT_EQ(f.options().browserCommand, "/b/web");
    EXPECT_TRUE(f.options().saveBeforeBrowse);
    EXPECT_EQ(f.tagFileName(), "mine.tag");
    EXPECT_EQ(f.editor()->reserveWordFont(), font);
    EXPECT_TRUE(ui.asked.isEmpty());
}

// ---- Browser view ----

// With no browser set, the desktop's default browser shows the page: the
// settings keep their empty default, and the path is one argument, no shell.
TEST_F(HtmlDialog, AnEmptyBrowserCommandOpensTheDesktopsDefaultBrowser)
{
    MainWindow& f = startForm();
    f.options().saveBeforeBrowse = true;
    f.setFileName(path("my page.html"));
    for (const char* command : {"", "   "}) {
        // Cleared in each pass so that the count and the first entry belong to this command alone.
        ui.started.clear();
        f.options().browserCommand = QString::fromLatin1(command);
        // Typing makes the document modified; that it is unmodified after viewInBrowser shows that
        // the save came first.
        f.editor()->model().typeText("x");
        f.viewInBrowser();
        EXPECT_FALSE(f.editor()->modified()) << '"' << command << '"';
        ASSERT_EQ(ui.started.size(), 1);
        EXPECT_EQ(ui.started[0], (QStringList{"xdg-open", path("my page.html")}));
    }
    // The document already has a name, so neither the save nor the missing browser may open a file
    // dialog.
    EXPECT_TRUE(ui.fileDialogs.isEmpty());
}

TEST_F(HtmlDialog, ASaveThatDidNotHappenStartsNoBrowser)
{
    MainWindow& f = startForm();
    f.options().browserCommand = QStringLiteral("/b/web");
    f.options().saveBeforeBrowse = true;
    ui.files.push_back(QString()); // the unnamed document's save dialog, cancelled
    f.viewInBrowser();
    // The browser is set and would start, so it is the cancelled save that stops it.
    EXPECT_TRUE(ui.started.isEmpty());

    // Named at the save: the browser gets the chosen name.
    ui.files.push_back(path("page.html"));
    f.viewInBrowser();
    EXPECT_TRUE(QFileInfo::exists(path("page.html")));
    ASSERT_EQ(ui.started.size(), 1);
    EXPECT_EQ(ui.started[0], (QStringList{"/b/web", path("page.html")}));
}

TEST_F(HtmlDialog, ARelativeDocumentPathIsMadeAbsolute)
{
    MainWindow& f = startForm();
    f.options().browserCommand = QStringLiteral("web --new-tab");
    f.setFileName(QStringLiteral("a.html"));
    f.viewInBrowser();
    ASSERT_EQ(ui.started.size(), 1);
    // The command splits at the blank into two entries, and a.html is completed from the current
    // folder, which SetUp made the temporary one.
    EXPECT_EQ(ui.started[0], (QStringList{"web", "--new-tab", QDir(dir.path()).absoluteFilePath("a.html")}));
}

// Starts a real process, the program named by TW_ARG_RECORDER, to check what arrives at the other
// end. The file to record into is passed in an environment variable that the child inherits, and
// the tests expect one line per argument.
class BrowserStart : public HtmlDialog {
protected:
    QString record;
    void SetUp() override
    {
        // The base set-up runs first and tears down last, so the temporary folder is current for
        // the whole test.
        HtmlDialog::SetUp();
        record = path("args.txt");
        qputenv("TW_ARG_RECORD", QFile::encodeName(record));
        ui.reallyStart = true;
    }
    void TearDown() override
    {
        // The variable belongs to the whole test process and would otherwise still be set for
        // later tests.
        qunsetenv("TW_ARG_RECORD");
        HtmlDialog::TearDown();
    }
    QByteArray recorded()
    {
        // A detached process runs on its own time, so the file is awaited for up to ten seconds
        // while events are still handled.
        const bool arrived = QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000);
        EXPECT_TRUE(arrived) << "the recorder did not run";
        return readAll(record);
    }
};

TEST_F(BrowserStart, TheDocumentsPathArrivesAsOneArgument)
{
    MainWindow& f = startForm();
    ASSERT_TRUE(QDir(dir.path()).mkdir("x y"));
    // Blanks, a semicolon, a dollar sign and quotes would each be changed or split by a shell.
    // Arriving as a single unchanged line shows that none was involved.
    const QString document = path("x y/a;b $HOME 'q'.html");
    f.setFileName(document);
    f.options().browserCommand = QStringLiteral(TW_ARG_RECORDER);
    f.viewInBrowser();
    EXPECT_EQ(recorded(), QFile::encodeName(document) + "\n");
}

TEST_F(BrowserStart, ACommandWithArgumentsIsSplitIntoProgramAndArguments)
{
    MainWindow& f = startForm();
    const QString document = path("a b.html");
    f.setFileName(document);
    f.options().browserCommand = QStringLiteral(TW_ARG_RECORDER " --flag");
    f.viewInBrowser();
    // Two lines: the flag from the command comes first, then the document, whose blank does not
    // split it.
    EXPECT_EQ(recorded(), "--flag\n" + QFile::encodeName(document) + "\n");
    ASSERT_EQ(ui.started.size(), 1);
    // Only the program itself is the first entry; the flag is not part of it.
    EXPECT_EQ(ui.started[0].first(), TW_ARG_RECORDER);
}
