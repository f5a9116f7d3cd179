#pragma once

// The program's windows, created once each: the main window first, so that
// every other window's start-up can read what it set up (settings, history
// and tag words).

#include "app/MainWindow.h"

#include <memory>

namespace tw {

class GroupWindow;
struct GroupWindowStart;

// The group window of a main window, handed the main window's document side
// and wired to its Window menu and editor; a Qt child of the main window.
// Started from `start`, or from what the main window holds now.
GroupWindow* createGroupWindow(MainWindow& window, const GroupWindowStart& start);
GroupWindow* createGroupWindow(MainWindow& window);

class HtmlOptionsDialog;
class PaletteWindow;
class TagListWindow;

// The tag windows handed what they use from `window`, their closes wired to its menus.
TagListWindow* createTagList(MainWindow& window);
HtmlOptionsDialog* createHtmlDialog(MainWindow& window, QWidget* parent);
// The colour palette, its close wired to the main window's menus.
PaletteWindow* createPalette(MainWindow& window);

// Each window is handed to the main window (the ones it shows from its
// menus) before anything else runs; most are made when first shown.
struct AppWindows {
    explicit AppWindows(const AppContext& context);

    std::unique_ptr<MainWindow> mainWindow;
    // What the main window was handed, for whoever needs to reach a window.
    MainWindow::Windows toolWindows;
};

} // namespace tw
