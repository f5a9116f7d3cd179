/*
 * Puts the program's questions to the user through Qt dialogs and starts other programs. The
 * message calls all end in ask(), which builds an AnswerBox from the button table and turns the
 * pressed button back into a MsgAnswer. The file and print calls copy the caller's state into a
 * dialog and write it back after acceptance, so cancelling leaves that state as it was. Printing
 * shares one QtPrinter, so what one dialog changes on it is there for the next call.
 */
#include "app/QtUiServices.h"

#include "app/TextFileDialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editor/FontSubstitutes.h"
#include "print/QtPrinter.h"

#include <utility>
#include <vector>

namespace tw {

namespace {

// The font dialog: a face that fits the character grid, a size in points and
// a style. It starts on the face that the font's stored name stands for, and
// OK without a change gives the font back exactly as it was.
class GridFontDialog : public QDialog {
public:
    // Widgets get their values first and their signals are connected last: showSample reads all
    // four inputs through picked() and would meet null pointers if a signal came while they were
    // being made.
    GridFontDialog(const QFont& inUse, QWidget* parent) : QDialog(parent), m_inUse(inUse), m_shown(resolvedFont(inUse))
    {
        setObjectName(QStringLiteral("dlgFont"));
        setWindowTitle(QStringLiteral("フォント"));

        QStringList families = gridFamilies();
        // A face in use that does not fit (from older settings) is still
        // offered, so that the dialog can start on it and keep it.
        if (!families.contains(m_shown.family()))
            families.prepend(m_shown.family());
        m_lstFamily = new QListWidget(this);
        m_lstFamily->setObjectName(QStringLiteral("lstFamily"));
        m_lstFamily->addItems(families);
        // The shown family is in the list by now, so indexOf finds a row: 0 when it was prepended.
        m_lstFamily->setCurrentRow(static_cast<int>(families.indexOf(m_shown.family())));

        m_spnSize = new QSpinBox(this);
        m_spnSize->setObjectName(QStringLiteral("spnSize"));
        m_spnSize->setRange(1, 400);
        m_spnSize->setValue(m_shown.pointSize());
        m_chBold = new QCheckBox(QStringLiteral("太字(&B)"), this);
        m_chBold->setObjectName(QStringLiteral("chBold"));
        m_chBold->setChecked(m_shown.bold());
        m_chItalic = new QCheckBox(QStringLiteral("斜体(&I)"), this);
        m_chItalic->setObjectName(QStringLiteral("chItalic"));
        m_chItalic->setChecked(m_shown.italic());
        m_lblSample = new QLabel(QStringLiteral("AaBbYyZz 0123 W3C あア亜"), this);
        m_lblSample->setObjectName(QStringLiteral("lblSample"));
        m_lblSample->setMinimumHeight(48);

        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
        buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* familyLabel = new QLabel(QStringLiteral("フォント名(&F):"), this);
        familyLabel->setBuddy(m_lstFamily);
        auto* sizeLabel = new QLabel(QStringLiteral("サイズ(&S):"), this);
        sizeLabel->setBuddy(m_spnSize);
        auto* grid = new QGridLayout(this);
        grid->addWidget(familyLabel, 0, 0);
        grid->addWidget(m_lstFamily, 1, 0, 4, 1);
        grid->addWidget(sizeLabel, 0, 1);
        grid->addWidget(m_spnSize, 1, 1);
        grid->addWidget(m_chBold, 2, 1);
        grid->addWidget(m_chItalic, 3, 1);
        grid->addWidget(m_lblSample, 5, 0, 1, 2);
        grid->addWidget(buttons, 6, 0, 1, 2);

        connect(m_lstFamily, &QListWidget::currentRowChanged, this, &GridFontDialog::showSample);
        connect(m_spnSize, &QSpinBox::valueChanged, this, &GridFontDialog::showSample);
        connect(m_chBold, &QCheckBox::toggled, this, &GridFontDialog::showSample);
        connect(m_chItalic, &QCheckBox::toggled, this, &GridFontDialog::showSample);
        // The starting values were set before the connections, so the sample needs this first
        // call.
        showSample();
    }

