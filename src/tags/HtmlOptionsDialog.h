#pragma once

// The HTML options dialog: edits the tag table it is handed in place (add,
// change, delete, open another tag file, save under a name), and holds the
// browser command and the font of the tag words, which its creator takes over
// (values()) only when the dialog closes with OK. closing() tells the creator
// whenever a close is asked for, refused or not.

#include "tags/TagContext.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace tw {

class HtmlOptionsDialog : public QDialog {
    Q_OBJECT

public:
    // `browser` gives the settings in effect each time the dialog shows.
    HtmlOptionsDialog(const TagContext& context, std::function<BrowserSettings()> browser, QWidget* parent = nullptr);

    // ---- State ----
    int selectedRow = -1;      // the row last clicked, the one change and delete act on
    bool closeAllowed = false; // set only by OK and Cancel
    QString dialogTagFileName; // becomes the program's tag file name on OK

    // What OK applies to the editor's tag words: the font the list previews.
    QFont listFont() const;
    QColor listFontColor() const;
    // Everything OK applies, as the dialog now holds it.
    HtmlOptions values() const;

    // ---- Operations ----
    // Rebuilds the list from the tag table; no row is selected afterwards.
    void fillTagList();
    // The editor's coloured words := the table's first column, in table
    // order. Throws the table's range error when it has no rows.
    void applyTagWords();

    // ---- What the buttons and fields do ----
    // The edit fields take the selected row, the one change and delete act on.
    void loadSelectedRow();
    // The edit fields' texts as a new row, a change of the selected row, or
    // the selected row deleted after a question.
    void addRow();
    void changeSelectedRow();
    void deleteSelectedRow();
    // Replaces the table with another tag file, asking first about edits.
    void openTagFile();
    // Applies the tag words and saves the table under a name the user picks,
    // the tag file OK then hands back.
    void saveTagFileAs();
    void chooseBrowser();
    void chooseTagFont();
    // The list previews the font as its name and size are typed.
    void applyFontNameField();
    void applyFontSizeField();
    // OK: the dialog may close, and closes applying the tag words.
    void applyAndClose();

    // Every way of closing goes through confirmClose; Esc and the close box
    // act as the Cancel button.
    void done(int result) override;
    void reject() override;

    // ---- Controls, by their names ----
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr; // object name "btnCalcel"
    QTabWidget* pgHtml = nullptr;
    QWidget* shTag = nullptr;
    QTableWidget* lstHtml = nullptr;
    QLineEdit* edTag = nullptr;
    QLineEdit* edMFront = nullptr;
    QLineEdit* edMEnd = nullptr;
    QLineEdit* edEndTag = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnEdit = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnSave = nullptr;
    QWidget* shHtml = nullptr;
    QLineEdit* edWeb = nullptr;
    QPushButton* btnWeb = nullptr;
    QCheckBox* chWebSave = nullptr;
    QPushButton* btnFont = nullptr;
    QLineEdit* edVFont = nullptr;
    QSpinBox* spnVFontSize = nullptr;

    // The tag font being edited, which the list previews and OK hands back,
    // and the browser dialog's state.
    QFont workTagFont;
    QColor workTagFontColor;
    FileDialogState browserDialog;

signals:
    void closing();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    // The first page, the editor's colours and font, the browser settings.
    void setInitialState();
    // Each showing starts from the settings in effect, the list refilled.
    void prepareForShowing();
    // Whether the dialog may close with `ok` (OK) or without.
    bool confirmClose(bool ok);
    // The list row `row` from the table row `row`; cells beyond the table's
    // columns are shown empty.
    void showRow(int row);
    // After a table change that failed part way: the list shows what the
    // table now holds, and a selection that no longer exists is dropped.
    void mirrorTableAfterFailure();
    QList<QByteArray> editValues() const;
    void setListFont(const QFont& font, const QColor& colour);
    // The list as high as a whole number of its rows, the dialog grown to
    // what its controls need.
    void fitListToRows();
    void loadFontControls();
    // The buttons that close with OK after their command; closeAllowed refuses it.
    void askToCloseWithOk();
    void reportError(const QString& text);

    void loadBrowserControls();

    TagContext m_context;
    std::function<BrowserSettings()> m_browser;
    QColor m_listFontColor;
    QLineEdit* m_fontSizeEdit = nullptr; // the text of spnVFontSize
};

} // namespace tw
