#pragma once

// What the tag list window and the HTML options dialog need from the document
// side, handed in by whoever creates them. Every pointer outlives the windows
// (the main window owns them and ends the windows with itself).

#include "common/UiServices.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <functional>

namespace tw {

class CsvFile;
class Editor;

struct TagContext {
    UiServices* ui = nullptr;
    Editor* editor = nullptr;       // where tags are inserted; its tag words follow the table
    CsvFile* table = nullptr;       // the tag table, edited in place
    QString* tagFileName = nullptr; // the tag file the next start loads
    // Asks whether to save a changed table first and saves on Yes.
    std::function<MsgAnswer()> confirmSaveTable;
    // Saves the table under a name the user picks; empty when not saved.
    std::function<QString()> saveTableAs;
    // The open dialog's state for tag files, kept between showings.
    FileDialogState* tableDialog = nullptr;
    // A tool button's picture by name; none when unset.
    std::function<QIcon(const QString&)> toolIcon;
};

// The browser the current document is viewed in.
struct BrowserSettings {
    QString command;
    bool saveFirst = false; // save the document before starting the browser
};

// What the HTML options dialog hands back when it closes with OK.
struct HtmlOptions {
    BrowserSettings browser;
    QString tagFileName;
    QFont tagWordFont;
    QColor tagWordColor;
};

} // namespace tw
