#pragma once

// The pens, colours and shapes that the program's drawn pictures share, so
// that the tool bar's and the group window's pictures look of one set.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace tw::icon {

inline const QColor kInk(0x30, 0x30, 0x30);
inline const QColor kPaper(Qt::white);
inline const QColor kBlue(0x1E, 0x5A, 0xC8);
inline const QColor kFolder(0xF0, 0xC0, 0x40);
inline const QColor kFolderEdge(0xA0, 0x78, 0x10);
inline const QColor kRed(0xC8, 0x28, 0x28);

inline QPen pen(const QColor& c, qreal w = 1.0)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet of paper with its top right corner folded.
inline void page(QPainter& p, qreal x, qreal y, qreal w, qreal h)
{
    const qreal fold = 3;
    QPainterPath outline;
    outline.moveTo(x, y);
    outline.lineTo(x + w - fold, y);
    outline.lineTo(x + w, y + fold);
    outline.lineTo(x + w, y + h);
    outline.lineTo(x, y + h);
    outline.closeSubpath();
    p.setPen(pen(kInk));
    p.setBrush(kPaper);
    p.drawPath(outline);
    QPainterPath corner;
    corner.moveTo(x + w - fold, y);
    corner.lineTo(x + w - fold, y + fold);
    corner.lineTo(x + w, y + fold);
    p.setBrush(Qt::NoBrush);
    p.drawPath(corner);
}

} // namespace tw::icon
