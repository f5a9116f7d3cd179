/*
 * Small helpers that build a font or label, or act on a window passed in. None keeps state except
 * the close question, which lives on as an event filter owned by its window.
 */
#include "ui/WindowKit.h"

#include <QCloseEvent>
#include <QLabel>
#include <QWidget>

#include <utility>

namespace tw {

namespace {

// Sits in front of the window's own closeEvent, so a window needs no override
// of its own just to ask.
class CloseQuestion : public QObject {
public:
    CloseQuestion(QWidget* window, std::function<bool()> mayClose) : QObject(window), m_mayClose(std::move(mayClose))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The tests run left to right, so m_mayClose is asked for the window's own Close event and
        // no other.
        if (watched != parent() || event->type() != QEvent::Close || m_mayClose())
            return false;
        event->ignore();
        return true;
    }

private:
    std::function<bool()> m_mayClose;
};

} // namespace

QFont designFont(const QString& family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    return font;
}

void useDialogFont(QWidget* window)
{
    window->setFont(designFont(kDialogFontFamily));
}

QLabel* labelFor(QWidget* parent, const QString& caption, QWidget* buddy)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

void showInFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void askBeforeClose(QWidget* window, std::function<bool()> mayClose)
{
    // No pointer is kept: the window, as QObject parent, deletes the filter.
    new CloseQuestion(window, std::move(mayClose));
}

} // namespace tw
