/*
 * Plays the user's part in a test: each call first records what was asked, then takes the next
 * answer from the front of the queue for that kind of dialog. With an empty queue ADD_FAILURE
 * marks the test as failed but does not stop it, so the call still returns the escape answer or
 * false.
 */
#include "support/ScriptedUi.h"

#include <gtest/gtest.h>

namespace tw::test {

MsgAnswer ScriptedUi::message(QWidget*, const QString& text, MsgKind kind, MsgButtons buttons, MsgAnswer defaultAnswer,
                              MsgAnswer escapeAnswer)
{
    asked.append({text, kind, buttons, defaultAnswer, escapeAnswer, std::nullopt});
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected question: " << text.toStdString();
        return escapeAnswer;
    }
    MsgAnswer a = answers.front();
    answers.pop_front();
    return a;
}

MsgAnswer ScriptedUi::messagePlaced(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons,
                                    MsgAnswer defaultAnswer, MsgAnswer escapeAnswer,
                                    const std::function<QPoint(QSize)>& place)
{
    // message adds its record even when no answer is left, so asked.last() below is the record of
    // this very box.
    MsgAnswer a = message(parent, text, kind, buttons, defaultAnswer, escapeAnswer);
    if (place)
        asked.last().placedAt = place(QSize(200, 100));
    return a;
}

bool ScriptedUi::answerFile(FileDialogState& state)
{
    // The copy is taken before the path is filled in, so it shows the dialog as it opened.
    fileDialogs.append(state);
    if (files.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << state.title.toStdString();
        return false;
    }
    QString path = files.front();
    files.pop_front();
    // A cancelled dialog uses up its entry and leaves state unchanged.
    if (path.isEmpty())
        return false;
    state.fileName = path;
    state.fileNames = QStringList{path};
    return true;
}

bool ScriptedUi::printDialog(QWidget*, PrintDialogState& state)
{
    printDialogs.append(state);
    if (printAnswers.empty()) {
        ADD_FAILURE() << "unexpected print dialog";
        return false;
    }
    // Moved out first, because pop_front destroys the queue's own element.
    auto answer = std::move(printAnswers.front());
    printAnswers.pop_front();
    return answer(state);
}

bool ScriptedUi::printerSetup(QWidget*)
{
    ++printerSetups;
    if (printerSetupAnswers.empty()) {
        ADD_FAILURE() << "unexpected printer set-up dialog";
        return false;
    }
    bool ok = printerSetupAnswers.front();
    printerSetupAnswers.pop_front();
    return ok;
}

} // namespace tw::test
