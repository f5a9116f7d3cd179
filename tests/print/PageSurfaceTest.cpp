/*
 * Records pages through a surface's canvas, with no window around it, then reads them back, prints
 * them to a test printer or paints them into an image. A document is opened with beginDoc, drawn
 * on, continued with newPage and closed with endDoc. The surface reaches the printer through a
 * callback, so a test changes resolution or availability on the fixture's printer directly.
 * Positions and font sizes are recorded in printer pixels, which is why the expected numbers
 * follow from its 600 dpi.
 */
#include "print/PageSurface.h"
#include "print/TestPrinter.h"

#include <QImage>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

struct SurfaceFixture : ::testing::Test {
    TestPrinter printer{600};
    Printer* current = &printer;
    // Reads current at each call, so a test can swap the printer after the surface is built.
    PageSurface surface{[this] { return current; }};

    void makePages(int count)
    {
        surface.beginDoc();
        for (int i = 0; i < count; ++i) {
            // beginDoc already opens the first page; newPage here only separates pages, or the
            // count would be one too high.
            if (i > 0)
                surface.newPage();
            surface.canvas()->textOut(0, 0, QByteArray("page ") + QByteArray::number(i + 1));
        }
        surface.endDoc();
    }
};

TEST_F(SurfaceFixture, WithoutAPrinterEveryPageOperationFails)
{
    for (Printer* none : {static_cast<Printer*>(nullptr), static_cast<Printer*>(&printer)}) {
        // First pass: the callback returns null. Second pass: it returns a printer object that
        // reports none installed. Both must fail alike.
        printer.hasPrinter = none != nullptr ? false : true;
        current = none;
        try {
            surface.beginDoc();
            ADD_FAILURE() << "BeginDoc without a printer";
        } catch (const PreviewError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("プリンタが登録されていません"));
        }
        EXPECT_THROW(surface.printPages(), PreviewError);
        // Painting shows nothing rather than failing on every repaint.
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::red);
        surface.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // no window background
        // With a printer this pixel would be on the paper, which starts at 10,10; still red means
        // nothing was painted.
        EXPECT_EQ(image.pixel(12, 12), QColor(Qt::red).rgb());
    }
}

TEST_F(SurfaceFixture, RecordsPagesWithFontsSizedForThePrinter)
{
    surface.beginDoc();
    EXPECT_EQ(surface.pageCount(), 1);
    QFont f(QStringLiteral("Monospace"));
    f.setPointSize(9);
    surface.canvas()->setFont(f);
    // 9 points at 600 dpi.
    EXPECT_EQ(surface.canvas()->font().pixelSize(), 75);
    EXPECT_GT(surface.canvas()->textHeight("abc"), 70);
    surface.canvas()->textOut(10, 20, "abc");
    surface.newPage();
    EXPECT_EQ(surface.pageCount(), 2);
    surface.endDoc();
    // The canvas exists only while a document is open, so drawing has to come before endDoc.
    EXPECT_EQ(surface.canvas(), nullptr);
    const PreviewPage& first = surface.page(0);
    ASSERT_EQ(first.runs.size(), 1);
    EXPECT_EQ(first.runs.at(0).pos, QPoint(10, 20));
    // A run holds an index into its page's style list, not a font of its own.
    EXPECT_EQ(first.styles.at(first.runs.at(0).style).font.pixelSize(), 75);
    EXPECT_TRUE(surface.page(1).runs.isEmpty());
    // The argument counts tenths of a millimetre: 100 is 10 mm, and 10 / 25.4 * 600 gives 236.
    EXPECT_EQ(surface.mmToPixelX(100), 236);
    printer.dpi = 300;
    surface.beginDoc();
    EXPECT_EQ(surface.mmToPixelY(50), 59);
    EXPECT_EQ(surface.pageCount(), 1);
}

TEST_F(SurfaceFixture, PropertiesTakeOnlyValuesInRange)
{
    makePages(3);
    surface.setPageNumber(3);
    // With three pages, 4 and 0 are both out of range and are ignored, not clamped, so 3 stays.
    surface.setPageNumber(4);
    surface.setPageNumber(0);
    EXPECT_EQ(surface.pageNumber(), 3);
    surface.setPrintFrom(4);
    EXPECT_EQ(surface.printFrom(), 1);
    surface.setPrintFrom(2);
    surface.setPrintTo(0);
    EXPECT_EQ(surface.printTo(), 9999);
    // Unlike the first page to print, the last may exceed the page count: 5000 is taken with three
    // pages.
    surface.setPrintTo(5000);
    EXPECT_EQ(surface.printTo(), 5000);
    // 24 and 201 lie just outside the accepted 25 to 200, so the initial 25 survives.
    for (int zoom : {24, 201, 0})
        surface.setZoomScale(zoom);
    EXPECT_EQ(surface.zoomScale(), 25);
    surface.setZoomScale(200);
    EXPECT_EQ(surface.zoomScale(), 200);
    // A new document starts over.
    makePages(1);
    EXPECT_EQ(surface.pageNumber(), 1);
    EXPECT_EQ(surface.printFrom(), 1);
    EXPECT_EQ(surface.printTo(), 9999);
}

