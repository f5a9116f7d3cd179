/*
 * Paints the tool button and window pictures with QPainter code rather than loading image files.
 * toolIcon looks a name up in kIcons, and render wraps the matching draw function in a
 * DrawnIconEngine, which turns it into pixmaps and keeps them by mode, pixel size and scale.
 * prepareToolIcons can fill a shared map of images beforehand, guarded by preparedLock, and the
 * engine looks there before it draws. That map holds QImage because it may be painted off the GUI
 * thread, while the conversion to QPixmap is left to the engine.
 */
#include "app/Icons.h"

#include "ui/IconPainting.h"

#include <QApplication>
#include <QFont>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>

#include <array>
#include <map>
#include <mutex>
#include <tuple>

namespace tw {

namespace {

using namespace icon;

// Every picture is drawn on a 16-unit grid and scaled; outlines sit on half
// units so that the 16-pixel image stays sharp.
using Draw = void (*)(QPainter&);

const QColor kGreen(0x20, 0x90, 0x40);

// Rules are `step` units apart, going down from y: with y = 5, count = 3 and the default step they
// lie at 5, 7 and 9. The pen stays grey afterwards, so callers set their own before drawing on.
void textLines(QPainter& p, qreal x, qreal y, qreal w, int count, qreal step = 2)
{
    p.setPen(pen(QColor(0x90, 0x90, 0x90)));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(x, y + i * step), QPointF(x + w, y + i * step));
}

// Fills a triangle whose tip is exactly at `tip`. The angle is the direction it points in, and as
// y grows downwards 0 is right, 90 is down and 180 is left.
void arrowHead(QPainter& p, QPointF tip, qreal angleDeg, qreal size, const QColor& c)
{
    const qreal a = qDegreesToRadians(angleDeg);
    // `back` leads from the tip to the middle of the base and `side` from there to a corner. For
    // angle 0 and size 4 they are (-4, 0) and (0, 3), so the base is 6 units wide.
    const QPointF back(-std::cos(a) * size, -std::sin(a) * size);
    const QPointF side(-std::sin(a) * size * 0.75, std::cos(a) * size * 0.75);
    QPolygonF head{tip, tip + back + side, tip + back - side};
    p.setPen(pen(c));
    p.setBrush(c);
    p.drawPolygon(head);
}

// Walks once round the centre in 32 points, four for each of the 8 teeth, and joins them with
// straight lines.
void gear(QPainter& p, QPointF c, qreal outer, qreal inner, qreal hole, const QColor& colour)
{
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: rise, top, fall, gap.
        const qreal angle = (i * 2 * M_PI) / (teeth * 4);
        // Points 1 and 2 of each group of four lie on the outer circle, points 0 and 3 on the
        // inner one, which gives sloping flanks and flat tops.
        const qreal r = (i % 4 == 1 || i % 4 == 2) ? outer : inner;
        const QPointF pt(c.x() + r * std::cos(angle), c.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    path.addEllipse(c, hole, hole);
    // The hole lies inside both the outline and the ellipse, so odd-even filling leaves it empty
    // and what is behind the gear shows through.
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(pen(colour.darker(150), 0.8));
    p.setBrush(colour);
    p.drawPath(path);
}

void printer(QPainter& p)
{
    // Paper going in, body, paper coming out.
    p.setPen(pen(kInk));
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(0xB0, 0xB0, 0xB8));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
    // The outgoing sheet overlaps the lower two units of the body (10.5 to 12.5), so it has to be
    // painted after it.
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
    p.setPen(pen(kGreen));
    p.drawPoint(QPointF(12.5, 8.5));
}

void floppy(QPainter& p)
{
    QPainterPath body;
    body.moveTo(1.5, 1.5);
    body.lineTo(12.5, 1.5);
    body.lineTo(14.5, 3.5);
    body.lineTo(14.5, 14.5);
    body.lineTo(1.5, 14.5);
    body.closeSubpath();
    p.setPen(pen(kBlue.darker(150)));
    p.setBrush(kBlue);
    p.drawPath(body);
    // The label and the metal shutter.
    p.setPen(pen(kInk, 0.8));
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 1.5, 9, 5));
    p.setBrush(QColor(0xC8, 0xC8, 0xC8));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    p.setBrush(kBlue.darker(150));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(9, 10.5, 1.5, 3));
}

