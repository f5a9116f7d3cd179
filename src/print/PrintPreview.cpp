/*
 * Shows the recorded pages in a tab, with a tool bar for zoom and paging and two scroll bars that
 * move the page surface. Printing, printer setup and closing are passed on as signals for the
 * owner to act on. The surface holds the page number and zoom, and the label and zoom box follow
 * it: paging updates the label at once, while pages recorded from outside need refresh(). The tool
 * bar is made before the surface, so nothing may reach the zoom or paging slots until the
 * constructor is done.
 */
#include "print/PrintPreview.h"

#include "print/PageSurface.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolBar>

namespace tw {

namespace {

// The zoom box's entries; "100" stands at this index.
constexpr int kZoom100Index = 2;

} // namespace

PrintPreview::PrintPreview(std::function<Printer*()> printer, QWidget* parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("plPrevX"));
    createToolBar();
    createPage(std::move(printer));
}

PrintPreview::~PrintPreview()
{
    // The bar lives wherever the showing window put it.
    delete m_toolBar;
}

void PrintPreview::createToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    // As a child of the tab widget the bar would otherwise appear over it; the window that takes
    // the bar shows it.
    m_toolBar->hide();
    QToolBar* bar = m_toolBar;
    bar->addAction(QStringLiteral("印刷"), this, &PrintPreview::printRequested)
        ->setObjectName(QStringLiteral("tbnPrint2"));
    bar->addAction(QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"), this, &PrintPreview::printerSetupRequested)
        ->setObjectName(QStringLiteral("tbnPrintSet2"));
    bar->addSeparator();
    m_zoomBox = new QComboBox(bar);
    m_zoomBox->setObjectName(QStringLiteral("cbPrevZoom"));
    // The user can type a zoom as well as pick one, so zoomChosen has to cope with any text.
    m_zoomBox->setEditable(true);
    m_zoomBox->addItems({QStringLiteral("200"), QStringLiteral("150"), QStringLiteral("100"), QStringLiteral(" 75"),
                         QStringLiteral(" 50"), QStringLiteral(" 25"), QString()});
    m_zoomBox->setCurrentIndex(kZoom100Index);
    m_zoomBox->setFixedWidth(60);
    bar->addWidget(m_zoomBox);
    auto* before = new QPushButton(QStringLiteral("前ページ"), bar);
    before->setObjectName(QStringLiteral("btnBefore"));
    bar->addWidget(before);
    m_pageLabel = new QLabel(QStringLiteral("1"), bar);
    m_pageLabel->setObjectName(QStringLiteral("stPage"));
    m_pageLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_pageLabel->setMinimumWidth(60);
    m_pageLabel->setFont(designFont(kDialogFontFamily, 15));
    // The bar stands in a strip of fixed height, where the style's margins
    // above and below its items leave the label less than its font's line:
    // the ink of "(" and ")" would touch the frame. Only the bar's frame stays.
    const QMargins margins = bar->layout()->contentsMargins();
    const int frame = style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, bar);
    bar->layout()->setContentsMargins(margins.left(), frame, margins.right(), frame);
    bar->addWidget(m_pageLabel);
    auto* next = new QPushButton(QStringLiteral("次ページ"), bar);
    next->setObjectName(QStringLiteral("btnNext"));
    bar->addWidget(next);
    bar->addSeparator();
    bar->addAction(QStringLiteral("閉じる(&X)"), this, &PrintPreview::closeRequested)
        ->setObjectName(QStringLiteral("tbnPrevClose"));
    // Connected after the box is filled and set to 100: zoomChosen uses the surface and scroll
    // bars, which do not exist yet at that point.
    connect(m_zoomBox, &QComboBox::currentTextChanged, this, &PrintPreview::zoomChosen);
    connect(before, &QPushButton::clicked, this, &PrintPreview::showPreviousPage);
    connect(next, &QPushButton::clicked, this, &PrintPreview::showNextPage);
}

