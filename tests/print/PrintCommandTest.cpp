#include "app/MainWindowFixture.h"
#include "print/PageSurface.h"
#include "print/PrintPreview.h"
#include "print/PrintProgressDialog.h"
#include "print/TestPrinter.h"

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace tw::test {
namespace {

using Range = PrintDialogState::Range;

class PrintFixture : public MainWindowFixture {
protected:
    TestPrinter printer{600};

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ui.printerDevice = &printer;
        start();
        // With a 1 mm gap 40 rows of the print font fit on the test paper,
        // so pages hold PrintRowMax rows; the 5 mm default fits fewer.
        form->options().lineMargin = 1;
    }
    void TearDown() override
    {
        EXPECT_TRUE(ui.printAnswers.empty()) << "print dialog answers left over";
        EXPECT_TRUE(ui.printerSetupAnswers.empty()) << "printer set-up answers left over";
        MainWindowFixture::TearDown();
    }

    // Lines "L0", "L1", ... as the editor's text.
    void setLines(int count)
    {
        QByteArrayList lines;
        for (int i = 0; i < count; ++i)
            lines.append("L" + QByteArray::number(i));
        form->editor()->lines().setText(lines.join("\r\n"));
    }
    // The text of every row recorded on a page.
    QByteArrayList rowsOf(int page) const
    {
        QByteArrayList rows;
        for (const auto& run : surface().page(page).runs)
            rows.append(run.text);
        return rows;
    }
    void answerPrint(Range range, int from = 1, int to = 1)
    {
        ui.printAnswers.push_back([=](PrintDialogState& s) {
            s.range = range;
            s.fromPage = from;
            s.toPage = to;
            return true;
        });
    }
    qint64 lineStart(int line) { return form->editor()->model().positionOf(LineOffset{line, 0}); }
    QScrollBar* bar(const char* name) { return child<QScrollBar>(name); }
    template <class T>
    T* child(const char* name)
    {
        T* found = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    PageSurface& surface() const { return form->createPrintParts()->surface(); }
};

TEST_F(PrintFixture, MarginsAndRowSpacingFollowThePrinterResolution)
{
    struct Case {
        int dpi, margin, gap;
    };
    form->options().lineMargin = 5;
    for (const Case c : {Case{600, 236, 118}, Case{300, 118, 59}}) {
        printer.dpi = c.dpi;
        form->editor()->lines().setText("first\r\nsecond");
        ASSERT_TRUE(form->layOutPrintPages());
        const auto& runs = surface().page(0).runs;
        ASSERT_EQ(runs.size(), 2);
        EXPECT_EQ(runs.at(0).pos, QPoint(c.margin, c.margin)) << c.dpi;
        const int h = QFontMetrics(surface().page(0).styles.at(runs.at(0).style).font).height();
        EXPECT_EQ(runs.at(1).pos.y(), c.margin + h + c.gap) << c.dpi;
        // The print font, sized for the printer.
        EXPECT_EQ(surface().page(0).styles.at(0).font.family(), form->printFont().family());
    }
}

TEST_F(PrintFixture, TabsStopAtTheEditorsTabWidthOnEveryPrinter)
{
    form->editor()->setTabSpaceCount(4);
    form->editor()->lines().setText("a\tb\r\n\x82\xA0\t\tc");
    double inches[2] = {};
    for (const int dpi : {600, 300}) {
        printer.dpi = dpi;
        ASSERT_TRUE(form->layOutPrintPages());
        const PreviewPage& page = surface().page(0);
        ASSERT_EQ(rowsOf(0), (QByteArrayList{"a", "b", "\x82\xA0", "c"})) << dpi;
        const int cell = QFontMetrics(page.styles.at(page.runs.at(1).style).font).horizontalAdvance(QLatin1Char('0'));
        const int left = page.runs.at(0).pos.x();
        EXPECT_EQ(page.runs.at(1).pos.x(), left + 4 * cell) << dpi;
        EXPECT_EQ(page.runs.at(3).pos.x(), left + 8 * cell) << dpi; // あ is two cells, then two tabs
        EXPECT_EQ(page.runs.at(1).pos.y(), page.runs.at(0).pos.y());
        inches[dpi == 600 ? 0 : 1] = double(page.runs.at(1).pos.x() - left) / dpi;
    }
    // The same distance on paper at either resolution, within the rounding
    // of the font's size to whole pixels.
    EXPECT_NEAR(inches[0], inches[1], 0.02);
    EXPECT_GT(inches[0], 0.1);
}

TEST_F(PrintFixture, SelectionRangeLaysOutTheSelectedLinesOnly)
{
    setLines(12);
    form->printDialogState().range = Range::Selection;
    auto& model = form->editor()->model();
    struct Case {
        int startCol, endCol;
    };
    for (const Case c : {Case{1, 1}, Case{0, 0}}) {
        const qint64 start = lineStart(5) + c.startCol;
        model.select(start, lineStart(8) + c.endCol);
        ASSERT_TRUE(form->layOutPrintPages());
        EXPECT_EQ(rowsOf(0), (QByteArrayList{"L5", "L6", "L7"})) << c.startCol;
    }
    // Within one line: one empty page.
    model.select(lineStart(5), lineStart(5) + 1);
    ASSERT_TRUE(form->layOutPrintPages());
    EXPECT_EQ(surface().pageCount(), 1);
    EXPECT_TRUE(rowsOf(0).isEmpty());
    // Range kind "selection" with no selection: the whole text.
    model.setSelStart(0);
    ASSERT_TRUE(form->layOutPrintPages());
    EXPECT_EQ(rowsOf(0).size(), 12);
}

TEST_F(PrintFixture, EmptyTextGivesOneEmptyPage)
{
    ASSERT_TRUE(form->layOutPrintPages());
    EXPECT_EQ(surface().pageCount(), 1);
    EXPECT_TRUE(rowsOf(0).isEmpty());
}

TEST_F(PrintFixture, CancelStopsTheLayoutAndKeepsThePagesMade)
{
    auto* progress = new PrintProgressDialog(form.get());
    MainWindow::Windows windows;
    windows.printProgress = progress;
    form->setWindows(windows);
    const int lines = 400000;
    form->editor()->lines().setText(QByteArrayList(lines, "text").join("\r\n"));
    // The button is pressed once a few pages are made, whenever the layout
    // next lets input through.
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, form.get(), [&] {
        if (surface().pageCount() >= 3 && progress->isVisible()) {
            press.stop();
            progress->btnCancel->click();
        }
    });
    press.start(0);
    EXPECT_FALSE(form->layOutPrintPages());
    EXPECT_FALSE(printCancelled);
    EXPECT_FALSE(progress->isVisible());
    const int pages = surface().pageCount();
    ASSERT_GE(pages, 3);
    EXPECT_LT(pages, lines / 40);
    // Every page but the last is full, the last holds the rows made before
    // the cancel, in order.
    for (int p = 0; p + 1 < pages; ++p) {
        ASSERT_EQ(rowsOf(p).size(), 40) << p;
        EXPECT_EQ(rowsOf(p).first(), "text") << p;
    }
    EXPECT_GE(rowsOf(pages - 1).size(), 1);
    EXPECT_LE(rowsOf(pages - 1).size(), 40);
    EXPECT_EQ(surface().canvas(), nullptr);
    // The next pass runs to the end again.
    form->editor()->lines().setText("short");
    EXPECT_TRUE(form->layOutPrintPages());
}

TEST_F(PrintFixture, ProgressDialogCancelsWithEscape)
{
    PrintProgressDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("印刷"));
    EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("印刷中止"));
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(printCancelled);
    EXPECT_FALSE(dialog.isVisible());
    printCancelled = false;
}

