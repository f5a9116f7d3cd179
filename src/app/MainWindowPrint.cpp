// The main window's print commands: printing, the printer set-up and the
// print preview, which shows in the editor's place.

#include "app/MainWindow.h"

#include "editor/TEditor.h"
#include "print/MakePages.h"
#include "print/PrevX.h"
#include "print/PrintJob.h"
#include "print/PrintPreview.h"
#include "print/Printer.h"

#include <QBoxLayout>
#include <QMenuBar>
#include <QScopeGuard>
#include <QToolBar>

#include <optional>

namespace tw {

PrintPreview* TForm1::CreatePrintParts()
{
    if (m_preview)
        return m_preview;
    m_preview = new PrintPreview([this] { return ui().printer(); }, centralWidget());
    m_preview->hide();
    if (auto* layout = qobject_cast<QBoxLayout*>(centralWidget()->layout()))
        layout->insertWidget(layout->indexOf(Editor) + 1, m_preview, 1);
    // The preview's bar takes the main tool bar's place while previewing.
    PageScroller1->layout()->addWidget(m_preview->toolBar());
    connect(m_preview, &PrintPreview::printRequested, this, &TForm1::mnPrintClick);
    connect(m_preview, &PrintPreview::printerSetupRequested, this, &TForm1::mnPrintSetupClick);
    connect(m_preview, &PrintPreview::closeRequested, this, &TForm1::tbnPrevCloseClick);
    return m_preview;
}

int TForm1::PrintPageEstimate() const
{
    const TEditorStrings& lines = Editor->Lines();
    std::optional<PrinterFacts> facts;
    int textHeight = 0;
    TPrinter* printer = ui().printer();
    if (printer && printer->Installed()) {
        facts = PrinterFacts{printer->DpiX(), printer->DpiY(), printer->PageRect().height()};
        textHeight = printerTextHeight(PrintFont, printer->DpiY());
    }
    return estimatePages([&lines](int i) { return lines.Get(i); }, lines.Count(), Option,
                         Editor->TabSpaceCount(), facts, textHeight);
}

bool TForm1::MakePages()
{
    PrintPreview* preview = CreatePrintParts();
    // The pass lets events through; a command reaching here meanwhile must
    // not start a second pass over the pages being made.
    if (m_makingPages)
        return false;
    m_makingPages = true;
    const auto done = qScopeGuard([this] { m_makingPages = false; });

    const TEditorStrings& lines = Editor->Lines();
    PageRequest request;
    request.line = [&lines](int i) { return lines.Get(i); };
    request.first = 0;
    request.last = lines.Count() - 1;
    if (PrintDialog.range == PrintDialogState::Range::Selection && Editor->Selected()) {
        const RowMap& rows = Editor->model().rows();
        request.first = rows.lineOfRow(Editor->SelStartRow());
        request.last = rows.lineOfRow(Editor->SelEndRow()) - 1;
    }
    request.layout = Option;
    request.tabWidth = Editor->TabSpaceCount();
    request.font = PrintFont;
    request.colour = PrintFontColor;
    return makePages(preview->surface(), request, frmPrint);
}

void TForm1::mnPrintClick()
{
    PrintPreview* preview = CreatePrintParts();
    // 1.
    const int estimate = PrintPageEstimate();
    PrintDialog.maxPage = estimate;
    PrintDialog.minPage = 0;
    PrintDialog.toPage = estimate;
    // 2.
    if (!ui().printDialog(this, PrintDialog))
        return;
    // 3.
    if (PrintDialog.range == PrintDialogState::Range::Selection && !Editor->Selected()) {
        ui().message(this, QStringLiteral("印刷行範囲を指定してください。"), MsgKind::Plain, MsgButtons::Ok, MsgAnswer::Ok,
                     MsgAnswer::Ok);
        return;
    }
    try {
        // 4.
        const bool made = MakePages();
        // The preview, when open, shows the pages just made.
        preview->updatePageLabel();
        if (!made)
            return;
        // 5.
        TPrevX& surface = preview->surface();
        if (PrintDialog.range == PrintDialogState::Range::PageNums) {
            surface.setPrintFrom(PrintDialog.fromPage);
            // The last page offered stands for the end of the text: a printer
            // chosen in the dialog (a PDF file, other paper) may lay the text
            // out on more pages than were offered, and the pages past the
            // offer would be left out unseen. A smaller last page is kept.
            if (PrintDialog.toPage != estimate)
                surface.setPrintTo(PrintDialog.toPage);
        }
        // 6.
        surface.PrintPages();
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
}

void TForm1::mnPrevXClick()
{
    PrintPreview* preview = CreatePrintParts();
    if (m_inPreview)
        return;
    m_inPreview = true;
    // 1. The preview bar lives in the tool bar area, which must show even
    // when the user has hidden the tool bar: it holds the only way back.
    m_scrollerWasVisible = !PageScroller1->isHidden();
    PageScroller1->show();
    preview->toolBar()->show();
    ToolBar2->hide();
    // 2.
    preview->resetZoom();
    // 3.
    Editor->hide();
    preview->show();
    // 4.
    if (Editor->Selected())
        PrintDialog.range = PrintDialogState::Range::Selection;
    // 5.
    menuBar()->hide();
    // 6.
    try {
        MakePages();
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
    // 7.
    preview->updatePageLabel();
}

void TForm1::mnPrintSetupClick()
{
    PrintPreview* preview = CreatePrintParts();
    if (!ui().printerSetup(this))
        return;
    if (!m_inPreview)
        return;
    try {
        MakePages();
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
    // The paper may have changed.
    preview->refresh();
}

void TForm1::tbnPrevCloseClick()
{
    if (!m_inPreview)
        return;
    m_inPreview = false;
    m_preview->hide();
    Editor->show();
    m_preview->toolBar()->hide();
    ToolBar2->show();
    PageScroller1->setVisible(m_scrollerWasVisible);
    menuBar()->show();
    Editor->setFocus();
}

} // namespace tw