// Leaves the painter mirrored for redo, so nothing that must stay unmirrored can be drawn after
// this call.
void curvedArrow(QPainter& p, bool backwards)
{
    // Drawn as undo; redo is its mirror image.
    if (!backwards) {
        // Together the two steps map x to 16 - x: the arrow tip at 1.5 lands at 14.5. In the other
        // order the picture would fall outside the grid.
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    QPainterPath path;
    path.moveTo(4, 6);
    path.cubicTo(8, 2.5, 14.5, 4, 13.5, 10);
    path.cubicTo(13, 12.5, 11, 13.5, 9, 13.5);
    p.setPen(pen(kBlue, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    arrowHead(p, QPointF(1.5, 8), 150, 4.5, kBlue);
}

void drawText(QPainter& p, const QRectF& box, const QString& text, const QColor& colour, qreal pixelSize,
              bool bold = true, int flags = Qt::AlignCenter)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // The vertical scale turns grid units into pixels: 6.5 becomes 13 in a 32-pixel image and is
    // cut to 6 in a 16-pixel one. The lower limit of 1 is there because QFont refuses a pixel size
    // of zero.
    font.setPixelSize(qMax(1, int(pixelSize * p.worldTransform().m22())));
    font.setBold(bold);
    // Fonts are sized in real pixels, so draw without the grid's scale.
    const QTransform t = p.worldTransform();
    // Saved so that the grid scale, pen and font are back for whatever the caller draws next; the
    // box is mapped to pixels with the transform taken before the reset.
    p.save();
    p.resetTransform();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(t.mapRect(box), flags, text);
    p.restore();
}

// ---------------------------------------------------------------------------

// The tool pictures' letters are outlines, not text: they look the same
// whatever fonts are installed, and the tool bar's first paint opens no font
// of its own (each new font face or size cost it half a millisecond).

// A bold capital A in the cell (0, 0)-(8, 9).
void letterA(QPainter& p, const QColor& colour)
{
    QPainterPath strokes;
    strokes.moveTo(1.2, 7.8);
    strokes.lineTo(4, 1.2);
    strokes.lineTo(6.8, 7.8);
    // A second moveTo starts the crossbar as a stroke of its own, not joined to the legs.
    strokes.moveTo(2.4, 5.6);
    strokes.lineTo(5.6, 5.6);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(strokes);
}

// A bold capital B in the cell at `at`, 8 by 9.
void letterB(QPainter& p, QPointF at, const QColor& colour)
{
    QPainterPath outline;
    outline.moveTo(2.2, 7.6);
    outline.lineTo(2.2, 1.4);
    outline.lineTo(4.5, 1.4);
    outline.cubicTo(6.3, 1.4, 6.3, 4.3, 4.5, 4.3);
    outline.lineTo(2.2, 4.3);
    // Goes back to the waist so that the lower bowl starts where the upper one ended.
    outline.moveTo(4.5, 4.3);
    outline.lineTo(4.8, 4.3);
    outline.cubicTo(6.9, 4.3, 6.9, 7.6, 4.8, 7.6);
    outline.lineTo(2.2, 7.6);
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline.translated(at));
}

// A bold pilcrow filling the 16 by 16 picture.
void pilcrow(QPainter& p, const QColor& colour)
{
    QPainterPath bowl;
    bowl.moveTo(9, 2.6);
    bowl.lineTo(7.2, 2.6);
    bowl.cubicTo(4.8, 2.6, 3.6, 4.1, 3.6, 5.8);
    bowl.cubicTo(3.6, 7.5, 4.8, 9, 7.2, 9);
    bowl.lineTo(9, 9);
    bowl.closeSubpath();
    bowl.addRect(QRectF(8, 2.6, 4.4, 1.4));
    bowl.addRect(QRectF(8, 2.6, 1.6, 11));
    bowl.addRect(QRectF(10.8, 2.6, 1.6, 11));
    bowl.setFillRule(Qt::WindingFill);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(bowl);
}

void drawExit(QPainter& p)
{
    // An open door and an arrow leaving through it.
    p.setPen(pen(kInk));
    p.setBrush(QColor(0xE8, 0xE8, 0xE8));
    p.drawRect(QRectF(2.5, 1.5, 8, 13));
    QPolygonF door{{2.5, 1.5}, {7.5, 3.5}, {7.5, 15.5}, {2.5, 14.5}};
    p.setBrush(QColor(0xA0, 0x60, 0x30));
    p.drawPolygon(door);
    p.setPen(pen(kRed, 2));
    // The shaft ends at 12.5 and the head's base is at 15.5 - 3.5 = 12, so the two overlap and no
    // gap shows.
    p.drawLine(QPointF(8.5, 8), QPointF(12.5, 8));
    arrowHead(p, QPointF(15.5, 8), 0, 3.5, kRed);
}

void drawNew(QPainter& p)
{
    page(p, 2.5, 1.5, 11, 13);
}

void drawOpen(QPainter& p)
{
    p.setPen(pen(kFolderEdge));
    p.setBrush(kFolder.darker(115));
    QPolygonF back{{1.5, 3.5}, {5.5, 3.5}, {6.5, 4.5}, {12.5, 4.5}, {12.5, 13.5}, {1.5, 13.5}};
    p.drawPolygon(back);
    p.setBrush(kFolder);
    // The front shares the bottom corners (1.5, 13.5) and (12.5, 13.5) with the back and is
    // painted over it, which makes the folder look open.
    QPolygonF front{{1.5, 13.5}, {4, 7.5}, {15.5, 7.5}, {12.5, 13.5}};
    p.drawPolygon(front);
}

void drawSave(QPainter& p)
{
    floppy(p);
}

void drawSaveAs(QPainter& p)
{
    p.save();
    p.translate(0, 0);
    // Shrinks the disk's right and bottom edges from 14.5 to 11.6, which frees the corner for the
    // pencil. The scale is undone before the pencil, whose points are in full grid units.
    p.scale(0.8, 0.8);
    floppy(p);
    p.restore();
    // A pencil over the corner.
    p.setPen(pen(kInk, 0.8));
    p.setBrush(QColor(0xF0, 0xA0, 0x30));
    QPolygonF pencil{{9, 15}, {9.5, 12.5}, {14.5, 7.5}, {16, 9}, {11, 14}};
    p.drawPolygon(pencil);
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF{{9, 15}, {9.4, 13.5}, {10.5, 14.6}});
}

