#pragma once

// The main window: the editor, the menus, the tool bar and the status bar,
// the settings file and the document commands.

#include "app/LazyWindow.h"
#include "common/EncodingDetection.h"
#include "common/UiServices.h"
#include "options/Options.h"
#include "tags/CsvFile.h"
#include "tags/TagContext.h"

#include <QFont>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QToolBar;

namespace tw {

class Editor;
class FileWatch;
class EditJournal;
class PageLoad;
struct JournalSummary;
class FindReplace;
class StatusBar;
class HtmlOptionsDialog;
class TagListWindow;
class PaletteWindow;
class OptionsDialog;
class GroupWindow;
class PrintProgressDialog;
class PrintPreview;
struct OptionsContext;

// The kinds of file the open and save dialogs are shown for. Each kind keeps
// its own last folder, name and file type, so that saving a page never
// proposes the tag file or a group file.
enum class FileKind { Document, TagTable, Group };

// What the program is started with; tests pass their own.
struct AppContext {
    UiServices* ui = nullptr;
    QStringList arguments;       // the positional arguments of the command line
    QString iniFileName;         // empty: beside the executable (or the config folder)
    QString searchStoreFileName; // empty: the user's configuration folder
    // Where shipped data files (the tag table, the extension list) are looked
    // for after their own names, the user's data folder first (changes to a
    // shipped file are saved there); unset: the program's data folders.
    std::optional<QStringList> dataFolders;
    // Where the document's edit journal is kept, and journals a crash left
    // behind are looked for; empty: no journal (tests that do not look at it).
    QString journalFolder;
    // The command line's file is read once the window has painted its first
    // screen, so a large page does not hold the window back; unset, it is
    // read before the constructor returns (tests look at it at once).
    bool openAfterFirstPaint = false;
    // The command line's file, already being read on another thread while
    // the windows are built; taken when it is opened, if it was started
    // with the default encoding the settings give.
    std::shared_ptr<PageLoad> pageLoad;
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kHistoryLength = 10;
    static inline const QString kNewFileName = QStringLiteral("NewFile.txt");

