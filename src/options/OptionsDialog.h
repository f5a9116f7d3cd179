#pragma once

// The options dialog: the editor's look and caret behaviour, the print
// settings, the group viewer's settings and the list of extensions the group
// window previews. It works on copies while open; OK applies them all,
// Cancel drops them.
//
// It is handed what it edits (OptionsContext): the editor, the options
// record and the print font it changes in place, and the extension list
// file it reads at each opening and writes at OK. It knows no main window.

#include <QByteArray>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace tw {

class Editor;
class UiServices;
struct Options;

// What the options dialog edits. Every pointer must outlive the dialog.
struct OptionsContext {
    UiServices* ui = nullptr;   // font and colour dialogs, error reports
    Editor* editor = nullptr;   // its look and caret behaviour
    Options* option = nullptr;  // the options record
    QFont* printFont = nullptr; // the print font and its colour
    QColor* printFontColor = nullptr;
    QString extensionFileName; // the group viewer's extension list, as the user saves it
    // Where the list is read from (a shipped list until the user saves one);
    // unset: extensionFileName.
    std::function<QString()> extensionFileToRead;
};

class OptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit OptionsDialog(const OptionsContext& context, QWidget* parent = nullptr);

    // ---- Working copies while the dialog is open ----
    QFont workFont; // the editor font
    QColor workFontColor;
    QColor workColor; // the editor background
    QFont workPrintFont;
    QColor workPrintFontColor;
    int lastPage = 0; // the page shown at the next opening

    // The extension list as it stands in the dialog, in its order.
    QList<QByteArray> extensionList() const;

    // ---- Operations the main window's command uses ----
    // Every control from the settings in force, the extension list from its file.
    void loadValues();
    // What OK does, in order: the editor, the extension file, the print font,
    // the settings record, the editor's wrap width. A failed write of the
    // extension file is reported and the other values still apply.
    void applyValues();

    void done(int result) override;

    // ---- Controls, by their names ----
    QTabWidget* pgOption = nullptr;
    QWidget* shEditor = nullptr;
    QWidget* shPrint = nullptr;
    QWidget* shGroup = nullptr;
    QWidget* shEncoding = nullptr;
    // Editor page
    QPushButton* btnFont = nullptr;
    QPushButton* btnBak = nullptr;
    QPlainTextEdit* memSample = nullptr;
    QCheckBox* chFCursol = nullptr;
    QCheckBox* chCurEnd = nullptr;
    QSpinBox* spnTab = nullptr;
    QSpinBox* spnMojiMax = nullptr;
    // Print page
    QSpinBox* spnUpperMargin = nullptr;
    QSpinBox* spnLeftMargin = nullptr;
    QSpinBox* spnLineMargin = nullptr;
    QPushButton* btnPFont = nullptr;
    QLineEdit* edPFont = nullptr;
    QSpinBox* spnPFontSize = nullptr;
    QCheckBox* chPrintFileName = nullptr;
    QCheckBox* chPrintPageNo = nullptr;
    QSpinBox* spnRowMax = nullptr;
    QSpinBox* spnColMax = nullptr;
    // Group page
    QCheckBox* chNewTagwright = nullptr;
    QListWidget* lbExt = nullptr;
    QLineEdit* edExt = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDel = nullptr;
    QRadioButton* rbLeftReturn = nullptr;
    QRadioButton* rbMaxCol = nullptr;
    QLineEdit* edNum = nullptr;
    QSlider* trackBar = nullptr;
    QPushButton* btnVFont = nullptr;
    QLineEdit* edVFont = nullptr;
    QSpinBox* spnVFontSize = nullptr;
    // Encoding page: what pure-ASCII pages open as and new documents are
    QComboBox* cbDefaultEncoding = nullptr;
    // Buttons
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // The number a spin box holds: 0 while its text is no number.
    static int spinNumber(const QSpinBox* spin);
    // The wrap column the edit field stands for: 80 when its text is no
    // number, kept to 1..255.
    int wrapColumn() const;

private:
    void buildControls();
    // The first page, the settings in force and the built-in extension list.
    void showInitialValues();
    // The page shown goes with the dialog when it closes.
    void rememberPage();
    // The designed size, grown where the texts need more.
    void fitToContents();

    // ---- What the controls do ----
    void chooseEditorFont();
    void chooseBackgroundColor();
    void choosePrintFont();
    void chooseViewerFont();
    // A free caret never stops at a line's end: of the two boxes, the free
    // caret wins.
    void resolveCaretOptions();
    void copyExtensionToField();
    void addExtension();
    void deleteExtension();
    // The wrap column's slider and field show the same number.
    void syncWrapFieldToSlider();
    void syncWrapSliderToField();

    QWidget* buildEditorPage();
    QWidget* buildPrintPage();
    QWidget* buildGroupPage();
    QWidget* buildEncodingPage();
    // The values of the settings in force, all but the extension list.
    void loadFormValues();
    void loadExtensionList();
    void showSample();
    void showPrintFont();
    void setExtensionList(const QList<QByteArray>& list);
    void insertExtension(const QByteArray& entry);

    OptionsContext m_context;
    // The extension file could not be read when the dialog opened: unless the
    // user edits the list, OK must not put the built-in list in its place.
    bool m_extensionUnread = false;
    bool m_extensionEdited = false;
};

} // namespace tw
