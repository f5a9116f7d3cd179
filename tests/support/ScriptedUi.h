#pragma once

// Answers the program's questions and dialogs from a script, without a
// screen, and records what was asked.

#include "common/UiServices.h"

#include <QList>
#include <deque>
#include <functional>
#include <optional>

namespace tw::test {

struct AskedMessage {
    QString text;
    MsgKind kind;
    MsgButtons buttons;
    MsgAnswer defaultAnswer;
    MsgAnswer escapeAnswer;
    // Where a placed box would stand, asked with a box of 200 x 100 pixels.
    std::optional<QPoint> placedAt;
};

class ScriptedUi : public UiServices {
public:
    // Answers for message boxes, in order; an unscripted question fails the test.
    std::deque<MsgAnswer> answers;
    // Paths for file dialogs, in order; an empty string cancels.
    std::deque<QString> files;
    QList<AskedMessage> asked;
    QStringList errors;
    QList<FileDialogState> fileDialogs; // as they were shown
    QList<QStringList> started;         // program + arguments

    MsgAnswer message(QWidget*, const QString& text, MsgKind kind, MsgButtons buttons, MsgAnswer defaultAnswer,
                      MsgAnswer escapeAnswer) override;
    MsgAnswer messagePlaced(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons,
                            MsgAnswer defaultAnswer, MsgAnswer escapeAnswer,
                            const std::function<QPoint(QSize)>& place) override;
    void error(QWidget*, const QString& text) override { errors.append(text); }
    bool openFile(QWidget*, FileDialogState& state) override { return answerFile(state); }
    bool saveFile(QWidget*, FileDialogState& state) override { return answerFile(state); }
    bool chooseFont(QWidget*, QFont&, QColor&) override { return false; }
    bool chooseColor(QWidget*, QColor&) override { return false; }
    bool startDetached(const QString& program, const QStringList& arguments) override
    {
        started.append(QStringList{program} + arguments);
        return true;
    }

    // The printer the program sees; null: none is installed.
    Printer* printerDevice = nullptr;
    Printer* printer() override { return printerDevice; }
    // Answers for the print dialog, in order: each may change the state and
    // returns whether the dialog closed with OK.
    std::deque<std::function<bool(PrintDialogState&)>> printAnswers;
    QList<PrintDialogState> printDialogs; // as they were shown
    bool printDialog(QWidget*, PrintDialogState& state) override;
    // Answers for the printer set-up dialog, in order.
    std::deque<bool> printerSetupAnswers;
    int printerSetups = 0;
    bool printerSetup(QWidget*) override;

    // Answers for the recovery question, in order; none left answers Later.
    std::deque<RecoveryChoice> recoveryAnswers;
    QList<QList<RecoveryOffer>> recoveryOffers; // as they were shown
    RecoveryChoice askRecovery(QWidget*, const QList<RecoveryOffer>& offers) override
    {
        recoveryOffers.append(offers);
        if (recoveryAnswers.empty())
            return {};
        RecoveryChoice choice = recoveryAnswers.front();
        recoveryAnswers.pop_front();
        return choice;
    }

    bool allAnswersUsed() const { return answers.empty() && files.empty() && recoveryAnswers.empty(); }

private:
    bool answerFile(FileDialogState& state);
};

} // namespace tw::test
