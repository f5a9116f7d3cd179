#pragma once

// The About box: the program's picture, its name and version, one line on
// what it is for, and an OK button. A click anywhere on it closes it as well.

#include <QDialog>
#include <QLabel>

class QPushButton;

namespace tw {

// A label drawn twice: a white copy one pixel up and to the left, then the
// text in the label's own colour, which makes it look raised.
class ShadowLabel : public QLabel {
    Q_OBJECT

public:
    explicit ShadowLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* parent = nullptr);

    QLabel* iconLabel = nullptr;
    ShadowLabel* titleLabel = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDescription = nullptr;
    QPushButton* btnOK = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace tw
