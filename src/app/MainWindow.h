#pragma once

// The main window: the editor, the menus, the tool bar and the status bar,
// the settings file and the document commands.

#include "options/Options.h"
#include "common/UiServices.h"
#include "tags/CsvFile.h"
#include "tags/TagContext.h"

#include <QFont>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

class QAction;
class QMenu;
class QToolBar;

namespace tw {

class Editor;
class FindReplace;
class StatusBar;
class HtmlOptionsDialog;
class TagListWindow;
class PaletteWindow;
class OptionsDialog;
class GroupWindow;
class PrintProgressDialog;
class PrintPreview;

// The kinds of file the open and save dialogs are shown for. Each kind keeps
// its own last folder, name and file type, so that saving a page never
// proposes the tag file or a group file.
enum class FileKind { Document, TagTable, Group };

// What the program is started with; tests pass their own.
struct AppContext {
    UiServices* ui = nullptr;
    QStringList arguments;  // the positional arguments of the command line
    QString iniFileName;    // empty: beside the executable (or the config folder)
    QString searchStoreFileName; // empty: the user's configuration folder
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kHistoryLength = 10;
    static inline const QString kNewFileName = QStringLiteral("NewFile.txt");

    explicit MainWindow(const AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- State the other windows read and change ----
    Editor* editor = nullptr;
    Options option;
    QFont printFont;
    QColor printFontColor;
    QString fileName;
    QString tagFileName;
    QString iniFileName;
    QString extensionFileName; // the group viewer's extensions, beside the settings file
    QStringList historyList;
    CsvFile csvFile; // the tag table

    UiServices& ui() const { return *m_ui; }

    // ---- Operations ----
    void setDocumentTitle();
    void loadSettings();
    // Writes every key; throws FileError when the file cannot be written.
    void saveSettings();
    // The document's unsaved-changes question: Yes (also when nothing was
    // asked) and No let the caller go on; Abort, Esc and the close box,
    // and a Yes whose save did not happen, stop it.
    MsgAnswer confirmSave();
    // The same question for a changed tag table, saved in place at
    // TagFileName on Yes.
    MsgAnswer confirmSaveTagTable();
    // Asks before a chosen file is replaced; true when it does not exist or
    // the user agreed.
    bool confirmOverwrite(const QString& path);
    // Loads a file as the document (name, title, not modified) without
    // asking or touching the history; on failure reports it and changes nothing.
    bool openDocument(const QString& path);
    void addHistory(const QString& path);
    void buildHistoryMenu();
    // The tag table: load it and take its names as the coloured words.
    void loadTagFile(const QString& path);
    // Loads the file at TagFileName and sorts the table; false when it is
    // missing. The sort's range error is not caught.
    bool reloadTagFile();
    // Sorts and writes the table under a name the user chooses; returns the
    // path written, and only then is it the new TagFileName. Empty when the
    // dialog was cancelled, the overwrite declined, the write failed (which
    // is reported) or the table had no row to write.
    QString saveTagFileAs();
    // Sorts and writes the table at TagFileName; false (reported) on failure.
    bool saveTagFile();
    // The save and open dialogs' state for each kind of file.
    FileDialogState& saveDialog(FileKind kind = FileKind::Document) { return m_saveDialogs[size_t(kind)]; }
    FileDialogState& openDialog(FileKind kind = FileKind::Document) { return m_openDialogs[size_t(kind)]; }
    // The find and replace commands over the editor.
    FindReplace& findReplace() { return *m_findReplace; }
    QString browserCommand() const { return option.webB; }
    bool saveBeforeBrowse() const { return option.webSave; }

    // ---- Handlers ----
    void formCreate();
    // Asks and writes the settings; returns whether the window may close.
    bool formCloseQuery();
    void mnNewClick();
    void mnOpenClick();
    void hMenuHistorySelected(QAction* item);
    // Returns whether the document was saved (for the questions that rely on it).
    bool mnSaveClick();
    bool mnSaveAsClick();
    void mnExitClick();
    void mnUndoClick();
    void mnRedoClick();
    void mnCutClick();
    void mnCopyClick();
    void mnPasteClick();
    void mnEditClick();
    void mnToolbarOnClick();
    void mnStatusbarOnClick();
    void mnHtmlClick();
    void mnControlClick();
    void mnWordwrapClick();
    void mnHelpClick();
    void mnFindClick();
    void mnReplaceClick();
    void mnTagViewClick();
    void mnWTagClick();
    // What the tag list and the HTML options dialog are handed, and what
    // the menus do when they tell of a close.
    TagContext tagContext();
    BrowserSettings browserSettings() const;
    void tagListClosed();
    void htmlDialogClosing();
    void mnHtmlSetClick();
    void mnWebClick();
    void mnColorClick();
    void mnWColorClick();
    // The View check mark and the Window item say whether the palette is shown.
    void setPaletteShown(bool shown);
    void mnOptionClick();
    void mnGroupClick();
    void mnWGroupClick();
    // The group window's unsaved-changes question (Yes when there is none).
    MsgAnswer confirmSaveGroup();
    void mnPrintClick();
    void mnPrevXClick();
    void mnPrintSetupClick();

    // ---- Printing and the print preview (MainWindowPrint.cpp) ----
    // Lays out the text (or the selection's lines) onto the preview's pages;
    // false when cancelled. Throws PreviewError without a printer.
    bool layOutPrintPages();
    // The pages the whole text takes on the current printer, for the print
    // dialog to offer.
    int printPageEstimate() const;
    void tbnPrevCloseClick();
    // The preview, with its pages and controls, made the first time any
    // print command needs it.
    PrintPreview* createPrintParts();
    bool inPreview() const { return m_inPreview; }
    PrintDialogState printDialog; // the print dialog's kept choices

    void editorCaretMoved();
    void editorKeyDown(QKeyEvent* event);
    void editorDragOver(QObject* source, const QPoint& point, bool& accept);
    void editorDragDrop(QObject* source, const QPoint& point);
    void statusBarMouseDown(Qt::MouseButton button, int x);
    void mainMenuChange();

    // ---- Controls, by their names ----
    QMenu* mnFile = nullptr;
    QMenu* mnReopen = nullptr;
    QMenu* mnEdit = nullptr;
    QMenu* mnView = nullptr;
    QMenu* mnTool = nullptr;
    QMenu* mnWindow = nullptr;
    QAction* mnUndo = nullptr;
    QAction* mnRedo = nullptr;
    QAction* mnToolbarOn = nullptr;
    QAction* mnStatusbarOn = nullptr;
    QAction* mnHtml = nullptr;
    QAction* mnControl = nullptr;
    QAction* mnWordwrap = nullptr;
    QAction* mnTagView = nullptr;
    QAction* mnColor = nullptr;
    QAction* mnWeb = nullptr;
    QAction* mnWTag = nullptr;
    QAction* mnWColor = nullptr;
    QAction* mnWGroup = nullptr;
    std::array<QAction*, kHistoryLength> historyItems{};
    QMenu* popupMenu = nullptr;
    QWidget* pageScroller1 = nullptr;
    QToolBar* toolBar2 = nullptr;
    StatusBar* statusBar = nullptr;
    // The About box, shown by the help item; set by whoever creates the windows.
    QDialog* aboutBox = nullptr;
    // The other windows, set by whoever creates them (null in tests that
    // build the main window alone).
    HtmlOptionsDialog* dlgHtml = nullptr;
    TagListWindow* frmTagList = nullptr;
    PaletteWindow* dlgColor = nullptr;
    OptionsDialog* dlgOption = nullptr;
    GroupWindow* frmGroup = nullptr;
    PrintProgressDialog* frmPrint = nullptr;

private:
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void setUpEditor();
    bool saveDocument(const QString& path);
    void toggleInsertMode();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, void (MainWindow::*handler)(),
                     const QKeySequence& shortcut = {});

    UiServices* m_ui;
    QStringList m_arguments;
    std::array<FileDialogState, 3> m_saveDialogs;
    std::array<FileDialogState, 3> m_openDialogs;
    std::unique_ptr<FindReplace> m_findReplace;
    // Printing and the preview.
    PrintPreview* m_preview = nullptr;
    bool m_inPreview = false;
    bool m_makingPages = false;
    bool m_scrollerWasVisible = true;
};

} // namespace tw
