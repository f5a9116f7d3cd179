// The main window's print commands: printing, the printer set-up and the
// print preview, which shows in the editor's place.

#include "app/MainWindow.h"

#include "editor/Editor.h"
#include "print/MakePages.h"
#include "print/PageSurface.h"
#include "print/PrintJob.h"
#include "print/PrintPreview.h"
#include "print/Printer.h"

#include <QBoxLayout>
#include <QMenuBar>
#include <QScopeGuard>
#include <QToolBar>

#include <optional>

namespace tw {

PrintPreview* MainWindow::createPrintParts()
{
    if (m_preview)
        return m_preview;
    m_preview = new PrintPreview([this] { return ui().printer(); }, centralWidget());
    m_preview->hide();
    if (auto* layout = qobject_cast<QBoxLayout*>(centralWidget()->layout()))
        layout->insertWidget(layout->indexOf(m_editor) + 1, m_preview, 1);
    // The preview's bar takes the main tool bar's place while previewing.
    m_toolBarStrip->layout()->addWidget(m_preview->toolBar());
    connect(m_preview, &PrintPreview::printRequested, this, &MainWindow::print);
    connect(m_preview, &PrintPreview::printerSetupRequested, this, &MainWindow::setUpPrinter);
    connect(m_preview, &PrintPreview::closeRequested, this, &MainWindow::closePrintPreview);
    return m_preview;
}

int MainWindow::printPageEstimate() const
{
    const EditorLines& lines = m_editor->lines();
    std::optional<PrinterFacts> facts;
    int textHeight = 0;
    Printer* printer = ui().printer();
    if (printer && printer->installed()) {
        facts = PrinterFacts{printer->dpiX(), printer->dpiY(), printer->pageRect().height()};
        textHeight = printerTextHeight(m_printFont, printer->dpiY());
    }
    return estimatePages([&lines](int i) { return lines.get(i); }, lines.count(), m_options, m_editor->tabSpaceCount(),
                         m_editor->encoding(), facts, textHeight);
}

bool MainWindow::layOutPrintPages()
{
    PrintPreview* preview = createPrintParts();
    // The pass lets events through; a command reaching here meanwhile must
    // not start a second pass over the pages being made.
    if (m_makingPages)
        return false;
    m_makingPages = true;
    const auto done = qScopeGuard([this] { m_makingPages = false; });

    const EditorLines& lines = m_editor->lines();
    PageRequest request;
    request.line = [&lines](int i) { return lines.get(i); };
    request.first = 0;
    request.last = lines.count() - 1;
    if (m_printDialog.range == PrintDialogState::Range::Selection && m_editor->selected()) {
        const RowMap& rows = m_editor->model().rows();
        request.first = rows.lineOfRow(m_editor->selStartRow());
        request.last = rows.lineOfRow(m_editor->selEndRow()) - 1;
    }
    request.layout = m_options;
    request.tabWidth = m_editor->tabSpaceCount();
    request.encoding = m_editor->encoding();
    request.font = m_printFont;
    request.colour = m_printFontColor;
    return tw::makePages(preview->surface(), request, m_windows.printProgress);
}

void MainWindow::print()
{
    PrintPreview* preview = createPrintParts();
    // 1.
    const int estimate = printPageEstimate();
    m_printDialog.maxPage = estimate;
    m_printDialog.minPage = 0;
    m_printDialog.toPage = estimate;
    // 2.
    if (!ui().printDialog(this, m_printDialog))
        return;
    // 3.
    if (m_printDialog.range == PrintDialogState::Range::Selection && !m_editor->selected()) {
        ui().message(this, QStringLiteral("印刷行範囲を指定してください。"), MsgKind::Plain, MsgButtons::Ok,
                     MsgAnswer::Ok, MsgAnswer::Ok);
        return;
    }
    try {
        // 4.
        const bool made = layOutPrintPages();
        // The preview, when open, shows the pages just made.
        preview->updatePageLabel();
        if (!made)
            return;
        // 5.
        PageSurface& surface = preview->surface();
        if (m_printDialog.range == PrintDialogState::Range::PageNums) {
            surface.setPrintFrom(m_printDialog.fromPage);
            // The last page offered stands for the end of the text: a printer
            // chosen in the dialog (a PDF file, other paper) may lay the text
            // out on more pages than were offered, and the pages past the
            // offer would be left out unseen. A smaller last page is kept.
            if (m_printDialog.toPage != estimate)
                surface.setPrintTo(m_printDialog.toPage);
        }
        // 6.
        surface.printPages();
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
}

void MainWindow::showPrintPreview()
{
    PrintPreview* preview = createPrintParts();
    if (m_inPreview)
        return;
    m_inPreview = true;
    // 1. The preview bar lives in the tool bar area, which must show even
    // when the user has hidden the tool bar: it holds the only way back.
    m_toolBarStripWasVisible = !m_toolBarStrip->isHidden();
    m_toolBarStrip->show();
    preview->toolBar()->show();
    m_mainToolBar->hide();
    // 2.
    preview->resetZoom();
    // 3.
    m_editor->hide();
    preview->show();
    // 4.
    if (m_editor->selected())
        m_printDialog.range = PrintDialogState::Range::Selection;
    // 5.
    menuBar()->hide();
    // 6.
    try {
        layOutPrintPages();
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
    // 7.
    preview->updatePageLabel();
}

void MainWindow::setUpPrinter()
{
    PrintPreview* preview = createPrintParts();
    if (!ui().printerSetup(this))
        return;
    if (!m_inPreview)
        return;
    try {
        layOutPrintPages();
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
    // The paper may have changed.
    preview->refresh();
}

void MainWindow::closePrintPreview()
{
    if (!m_inPreview)
        return;
    m_inPreview = false;
    m_preview->hide();
    m_editor->show();
    m_preview->toolBar()->hide();
    m_mainToolBar->show();
    m_toolBarStrip->setVisible(m_toolBarStripWasVisible);
    menuBar()->show();
    m_editor->setFocus();
}

} // namespace tw
