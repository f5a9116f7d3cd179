#pragma once

// A grid of the 16 standard colours, 8 columns by 2 rows. A left click
// chooses the foreground colour; a right click puts the background marker on
// a cell. The marker is off until the first right click.

#include "palette/ColorCodes.h"

#include <QColor>
#include <QWidget>

namespace tw {

class ColorGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 8;
    static constexpr int kRows = 2;

    explicit ColorGrid(QWidget* parent = nullptr);

    int foregroundIndex() const { return m_foreground; }
    // -1 while the background marker is off.
    int backgroundIndex() const { return m_background; }
    Rgb foregroundColor() const { return kStandardColors[size_t(m_foreground)]; }

    // The cell under a point of the widget, or -1.
    int indexAt(const QPoint& point) const;
    QRect cellRect(int index) const;

signals:
    // A left click chose another colour, or a right click moved the
    // background marker to another cell.
    void colorsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_foreground = 0;
    int m_background = -1;
};

} // namespace tw
