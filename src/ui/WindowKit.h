#pragma once

// The plumbing every window of the program shares, written once: the fonts
// the windows were laid out for, a caption tied to its field, bringing a tool
// window to the front, and a close that asks the window first.
//
// The font names are the ones the windows were designed with; FontSubstitutes
// maps them to installed faces. Sizes are in pixels, as the layouts' fixed
// geometry was measured in pixels.

#include <QFont>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace tw {

inline const QString kDialogFontFamily = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kFixedFontFamily = QStringLiteral("FixedSys");

// A design font at a pixel size.
QFont designFont(const QString& family, int pixelSize = 12);

// Gives a window (and so every control in it) the dialogs' font.
void useDialogFont(QWidget* window);

// A caption whose mnemonic moves the focus to `buddy`.
QLabel* labelFor(QWidget* parent, const QString& caption, QWidget* buddy);

// Shows a window, hidden or not, in front of the others and active.
void showInFront(QWidget* window);

// Asks `mayClose` whenever `window` is about to close, by the close box, by
// close() or as the program ends; when it answers false the window stays
// open and close() returns false. Lives as long as the window.
void askBeforeClose(QWidget* window, std::function<bool()> mayClose);

} // namespace tw
