/*
 * Builds the find and replace dialogs in code and runs them modally. One build routine makes both,
 * so the replace-only controls stay null in a plain find dialog. A run reads the store, fills the
 * dialog, calls the optional driver and executes the dialog; on acceptance the texts enter the
 * histories, the store is written and the checked boxes become option bits. The outputs are
 * cleared first and filled last, so a cancelled run hands back empty text and zero options.
 */
#include "search/SearchDialogs.h"

#include "common/FileErrors.h"
#include "search/SearchBuffer.h"
#include "ui/WindowKit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace tw {

namespace {

QComboBox* historyBox(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // The history changes only when the dialog is accepted, never on Enter.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxCount(SearchStore::kMaxHistory);
    box->setMinimumWidth(220);
    return box;
}

QCheckBox* optionBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, and Enter would then press whichever one has the
    // focus. With that turned off the default must be set explicitly, which build() does for OK
    // alone.
    b->setAutoDefault(false);
    return b;
}

} // namespace

FindDialog::FindDialog(QWidget* parent) : FindDialog(parent, false)
{
}

FindDialog::FindDialog(QWidget* parent, bool withReplace) : QDialog(parent)
{
    build(withReplace);
}

// Every control gets a Qt parent, so the dialog frees them and the member pointers own nothing.
// With withReplace false, replaceTextLabel, replaceTextBox, chkReplaceConfirm and btnAll keep
// their null initialisers; code that serves both dialogs must test them before use.
void FindDialog::build(bool withReplace)
{
    setObjectName(withReplace ? QStringLiteral("FormReplace") : QStringLiteral("FormSearch"));
    setWindowTitle(withReplace ? QStringLiteral("置換") : QStringLiteral("検索"));
    useDialogFont(this);

    searchTextLabel = new QLabel(QStringLiteral("検索する文字列(&T):"), this);
    searchTextLabel->setObjectName(QStringLiteral("Label1"));
    searchTextBox = historyBox(this, "ComboBox1");
    searchTextLabel->setBuddy(searchTextBox);

    auto* texts = new QGridLayout;
    texts->addWidget(searchTextLabel, 0, 0);
    texts->addWidget(searchTextBox, 0, 1);
    if (withReplace) {
        replaceTextLabel = new QLabel(QStringLiteral("置換える文字列(&R):"), this);
        replaceTextLabel->setObjectName(QStringLiteral("Label2"));
        replaceTextBox = historyBox(this, "ComboBox2");
        replaceTextLabel->setBuddy(replaceTextBox);
        texts->addWidget(replaceTextLabel, 1, 0);
        texts->addWidget(replaceTextBox, 1, 1);
    }

    optionsGroupBox = new QGroupBox(QStringLiteral(" ｵﾌﾟｼｮﾝ "), this);
    optionsGroupBox->setObjectName(QStringLiteral("GroupBox1"));
    chkMatchCase = optionBox(optionsGroupBox, "chkMatchCase", QStringLiteral("大/小文字の区別(&C)"));
    chkWholeWord = optionBox(optionsGroupBox, "chkWholeWord", QStringLiteral("単語単位で探す(&W)"));
    chkNoMatchZenkaku = optionBox(optionsGroupBox, "chkNoMatchZenkaku", QStringLiteral("全角・半角を区別しない(&Z)"));
    chkIncludeCRLF = optionBox(optionsGroupBox, "chkIncludeCRLF", QStringLiteral("改行・スペースを無視(&L)"));
    auto* options = new QVBoxLayout(optionsGroupBox);
    for (QCheckBox* box : {chkMatchCase, chkWholeWord, chkNoMatchZenkaku, chkIncludeCRLF})
        options->addWidget(box);
    if (withReplace) {
        chkReplaceConfirm = optionBox(optionsGroupBox, "chkReplaceConfirm", QStringLiteral("置換え動作の確認(&P)"));
        options->addWidget(chkReplaceConfirm);
    }

    directionGroupBox = new QGroupBox(QStringLiteral(" 検索方向 "), this);
    directionGroupBox->setObjectName(QStringLiteral("RadioGroup1"));
    rbBackward = new QRadioButton(QStringLiteral("後方(&B)"), directionGroupBox);
    rbBackward->setObjectName(QStringLiteral("rbBackward"));
    rbForward = new QRadioButton(QStringLiteral("前方(&D)"), directionGroupBox);
    rbForward->setObjectName(QStringLiteral("rbForward"));
    directionGroup = new QButtonGroup(this);
    // The ids equal the stored direction values, 0 backward and 1 forward. The group is exclusive
    // and forward starts out checked, so exactly one button is on, and storedOptions() and
    // searchOptions() can each look at just one of them.
    directionGroup->addButton(rbBackward, 0);
    directionGroup->addButton(rbForward, 1);
    rbForward->setChecked(true);
    auto* directions = new QHBoxLayout(directionGroupBox); // two columns, one item each
    directions->addWidget(rbBackward);
    directions->addWidget(rbForward);

    btnOK = button(this, "btnOK", QStringLiteral("OK"));
    btnOK->setDefault(true);
    btnCancel = button(this, "btnCancel", QStringLiteral("キャンセル"));
    btnHelp = button(this, "btnHelp", QStringLiteral("ヘルプ(&H)"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOK);
    if (withReplace) {
        btnAll = button(this, "btnAll", QStringLiteral("すべて置換(&A)"));
        buttons->addWidget(btnAll);
        // Closes with 2, one above Accepted, so that exec() tells this button from OK (1) and
        // Cancel (0). A caller that tests for Accepted alone would take it for a cancel.
        connect(btnAll, &QPushButton::clicked, this, [this] { done(ReplaceDialog::kAll); });
    }
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, &FindDialog::showHelp);

    auto* left = new QVBoxLayout;
    left->addLayout(texts);
    left->addWidget(optionsGroupBox);
    left->addWidget(directionGroupBox);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);
}

