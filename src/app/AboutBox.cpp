#include "app/AboutBox.h"

#include "app/Icons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace tw {

ShadowLabel::ShadowLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
}

void ShadowLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter p(this);
    p.setFont(font());
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int flags = int(alignment()) | (wordWrap() ? int(Qt::TextWordWrap) : 0);
    p.setPen(Qt::white);
    p.drawText(area.translated(-1, -1), flags, text());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    p.drawText(area, flags, text());
}

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Tagwrightについて"));
    setFixedSize(261, 174);
    // Placed by hand like the rest of the program's fixed-size boxes: the
    // box never changes size, so a layout would only add margins to fight.

    iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("Image1"));
    // The icon the desktop shows for the program, when it has one.
    const QIcon icon = QApplication::windowIcon().isNull() ? appIcon() : QApplication::windowIcon();
    iconLabel->setPixmap(icon.pixmap(32, 32));
    iconLabel->setGeometry(12, 12, 32, 32);

    titleLabel = new ShadowLabel(QStringLiteral("Tagwright"), this);
    titleLabel->setObjectName(QStringLiteral("ShadowLabel1"));
    QFont titleFont(QStringLiteral("DejaVu Serif"));
    titleFont.setPointSize(20);
    titleFont.setItalic(true);
    titleLabel->setFont(titleFont);
    QPalette navy = titleLabel->palette();
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    titleLabel->setPalette(navy);
    titleLabel->setGeometry(56, 6, 195, 40);

    lblVersion = new QLabel(QStringLiteral("ver.2.0.0"), this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(60, 48, 120, 18);

    // Twenty-five full-width characters do not fit on one line of this box
    // at a readable size, so the one sentence may wrap.
    lblDescription = new QLabel(QStringLiteral("HTML文書を手軽に作成・編集するためのエディタです。"), this);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setWordWrap(true);
    lblDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription->setGeometry(12, 76, 237, 40);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setGeometry(93, 134, 75, 25);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutBox::mousePressEvent(QMouseEvent* event)
{
    // The labels pass their clicks on to the box, so this covers all of it
    // but the button.
    if (event->button() == Qt::LeftButton) {
        accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

} // namespace tw