TEST_F(SurfaceFixture, PrintsTheRangeOneSheetAPage)
{
    makePages(5);
    surface.title = QStringLiteral("job");
    surface.setPrintFrom(2);
    surface.setPrintTo(3);
    surface.printPages();
    ASSERT_EQ(printer.sheets.size(), 2);
    EXPECT_EQ(printer.sheetText(0), QStringLiteral("page 2"));
    EXPECT_EQ(printer.sheetText(1), QStringLiteral("page 3"));
    EXPECT_EQ(printer.title, QStringLiteral("job"));
    // PrintTo past the last page stops at the last page.
    surface.setPrintTo(9);
    surface.setPrintFrom(4);
    surface.printPages();
    // Pages 4 and 5 only: the sheets of the earlier job are gone, otherwise there would be four.
    EXPECT_EQ(printer.sheets.size(), 2);
    EXPECT_EQ(printer.sheetText(1), QStringLiteral("page 5"));
}

TEST_F(SurfaceFixture, EveryPageIsDrawnDecodedByTheDocumentsEncoding)
{
    // Half-width kana take one byte in Shift_JIS, two in EUC-JP and three in UTF-8, so a wrong
    // decoder shows up.
    const QString text = QStringLiteral("日本語ｶﾀｶﾅ");
    for (Encoding e : {Encoding::ShiftJis, Encoding::EucJp, Encoding::Utf8}) {
        SCOPED_TRACE(int(e));
        surface.beginDoc(e);
        // 0xFF is no character in any of them: kept, and drawn as U+FFFD.
        surface.canvas()->textOut(0, 0, fromUnicode(e, text) + "\xFF");
        surface.newPage();
        surface.canvas()->textOut(0, 0, fromUnicode(e, text));
        surface.endDoc();
        // The run keeps the raw bytes; decoding happens when the page is drawn.
        EXPECT_EQ(surface.page(0).runs.at(0).text, fromUnicode(e, text) + "\xFF");
        surface.printPages();
        ASSERT_EQ(printer.sheets.size(), 2);
        EXPECT_EQ(printer.sheetText(0), text + QChar(0xFFFD));
        EXPECT_EQ(printer.sheetText(1), text);
    }
}

TEST_F(SurfaceFixture, PaintsThePaperThePrintableAreaAndThePageScaledToTheZoom)
{
    // Large text an inch in from the printable area's corner.
    surface.beginDoc();
    QFont big(QStringLiteral("Monospace"));
    big.setPointSize(72);
    surface.canvas()->setFont(big);
    surface.canvas()->textOut(600, 600, "MMMM");
    surface.endDoc();
    surface.setZoomScale(50);
    // Printer pixels to screen pixels at 50 %. On a 96 dpi screen this is 0.08, so 600 printer
    // pixels become 48.
    const double s = double(surface.logicalDpiY()) / 600 * 0.5;
    const QSize paper = printer.paperSize();
    // The extra 20 is a 10 pixel surround on each side of the paper.
    const QSize expected(int(std::nearbyint(paper.width() * s)) + 20, int(std::nearbyint(paper.height() * s)) + 20);
    EXPECT_EQ(surface.size(), expected);
    QImage image(surface.size(), QImage::Format_RGB32);
    image.fill(Qt::gray);
    surface.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);         // no window background
    EXPECT_EQ(image.pixel(10, 10), QColor(Qt::black).rgb());                    // the paper's border
    EXPECT_EQ(image.pixel(12, expected.height() / 2), QColor(Qt::white).rgb()); // the paper, outside the printable area
    EXPECT_EQ(image.pixel(5, 5), QColor(Qt::gray).rgb());                       // outside the paper

    const auto at = [s](int v) { return int(std::nearbyint(v * s)); };
    const QRect area = printer.pageRect();
    const QRect target(10 + at(area.x()), 10 + at(area.y()), at(area.width()), at(area.height()));
    // The printable area's border is dotted: black dots with white between.
    int black = 0, white = 0;
    for (int x = target.left() + 2; x < target.right() - 2; ++x) {
        const QRgb p = image.pixel(x, target.top());
        black += p == QColor(Qt::black).rgb();
        white += p == QColor(Qt::white).rgb();
    }
    EXPECT_GT(black, 20);
    EXPECT_GT(white, 20);
    // The page's text stands where it was recorded, scaled; the rest of the
    // page is blank.
    const QFontMetrics fm(surface.page(0).styles.at(0).font);
    const QSize textSize(at(fm.horizontalAdvance(QStringLiteral("MMMM"))), at(fm.height()));
    const auto darkIn = [&](QRect r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    const QPoint textAt = target.topLeft() + QPoint(at(600), at(600));
    // Glyphs cover only part of their box, so a tenth of it being dark is enough.
    EXPECT_GT(darkIn(QRect(textAt, textSize)), textSize.width() * textSize.height() / 10);
    EXPECT_EQ(darkIn(QRect(textAt + QPoint(0, 3 * textSize.height()), textSize)), 0);
    // The inch above and left of the text, inset by 2 pixels to miss the dotted border.
    EXPECT_EQ(darkIn(QRect(target.topLeft() + QPoint(2, 2), QSize(at(600) - 4, at(600) - 4))), 0);

    surface.setZoomScale(100);
    EXPECT_GT(surface.width(), expected.width());
}

} // namespace
} // namespace tw::test