void drawUndo(QPainter& p)
{
    curvedArrow(p, true);
}

void drawRedo(QPainter& p)
{
    curvedArrow(p, false);
}

void drawCut(QPainter& p)
{
    // Blades crossing above two ring handles.
    p.setPen(pen(QColor(0x70, 0x70, 0x78), 1.4));
    p.drawLine(QPointF(5.5, 1.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 1.5), QPointF(5.5, 10.5));
    p.setPen(pen(kRed, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.5, 12.5), 2.3, 2.3);
    p.drawEllipse(QPointF(11.5, 12.5), 2.3, 2.3);
}

void drawCopy(QPainter& p)
{
    page(p, 1.5, 1.5, 8, 10);
    textLines(p, 3, 5, 4, 3);
    // The second sheet comes after the first one's lines because it lies on top of them.
    page(p, 6.5, 4.5, 8, 10);
    textLines(p, 8, 8.5, 4, 3);
}

void drawPaste(QPainter& p)
{
    p.setPen(pen(QColor(0x70, 0x48, 0x20)));
    p.setBrush(QColor(0xC0, 0x88, 0x48));
    p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
    p.setBrush(QColor(0xB0, 0xB0, 0xB8));
    p.setPen(pen(kInk, 0.8));
    p.drawRect(QRectF(4.5, 1.5, 4, 2.5));
    page(p, 6.5, 5.5, 8, 9.5);
    textLines(p, 8, 9.5, 4, 3);
}

void drawFind(QPainter& p)
{
    p.setPen(pen(kInk, 1.2));
    p.setBrush(QColor(0xD8, 0xEC, 0xFF));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(pen(QColor(0x60, 0x40, 0x20), 2.5));
    // The rim meets the diagonal at about 6.5 + 4.5 * 0.707 = 9.7, so the handle starts just
    // outside the lens.
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
}