    explicit MainWindow(const AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The other windows the menus show, raise and follow; set by whoever
    // creates them, most made when first asked for. None leaves its commands
    // doing nothing (tests build the main window alone).
    struct Windows {
        LazyWindow<QDialog> aboutBox;
        LazyWindow<HtmlOptionsDialog> htmlOptions;
        LazyWindow<TagListWindow> tagList;
        LazyWindow<PaletteWindow> palette;
        LazyWindow<OptionsDialog> options;
        LazyWindow<GroupWindow> group;
        LazyWindow<PrintProgressDialog> printProgress;
    };
    void setWindows(const Windows& windows) { m_windows = windows; }

    // ---- The document side the other windows are handed ----
    Editor* editor() const { return m_editor; }
    Options& options() { return m_options; }
    const Options& options() const { return m_options; }
    // The tag table.
    CsvFile& tagTable() { return m_tagTable; }
    // The document's name, as the title shows it.
    QString fileName() const { return m_fileName; }
    // The command line's file is still to be read (openAfterFirstPaint).
    bool opening() const { return !m_pendingOpen.isEmpty(); }
    // Names the document (and the title) without loading or saving anything.
    void setFileName(const QString& path);
    // The tag file the next start loads; setting it loads nothing.
    QString tagFileName() const { return m_tagFileName; }
    void setTagFileName(const QString& path) { m_tagFileName = path; }
    QString iniFileName() const { return m_iniFileName; }
    // The group viewer's extensions, beside the settings file.
    QString extensionFileName() const { return m_extensionFileName; }
    // Where the extension list is read from: the user's file beside the
    // settings, or before the user has saved one, the shipped list.
    QString extensionFileToRead() const;
    // Where the tag file is read from and where changes to it are saved.
    QString tagFileToRead() const;
    QString tagFileSaveTarget() const;
    QFont printFont() const { return m_printFont; }
    QColor printFontColor() const { return m_printFontColor; }
    // The reopen list, most recent first; the Reopen menu follows it.
    QStringList history() const { return m_history; }
    // Sets the list; no entry has a remembered encoding.
    void setHistory(const QStringList& paths);
    // The encoding each entry of the list was last reopened in (empty:
    // detected when it opens), one per entry.
    QList<std::optional<FileEncoding>> historyEncodings() const { return m_historyEncodings; }

    UiServices& ui() const { return *m_ui; }

    // ---- Operations ----
    void updateTitle();
    void loadSettings();
    // Writes every key; throws FileError when the file cannot be written.
    void saveSettings();
    // The document's unsaved-changes question: Yes (also when nothing was
    // asked) and No let the caller go on; Abort, Esc and the close box,
    // and a Yes whose save did not happen, stop it.
    MsgAnswer confirmSave();
    // The same question for a changed tag table, saved in place at
    // the tag file name on Yes.
    MsgAnswer confirmSaveTagTable();
    // Asks before a chosen file is replaced; true when it does not exist or
    // the user agreed.
    bool confirmOverwrite(const QString& path);
    // Loads a file as the document (name, title, not modified) without
    // touching the history, in `encoding` when given; on failure reports it
    // and changes nothing. A file whose conversion would change bytes on
    // save is said so, and stays read-only unless the user agrees.
    bool openDocument(const QString& path, std::optional<FileEncoding> encoding = std::nullopt);
    void addHistory(const QString& path, std::optional<FileEncoding> encoding = std::nullopt);
    void buildHistoryMenu();
    // The tag table: load it and take its names as the coloured words.
    void loadTagFile(const QString& path);
    // Loads the file at the tag file name and sorts the table; false when it
    // is missing. The sort's range error is not caught.
    bool reloadTagFile();
    // Sorts and writes the table under a name the user chooses; returns the
    // path written, and only then is it the new tag file name. Empty when the
    // dialog was cancelled, the overwrite declined, the write failed (which
    // is reported) or the table had no row to write.
    QString saveTagFileAs();
    // Sorts and writes the table at the tag file name; false (reported) on failure.
    bool saveTagFile();
    // The save and open dialogs' state for each kind of file.
    FileDialogState& saveDialog(FileKind kind = FileKind::Document) { return m_saveDialogs[size_t(kind)]; }
    FileDialogState& openDialog(FileKind kind = FileKind::Document) { return m_openDialogs[size_t(kind)]; }
    // The find and replace commands over the editor.
    FindReplace& findReplace() { return *m_findReplace; }
    QString browserCommand() const { return m_options.browserCommand; }
    bool saveBeforeBrowse() const { return m_options.saveBeforeBrowse; }

    // ---- Commands ----
    // Asks and writes the settings; returns whether the window may close.
    bool mayClose();
    void newDocument();
    void openDocumentFromDialog();
    void reopenFromHistory(QAction* item);
    // Returns whether the document was saved (for the questions that rely on it).
    bool save();
    bool saveAs();
    void exitProgram();
    // ---- The encoding submenu (MainWindowEncoding.cpp) ----
    // Loads the document's file again in `encoding` (asking first when the
    // text is modified) and remembers the encoding in the history; nothing
    // for a document that has no file yet.
    void reopenInEncoding(FileEncoding encoding);
    // Converts the text to `encoding` in one undo step: what the encoding
    // cannot hold is listed and becomes numeric references when the user
    // agrees; bytes that are no character are listed and stop it; the
    // page's charset declaration is offered to follow.
    void convertToEncoding(FileEncoding encoding);
    // Marks the document's encoding; offers reopening only with a file.
    void updateEncodingMenu();
    void undo();
    void redo();
    void cut();
    void copy();
    void paste();
    // Undo and Redo offered as far as the editor can.
    void updateEditItems();
    void toggleToolBar();
    void toggleStatusBar();
    void toggleTagColors();
    void toggleControlMarks();
    void toggleWordWrap();
    void showAbout();
    void find();
    void replace();
    void toggleTagList();
    void bringTagListToFront();
    // What the tag list and the HTML options dialog are handed, and what
    // the menus do when they tell of a close.
    TagContext tagContext();
    BrowserSettings browserSettings() const;
    void tagListClosed();
    void htmlOptionsClosing();
    void editHtmlOptions();
    void viewInBrowser();
    void togglePalette();
    void bringPaletteToFront();
    // The View check mark and the Window item say whether the palette is shown.
    void setPaletteShown(bool shown);
    // What the options dialog edits: the editor, the options record, the
    // print font and the extension list file.
    OptionsContext optionsContext();
    void editOptions();
    void openGroupWindow();
    void bringGroupWindowToFront();
    void groupWindowClosed();
    // The group window's unsaved-changes question (Yes when there is none).
    MsgAnswer confirmSaveGroup();
    void print();
    void showPrintPreview();
    void setUpPrinter();

    // ---- Printing and the print preview (MainWindowPrint.cpp) ----
    // Lays out the text (or the selection's lines) onto the preview's pages;
    // false when cancelled. Throws PreviewError without a printer.
    bool layOutPrintPages();
    // The pages the whole text takes on the current printer, for the print
    // dialog to offer.
    int printPageEstimate() const;
    void closePrintPreview();
    // The preview, with its pages and controls, made the first time any
    // print command needs it.
    PrintPreview* createPrintParts();
    bool inPreview() const { return m_inPreview; }
    // The print dialog's kept choices.
    PrintDialogState& printDialogState() { return m_printDialog; }

    void showCaretPosition();
    // The panels after the three of the status bar: the document's encoding
    // and line ends, whether it is modified, and the note of a command whose
    // text the encoding could not hold.
    void addFormatPanels();
    void showDocumentFormat();
    // Read-only while an inexact conversion waits for the user's agreement;
    // the format panel says so.
    void setDocumentReadOnly(bool readOnly);
    void noteUnheldCharacters(qsizetype count);
    // A line in the status bar's note panel, for 15 seconds.
    void showNote(const QString& text);
    void handleInsertKey(QKeyEvent* event);
    // Only drags from the tag list are taken; a drop inserts the tag.
    void dragTagOver(QObject* source, const QPoint& point, bool& accept);
    void dropTag(QObject* source, const QPoint& point);
    void toggleInsertModeAt(Qt::MouseButton button, int x);
    // The Window menu is offered while any of its items is.
    void updateWindowMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startUp();
    // Reads the command line's file (step 1 of start-up) and starts following
    // and journalling the document.
    void openCommandLineFile(const QString& path);
    void finishOpening();
    void openPendingFile();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void setUpEditor();
    bool saveDocument(const QString& path);
    void createEncodingMenu();
    // After a load: asks whether a file that will not save byte for byte
    // may be edited; read-only otherwise.
    void askAgreementAfterLoad();
    // Before a save: the agreement to such changes, then the declaration
    // check; false when the save must not happen.
    bool mayWriteDocument();
    void rememberEncoding(const QString& path, FileEncoding encoding);
    // ---- The document's file changed on disk (MainWindowFileWatch.cpp) ----
    void setUpFileWatch();
    // Watches `path` as the document's file (empty: none) and forgets the
    // changes told of before; after every load, save and new document.
    void followDocumentFile(const QString& path);
    // The watch's notices settled: reloads an unmodified text, asks about a
    // modified one, says a vanished file is gone.
    void checkDocumentFile();
    // Loads the file again in the encoding the user forced, if any, keeping
    // the caret's line and the scroll; false (reported) when it failed.
    bool reloadDocumentFile();
    // Before a save over the document's file: asks when another program
    // changed it since; false when the save must not happen.
    bool mayOverwriteDocumentFile();
    // ---- The edit journal (MainWindowJournal.cpp) ----
    // Begins a journal for the document as it now stands for `path`
    // (kNewFileName: unnamed), dropping the one before; after every load,
    // save and new document.
    void startJournal(const QString& path);
    // The document's changes are saved or thrown away by the user's choice.
    void discardJournal();
    // Everything typed is on the disk (before a save).
    void flushJournal();
    // At start: offers back the documents a crash left behind.
    void offerRecovery();
    bool restoreJournal(const JournalSummary& journal);
    void toggleInsertMode();
    QAction* addItem(QMenu* menu, const QString& name, const QString& caption, void (MainWindow::*handler)(),
                     const QKeySequence& shortcut = {});

    UiServices* m_ui;
    QStringList m_arguments;
    Editor* m_editor = nullptr;
    Options m_options;
    QFont m_printFont;
    QColor m_printFontColor;
    QString m_fileName;
    QString m_tagFileName;
    QString m_iniFileName;
    QString m_extensionFileName;
    QStringList m_dataFolders;
    QStringList m_history;
    QList<std::optional<FileEncoding>> m_historyEncodings; // beside m_history
    // The page, declared charset and encoding whose disagreement the user
    // chose to save as it is.
    QString m_keptDeclaration;
    CsvFile m_tagTable;
    std::array<FileDialogState, 3> m_saveDialogs;
    std::array<FileDialogState, 3> m_openDialogs;
    std::unique_ptr<FindReplace> m_findReplace;
    Windows m_windows;

    // The menus, tool bar and status bar (tests find them by object name).
    QMenu* m_fileMenu = nullptr;
    QMenu* m_reopenMenu = nullptr;
    QMenu* m_encodingMenu = nullptr;
    QMenu* m_reopenInMenu = nullptr;
    QMenu* m_convertMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QMenu* m_toolMenu = nullptr;
    QMenu* m_windowMenu = nullptr;
    QAction* m_undoItem = nullptr;
    QAction* m_redoItem = nullptr;
    QAction* m_toolBarSwitch = nullptr;
    QAction* m_statusBarSwitch = nullptr;
    QAction* m_tagColorSwitch = nullptr;
    QAction* m_controlMarkSwitch = nullptr;
    QAction* m_wordWrapSwitch = nullptr;
    QAction* m_tagListSwitch = nullptr;
    QAction* m_paletteSwitch = nullptr;
    QAction* m_browserItem = nullptr;
    QAction* m_tagListWindowItem = nullptr;
    QAction* m_paletteWindowItem = nullptr;
    QAction* m_groupWindowItem = nullptr;
    std::array<QAction*, kHistoryLength> m_historyItems{};
    QMenu* m_contextMenu = nullptr;
    // The strip above the editor that holds the tool bar (and the preview's).
    QWidget* m_toolBarStrip = nullptr;
    QToolBar* m_mainToolBar = nullptr;
    StatusBar* m_statusBar = nullptr;

    // Printing and the preview.
    PrintDialogState m_printDialog;
    PrintPreview* m_preview = nullptr;
    bool m_inPreview = false;
    bool m_makingPages = false;
    bool m_toolBarStripWasVisible = true;

    // The document's file on disk.
    FileWatch* m_fileWatch = nullptr;
    QString m_journalFolder;
    QString m_pendingOpen; // the command line's file while it waits for the first paint
    std::shared_ptr<PageLoad> m_pageLoad;
    std::unique_ptr<EditJournal> m_journal;
    bool m_askingAboutFile = false;
};

} // namespace tw
