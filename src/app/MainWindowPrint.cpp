// The main window's print commands: the layout pass that records the pages,
// printing them, the printer set-up and the print preview mode.

#include "app/MainWindow.h"

#include "editor/TEditor.h"
#include "print/PageLayout.h"
#include "print/PrevX.h"
#include "print/Print.h"
#include "print/Printer.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolBar>

namespace tw {

namespace {

// Lets the progress dialog take its button and Escape between lines. The
// events are let through at most every few milliseconds: a pass over a long
// text would otherwise spend most of its time asking the window system.
constexpr int kInputIntervalMs = 10;

class SurfaceSink : public PageSink {
public:
    SurfaceSink(TPrevX& surface, const QFont& font, const QColor& colour, bool takeInput)
        : m_surface(surface), m_font(font), m_colour(colour), m_takeInput(takeInput)
    {
        giveFont();
    }

    void newPage() override
    {
        m_surface.NewPage();
        giveFont();
    }
    void drawRow(int x, int y, QByteArrayView bytes) override { m_surface.Canvas()->TextOut(x, y, bytes); }
    int textHeight(QByteArrayView line) override { return m_surface.Canvas()->TextHeight(line); }
    int cellWidth() override { return m_surface.Canvas()->CellWidth(); }
    bool cancelled() override
    {
        if (!m_timer.isValid() || m_timer.elapsed() >= kInputIntervalMs) {
            // Without the progress dialog nothing could cancel, and the
            // user's input must not reach the main window meanwhile.
            QCoreApplication::processEvents(m_takeInput ? QEventLoop::AllEvents
                                                        : QEventLoop::ExcludeUserInputEvents);
            m_timer.start();
        }
        return PrintCancel;
    }

private:
    void giveFont()
    {
        m_surface.Canvas()->setFont(m_font);
        m_surface.Canvas()->setFontColor(m_colour);
    }

    TPrevX& m_surface;
    QFont m_font;
    QColor m_colour;
    bool m_takeInput;
    QElapsedTimer m_timer;
};

// Passes the preview sheet's mouse moves to the window.
class MoveFilter : public QObject {
public:
    MoveFilter(std::function<void(QMouseEvent*)> onMove, QObject* parent)
        : QObject(parent), m_onMove(std::move(onMove))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            m_onMove(static_cast<QMouseEvent*>(event));
        else if (event->type() == QEvent::Resize && watched == parent())
            placeBars();
        return QObject::eventFilter(watched, event);
    }

public:
    std::function<void()> placeBars = [] {};

private:
    std::function<void(QMouseEvent*)> m_onMove;
};

} // namespace

