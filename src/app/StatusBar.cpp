/*
 * Draws a row of framed text panels and reports mouse presses by their x position. Cell positions
 * are not stored: panelRect() adds up the widths from the left on each call, so painting and hit
 * tests agree after a resize or a font change. A changed text asks for a repaint, and one
 * single-shot timer empties the panel that showForAWhile() filled last.
 */
#include "app/StatusBar.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>

#include <algorithm>

namespace tw {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_transient.setSingleShot(true);
    connect(&m_transient, &QTimer::timeout, this, [this] { setPanelText(m_transientPanel, QString()); });
}

void StatusBar::showForAWhile(int i, const QString& text, int milliseconds)
{
    // One timer serves the whole bar, so a note still showing in another panel is emptied now;
    // once m_transientPanel moves on, the timeout would no longer reach it.
    if (m_transient.isActive() && m_transientPanel != i)
        setPanelText(m_transientPanel, QString());
    m_transientPanel = i;
    setPanelText(i, text);
    m_transient.start(milliseconds);
}

namespace {

// The text's room inside a panel's cell: the frame and a little air.
constexpr int kTextLeft = 3;
constexpr int kTextRight = 5;

} // namespace

void StatusBar::addPanel(int width, bool centred)
{
    // The four lists grow together, since panelRect() and paintEvent() read them with the same
    // index.
    m_texts.append(QString());
    m_widths.append(width);
    m_centred.append(centred);
    m_widest.append(QString());
    update();
}

void StatusBar::fitPanelTo(int i, const QString& widest)
{
    if (i < 0 || i >= m_widest.size())
        return;
    m_widest[i] = widest;
    update();
}

QRect StatusBar::panelRect(int i) const
{
    int x = 0;
    for (int j = 0; j < m_widths.size(); ++j) {
        int w = m_widths[j];
        // With 320 pixels used in a 500-pixel bar, a zero width becomes 180; in a 300-pixel bar it
        // becomes 0, not -20.
        if (w <= 0)
            w = std::max(width() - x, 0);
        else if (!m_widest[j].isEmpty())
            // Measured each time: the bar's font is known only once it is shown.
            // Rounded up: a font of fractional advances needs the part pixel too.
            w = std::max(w, qCeil(QFontMetricsF(font()).horizontalAdvance(m_widest[j])) + kTextLeft + kTextRight);
        if (j == i)
            return {x, 0, w, height()};
        x += w;
    }
    // An index without a panel gives an empty rectangle, for which insidePanel() is false at every
    // x.
    return {};
}

QRect StatusBar::panelTextRect(int i) const
{
    return panelRect(i).adjusted(kTextLeft, 0, -kTextRight, 0);
}

bool StatusBar::insidePanel(int i, int x) const
{
    const QRect cell = panelRect(i);
    // For a cell at 100 with width 50, x from 101 to 149 counts; 100 and 150 do not.
    return x > cell.left() && x < cell.left() + cell.width();
}

void StatusBar::setPanelText(int i, const QString& text)
{
    if (i < 0 || i >= m_texts.size() || m_texts[i] == text)
        return;
    m_texts[i] = text;
    update();
}

QSize StatusBar::sizeHint() const
{
    return {200, fontMetrics().height() + 6};
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (int i = 0; i < m_texts.size(); ++i) {
        const QRect cell = panelRect(i);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = cell.adjusted(0, 1, -2, -1);
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &p, this);
        p.setPen(palette().windowText().color());
        p.drawText(panelTextRect(i), (m_centred[i] ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, m_texts[i]);
    }
}

void StatusBar::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed(event->button(), qRound(event->position().x()));
}

} // namespace tw
