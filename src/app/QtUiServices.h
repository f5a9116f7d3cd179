#pragma once

// The program's UiServices: Qt's message box, the text file dialogs, a font
// dialog of the faces that fit the editor's grid, Qt's colour dialog and
// QProcess.

#include "common/UiServices.h"

#include <memory>

namespace tw {

class QtPrinter;

class QtUiServices : public UiServices {
public:
    QtUiServices();
    ~QtUiServices() override;

    MsgAnswer message(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons, MsgAnswer defaultAnswer,
                      MsgAnswer escapeAnswer) override;
    MsgAnswer messagePlaced(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons,
                            MsgAnswer defaultAnswer, MsgAnswer escapeAnswer,
                            const std::function<QPoint(QSize)>& place) override;
    // The list in the box's details, shown from the start.
    MsgAnswer messageWithList(QWidget* parent, const QString& text, const QString& list, MsgKind kind,
                              MsgButtons buttons, MsgAnswer defaultAnswer, MsgAnswer escapeAnswer) override;
    void error(QWidget* parent, const QString& text) override;
    RecoveryChoice askRecovery(QWidget* parent, const QList<RecoveryOffer>& offers) override;

    bool openFile(QWidget* parent, FileDialogState& state) override;
    bool saveFile(QWidget* parent, FileDialogState& state) override;
    // Offers the fixed-pitch faces only: every font the program lets the
    // user choose is drawn on a character grid. The dialog starts on the face
    // behind a stored name ("FixedSys"); OK without a change leaves `font`
    // as it was. It has no colour: `colour` is left as it is, and the caller
    // offers the colour with chooseColor() where it needs one.
    bool chooseFont(QWidget* parent, QFont& font, QColor& colour) override;
    bool chooseColor(QWidget* parent, QColor& colour) override;

    bool startDetached(const QString& program, const QStringList& arguments) override;

    // The system's printing service through one QPrinter, kept for the
    // program's life so that the dialogs' choices stay.
    Printer* printer() override;
    bool printDialog(QWidget* parent, PrintDialogState& state) override;
    bool printerSetup(QWidget* parent) override;

private:
    MsgAnswer ask(QWidget* parent, const QString& text, const QString& list, MsgKind kind, MsgButtons buttons,
                  MsgAnswer defaultAnswer, MsgAnswer escapeAnswer, const std::function<QPoint(QSize)>& place);
    QtPrinter& qtPrinter();
    std::unique_ptr<QtPrinter> m_printer;
};

} // namespace tw