void FindDialog::loadState(const SearchStore::Options& options, const QStringList& searchItems,
                           const QStringList& /*replaceItems*/)
{
    chkMatchCase->setChecked(options.matchCase);
    chkWholeWord->setChecked(options.wholeWord);
    chkNoMatchZenkaku->setChecked(options.noMatchZenkaku);
    chkIncludeCRLF->setChecked(options.includeCRLF);
    (options.direction == 0 ? rbBackward : rbForward)->setChecked(true);
    searchTextBox->clear();
    searchTextBox->addItems(searchItems);
    searchTextBox->setEditText(searchItems.isEmpty() ? QString() : searchItems.first());
    searchTextBox->setFocus();
}

SearchStore::Options FindDialog::storedOptions() const
{
    SearchStore::Options o;
    o.matchCase = chkMatchCase->isChecked();
    o.wholeWord = chkWholeWord->isChecked();
    o.noMatchZenkaku = chkNoMatchZenkaku->isChecked();
    o.includeCRLF = chkIncludeCRLF->isChecked();
    o.direction = rbBackward->isChecked() ? 0 : 1;
    return o;
}

// Forward with case gives 0x001 | 0x002 = 0x003; checking chkIncludeCRLF as well adds two bits at
// once, 0x080 and 0x100, for 0x183. Backward is expressed by leaving bit 0 clear. The replace and
// confirm bits are added by executeReplaceDialog().
quint16 FindDialog::searchOptions() const
{
    quint16 o = 0;
    if (rbForward->isChecked())
        o |= SearchForward;
    if (chkMatchCase->isChecked())
        o |= SearchMatchCase;
    if (chkWholeWord->isChecked())
        o |= SearchWholeWord;
    if (chkNoMatchZenkaku->isChecked())
        o |= SearchIgnoreWidth;
    if (chkIncludeCRLF->isChecked())
        o |= SearchSkipLineBreaks | SearchSkipBlanks;
    return o;
}

// The program names no help file, so Help explains the options in a message
// box of its own instead.
void FindDialog::showHelp()
{
    QString text = QStringLiteral("大/小文字の区別: 英字の大文字と小文字を別の文字として探します。\n"
                                  "単語単位で探す: 前後が区切り文字か文の端にあるものだけを探します。\n"
                                  "全角・半角を区別しない: 全角と半角の同じ文字を同じものとして探します。\n"
                                  "改行・スペースを無視: 見つけた文字列の途中にある改行、タブ、空白を飛ばします。\n"
                                  "検索方向: 選択範囲から前方 (文末へ) または後方 (文頭へ) に探します。");
    // btnAll is made only for the replace dialog, so a non-null pointer tells which dialog this
    // is: find explains five options, replace seven.
    if (btnAll)
        text += QStringLiteral("\n置換え動作の確認: 置き換えるたびに確認します。\n"
                               "すべて置換: 見つかったものを次々に置き換えます。");
    QMessageBox::information(this, windowTitle(), text);
}

