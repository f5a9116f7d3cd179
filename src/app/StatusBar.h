#pragma once

// A status bar of fixed-width panels at exact pixel positions: the insert
// toggle depends on where a press lands (panel 1 spans x 100..150 while the
// panels keep their given widths). A panel given its widest text grows to
// fit that text in the bar's font, and the panels after it move along.

#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace tw {

class StatusBar : public QWidget {
    Q_OBJECT

public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Panels as (width, centred) pairs, left to right. A width of 0 takes
    // what the panels before it leave of the bar.
    void addPanel(int width, bool centred);
    // The widest text panel i must show whole: the panel is never narrower
    // than that text needs in the bar's font.
    void fitPanelTo(int i, const QString& widest);
    int panelCount() const { return static_cast<int>(m_texts.size()); }
    QString panelText(int i) const { return m_texts.value(i); }
    void setPanelText(int i, const QString& text);
    // Shows `text` in panel i for a while, then empties the panel; a later
    // text replaces it and starts the time again.
    void showForAWhile(int i, const QString& text, int milliseconds);

    // Panel i's cell in the bar's coordinates, and the part of it the text
    // is drawn in (inside the panel's frame).
    QRect panelRect(int i) const;
    QRect panelTextRect(int i) const;
    // Whether x lies strictly inside panel i: a press on a border between
    // two panels belongs to neither.
    bool insidePanel(int i, int x) const;

    QSize sizeHint() const override;

signals:
    // Any mouse button; x in the status bar's own coordinates.
    void mousePressed(Qt::MouseButton button, int x);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList m_texts;
    // Nonzero widths as given; panelRect() widens them for their widest texts.
    QList<int> m_widths;
    QStringList m_widest;
    QList<bool> m_centred;
    QTimer m_transient;
    int m_transientPanel = -1;
};

} // namespace tw