void PrintPreview::createPage(std::function<Printer*()> printer)
{
    // Made without a parent; addTab hands it to the tab widget, which then owns it and, through
    // it, the surface and scroll bars.
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("tabPrevX"));
    addTab(m_page, QStringLiteral("ﾌﾟﾚﾋﾞｭｰ"));

    // The surface stands in no layout: it sizes itself from paper and zoom, and the scroll bars
    // move it.
    m_surface = new PageSurface(std::move(printer), m_page);
    m_surface->move(0, 0);
    m_horizontal = new QScrollBar(Qt::Horizontal, m_page);
    m_horizontal->setObjectName(QStringLiteral("scrH"));
    // The range is fixed whatever the paper or zoom. A value is an offset in screen pixels with 0
    // as the home place: 300 moves the surface to x = -300, and a negative value moves it right.
    m_horizontal->setRange(-1000, 1000);
    m_horizontal->setPageStep(5);
    m_vertical = new QScrollBar(Qt::Vertical, m_page);
    m_vertical->setObjectName(QStringLiteral("scrV"));
    m_vertical->setRange(-2000, 2000);
    m_vertical->setPageStep(5);
    // Each bar changes its own coordinate and keeps the other as the surface has it.
    connect(m_horizontal, &QScrollBar::valueChanged, this,
            [this](int value) { m_surface->move(-value, m_surface->y()); });
    connect(m_vertical, &QScrollBar::valueChanged, this,
            [this](int value) { m_surface->move(m_surface->x(), -value); });

    // Installed once both scroll bars exist, because a resize of the page calls placeScrollBars,
    // which uses them. The surface is watched too, since mouse moves over it go to it first.
    m_page->installEventFilter(this);
    m_surface->installEventFilter(this);
    placeScrollBars();
}

bool PrintPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)
            m_page->setCursor(Qt::PointingHandCursor);
    } else if (event->type() == QEvent::Resize && watched == m_page) {
        placeScrollBars();
    }
    // Nothing is swallowed here; the events go on to the base class and then to their own widget.
    return QTabWidget::eventFilter(watched, event);
}

void PrintPreview::placeScrollBars()
{
    const int w = m_page->width();
    const int h = m_page->height();
    const int barHeight = m_horizontal->sizeHint().height();
    const int barWidth = m_vertical->sizeHint().width();
    // The bars stop short of each other and leave the bottom right corner free: with a page 800
    // wide and a vertical bar of 16, the horizontal one is 784.
    m_horizontal->setGeometry(0, h - barHeight, w - barWidth, barHeight);
    m_vertical->setGeometry(w - barWidth, 0, barWidth, h - barHeight);
    // The surface is a sibling and may reach under the bars, so they are kept on top of it.
    m_horizontal->raise();
    m_vertical->raise();
}

void PrintPreview::resetZoom()
{
    m_surface->setZoomScale(100);
    {
        // The box says what the surface shows, without a second zoom.
        const QSignalBlocker block(m_zoomBox);
        m_zoomBox->setCurrentIndex(kZoom100Index);
    }
    // setZoomScale returns early when the zoom is already 100, so the size is brought up to date
    // here in case the paper has changed.
    m_surface->updateSize();
}

void PrintPreview::refresh()
{
    m_surface->updateSize();
    // A resize to the same size repaints nothing, so new page contents need their own update.
    m_surface->update();
    updatePageLabel();
}

void PrintPreview::updatePageLabel()
{
    // Page 2 of 5 reads "2(5)".
    m_pageLabel->setText(QStringLiteral("%1(%2)").arg(m_surface->pageNumber()).arg(m_surface->pageCount()));
}

void PrintPreview::zoomChosen()
{
    // Anything but a number shows the page at 100 %; the surface keeps its
    // zoom for numbers it does not take.
    bool ok = false;
    // Some entries are padded with a space, hence the trim. The slot also runs while the user
    // types: "150" arrives as 1, 15 and 150, and the surface ignores the first two as below 25.
    int zoom = m_zoomBox->currentText().trimmed().toInt(&ok);
    if (!ok)
        zoom = 100;
    m_surface->setZoomScale(zoom);
    // A new zoom starts from the page's top left corner. Setting the bars moves the surface
    // through their signals, but a bar already at 0 sends none, so the surface is moved directly
    // as well.
    m_horizontal->setValue(0);
    m_vertical->setValue(0);
    m_surface->move(0, 0);
}

void PrintPreview::showPreviousPage()
{
    const int n = m_surface->pageNumber() - 1;
    // On page 1 this asks for page 1 again, which the surface ignores.
    m_surface->setPageNumber(n > 1 ? n : 1);
    updatePageLabel();
}

void PrintPreview::showNextPage()
{
    const int n = m_surface->pageNumber() + 1;
    // Past the end the last page is asked for: from page 5 of 5, n is 6 and becomes 5. With no
    // pages the count of 0 is refused by setPageNumber.
    m_surface->setPageNumber(n < m_surface->pageCount() ? n : m_surface->pageCount());
    updatePageLabel();
}

} // namespace tw
