/*
 * Records text as runs in printer pixels and replays those runs onto the screen at the current
 * zoom or onto the printer. A pass calls beginDoc, draws through canvas(), calls newPage between
 * pages and finishes with endDoc; the resolution and printable height read in beginDoc hold for
 * the whole pass. Painting and printing share PreviewPage::replay and differ in the transform set
 * on the painter beforehand. The current printer is asked for again at each use, so it may change
 * or be gone between two calls.
 */
#include "print/PageSurface.h"

#include "print/PageLayout.h"
#include "print/Printer.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace tw {

namespace {

// Halves to the even one, as the surface's sizes are rounded.
int roundEven(double v)
{
    return int(std::nearbyint(v));
}

// A font whose height follows the printer rather than the screen.
QFont printerFont(const QFont& font, int dpiY)
{
    QFont f(font);
    // A point is 1/72 inch, so 10.5 points at 600 dpi give 87.5 pixels, rounded to 88. A font
    // given in pixels has a point size of -1 and passes through unchanged.
    if (font.pointSizeF() > 0 && dpiY > 0)
        f.setPixelSize(std::max(1, roundEven(font.pointSizeF() * dpiY / 72.0)));
    return f;
}

} // namespace

int printerTextHeight(const QFont& font, int dpiY)
{
    return QFontMetrics(printerFont(font, dpiY)).height();
}

PreviewError PreviewError::noPrinter()
{
    return PreviewError(QStringLiteral("プリンタが登録されていません"));
}

void PreviewPage::replay(QPainter& painter) const
{
    // No style has the index -1, so the first run sets the font and pen; later runs set them again
    // when their style differs from the one before.
    int current = -1;
    int ascent = 0;
    for (const Run& run : runs) {
        if (run.style != current) {
            current = run.style;
            const Style& style = styles.at(current);
            painter.setFont(style.font);
            painter.setPen(style.colour);
            ascent = QFontMetrics(style.font).ascent();
        }
        // drawText takes the baseline, while a run keeps its top-left corner, so the ascent is
        // added.
        painter.drawText(run.pos.x(), run.pos.y() + ascent, toUnicode(encoding, run.text));
    }
}

PageCanvas::PageCanvas(PreviewPage& page, int dpiY) : m_page(page), m_dpiY(dpiY)
{
    setFont(QFont());
}

void PageCanvas::setFont(const QFont& font)
{
    m_font = printerFont(font, m_dpiY);
    m_fontIndex = -1; // taken into the page when something is drawn in it
    const QFontMetrics metrics(m_font);
    m_height = metrics.height();
    // A width of 0 would put all the pieces of a row with tabs at the same x.
    m_cellWidth = std::max(metrics.horizontalAdvance(QLatin1Char('0')), 1);
}

void PageCanvas::setFontColor(const QColor& colour)
{
    m_colour = colour;
    m_fontIndex = -1;
}

void PageCanvas::textOut(int x, int y, QByteArrayView text)
{
    // The setters just clear the index, so a new font and a new colour set before drawing make one
    // style, and settings never drawn with make none.
    if (m_fontIndex < 0) {
        m_page.styles.append({m_font, m_colour});
        m_fontIndex = int(m_page.styles.size()) - 1;
    }
    // The text is copied because the caller's view may end with the call.
    m_page.runs.append({QPoint(x, y), m_fontIndex, text.toByteArray()});
}

int PageCanvas::textHeight(QByteArrayView) const
{
    // One font has one height whatever the text, as the printer measures it.
    return m_height;
}

