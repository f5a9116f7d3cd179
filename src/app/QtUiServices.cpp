#include "app/QtUiServices.h"

#include "app/TextFileDialogs.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

#include <utility>
#include <vector>

namespace tw {

namespace {

// QMessageBox makes Esc and the close box press its escape button, and
// picks one itself when none is set (the No button of a Yes/No box). When
// the answer for Esc has no button of its own, Esc and the close box must
// give that answer instead, so they end the box without a button.
class AnswerBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool escapeWithoutButton = false;
    std::function<QPoint(QSize)> place;

protected:
    // The box has its final size only once it is shown.
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (place)
            move(place(frameGeometry().size()));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (escapeWithoutButton && event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (escapeWithoutButton) {
            event->accept();
            reject();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

struct ButtonText {
    MsgAnswer answer;
    QMessageBox::StandardButton button;
    const char16_t* text;
};

// The standard buttons bring the roles (and so the order and the Enter/Esc
// handling) of the platform; only their texts are replaced.
constexpr ButtonText kButtons[] = {
    {MsgAnswer::Ok, QMessageBox::Ok, u"OK"},
    {MsgAnswer::Yes, QMessageBox::Yes, u"はい(&Y)"},
    {MsgAnswer::No, QMessageBox::No, u"いいえ(&N)"},
    {MsgAnswer::Abort, QMessageBox::Abort, u"中止(&A)"},
    {MsgAnswer::Cancel, QMessageBox::Cancel, u"キャンセル"},
    {MsgAnswer::All, QMessageBox::YesToAll, u"すべて(&A)"},
};

std::vector<MsgAnswer> answersOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return {MsgAnswer::Ok};
    case MsgButtons::YesNo:
        return {MsgAnswer::Yes, MsgAnswer::No};
    case MsgButtons::YesNoAbort:
        return {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Abort};
    case MsgButtons::YesNoCancelAll:
        return {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel, MsgAnswer::All};
    }
    return {MsgAnswer::Ok};
}

const ButtonText& buttonFor(MsgAnswer answer)
{
    for (const ButtonText& b : kButtons)
        if (b.answer == answer)
            return b;
    return kButtons[0];
}

void fillState(const TTextFileDialog& dialog, FileDialogState& state)
{
    state.fileName = dialog.fileName();
    state.fileNames = dialog.fileNames();
    state.filterIndex = dialog.filterIndex();
}

void configure(TTextFileDialog& dialog, const FileDialogState& state)
{
    dialog.setTitle(state.title);
    dialog.setFilter(state.filter);
    dialog.setFilterIndex(state.filterIndex);
    dialog.setDefaultExt(state.defaultExt);
    dialog.setInitialDir(state.initialDir);
    dialog.setFileName(state.fileName);
    dialog.setMultiSelect(state.multiSelect);
}

} // namespace

MsgAnswer QtUiServices::message(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons,
                                MsgAnswer defaultAnswer, MsgAnswer escapeAnswer)
{
    return messagePlaced(parent, text, kind, buttons, defaultAnswer, escapeAnswer, {});
}

MsgAnswer QtUiServices::messagePlaced(QWidget* parent, const QString& text, MsgKind kind, MsgButtons buttons,
                                      MsgAnswer defaultAnswer, MsgAnswer escapeAnswer,
                                      const std::function<QPoint(QSize)>& place)
{
    AnswerBox box(parent);
    box.place = place;
    switch (kind) {
    case MsgKind::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("警告"));
        break;
    case MsgKind::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("情報"));
        break;
    case MsgKind::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("確認"));
        break;
    case MsgKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("エラー"));
        break;
    case MsgKind::Plain:
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(QCoreApplication::applicationName());
        break;
    }
    box.setText(text);

    std::vector<std::pair<QAbstractButton*, MsgAnswer>> made;
    for (MsgAnswer answer : answersOf(buttons)) {
        const ButtonText& b = buttonFor(answer);
        QPushButton* button = box.addButton(b.button);
        button->setText(QString::fromUtf16(b.text));
        made.emplace_back(button, answer);
        if (answer == defaultAnswer)
            box.setDefaultButton(button);
        if (answer == escapeAnswer)
            box.setEscapeButton(button);
    }
    box.escapeWithoutButton = box.escapeButton() == nullptr;

    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const auto& [button, answer] : made)
        if (button == clicked)
            return answer;
    return escapeAnswer;
}

void QtUiServices::error(QWidget* parent, const QString& text)
{
    message(parent, text, MsgKind::Error, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
}

bool QtUiServices::openFile(QWidget* parent, FileDialogState& state)
{
    TTextOpenDialog dialog;
    configure(dialog, state);
    dialog.setPreview(state.preview);
    if (!dialog.execute(parent))
        return false;
    fillState(dialog, state);
    return true;
}

bool QtUiServices::saveFile(QWidget* parent, FileDialogState& state)
{
    TTextSaveDialog dialog;
    configure(dialog, state);
    if (!dialog.execute(parent))
        return false;
    fillState(dialog, state);
    return true;
}

bool QtUiServices::chooseFont(QWidget* parent, QFont& font, QColor& /*colour*/)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent, QStringLiteral("フォント"));
    if (ok)
        font = chosen;
    return ok;
}

bool QtUiServices::chooseColor(QWidget* parent, QColor& colour)
{
    const QColor chosen = QColorDialog::getColor(colour, parent, QStringLiteral("色の設定"));
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

bool QtUiServices::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace tw
