#pragma once

// The program's pictures, drawn when asked so that no image files ship with
// it. Each is drawn at whatever size it is shown, from the same outline, the
// first time that size is asked for.

#include <QIcon>
#include <QSize>
#include <QString>

namespace tw {

// A tool button's picture: "exit", "new", "open", "save", "saveas", "undo",
// "redo", "cut", "copy", "paste", "find", "replace", "tagcolor", "control",
// "wordwrap", "print", "preview", "printsetup", "option". A null icon for any
// other name.
QIcon toolIcon(const QString& name);

// A page with "<T>" on it: the window icon and the About box's picture.
QIcon appIcon();

// The tool bar's picture size, at which prepareToolIcons draws.
inline constexpr QSize kToolBarIconSize(16, 16);

// Draws every tool button's picture at the tool bar's size now, on any
// thread once the application exists (no picture uses a font), so that the
// tool bar's first paint copies them rather than draws them.
void prepareToolIcons();

} // namespace tw