TEST_F(PrintFixture, PrintDialogOffersThePagesTheTextWillTake)
{
    auto offered = [&] {
        ui.printAnswers.push_back([](PrintDialogState&) { return false; });
        form->print();
        EXPECT_FALSE(ui.printDialogs.isEmpty());
        const PrintDialogState shown = ui.printDialogs.takeLast();
        EXPECT_EQ(shown.toPage, shown.maxPage);
        EXPECT_EQ(shown.minPage, 0);
        EXPECT_EQ(shown.fromPage, 1);
        return shown.maxPage;
    };
    struct Case {
        int lines, rowMax;
        bool installed;
        int pages;
    };
    const Case cases[] = {
        {100, 40, true, 3},
        {80, 40, true, 2},
        {10, 40, true, 1},
        {100, 0, true, 100},
        {100, -5, true, 100},
        {0, 40, true, 1},
        // Without a printer the pages are counted by lines alone, rounded up.
        {100, 40, false, 3},
        {80, 40, false, 2},
        {0, 40, false, 1},
        {5, 0, false, 5},
    };
    for (const Case c : cases) {
        setLines(c.lines);
        form->options().printRowMax = c.rowMax;
        printer.hasPrinter = c.installed;
        EXPECT_EQ(offered(), c.pages) << c.lines << "/" << c.rowMax << " printer " << c.installed;
    }
    printer.hasPrinter = true;
    // Cut lines and rows that do not fit on the paper make more pages than
    // lines / PrintRowMax; the offer is what the layout makes.
    form->options().printRowMax = 40;
    // 70 lines of 100 bytes are 140 rows: 4 full pages' worth with a 1 mm
    // gap, more with 5 mm; counting lines would offer 2.
    for (int margin : {1, 5}) {
        form->options().lineMargin = margin;
        form->editor()->lines().setText(QByteArrayList(70, QByteArray(100, 'x')).join("\r\n"));
        const int pages = offered();
        ASSERT_TRUE(form->layOutPrintPages());
        EXPECT_EQ(pages, surface().pageCount()) << margin;
        if (margin == 1)
            EXPECT_EQ(pages, 4);
        else
            EXPECT_GT(pages, 4);
    }
    EXPECT_EQ(printer.jobs, 0);
    // The dialog starts on page numbers.
    EXPECT_EQ(form->printDialogState().range, Range::PageNums);
}

