#include "app/StatusBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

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
    if (m_transient.isActive() && m_transientPanel != i)
        setPanelText(m_transientPanel, QString());
    m_transientPanel = i;
    setPanelText(i, text);
    m_transient.start(milliseconds);
}

void StatusBar::addPanel(int width, bool centred)
{
    m_texts.append(QString());
    m_widths.append(width);
    m_centred.append(centred);
    update();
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
    int x = 0;
    for (int i = 0; i < m_texts.size(); ++i) {
        QRect cell(x, 0, m_widths[i] > 0 ? m_widths[i] : std::max(width() - x, 0), height());
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = cell.adjusted(0, 1, -2, -1);
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &p, this);
        p.setPen(palette().windowText().color());
        p.drawText(cell.adjusted(3, 0, -5, 0), (m_centred[i] ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
                   m_texts[i]);
        x += m_widths[i];
    }
}

void StatusBar::mousePressEvent(QMouseEvent* event)
{
    emit mousePressed(event->button(), qRound(event->position().x()));
}

} // namespace tw