void drawReplace(QPainter& p)
{
    letterA(p, kInk);
    letterB(p, QPointF(8, 7), kBlue);
    p.setPen(pen(kRed, 1.2));
    p.drawLine(QPointF(3.5, 11), QPointF(3.5, 13.5));
    p.drawLine(QPointF(3.5, 13.5), QPointF(6.5, 13.5));
    // The head is 2.5 long with its tip at 9, so its base sits at 6.5, just where the line ends.
    arrowHead(p, QPointF(9, 13.5), 0, 2.5, kRed);
}

void drawTagColor(QPainter& p)
{
    p.setPen(pen(kBlue, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{6, 3.5}, {1.5, 8}, {6, 12.5}});
    p.drawPolyline(QPolygonF{{10, 3.5}, {14.5, 8}, {10, 12.5}});
}

void drawControl(QPainter& p)
{
    pilcrow(p, kInk);
}

void drawWordWrap(QPainter& p)
{
    p.setPen(pen(kInk, 1.2));
    p.drawLine(QPointF(1.5, 3), QPointF(14.5, 3));
    p.drawLine(QPointF(1.5, 13), QPointF(6, 13));
    // The line runs on, turns down at the right edge and comes back.
    QPainterPath path;
    path.moveTo(1.5, 7.5);
    path.lineTo(11.5, 7.5);
    path.cubicTo(15.5, 7.5, 15.5, 13, 11.5, 13);
    path.lineTo(10.5, 13);
    p.setPen(pen(kBlue, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // Points left: the base is at 8 + 3 = 11, so it covers the end of the curve at 10.5.
    arrowHead(p, QPointF(8, 13), 180, 3, kBlue);
}

void drawPrint(QPainter& p)
{
    printer(p);
}

void drawPreview(QPainter& p)
{
    page(p, 1.5, 1.5, 10, 13);
    textLines(p, 3, 5, 6, 3);
    p.setPen(pen(kInk, 1.1));
    p.setBrush(QColor(0xD8, 0xEC, 0xFF));
    p.drawEllipse(QPointF(9.5, 9.5), 3, 3);
    p.setPen(pen(QColor(0x60, 0x40, 0x20), 2));
    p.drawLine(QPointF(11.8, 11.8), QPointF(14.8, 14.8));
}

void drawPrintSetup(QPainter& p)
{
    printer(p);
    gear(p, QPointF(12, 12), 4, 3, 1.2, QColor(0xE0, 0xA0, 0x20));
}

void drawOption(QPainter& p)
{
    gear(p, QPointF(8, 8), 7, 5.2, 2.2, QColor(0x90, 0x98, 0xA8));
}

// Ties a picture's name to its function. The function pointer is also the key under which
// `prepared` holds the finished image.
struct Entry {
    const char* name;
    Draw draw;
};

// Both toolIcon and prepareToolIcons walk this table, so a new row is found by name and drawn
// ahead as well. Its function must then be fit to run on another thread.
constexpr std::array kIcons{
    Entry{"exit", drawExit},         Entry{"new", drawNew},         Entry{"open", drawOpen},
    Entry{"save", drawSave},         Entry{"saveas", drawSaveAs},   Entry{"undo", drawUndo},
    Entry{"redo", drawRedo},         Entry{"cut", drawCut},         Entry{"copy", drawCopy},
    Entry{"paste", drawPaste},       Entry{"find", drawFind},       Entry{"replace", drawReplace},
    Entry{"tagcolor", drawTagColor}, Entry{"control", drawControl}, Entry{"wordwrap", drawWordWrap},
    Entry{"print", drawPrint},       Entry{"preview", drawPreview}, Entry{"printsetup", drawPrintSetup},
    Entry{"option", drawOption},
};

QImage drawnImage(Draw draw, const QSize& pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without this, rubbish would show wherever the picture
    // does not paint.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Maps the 16-unit grid to the image: 32 pixels give a factor of 2. Width and height are
    // scaled apart, so a size that is not square stretches the picture.
    p.scale(pixels.width() / 16.0, pixels.height() / 16.0);
    draw(p);
    return image;
}

// The tool pictures at the tool bar's size, drawn ahead by prepareToolIcons.
std::mutex preparedLock;
// Empty until prepareToolIcons has finished; read and replaced only with preparedLock held.
std::map<Draw, QImage> prepared;

// Gives a null image when the size is not the tool bar's or nothing has been drawn ahead yet; the
// caller then draws the picture itself. The size is tested first, so other sizes do not take the
// lock.
QImage preparedImage(Draw draw, const QSize& pixels)
{
    if (pixels != kToolBarIconSize)
        return {};
    const std::lock_guard lock(preparedLock);
    const auto it = prepared.find(draw);
    return it == prepared.end() ? QImage() : it->second;
}

// Draws its picture the first time each size is asked for (unless it was
// drawn ahead): a window that shows sixteen-pixel buttons never draws the
// larger images.
class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(Draw draw) : m_draw(draw) {}

    // The copy starts with an empty cache and draws its pictures again when asked.
    QIconEngine* clone() const override { return new DrawnIconEngine(m_draw); }
    QString key() const override { return QStringLiteral("tw::DrawnIconEngine"); }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(16, 16), QSize(32, 32)}; }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // On a screen with ratio 2 a 16 by 16 rectangle gets a 32 by 32 image, so the picture
        // stays sharp instead of being enlarged.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap image = scaledPixmap(rect.size(), mode, state, ratio);
        painter->drawPixmap(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const QSize pixels = (QSizeF(size) * scale).toSize();
        if (pixels.isEmpty())
            return {};
        // The scale is part of the key because 32 pixels at scale 1 and 16 units at scale 2 have
        // the same pixel size but need different device pixel ratios.
        const auto key = std::tuple(mode, pixels.width(), pixels.height(), scale);
        if (const auto it = m_drawn.find(key); it != m_drawn.end())
            return it->second;
        QPixmap image;
        if (mode == QIcon::Normal || mode == QIcon::Active) {
            QImage drawn = preparedImage(m_draw, pixels);
            if (drawn.isNull())
                drawn = drawnImage(m_draw, pixels);
            image = QPixmap::fromImage(drawn);
        } else {
            // Greyed (or selected) as the style shows any other icon.
            const QPixmap normal = scaledPixmap(pixels, QIcon::Normal, QIcon::Off, 1.0);
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            image = QApplication::style()->generatedIconPixmap(mode, normal, &option);
        }
        // Set last, on the picture of either branch: it tells Qt that these pixels cover pixels /
        // scale units on screen.
        image.setDevicePixelRatio(scale);
        m_drawn.emplace(key, image);
        return image;
    }

