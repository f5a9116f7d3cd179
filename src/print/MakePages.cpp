#include "print/MakePages.h"

#include "print/PageSurface.h"
#include "print/PrintProgressDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tw {

namespace {

// Lets the progress dialog take its button and Escape between lines. The
// events are let through at most every few milliseconds: a pass over a long
// text would otherwise spend most of its time asking the window system.
constexpr int kInputIntervalMs = 10;

class SurfaceSink : public PageSink {
public:
    SurfaceSink(PageSurface& surface, const QFont& font, const QColor& colour, bool takeInput)
        : m_surface(surface), m_font(font), m_colour(colour), m_takeInput(takeInput)
    {
        giveFont();
    }

    void newPage() override
    {
        m_surface.newPage();
        giveFont();
    }
    void drawRow(int x, int y, QByteArrayView bytes) override { m_surface.canvas()->textOut(x, y, bytes); }
    int textHeight(QByteArrayView line) override { return m_surface.canvas()->textHeight(line); }
    int cellWidth() override { return m_surface.canvas()->cellWidth(); }
    bool cancelled() override
    {
        if (!m_timer.isValid() || m_timer.elapsed() >= kInputIntervalMs) {
            // Without the progress dialog nothing could cancel, and the
            // user's input must not reach the main window meanwhile.
            QCoreApplication::processEvents(m_takeInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
            m_timer.start();
        }
        return printCancelled;
    }

private:
    void giveFont()
    {
        m_surface.canvas()->setFont(m_font);
        m_surface.canvas()->setFontColor(m_colour);
    }

    PageSurface& m_surface;
    QFont m_font;
    QColor m_colour;
    bool m_takeInput;
    QElapsedTimer m_timer;
};

} // namespace

bool makePages(PageSurface& surface, const PageRequest& request, PrintProgressDialog* progress)
{
    surface.beginDoc(request.encoding);

    printCancelled = false;
    if (progress)
        progress->show();

    bool cancelled = false;
    auto finish = [&] {
        if (progress && progress->isVisible())
            progress->hide();
        cancelled = printCancelled;
        surface.endDoc();
        printCancelled = false;
    };
    try {
        const PageMetrics metrics = printMetrics(request.layout, {surface.dpiX(), surface.dpiY(), surface.pageHeight()},
                                                 request.tabWidth, request.encoding);
        SurfaceSink sink(surface, request.font, request.colour.isValid() ? request.colour : QColor(Qt::black),
                         progress != nullptr);
        layOutLines(request.line, request.first, request.last, metrics, sink);
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return !cancelled;
}

} // namespace tw
