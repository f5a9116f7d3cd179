#pragma once

// What the group window needs from the document side of the program, and
// nothing more: the dialog service and the file dialogs it shares, the
// question that guards the editor's unsaved text, the editor whose tag words
// the viewer copies, and the viewer's settings, which the program keeps in
// its options record. Sending a file to the editor is not here: the window
// asks with its documentRequested signal.

#include "common/UiServices.h"

#include <QString>

namespace tw {

class Editor;

// The viewer's settings as the options record holds them.
struct GroupViewerSettings {
    int left = 1; // window bounds, pixels
    int top = 1;
    int width = 300;
    int height = 500;
    QString fontName;
    int fontSize = 9;
    bool wrapAtWindow = true; // wrap at the viewer's width, not at wrapColumn
    int wrapColumn = 80;
    bool sendToNewInstance = false; // send starts another program instead
};

class GroupDocuments {
public:
    virtual ~GroupDocuments() = default;

    virtual UiServices& ui() = 0;
    // The dialog state the editor's own Open uses; adding files shares it.
    virtual FileDialogState& documentOpenDialog() = 0;
    // The group file's own open and save dialog states.
    virtual FileDialogState& groupOpenDialog() = 0;
    virtual FileDialogState& groupSaveDialog() = 0;
    // The editor's unsaved-changes question: Yes or No go on, anything else
    // stops.
    virtual MsgAnswer confirmSave() = 0;
    virtual const Editor& editor() const = 0;
    // The preview-extension list, beside the settings file.
    virtual QString extensionFileName() const = 0;
    virtual GroupViewerSettings viewerSettings() const = 0;
    virtual void setViewerSettings(const GroupViewerSettings& settings) = 0;
};

} // namespace tw
