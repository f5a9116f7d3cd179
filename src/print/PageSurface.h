#pragma once

// The page surface: records pages of text against the printer, in printer
// pixels, shows one page scaled on the screen and prints a range of pages.

#include "common/FileErrors.h"
#include "common/TextEncoding.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

namespace tw {

class Printer;

// No printer to record against or to print on.
class PreviewError : public Error {
public:
    using Error::Error;
    static PreviewError noPrinter();
};

// One recorded page: text runs in the fonts they were drawn in. Replays at
// any scale, onto the screen or the printer, decoding each run by the
// page's encoding; bytes that are no character of it show as U+FFFD, one
// a byte, as the editor shows each as a box.
struct PreviewPage {
    struct Run {
        QPoint pos;      // top-left corner, printer pixels
        int style = 0;   // index into styles
        QByteArray text; // in the page's encoding, as drawn
    };
    struct Style {
        QFont font;
        QColor colour;
    };
    QList<Style> styles;
    QList<Run> runs;
    Encoding encoding = Encoding::ShiftJis;

    void replay(QPainter& painter) const;
};

// The height of text in `font` on a printer of vertical resolution `dpiY`,
// in printer pixels; a font given in points takes the printer's resolution.
int printerTextHeight(const QFont& font, int dpiY);

// The drawing surface of the page being recorded. Fonts given in points
// take their height from the printer's vertical resolution.
class PageCanvas {
public:
    PageCanvas(PreviewPage& page, int dpiY);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor fontColor() const { return m_colour; }
    void setFontColor(const QColor& colour);
    // Draws the bytes with their top-left corner at (x, y).
    void textOut(int x, int y, QByteArrayView text);
    // The height of the text in the current font, in printer pixels.
    int textHeight(QByteArrayView text) const;
    // The width of one single-byte column in the current font, in printer
    // pixels, measured as the editor measures its cells.
    int cellWidth() const { return m_cellWidth; }

private:
    PreviewPage& m_page;
    int m_dpiY;
    QFont m_font;
    QColor m_colour = Qt::black;
    int m_fontIndex = -1;
    int m_height = 0;
    int m_cellWidth = 0;
};

class PageSurface : public QWidget {
    Q_OBJECT

public:
    // `printer` answers which printer is current whenever asked; it may give null.
    explicit PageSurface(std::function<Printer*()> printer, QWidget* parent = nullptr);
    ~PageSurface() override;

    // Starts the pages anew, for text in `encoding`.
    void beginDoc(Encoding encoding = Encoding::ShiftJis);
    PageCanvas* canvas() const { return m_canvas.get(); }
    void newPage();
    void endDoc();
    int mmToPixelX(int tenths) const;
    int mmToPixelY(int tenths) const;
    int dpiX() const { return m_dpiX; }
    int dpiY() const { return m_dpiY; }
    // The printable area's height in printer pixels, read at beginDoc.
    int pageHeight() const { return m_pageHeight; }

    int pageCount() const { return int(m_pages.size()); }
    const PreviewPage& page(int index) const { return m_pages.at(index); }
    int pageNumber() const { return m_pageNumber; }
    void setPageNumber(int n);
    int printFrom() const { return m_printFrom; }
    void setPrintFrom(int n);
    int printTo() const { return m_printTo; }
    void setPrintTo(int n);
    int zoomScale() const { return m_zoomScale; }
    void setZoomScale(int v);
    QString title;

    // Sends pages printFrom to min(pageCount, printTo), one sheet each.
    void printPages();

    // Screen pixels per printer pixel at the current zoom; 0 without a printer.
    double scale() const;
    // Follows the printer's paper and the zoom.
    void updateSize();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Printer* checkedPrinter() const;
    // Appends an empty page in the document's encoding and draws on it.
    void startPage();

    std::function<Printer*()> m_printer;
    QList<PreviewPage> m_pages;
    std::unique_ptr<PageCanvas> m_canvas;
    int m_pageNumber = 1;
    int m_printFrom = 1;
    int m_printTo = 9999;
    int m_zoomScale = 25;
    int m_dpiX = 0;
    int m_dpiY = 0;
    int m_pageHeight = 0;
    Encoding m_encoding = Encoding::ShiftJis;
};

} // namespace tw