private:
    Draw m_draw;
    // Belongs to this engine alone. Entries are added and not removed, so each size asked for
    // stays for the engine's life.
    std::map<std::tuple<QIcon::Mode, int, int, qreal>, QPixmap> m_drawn;
};

QIcon render(Draw draw)
{
    // QIcon takes ownership of the engine, and copies of the icon share it along with its cache.
    return QIcon(new DrawnIconEngine(draw));
}

// Uses a font, unlike the tool pictures, and so is kept out of kIcons, whose entries may be drawn
// on another thread.
void drawApp(QPainter& p)
{
    page(p, 1.5, 0.5, 13, 15);
    drawText(p, QRectF(1.5, 3, 13, 10), QStringLiteral("<T>"), kBlue, 6.5);
}

} // namespace

QIcon toolIcon(const QString& name)
{
    // Names are compared exactly, with case. Each call makes a new engine, so two icons of one
    // name do not share a cache.
    for (const Entry& e : kIcons)
        if (name == QLatin1String(e.name))
            return render(e.draw);
    return {};
}

QIcon appIcon()
{
    return render(drawApp);
}

void prepareToolIcons()
{
    // Drawn into a local map without the lock, so a window painting meanwhile does not wait: it
    // finds nothing prepared and draws for itself. The lock is held only to move the finished map
    // in.
    std::map<Draw, QImage> images;
    for (const Entry& e : kIcons)
        images.emplace(e.draw, drawnImage(e.draw, kToolBarIconSize));
    const std::lock_guard lock(preparedLock);
    prepared = std::move(images);
}

} // namespace tw