TEST_F(PrintFixture, RowsThatWouldRunOffThePaperStartTheNextPage)
{
    form->options().lineMargin = 5; // the default: 40 rows are taller than A4
    setLines(100);
    ASSERT_TRUE(form->layOutPrintPages());
    const int pageHeight = printer.pageRect().height();
    int rows = 0;
    for (int p = 0; p < surface().pageCount(); ++p) {
        const PreviewPage& page = surface().page(p);
        ASSERT_FALSE(page.runs.isEmpty()) << p;
        EXPECT_LT(page.runs.size(), 40) << p;
        const int h = QFontMetrics(page.styles.at(page.runs.last().style).font).height();
        EXPECT_LE(page.runs.last().pos.y() + h, pageHeight) << p;
        EXPECT_EQ(page.runs.first().pos.y(), 236) << p;
        rows += int(page.runs.size());
    }
    EXPECT_EQ(rows, 100);
    // Each page but the last is as full as the paper allows.
    const PreviewPage& first = surface().page(0);
    const int h = QFontMetrics(first.styles.at(0).font).height();
    EXPECT_GT(first.runs.last().pos.y() + 2 * h + 118, pageHeight);
}

TEST_F(PrintFixture, TheLastPageOfferedPrintsToTheEnd)
{
    setLines(100); // three pages offered
    // Shorter paper chosen in the dialog: the text takes more pages than offered.
    ui.printAnswers.push_back([&](PrintDialogState& s) {
        printer.paperHeightMm = 100;
        s.range = Range::PageNums;
        s.fromPage = 2;
        EXPECT_EQ(s.toPage, 3);
        return true;
    });
    form->print();
    ASSERT_GT(surface().pageCount(), 3);
    EXPECT_EQ(printer.sheets.size(), surface().pageCount() - 1);
    EXPECT_TRUE(printer.sheetText(int(printer.sheets.size()) - 1).endsWith(QStringLiteral("L99")));
    // A last page below the offer is kept.
    answerPrint(Range::PageNums, 1, 2);
    form->print();
    EXPECT_EQ(printer.sheets.size(), 2);
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(PrintFixture, PrintsTheChosenPages)
{
    setLines(200); // five pages of 40 rows
    answerPrint(Range::PageNums, 2, 3);
    form->print();
    ASSERT_EQ(printer.sheets.size(), 2);
    EXPECT_TRUE(printer.sheetText(0).startsWith(QStringLiteral("L40")));
    EXPECT_TRUE(printer.sheetText(1).startsWith(QStringLiteral("L80")));
    EXPECT_TRUE(printer.sheetText(1).endsWith(QStringLiteral("L119")));
    // The choice is kept for the next time.
    EXPECT_EQ(form->printDialogState().fromPage, 2);
    answerPrint(Range::All);
    form->print();
    EXPECT_EQ(printer.sheets.size(), 5);
    EXPECT_TRUE(ui.errors.isEmpty());
}

TEST_F(PrintFixture, JapaneseTextReachesThePrinterDecoded)
{
    form->editor()->lines().setText(QByteArray("\x93\xfa\x96\x7b\x8c\xea"));
    answerPrint(Range::All);
    form->print();
    ASSERT_EQ(printer.sheets.size(), 1);
    EXPECT_EQ(printer.sheetText(0), QStringLiteral("日本語"));
}

TEST_F(PrintFixture, PagesAreCountedCutAndPrintedInTheDocumentsEncoding)
{
    // 40 kanji are 80 cells, one row at the default PrintColMax in every
    // encoding, though 120 bytes in UTF-8. One row a page.
    const QString wide(40, QChar(0x5B57));
    const QStringList expected = {wide, QStringLiteral("ｶﾅ混じり"), QString(), QStringLiteral("a\uFFFDb")};
    form->options().printRowMax = 1;
    for (Encoding e : {Encoding::ShiftJis, Encoding::EucJp, Encoding::Utf8}) {
        SCOPED_TRACE(int(e));
        form->editor()->setEncoding(e);
        QByteArrayList lines;
        for (const QString& line : expected.first(3))
            lines.append(fromUnicode(e, line));
        lines.append("a\xFF"
                     "b"); // no character in any of them
        form->editor()->lines().setText(lines.join("\r\n"));
        int offered = 0;
        ui.printAnswers.push_back([&](PrintDialogState& s) {
            offered = s.maxPage;
            s.range = Range::All;
            return true;
        });
        form->print();
        EXPECT_EQ(offered, 4);
        ASSERT_EQ(printer.sheets.size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(printer.sheetText(i), expected.at(i)) << i;
    }
}

TEST_F(PrintFixture, SelectionRangeWithoutSelectionAsksForOne)
{
    setLines(3);
    answerPrint(Range::Selection);
    ui.answers.push_back(MsgAnswer::Ok);
    form->print();
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked.at(0).text, QStringLiteral("印刷行範囲を指定してください。"));
    EXPECT_EQ(ui.asked.at(0).kind, MsgKind::Plain);
    EXPECT_EQ(printer.jobs, 0);
}

TEST_F(PrintFixture, NoPrinterIsReported)
{
    printer.hasPrinter = false;
    setLines(3);
    answerPrint(Range::All);
    form->print();
    EXPECT_EQ(ui.errors, QStringList{QStringLiteral("プリンタが登録されていません")});
    EXPECT_EQ(printer.jobs, 0);
    // The preview switches over all the same, and can be left.
    ui.errors.clear();
    form->showPrintPreview();
    EXPECT_EQ(ui.errors, QStringList{QStringLiteral("プリンタが登録されていません")});
    EXPECT_TRUE(form->inPreview());
    form->closePrintPreview();
    EXPECT_FALSE(form->menuBar()->isHidden());
}

TEST_F(PrintFixture, PreviewReplacesTheEditorAndLeavingRestoresIt)
{
    setLines(100);
    auto& model = form->editor()->model();
    model.select(lineStart(10), lineStart(95));
    const QByteArray text = form->editor()->lines().text();
    form->showPrintPreview();
    EXPECT_TRUE(form->menuBar()->isHidden());
    EXPECT_TRUE(form->editor()->isHidden());
    EXPECT_FALSE(child<QTabWidget>("plPrevX")->isHidden());
    EXPECT_FALSE(child<QToolBar>("ToolBar1")->isHidden());
    EXPECT_TRUE(named<QToolBar>(*form, "ToolBar2")->isHidden());
    EXPECT_EQ(surface().zoomScale(), 100);
    // A selection makes the preview (and the next print) use the selected lines.
    EXPECT_EQ(form->printDialogState().range, Range::Selection);
    EXPECT_EQ(child<QLabel>("stPage")->text(), QStringLiteral("1(3)"));
    EXPECT_EQ(rowsOf(0).first(), "L10");

    action("tbnPrevClose")->trigger();
    EXPECT_FALSE(form->inPreview());
    EXPECT_FALSE(form->menuBar()->isHidden());
    EXPECT_FALSE(form->editor()->isHidden());
    EXPECT_TRUE(child<QTabWidget>("plPrevX")->isHidden());
    EXPECT_TRUE(child<QToolBar>("ToolBar1")->isHidden());
    EXPECT_FALSE(named<QToolBar>(*form, "ToolBar2")->isHidden());
    EXPECT_EQ(form->editor()->lines().text(), text);
    EXPECT_EQ(form->editor()->selStart(), lineStart(10));
    EXPECT_EQ(form->editor()->selLength(), lineStart(95) - lineStart(10));
    // The pages stay.
    EXPECT_EQ(surface().pageCount(), 3);
}

TEST_F(PrintFixture, PreviewShowsItsBarEvenWhenTheToolBarIsOff)
{
    named<QWidget>(*form, "PageScroller1")->hide();
    form->showPrintPreview();
    EXPECT_FALSE(named<QWidget>(*form, "PageScroller1")->isHidden());
    form->closePrintPreview();
    EXPECT_TRUE(named<QWidget>(*form, "PageScroller1")->isHidden());
}

TEST_F(PrintFixture, PrinterSetupInThePreviewRemakesThePages)
{
    setLines(100);
    // Outside the preview a confirmed set-up makes no pages.
    ui.printerSetupAnswers.push_back(true);
    form->setUpPrinter();
    EXPECT_EQ(surface().pageCount(), 0);

    form->showPrintPreview();
    child<QPushButton>("btnNext")->click();
    ASSERT_EQ(surface().pageNumber(), 2);
    form->options().printRowMax = 20;
    printer.dpi = 300;
    ui.printerSetupAnswers.push_back(true);
    action("tbnPrintSet2")->trigger();
    EXPECT_EQ(surface().pageNumber(), 1);
    EXPECT_EQ(surface().pageCount(), 5);
    EXPECT_EQ(surface().dpiY(), 300);
    EXPECT_EQ(child<QLabel>("stPage")->text(), QStringLiteral("1(5)"));
    // A cancelled set-up changes nothing.
    child<QPushButton>("btnNext")->click();
    ui.printerSetupAnswers.push_back(false);
    form->setUpPrinter();
    EXPECT_EQ(surface().pageNumber(), 2);
}

} // namespace
} // namespace tw::test
