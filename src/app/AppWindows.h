#pragma once

// The program's windows, created once each in a fixed order so that every
// window's start-up can read what the ones before it set up (the main window
// first: settings, history and tag words).

#include "app/MainWindow.h"

#include <memory>

namespace tw {

class AboutBox;
class GroupWindow;

// The group window of a main window, handed the main window's document side
// and wired to its Window menu and editor; a Qt child of the main window.
GroupWindow* createGroupWindow(MainWindow& form);

struct OptionsContext;

// What the options dialog edits: the main window's editor, options record,
// print font and extension list file.
OptionsContext optionsContextOf(MainWindow& form);

class HtmlOptionsDialog;
class TagListWindow;

// The tag windows handed what they use from `form`, their closes wired to its menus.
TagListWindow* createTagList(MainWindow& form);
HtmlOptionsDialog* createHtmlDialog(MainWindow& form, QWidget* parent);

struct AppWindows {
    explicit AppWindows(const AppContext& context);
    ~AppWindows();

    std::unique_ptr<MainWindow> form1;
    std::unique_ptr<AboutBox> form2;
};

} // namespace tw
