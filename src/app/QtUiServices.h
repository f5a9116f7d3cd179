#pragma once

// The program's UiServices: Qt's message box, the text file dialogs, Qt's
// font and colour dialogs and QProcess.

#include "common/UiServices.h"

namespace tw {

class QtUiServices : public UiServices {
public:
    MsgAnswer message(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons,
                      MsgAnswer defaultAnswer, MsgAnswer escapeAnswer) override;
    MsgAnswer messagePlaced(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons,
                            MsgAnswer defaultAnswer, MsgAnswer escapeAnswer,
                            const std::function<QPoint(QSize)>& place) override;
    void error(QWidget* parent, const QString& text) override;

    bool openFile(QWidget* parent, FileDialogState& state) override;
    bool saveFile(QWidget* parent, FileDialogState& state) override;
    // Qt's font dialog has no colour: `colour` is left as it is, and the
    // caller offers the colour with chooseColor() where it needs one.
    bool chooseFont(QWidget* parent, QFont& font, QColor& colour) override;
    bool chooseColor(QWidget* parent, QColor& colour) override;

    bool startDetached(const QString& program, const QStringList& arguments) override;
};

} // namespace tw