    // Builds a new font from the widgets as they stand; other attributes of the font in use are
    // not carried over here. With no current row the family is the one the dialog started on.
    QFont picked() const
    {
        QFont f(m_lstFamily->currentItem() ? m_lstFamily->currentItem()->text() : m_shown.family());
        f.setPointSize(m_spnSize->value());
        f.setBold(m_chBold->isChecked());
        f.setItalic(m_chItalic->isChecked());
        return f;
    }
    // All three fonts are needed: picked() names the shown face, not the stored one, so without
    // m_shown an untouched dialog would look like a change.
    QFont chosen() const { return fontAfterChoice(m_inUse, m_shown, picked()); }

private:
    void showSample() { m_lblSample->setFont(picked()); }

    // The font as stored, whose name may stand for another face; m_shown is the resolved one.
    const QFont m_inUse;
    const QFont m_shown;
    QListWidget* m_lstFamily = nullptr;
    QSpinBox* m_spnSize = nullptr;
    QCheckBox* m_chBold = nullptr;
    QCheckBox* m_chItalic = nullptr;
    QLabel* m_lblSample = nullptr;
};

// QMessageBox makes Esc and the close box press its escape button, and
// picks one itself when none is set (the No button of a Yes/No box). When
// the answer for Esc has no button of its own, Esc and the close box must
// give that answer instead, so they end the box without a button.
class AnswerBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    // Set by ask() once the buttons are added; true when none of them carries the escape answer.
    bool escapeWithoutButton = false;
    // Takes the box's size and returns the top left corner to move to; empty leaves the position
    // to Qt.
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
        // reject() ends the box with no clicked button, which ask() reads as the escape answer.
        if (escapeWithoutButton && event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // QMessageBox ignores a close request when it finds no escape button, so the request is
        // accepted here and the box ends as it does with Esc.
        if (escapeWithoutButton) {
            event->accept();
            reject();
            return;
        }
        QMessageBox::closeEvent(event);
    }
};

// Ties an answer to its Qt button and caption. The text is UTF-16 for QString::fromUtf16 in ask(),
// and & marks the shortcut letter.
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

// Lists the answers a button set offers, in the order of adding; where a button lands on screen
// depends on its role and the platform.
std::vector<MsgAnswer> answersOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return {MsgAnswer::Ok};
    case MsgButtons::YesNo: return {MsgAnswer::Yes, MsgAnswer::No};
    case MsgButtons::YesNoAbort: return {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Abort};
    case MsgButtons::YesNoCancelAll: return {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Cancel, MsgAnswer::All};
    }
    return {MsgAnswer::Ok};
}

// The reference points into kButtons, which lasts for the whole run. An answer without a row gets
// the first one, OK, so that row must stay first.
const ButtonText& buttonFor(MsgAnswer answer)
{
    for (const ButtonText& b : kButtons)
        if (b.answer == answer)
            return b;
    return kButtons[0];
}

// Writes back what the user picked; title, filter, extension and folder stay the caller's. Call it
// only after execute() has returned true.
void fillState(const TextFileDialog& dialog, FileDialogState& state)
{
    state.fileName = dialog.fileName();
    state.fileNames = dialog.fileNames();
    state.filterIndex = dialog.filterIndex();
}

void configure(TextFileDialog& dialog, const FileDialogState& state)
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
    return ask(parent, text, {}, kind, buttons, defaultAnswer, escapeAnswer, place);
}

