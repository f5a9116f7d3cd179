#pragma once

// Every modal question, platform dialog and outside process goes through this
// one interface. The program passes the Qt implementation; tests pass a
// scripted one that answers without a screen and records what was asked.

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace tw {

class Printer;

// The print dialog's choices, kept between uses by the caller.
struct PrintDialogState {
    enum class Range { All, Selection, PageNums };
    Range range = Range::PageNums;
    int minPage = 0;
    int maxPage = 1;
    int fromPage = 1;
    int toPage = 1;
};

// The kind sets the icon and the title.
enum class MsgKind { Warning, Information, Confirmation, Error, Plain };
enum class MsgButtons { Ok, YesNo, YesNoAbort, YesNoCancelAll };
enum class MsgAnswer { Ok, Yes, No, Abort, Cancel, All };

// What a file dialog shows and, after it, what was chosen. The filter is in
// the "description|pattern|description|pattern" form; the index counts the
// file types from 1.
struct FileDialogState {
    QString title;
    QString filter;
    int filterIndex = 1;
    QString defaultExt;    // without the dot
    QString fileName;      // in: proposed; out: the chosen path
    QStringList fileNames; // out: all chosen paths (multiple selection)
    QString initialDir;
    bool multiSelect = false;
    bool preview = false; // a text preview beside the file list
};

// A document a crash left behind, as the recovery question lists it.
struct RecoveryOffer {
    QString name; // the file's name, or "無題"
    QDateTime lastEdit;
    qint64 changeBytes = 0; // what the journal holds beyond the file
    QString note;           // a problem the journal has (cut short, damaged), or empty
};
enum class RecoveryAction { Restore, Discard, Later };
struct RecoveryChoice {
    RecoveryAction action = RecoveryAction::Later;
    int index = -1; // the offer chosen
};

class UiServices {
public:
    virtual ~UiServices() = default;

    // A message box; `defaultAnswer` is the focused button, `escapeAnswer`
    // what Esc or the close box gives.
    virtual MsgAnswer message(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons,
                              MsgAnswer defaultAnswer, MsgAnswer escapeAnswer) = 0;
    // A message box whose top-left corner on the screen `place` chooses from
    // the box's size (the replace question stands next to the caret).
    virtual MsgAnswer messagePlaced(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons,
                                    MsgAnswer defaultAnswer, MsgAnswer escapeAnswer,
                                    const std::function<QPoint(QSize)>& place)
    {
        (void)place;
        return message(parent, text, kind, buttons, defaultAnswer, escapeAnswer);
    }
    // A message box with a list under its text that may be long (the
    // characters a conversion cannot carry): the list is shown where it can
    // be scrolled. Without a screen of its own it is the text's last part.
    virtual MsgAnswer messageWithList(QWidget* parent, const QString& text, const QString& list, MsgKind kind,
                                      MsgButtons buttons, MsgAnswer defaultAnswer, MsgAnswer escapeAnswer)
    {
        return message(parent, text + QStringLiteral("\n\n") + list, kind, buttons, defaultAnswer, escapeAnswer);
    }
    // Offers back the documents a crash left behind: restore one (the
    // default, on the first), discard one, or decide later (Esc, the close box).
    virtual RecoveryChoice askRecovery(QWidget* parent, const QList<RecoveryOffer>& offers)
    {
        (void)parent;
        (void)offers;
        return {};
    }
    // The application's error box for a failed platform operation.
    virtual void error(QWidget* parent, const QString& text) = 0;

    // Return false when cancelled; otherwise `state` holds the choice.
    virtual bool openFile(QWidget* parent, FileDialogState& state) = 0;
    virtual bool saveFile(QWidget* parent, FileDialogState& state) = 0;
    virtual bool chooseFont(QWidget* parent, QFont& font, QColor& colour) = 0;
    virtual bool chooseColor(QWidget* parent, QColor& colour) = 0;

    // Starts a program without a shell; each argument arrives whole.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;

    // The current printer; null when there is none to print on.
    virtual Printer* printer() { return nullptr; }
    // The print dialog for the current printer; false when cancelled.
    virtual bool printDialog(QWidget* parent, PrintDialogState& state)
    {
        (void)parent;
        (void)state;
        return false;
    }
    // The printer set-up dialog; false when cancelled.
    virtual bool printerSetup(QWidget* parent)
    {
        (void)parent;
        return false;
    }
};

} // namespace tw
