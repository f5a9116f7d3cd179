/*
 * Draws the 16 standard colours as a grid and turns mouse clicks into a foreground and a
 * background choice. Painting and hit testing both number cells row by row, and that index also
 * selects the colour in kStandardColors. A press changes one marker, schedules a repaint and then
 * signals listeners, who read the choice back through the accessors.
 */
#include "palette/ColorGrid.h"

#include <QMouseEvent>
#include <QPainter>

namespace tw {

namespace {

QColor toColor(const Rgb& c)
{
    return QColor(c.red, c.green, c.blue);
}

// Marker letters must stay readable on every one of the 16 colours.
QColor contrastOn(const Rgb& c)
{
    // The weights add up to 1000, so the result stays within 0 to 255: green (0, 128, 0) gives 75
    // and a white marker, grey (128, 128, 128) gives 128 and a black one.
    const int luma = (c.red * 299 + c.green * 587 + c.blue * 114) / 1000;
    return luma < 128 ? Qt::white : Qt::black;
}

} // namespace

ColorGrid::ColorGrid(QWidget* parent) : QWidget(parent)
{
    // The spin edits keep the focus, so a value being typed is not cut short.
    setFocusPolicy(Qt::NoFocus);
    // Right presses must reach mousePressEvent, where they place the background marker.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

QRect ColorGrid::cellRect(int index) const
{
    const int column = index % kColumns;
    const int row = index / kColumns;
    // Edges from proportions, so the cells fill the widget whatever its size.
    const int left = column * width() / kColumns;
    // The next column's left edge, so rounding leaves no gap: at width 100 the first two cells are
    // 12 and 13 pixels wide.
    const int right = (column + 1) * width() / kColumns;
    const int top = row * height() / kRows;
    const int bottom = (row + 1) * height() / kRows;
    return QRect(left, top, right - left, bottom - top);
}

int ColorGrid::indexAt(const QPoint& point) const
{
    // An empty widget contains no point, so this also keeps the divisions below from dividing by
    // zero.
    if (!rect().contains(point))
        return -1;
    const int column = std::min(point.x() * kColumns / width(), kColumns - 1);
    const int row = std::min(point.y() * kRows / height(), kRows - 1);
    return row * kColumns + column;
}

void ColorGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont small = font();
    small.setPixelSize(std::max(cellRect(0).height() - 3, 6));
    small.setBold(true);
    p.setFont(small);
    for (int i = 0; i < kColumns * kRows; ++i) {
        const Rgb& c = kStandardColors[size_t(i)];
        const QRect cell = cellRect(i);
        p.fillRect(cell, toColor(c));
        p.setPen(palette().color(QPalette::Mid));
        // A one-pixel pen draws the outline one pixel beyond the rectangle's size, hence the -1.
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        const bool fore = i == m_foreground;
        const bool back = i == m_background;
        if (!fore && !back)
            continue;
        p.setPen(contrastOn(c));
        p.drawRect(cell.adjusted(1, 1, -2, -2));
        p.drawText(cell, Qt::AlignCenter,
                   fore && back ? QStringLiteral("FB")
                       : fore   ? QStringLiteral("FG")
                                : QStringLiteral("BG"));
    }
}

void ColorGrid::mousePressEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position().toPoint());
    if (index < 0)
        return;
    if (event->button() == Qt::LeftButton) {
        if (index == m_foreground)
            return;
        m_foreground = index;
    } else if (event->button() == Qt::RightButton) {
        if (index == m_background)
            return;
        m_background = index;
    } else {
        return;
    }
    // The marker is already stored here, because a slot may read foregroundColor() during the
    // signal.
    update();
    emit colorsChanged();
}

} // namespace tw