// Returns the action and the index of the chosen row. Later, Esc, the close box and a choice with
// no current row all return a default RecoveryChoice, so the caller cannot tell these apart.
RecoveryChoice QtUiServices::askRecovery(QWidget* parent, const QList<RecoveryOffer>& offers)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgRecovery"));
    dialog.setWindowTitle(QStringLiteral("文書の復元"));
    auto* text = new QLabel(QStringLiteral("保存されないまま終了した文書があります。復元しますか？"), &dialog);
    auto* list = new QTreeWidget(&dialog);
    list->setObjectName(QStringLiteral("lstRecovery"));
    list->setRootIsDecorated(false);
    list->setHeaderLabels({QStringLiteral("文書"), QStringLiteral("最後の編集"), QStringLiteral("変更量")});
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // One row goes in per offer and the list is not sorted, so a row's number is its index in
    // offers.
    for (const RecoveryOffer& offer : offers) {
        auto* item = new QTreeWidgetItem(list);
        item->setText(0, offer.name);
        item->setText(1, japanese.toString(offer.lastEdit, QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        item->setText(2, QStringLiteral("%1 バイト").arg(japanese.toString(offer.changeBytes)));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        if (!offer.note.isEmpty()) {
            for (int column = 0; column < 3; ++column)
                item->setToolTip(column, offer.note);
            item->setText(0, offer.name + QStringLiteral("（") + offer.note + QStringLiteral("）"));
        }
    }
    // Gives Enter, which presses the default Restore button, an offer to act on. With no offers
    // the item is null, and a choice then gets index -1 and is dropped below.
    list->setCurrentItem(list->topLevelItem(0));
    for (int column = 0; column < 3; ++column)
        list->resizeColumnToContents(column);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* restore = buttons->addButton(QStringLiteral("復元(&R)"), QDialogButtonBox::AcceptRole);
    restore->setObjectName(QStringLiteral("btnRestore"));
    restore->setDefault(true);
    // A DestructiveRole button raises neither accepted nor rejected on the button box, so the
    // buttons' own clicked signals are connected below.
    QPushButton* discard = buttons->addButton(QStringLiteral("破棄(&D)"), QDialogButtonBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("btnDiscard"));
    QPushButton* later = buttons->addButton(QStringLiteral("後で(&L)"), QDialogButtonBox::RejectRole);
    later->setObjectName(QStringLiteral("btnLater"));
    RecoveryChoice choice;
    // Restore and Discard both end the dialog with accept(), and the action tells them apart.
    // Capturing locals by reference works because the dialog runs inside this function.
    auto chosen = [&](RecoveryAction action) {
        choice.action = action;
        choice.index = list->indexOfTopLevelItem(list->currentItem());
        dialog.accept();
    };
    QObject::connect(restore, &QPushButton::clicked, &dialog, [&] { chosen(RecoveryAction::Restore); });
    QObject::connect(discard, &QPushButton::clicked, &dialog, [&] { chosen(RecoveryAction::Discard); });
    QObject::connect(later, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, &dialog, [&] { chosen(RecoveryAction::Restore); });

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(text);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // At least 520 by 260: a hint of 400 by 300 gives 520 by 300.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(520, 260)));
    if (dialog.exec() != QDialog::Accepted || choice.index < 0)
        return {};
    return choice;
}

MsgAnswer QtUiServices::messageWithList(QWidget* parent, const QString& text, const QString& list, MsgKind kind,
                                        MsgButtons buttons, MsgAnswer defaultAnswer, MsgAnswer escapeAnswer)
{
    return ask(parent, text, list, kind, buttons, defaultAnswer, escapeAnswer, {});
}

// Builds the box, runs it and maps the pressed button to its answer. escapeAnswer may lie outside
// the offered set: Yes/No with Cancel for Esc shows two buttons, and Esc or the close box returns
// Cancel.
MsgAnswer QtUiServices::ask(QWidget* parent, const QString& text, const QString& list, MsgKind kind, MsgButtons buttons,
                            MsgAnswer defaultAnswer, MsgAnswer escapeAnswer, const std::function<QPoint(QSize)>& place)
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
    if (!list.isEmpty()) {
        // Adds the details button, which has ActionRole. It is looked for before the answer
        // buttons are added.
        box.setDetailedText(list);
        // The details start hidden behind their button; the list is what
        // the user has to read before answering, so it is opened at once.
        for (QAbstractButton* button : box.buttons()) {
            if (box.buttonRole(button) == QMessageBox::ActionRole) {
                button->click();
                break;
            }
        }
    }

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
    // escapeButton() gives back only a button set explicitly, not one Qt picks itself, so this
    // test has to follow the loop.
    box.escapeWithoutButton = box.escapeButton() == nullptr;

    box.exec();
    // Null after AnswerBox called reject(): no pair matches, and the escape answer is returned.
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
    TextOpenDialog dialog;
    configure(dialog, state);
    dialog.setPreview(state.preview);
    if (!dialog.execute(parent))
        return false;
    fillState(dialog, state);
    return true;
}