PageSurface::PageSurface(std::function<Printer*()> printer, QWidget* parent)
    : QWidget(parent), m_printer(std::move(printer))
{
    setObjectName(QStringLiteral("PrevX"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

PageSurface::~PageSurface() = default;

Printer* PageSurface::checkedPrinter() const
{
    Printer* p = m_printer ? m_printer() : nullptr;
    if (!p || !p->installed())
        throw PreviewError::noPrinter();
    return p;
}

void PageSurface::beginDoc(Encoding encoding)
{
    m_pageNumber = 1;
    m_printFrom = 1;
    m_printTo = 9999;
    // This throws without a printer, before the old pages and canvas are dropped.
    Printer* p = checkedPrinter();
    m_dpiX = p->dpiX();
    m_dpiY = p->dpiY();
    m_pageHeight = p->pageRect().height();
    m_encoding = encoding;
    // The canvas refers to a page inside m_pages, so it goes before the list is cleared.
    m_canvas.reset();
    m_pages.clear();
    startPage();
}

void PageSurface::newPage()
{
    checkedPrinter();
    // Appending a page can move the list's storage, which would leave the old canvas with a
    // dangling reference.
    m_canvas.reset();
    startPage();
}

void PageSurface::startPage()
{
    PreviewPage page;
    page.encoding = m_encoding;
    m_pages.append(page);
    m_canvas = std::make_unique<PageCanvas>(m_pages.last(), m_dpiY);
}

void PageSurface::endDoc()
{
    // From here canvas() gives null until a page is started again.
    m_canvas.reset();
    updateSize();
    update();
}

int PageSurface::mmToPixelX(int tenths) const
{
    return mmToPixel(tenths, m_dpiX);
}

int PageSurface::mmToPixelY(int tenths) const
{
    return mmToPixel(tenths, m_dpiY);
}

void PageSurface::setPageNumber(int n)
{
    if (n == m_pageNumber || n < 1 || n > pageCount())
        return;
    m_pageNumber = n;
    update();
}

void PageSurface::setPrintFrom(int n)
{
    // The limit is the number of pages recorded so far, so the range is set after the pages are
    // made; beginDoc puts it back to 1.
    if (n != m_printFrom && n >= 1 && n <= pageCount())
        m_printFrom = n;
}

void PageSurface::setPrintTo(int n)
{
    // There is no upper limit here: printPages cuts the value to the page count, so 9999 means up
    // to the last page.
    if (n != m_printTo && n >= 1)
        m_printTo = n;
}

void PageSurface::setZoomScale(int v)
{
    // A zoom outside 25 to 200 is ignored, not brought to the nearest limit.
    if (v < 25 || v > 200 || v == m_zoomScale)
        return;
    m_zoomScale = v;
    updateSize();
    update();
}

void PageSurface::printPages()
{
    Printer* p = checkedPrinter();
    const int last = std::min(pageCount(), m_printTo);
    QPaintDevice* device = p->beginJob(title);
    if (!device)
        throw PreviewError(QStringLiteral("印刷を開始できません"));
    {
        // The painter lives in its own block so that it has finished with the device before
        // endJob.
        QPainter painter(device);
        if (!painter.isActive()) {
            p->endJob();
            throw PreviewError(QStringLiteral("印刷を開始できません"));
        }
        // The pages were recorded in the printer's pixels; a device of
        // another resolution gets them at the same physical size.
        if (m_dpiX > 0 && m_dpiY > 0)
            painter.scale(double(device->logicalDpiX()) / m_dpiX, double(device->logicalDpiY()) / m_dpiY);
        for (int i = m_printFrom; i <= last; ++i) {
            // A new sheet is asked for between pages, not before the first. On failure the painter
            // is ended by hand, since the throw would destroy it after endJob.
            if (i > m_printFrom && !p->newSheet()) {
                painter.end();
                p->endJob();
                throw PreviewError(QStringLiteral("印刷を続けられません"));
            }
            m_pages.at(i - 1).replay(painter);
        }
    }
    p->endJob();
}

double PageSurface::scale() const
{
    Printer* p = m_printer ? m_printer() : nullptr;
    if (!p || !p->installed() || p->dpiY() <= 0)
        return 0;
    // On a 96 dpi screen with a 600 dpi printer at zoom 50 this is 96 / 600 * 0.5 = 0.08.
    return double(logicalDpiY()) / p->dpiY() * m_zoomScale / 100.0;
}

void PageSurface::updateSize()
{
    Printer* p = m_printer ? m_printer() : nullptr;
    const double s = scale();
    if (!p || s <= 0)
        return;
    const QSize paper = p->paperSize();
    // The 20 pixels are a border of 10 on each side of the sheet; paper 4960 pixels wide at scale
    // 0.08 gives 397 + 20 = 417.
    resize(roundEven(paper.width() * s) + 20, roundEven(paper.height() * s) + 20);
}

void PageSurface::paintEvent(QPaintEvent*)
{
    // Without a printer there is no paper to show. The layout has already
    // reported that; an error thrown from painting would come back with
    // every repaint, so the surface stays blank instead.
    Printer* p = m_printer ? m_printer() : nullptr;
    const double s = scale();
    if (!p || s <= 0)
        return;
    const QSize paper = p->paperSize();
    const QRect area = p->pageRect();
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 0, Qt::SolidLine));
    painter.setBrush(Qt::white);
    painter.drawRect(
        QRect(QPoint(10, 10), QPoint(10 + roundEven(paper.width() * s), 10 + roundEven(paper.height() * s))));
    const QRect target(10 + roundEven(area.x() * s), 10 + roundEven(area.y() * s), roundEven(area.width() * s),
                       roundEven(area.height() * s));
    painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(target);
    // An empty area would divide by zero below, and without pages the clamp would have no valid
    // range.
    if (m_pages.isEmpty() || area.width() <= 0 || area.height() <= 0)
        return;
    // The clip is in widget coordinates, so it is set before the painter is moved and scaled.
    painter.setClipRect(target);
    painter.translate(target.topLeft());
    // The scale comes from the rounded target, not from s, so the printable area fills the dotted
    // frame exactly. Run positions count from that area's corner.
    painter.scale(double(target.width()) / area.width(), double(target.height()) / area.height());
    m_pages.at(std::clamp(m_pageNumber, 1, pageCount()) - 1).replay(painter);
}

} // namespace tw