ReplaceDialog::ReplaceDialog(QWidget* parent) : FindDialog(parent, true)
{
}

void ReplaceDialog::loadState(const SearchStore::Options& options, const QStringList& searchItems,
                              const QStringList& replaceItems)
{
    FindDialog::loadState(options, searchItems, replaceItems);
    replaceTextBox->clear();
    replaceTextBox->addItems(replaceItems);
    // Adding items to an empty combo box makes the first one current and puts it in the edit
    // field, so the text has to be emptied after addItems(). The history stays available in the
    // drop-down list.
    replaceTextBox->setEditText(QString());
    // Not stored: every replace starts out asking.
    chkReplaceConfirm->setChecked(true);
}

namespace {

// What one store read yields. The execute routines keep it for the whole run and put the accepted
// texts into these same lists before writing them back.
struct StoredState {
    SearchStore::Options options;
    QStringList searchItems;
    QStringList replaceItems;
};

StoredState loadStore(const SearchStore& store)
{
    StoredState s;
    store.load(s.options, s.searchItems, s.replaceItems);
    return s;
}

// The histories are a convenience: a store that cannot be written must not
// cost the user the search they just asked for.
void saveStore(const SearchStore& store, const SearchStore::Options& options, const QStringList& searchItems,
               const QStringList* replaceItems)
{
    // Only FileError is absorbed and logged; any other exception still reaches the caller.
    try {
        store.save(options, searchItems, replaceItems);
    } catch (const FileError& e) {
        qWarning("search store not saved: %s", e.what());
    }
}

} // namespace

bool executeSearchDialog(QWidget* parent, SearchStore& store, QString& searchText, quint16& options,
                         const DialogDriver& drive)
{
    searchText.clear();
    options = 0;
    StoredState state = loadStore(store);
    FindDialog dialog(parent);
    dialog.loadState(state.options, state.searchItems, state.replaceItems);
    if (drive)
        drive(dialog);
    // Returning here leaves the store untouched: changed boxes and typed text of a cancelled
    // dialog are forgotten.
    if (dialog.exec() != QDialog::Accepted)
        return false;

    const QString text = dialog.searchTextBox->currentText();
    SearchStore::addToHistory(state.searchItems, text);
    // Saved before the test for an empty text, so OK with an empty box still stores the option
    // states, while the history stays as it was.
    saveStore(store, dialog.storedOptions(), state.searchItems, nullptr);
    if (text.isEmpty())
        return false;
    searchText = text;
    options = dialog.searchOptions();
    return true;
}

bool executeReplaceDialog(QWidget* parent, SearchStore& store, QString& searchText, QString& replaceText,
                          quint16& options, const DialogDriver& drive)
{
    searchText.clear();
    replaceText.clear();
    options = 0;
    StoredState state = loadStore(store);
    ReplaceDialog dialog(parent);
    dialog.loadState(state.options, state.searchItems, state.replaceItems);
    if (drive)
        drive(dialog);
    const int result = dialog.exec();
    if (result != QDialog::Accepted && result != ReplaceDialog::kAll)
        return false;

    const QString text = dialog.searchTextBox->currentText();
    const QString replacement = dialog.replaceTextBox->currentText();
    SearchStore::addToHistory(state.searchItems, text);
    SearchStore::addToHistory(state.replaceItems, replacement);
    // Both histories are written even when one text is empty and the run then returns false:
    // searching for "abc" with no replacement puts "abc" in the search history and adds nothing to
    // the other.
    saveStore(store, dialog.storedOptions(), state.searchItems, &state.replaceItems);
    if (text.isEmpty() || replacement.isEmpty())
        return false;
    searchText = text;
    replaceText = replacement;
    // Exactly one of the two replace bits is set. Forward with case, closed with btnAll and
    // confirmation on, gives 0x003 | 0x020 | 0x040 = 0x063; closed with OK it is 0x053.
    options = dialog.searchOptions() | (result == ReplaceDialog::kAll ? SearchReplaceAll : SearchReplace);
    if (dialog.chkReplaceConfirm->isChecked())
        options |= SearchReplaceConfirm;
    return true;
}

} // namespace tw
