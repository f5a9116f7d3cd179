#pragma once

// The find and replace dialogs, and the two routines through which the main
// window runs them. Each run gets a fresh dialog; what the dialogs remember
// between runs lives in a SearchStore.

#include "search/SearchStore.h"

#include <QDialog>
#include <QString>
#include <QtGlobal>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tw {

class FindDialog : public QDialog {
    Q_OBJECT

public:
    explicit FindDialog(QWidget* parent = nullptr);

    // Option boxes and direction from the store; the newest history entry, if
    // any, goes into the search box, which gets the focus.
    virtual void loadState(const SearchStore::Options& options, const QStringList& searchItems,
                           const QStringList& replaceItems);
    SearchStore::Options storedOptions() const;
    // Bits 0-3, 7 and 8 of the search options.
    quint16 searchOptions() const;

    QLabel* searchTextLabel = nullptr;
    QComboBox* searchTextBox = nullptr;
    QGroupBox* optionsGroupBox = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QCheckBox* chkWholeWord = nullptr;
    QCheckBox* chkNoMatchZenkaku = nullptr;
    QCheckBox* chkIncludeCRLF = nullptr;
    QGroupBox* directionGroupBox = nullptr;
    QRadioButton* rbBackward = nullptr;
    QRadioButton* rbForward = nullptr;
    QButtonGroup* directionGroup = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

public slots:
    void showHelp();

protected:
    // The replace dialog builds on the same controls and adds its own.
    FindDialog(QWidget* parent, bool withReplace);

    // Made only for the replace dialog, which shows them; built here so that
    // build() can place them among the find dialog's controls.
    QLabel* replaceTextLabel = nullptr;
    QComboBox* replaceTextBox = nullptr;
    QCheckBox* chkReplaceConfirm = nullptr;
    QPushButton* btnAll = nullptr;

private:
    void build(bool withReplace);
};

class ReplaceDialog : public FindDialog {
    Q_OBJECT

public:
    // The result of done() when the dialog closes with "すべて置換(&A)".
    static constexpr int kAll = QDialog::Accepted + 1;

    explicit ReplaceDialog(QWidget* parent = nullptr);

    // As for the find dialog, plus the replacement history; the replacement
    // box starts empty and the confirmation box checked, every time.
    void loadState(const SearchStore::Options& options, const QStringList& searchItems,
                   const QStringList& replaceItems) override;

    using FindDialog::btnAll;
    using FindDialog::chkReplaceConfirm;
    using FindDialog::replaceTextBox;
    using FindDialog::replaceTextLabel;
};

// Lets a caller without a screen (the tests) work the dialog: called with the
// filled dialog right before it is shown modally.
using DialogDriver = std::function<void(QDialog&)>;

// Clears both outputs, then runs the find dialog. True only for OK with a
// search text; the outputs are then that text and the options.
bool executeSearchDialog(QWidget* parent, SearchStore& store, QString& searchText, quint16& options,
                         const DialogDriver& drive = {});

// Clears the three outputs, then runs the replace dialog. True only for OK or
// "すべて置換(&A)" with both texts non-empty; the options then carry SearchReplace
// or SearchReplaceAll, and SearchReplaceConfirm when that box is checked.
bool executeReplaceDialog(QWidget* parent, SearchStore& store, QString& searchText, QString& replaceText,
                          quint16& options, const DialogDriver& drive = {});

} // namespace tw