void TForm1::CreatePrintParts()
{
    if (PrevX)
        return;

    // The preview tool bar, in the main tool bar's place while previewing.
    tbnPrint2 = ToolBar1->addAction(QStringLiteral("印刷"), this, [this] { mnPrintClick(); });
    tbnPrint2->setObjectName(QStringLiteral("tbnPrint2"));
    tbnPrintSet2 = ToolBar1->addAction(QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"), this, [this] { mnPrintSetupClick(); });
    tbnPrintSet2->setObjectName(QStringLiteral("tbnPrintSet2"));
    ToolBar1->addSeparator();
    cbPrevZoom = new QComboBox(ToolBar1);
    cbPrevZoom->setObjectName(QStringLiteral("cbPrevZoom"));
    cbPrevZoom->setEditable(true);
    cbPrevZoom->addItems({QStringLiteral("200"), QStringLiteral("150"), QStringLiteral("100"), QStringLiteral(" 75"),
                          QStringLiteral(" 50"), QStringLiteral(" 25"), QString()});
    cbPrevZoom->setCurrentIndex(2);
    cbPrevZoom->setFixedWidth(60);
    ToolBar1->addWidget(cbPrevZoom);
    btnBefore = new QPushButton(QStringLiteral("前ページ"), ToolBar1);
    btnBefore->setObjectName(QStringLiteral("btnBefore"));
    ToolBar1->addWidget(btnBefore);
    stPage = new QLabel(QStringLiteral("1"), ToolBar1);
    stPage->setObjectName(QStringLiteral("stPage"));
    stPage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    stPage->setAlignment(Qt::AlignCenter);
    stPage->setMinimumWidth(60);
    stPage->setFont(designFont(kDialogFontFamily, 15));
    ToolBar1->addWidget(stPage);
    btnNext = new QPushButton(QStringLiteral("次ページ"), ToolBar1);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    ToolBar1->addWidget(btnNext);
    ToolBar1->addSeparator();
    tbnPrevClose = ToolBar1->addAction(QStringLiteral("閉じる(&X)"), this, [this] { tbnPrevCloseClick(); });
    tbnPrevClose->setObjectName(QStringLiteral("tbnPrevClose"));
    connect(cbPrevZoom, &QComboBox::currentTextChanged, this, [this] { cbPrevZoomChange(); });
    connect(btnBefore, &QPushButton::clicked, this, [this] { btnBeforeClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });

    // The preview page control, in the editor's place while previewing.
    plPrevX = new QTabWidget(centralWidget());
    plPrevX->setObjectName(QStringLiteral("plPrevX"));
    tabPrevX = new QWidget;
    tabPrevX->setObjectName(QStringLiteral("tabPrevX"));
    plPrevX->addTab(tabPrevX, QStringLiteral("ﾌﾟﾚﾋﾞｭｰ"));
    plPrevX->hide();
    if (auto* layout = qobject_cast<QBoxLayout*>(centralWidget()->layout()))
        layout->insertWidget(layout->indexOf(Editor) + 1, plPrevX, 1);

    PrevX = new TPrevX([this] { return ui().printer(); }, tabPrevX);
    PrevX->move(0, 0);
    auto* h = new QScrollBar(Qt::Horizontal, tabPrevX);
    h->setObjectName(QStringLiteral("scrH"));
    h->setRange(-1000, 1000);
    h->setPageStep(5);
    auto* v = new QScrollBar(Qt::Vertical, tabPrevX);
    v->setObjectName(QStringLiteral("scrV"));
    v->setRange(-2000, 2000);
    v->setPageStep(5);
    scrH = h;
    scrV = v;
    connect(h, &QScrollBar::valueChanged, this, [this] { scrHChange(); });
    connect(v, &QScrollBar::valueChanged, this, [this] { scrVChange(); });

    auto* filter = new MoveFilter([this](QMouseEvent* e) { tabPrevXMouseMove(e); }, tabPrevX);
    filter->placeBars = [this, h, v] {
        const int w = tabPrevX->width();
        const int ht = tabPrevX->height();
        const int bh = h->sizeHint().height();
        const int vw = v->sizeHint().width();
        h->setGeometry(0, ht - bh, w - vw, bh);
        v->setGeometry(w - vw, 0, vw, ht - bh);
        h->raise();
        v->raise();
    };
    tabPrevX->installEventFilter(filter);
    PrevX->installEventFilter(filter);
    filter->placeBars();
}

PageMetrics TForm1::printMetrics(int dpiX, int dpiY, int pageHeight) const
{
    PageMetrics metrics = PageMetrics::from(Option, dpiX, dpiY);
    metrics.pageHeight = pageHeight;
    // Tabs stop where the editor shows them, counted in the print font's
    // cells, so the printed page looks the same on any printer.
    metrics.tabWidth = Editor->TabSpaceCount();
    return metrics;
}

// The pages the whole text will take on the current printer, so that the
// print dialog offers every page: counting lines alone (the design's rough
// estimate, truncated) offers too few whenever the last page is not full,
// lines are cut or rows do not all fit on the paper, and what is not offered
// is not printed. Without a printer, a page for every PrintRowMax lines begun.
int TForm1::PrintPageEstimate() const
{
    const TEditorStrings& lines = Editor->Lines();
    const int count = lines.Count();
    if (count < 1)
        return 1;
    TPrinter* printer = ui().printer();
    if (printer && printer->Installed() && printer->DpiX() > 0 && printer->DpiY() > 0) {
        const PageMetrics metrics = printMetrics(printer->DpiX(), printer->DpiY(), printer->PageRect().height());
        return countPages([&lines](int i) { return lines.Get(i); }, 0, count - 1, metrics,
                          printerTextHeight(PrintFont, printer->DpiY()));
    }
    const int rowsPerPage = std::max(Option.PrintRowMax, 1);
    return (count - 1) / rowsPerPage + 1;
}

bool TForm1::MakePages()
{
    CreatePrintParts();
    // The pass lets events through; a command reaching here meanwhile must
    // not start a second pass over the pages being made.
    if (m_makingPages)
        return false;

    // 1, 2.
    PrevX->BeginDoc();

    // 3.
    int first = 0;
    int last = Editor->Lines().Count() - 1;
    if (PrintDialog.range == PrintDialogState::Range::Selection && Editor->Selected()) {
        const RowMap& rows = Editor->model().rows();
        first = rows.lineOfRow(Editor->SelStartRow());
        last = rows.lineOfRow(Editor->SelEndRow()) - 1;
    }

    // 4.
    m_makingPages = true;
    PrintCancel = false;
    if (frmPrint)
        frmPrint->show();

    bool cancelled = false;
    auto finish = [&] {
        // 8.
        if (frmPrint && frmPrint->isVisible())
            frmPrint->hide();
        cancelled = PrintCancel;
        PrevX->EndDoc();
        PrintCancel = false;
        m_makingPages = false;
    };
    try {
        // 5.
        const PageMetrics metrics = printMetrics(PrevX->DpiX(), PrevX->DpiY(), PrevX->PageHeight());
        // 6, 7.
        SurfaceSink sink(*PrevX, PrintFont, PrintFontColor.isValid() ? PrintFontColor : QColor(Qt::black),
                         frmPrint != nullptr);
        const TEditorStrings& lines = Editor->Lines();
        layOutLines([&lines](int i) { return lines.Get(i); }, first, last, metrics, sink);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return !cancelled;
}

void TForm1::updatePageLabel()
{
    if (stPage)
        stPage->setText(QStringLiteral("%1(%2)").arg(PrevX->PageNumber()).arg(PrevX->PageCount()));
}

void TForm1::mnPrintClick()
{
    CreatePrintParts();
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
        updatePageLabel();
        if (!made)
            return;
        // 5.
        if (PrintDialog.range == PrintDialogState::Range::PageNums) {
            PrevX->setPrintFrom(PrintDialog.fromPage);
            // The last page offered stands for the end of the text: a printer
            // chosen in the dialog (a PDF file, other paper) may lay the text
            // out on more pages than were offered, and the pages past the
            // offer would be left out unseen. A smaller last page is kept.
            if (PrintDialog.toPage != estimate)
                PrevX->setPrintTo(PrintDialog.toPage);
        }
        // 6.
        PrevX->PrintPages();
    } catch (const Error& e) {
        ui().error(this, e.message());
    }
}

void TForm1::mnPrevXClick()
{
    CreatePrintParts();
    if (m_inPreview)
        return;
    m_inPreview = true;
    // 1. The preview bar lives in the tool bar area, which must show even
    // when the user has hidden the tool bar: it holds the only way back.
    m_scrollerWasVisible = !PageScroller1->isHidden();
    PageScroller1->show();
    ToolBar1->show();
    ToolBar2->hide();
    // 2. The zoom box says what the surface shows.
    PrevX->setZoomScale(100);
    {
        const QSignalBlocker block(cbPrevZoom);
        cbPrevZoom->setCurrentIndex(2);
    }
    PrevX->UpdateSize();
    // 3.
    Editor->hide();
    plPrevX->show();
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
    updatePageLabel();
}

void TForm1::mnPrintSetupClick()
{
    CreatePrintParts();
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
    PrevX->UpdateSize();
    PrevX->update();
    updatePageLabel();
}

void TForm1::tbnPrevCloseClick()
{
    if (!m_inPreview)
        return;
    m_inPreview = false;
    plPrevX->hide();
    Editor->show();
    ToolBar1->hide();
    ToolBar2->show();
    PageScroller1->setVisible(m_scrollerWasVisible);
    menuBar()->show();
    Editor->setFocus();
}

void TForm1::cbPrevZoomChange()
{
    // 1.
    bool ok = false;
    int zoom = cbPrevZoom->currentText().trimmed().toInt(&ok);
    if (!ok)
        zoom = 100;
    // 2.
    PrevX->setZoomScale(zoom);
    // 3.
    scrH->setValue(0);
    scrV->setValue(0);
    PrevX->move(0, 0);
}

void TForm1::btnBeforeClick()
{
    const int n = PrevX->PageNumber() - 1;
    PrevX->setPageNumber(n > 1 ? n : 1);
    updatePageLabel();
}

void TForm1::btnNextClick()
{
    const int n = PrevX->PageNumber() + 1;
    PrevX->setPageNumber(n < PrevX->PageCount() ? n : PrevX->PageCount());
    updatePageLabel();
}

void TForm1::scrHChange()
{
    PrevX->move(-scrH->value(), PrevX->y());
}

void TForm1::scrVChange()
{
    PrevX->move(PrevX->x(), -scrV->value());
}

void TForm1::tabPrevXMouseMove(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        tabPrevX->setCursor(Qt::PointingHandCursor);
}

} // namespace tw