bool QtUiServices::saveFile(QWidget* parent, FileDialogState& state)
{
    TextSaveDialog dialog;
    configure(dialog, state);
    if (!dialog.execute(parent))
        return false;
    fillState(dialog, state);
    return true;
}

// True means OK was pressed, not that the font differs, since chosen() may give the old one back.
// The dialog offers no colour, so that argument keeps its value.
bool QtUiServices::chooseFont(QWidget* parent, QFont& font, QColor& /*colour*/)
{
    GridFontDialog dialog(font, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    font = dialog.chosen();
    return true;
}

bool QtUiServices::chooseColor(QWidget* parent, QColor& colour)
{
    const QColor chosen = QColorDialog::getColor(colour, parent, QStringLiteral("色の設定"));
    // getColor returns an invalid colour on cancel, which must not overwrite the caller's.
    if (!chosen.isValid())
        return false;
    colour = chosen;
    return true;
}

bool QtUiServices::startDetached(const QString& program, const QStringList& arguments)
{
    // The arguments go as a list without a shell, so a path with spaces needs no quoting. True
    // means the program was started and says nothing of how it ends.
    return QProcess::startDetached(program, arguments);
}

// Defaulted in this file, where QtPrinter is a complete type, since destroying m_printer needs
// that.
QtUiServices::QtUiServices() = default;
QtUiServices::~QtUiServices() = default;

// Makes the printer on the first call and returns the same one afterwards. This object owns it, so
// pointers from printer() must not outlive it.
QtPrinter& QtUiServices::qtPrinter()
{
    if (!m_printer)
        m_printer = std::make_unique<QtPrinter>();
    return *m_printer;
}

Printer* QtUiServices::printer()
{
    return &qtPrinter();
}

bool QtUiServices::printDialog(QWidget* parent, PrintDialogState& state)
{
    QtPrinter& p = qtPrinter();
    QPrintDialog dialog(&p.printer, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection
                      | QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // The dialog counts pages from 1 while the state may hold 0, and the upper limit is widened to
    // hold the range. From 0, to 0, max 0 becomes 1 to 1 of 1; from 5, to 3, max 3 becomes 5 to 5
    // of 5.
    const int from = std::max(state.fromPage, 1);
    const int to = std::max(state.toPage, from);
    dialog.setMinMax(std::max(state.minPage, 1), std::max(state.maxPage, to));
    dialog.setFromTo(from, to);
    switch (state.range) {
    case PrintDialogState::Range::All: dialog.setPrintRange(QAbstractPrintDialog::AllPages); break;
    case PrintDialogState::Range::Selection: dialog.setPrintRange(QAbstractPrintDialog::Selection); break;
    case PrintDialogState::Range::PageNums: dialog.setPrintRange(QAbstractPrintDialog::PageRange); break;
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Page numbers are written back just for a page range; otherwise the state keeps its old ones,
    // so check range before reading them. A result not listed counts as all pages.
    switch (dialog.printRange()) {
    case QAbstractPrintDialog::Selection: state.range = PrintDialogState::Range::Selection; break;
    case QAbstractPrintDialog::PageRange:
        state.range = PrintDialogState::Range::PageNums;
        state.fromPage = dialog.fromPage();
        state.toPage = dialog.toPage();
        break;
    default: state.range = PrintDialogState::Range::All; break;
    }
    // Worked out again after each accepted dialog, so going from a PDF file back to a real printer
    // clears it.
    p.fileChosen = p.printer.outputFormat() == QPrinter::PdfFormat && !p.printer.outputFileName().isEmpty();
    return true;
}

// The dialog works on the shared printer itself, so there is no state to copy back. True tells the
// caller that the paper may have changed and pages laid out before may no longer fit.
bool QtUiServices::printerSetup(QWidget* parent)
{
    QPageSetupDialog dialog(&qtPrinter().printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tw
