/*
 * Builds the main window of an HTML editor and runs its start-up, closing, settings, tag table,
 * document commands and view switches. The constructor makes the editor, then the menus and bars,
 * because startUp works on them when it loads the settings. Menu items and tool buttons lead to
 * the same handlers. Commands that would drop the text ask about unsaved changes first and stop
 * when the save fails; a successful load or save then renews the file watch, the journal, the name
 * and the title. A command line file may be opened after the first paint, with eventFilter making
 * sure that input waits for it.
 */
#include "app/MainWindow.h"

#include "app/Icons.h"
#include "app/StatusBar.h"
#include "common/AppPaths.h"
#include "common/Colors.h"
#include "common/FileErrors.h"
#include "common/FileReader.h"
#include "common/IniFile.h"
#include "common/QuestionTexts.h"
#include "editor/EditJournal.h"
#include "editor/Editor.h"
#include "options/Settings.h"
#include "search/FindReplace.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tw {

namespace {

// The words coloured until loadTagFile replaces them with the first column of the tag table. They
// stay in use when reloadTagFile finds no tag file.
const QByteArrayList kInitialTagWords{
    "A",       "ALIGN", "ALT",     "BGCOLOR", "BODY", "BORDER",          "BR",   "CELLPADDING", "CELLSPACING", "CENTER",
    "CHARSET", "CLASS", "CONTENT", "EQUIV",   "HEAD", "HEIGHT",          "HR",   "HREF",        "HTML",        "HTTP",
    "ID",      "IMG",   "LINK",    "META",    "NAME", "NATURALSIZEFLAG", "P",    "REL",         "SPAN",        "SRC",
    "TABLE",   "TD",    "TITLE",   "TR",      "TYPE", "VALIGN",          "WIDTH"};

// Pairs of caption and pattern, all separated by bars. The filterIndex values used below depend on
// their order: 1 goes with HTML files and 3, in saveTagFileAs, with tag files.
const QString kFileFilter = QStringLiteral("HTMLﾌｧｲﾙ(*.html)|*.html|ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|Htmlﾀｸﾞﾌｧｲﾙ(*.tag)|*tag|"
                                           "ｸﾞﾙｰﾌﾟﾌｧｲﾙ(*.grp)|*.grp|全てのﾌｧｲﾙ(*.*)|*.*");

// These two texts are more than captions: toggleInsertMode reads the current mode back from the
// status bar panel by comparing it with kInsert.
const QString kInsert = QStringLiteral("挿入");
const QString kOverwrite = QStringLiteral("上書");

} // namespace

// The order of the calls matters: FindReplace takes the editor by reference, the tool bar goes
// into the strip that setUpEditor makes, and startUp needs the menus. m_pendingOpen has to be set
// before startUp, which decides by it whether to read the file now.
MainWindow::MainWindow(const AppContext& context, QWidget* parent)
    : QMainWindow(parent), m_ui(context.ui), m_arguments(context.arguments)
{
    setObjectName(QStringLiteral("Form1"));
    // The program's own icon, as the desktop shows it, when it has one;
    // the drawn one stands in for it (tests build the window alone).
    if (QApplication::windowIcon().isNull())
        setWindowIcon(appIcon());
    resize(696, 611);
    // The window's own font, which its menu bar, tool bar and status bar
    // take; it holds Japanese, so their captions need no other font.
    useDialogFont(this);
    m_iniFileName = context.iniFileName;
    // A caller may supply its own folders; without them the program's usual ones are looked up.
    m_dataFolders = context.dataFolders ? *context.dataFolders : dataFolders();
    m_journalFolder = context.journalFolder;
    m_pageLoad = context.pageLoad;

    // Open and save dialogs start out alike, except that only the open dialogs show a preview.
    // Each keeps its own state, so a name chosen in one stays there for its next use.
    for (FileDialogState& open : m_openDialogs) {
        open.title = QStringLiteral("Tagwright");
        open.filter = kFileFilter;
        open.defaultExt = QStringLiteral("html");
        open.preview = true;
    }
    for (FileDialogState& save : m_saveDialogs) {
        save.title = QStringLiteral("Tagwright");
        save.filter = kFileFilter;
        save.defaultExt = QStringLiteral("html");
    }

    setUpEditor();
    m_findReplace = std::make_unique<FindReplace>(*m_editor, *m_ui, this, context.searchStoreFileName);
    createMenus();
    createToolBar();
    createStatusBar();
    // Putting the opening off takes both the caller's wish and a file to open; otherwise startUp
    // has read any file by the time it returns.
    const bool deferOpen = context.openAfterFirstPaint && !m_arguments.isEmpty();
    if (deferOpen)
        m_pendingOpen = m_arguments.first();
    startUp();
    if (deferOpen) {
        // The first paint opens it. Until then any input reads the file
        // first, so a key or a command never acts on the empty text that
        // stands in for the file: a Save would write it over the page.
        m_editor->viewport()->installEventFilter(this);
        // The filter on the application sees input to any widget, menus included. As the viewport
        // has the filter as well, one paint may be seen twice; openPendingFile copes with repeated
        // calls.
        qApp->installEventFilter(this);
        showNote(QStringLiteral("%1 を読み込んでいます…").arg(QFileInfo(m_pendingOpen).fileName()));
    } else {
        finishOpening();
    }
    // The window may close only when mayClose returns true.
    askBeforeClose(this, [this] { return mayClose(); });
}

// Runs once for a window, either at the end of the constructor or from openPendingFile. It must
// follow the load, because a file that could not be read may have changed m_fileName back to
// kNewFileName.
void MainWindow::finishOpening()
{
    setUpFileWatch(); // file watch: after the command line's file is loaded
    startJournal(m_fileName);
    // Once the window is up, so the question stands in front of it.
    if (!m_journalFolder.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::offerRecovery);
}

// May be queued several times by paints and also be called straight from input. The first call
// does the work; the later ones find the name empty and return.
void MainWindow::openPendingFile()
{
    if (m_pendingOpen.isEmpty())
        return;
    // The name is emptied before anything else, so an event that arrives while the file loads or a
    // message is showing cannot start a second load.
    const QString path = std::exchange(m_pendingOpen, QString());
    qApp->removeEventFilter(this);
    m_editor->viewport()->removeEventFilter(this);
    // The first screen is on its way to the display, not waiting in the
    // connection's buffer until the page is in.
    QGuiApplication::sync();
    // Takes the loading note away before the file is opened, so that it cannot wipe out anything
    // the opening itself shows.
    showNote(QString());
    openCommandLineFile(path);
    finishOpening();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Once the file is open, events pass through untouched.
    if (m_pendingOpen.isEmpty())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        // After this paint has reached the screen.
        if (watched == m_editor->viewport())
            QTimer::singleShot(0, this, &MainWindow::openPendingFile);
        // The opening is only queued here. The paint event goes on to the editor first, so the
        // empty window is drawn before the load holds up the event loop.
        break;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    // Opens the file at once, inside the filter, and then lets the event go on, so a key typed
    // early lands in the loaded text. The shortcut events are listed because a menu command's key
    // does not have to arrive as a plain key press.
    case QEvent::Drop: openPendingFile(); break;
    default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

MainWindow::~MainWindow() = default; // the journal stays unless discarded: a crash-like end

// Sets up the editor and the central column: tool bar strip, editor and, added later by
// createStatusBar, the status bar. Colours, fonts and the tab width given here are starting values
// that loadSettings replaces.
void MainWindow::setUpEditor()
{
    m_editor = new Editor(this);
    m_editor->setObjectName(QStringLiteral("Editor"));
    m_editor->setEditorFont(designFont(kFixedFontFamily));
    m_editor->setCaretAutoIndent(true);
    m_editor->setCaretStyle(CaretStyle::Brief);
    m_editor->setLeftMargin(19);
    m_editor->setTopMargin(2);
    m_editor->setLineMargin(0);
    m_editor->setReserveWordFont(designFont(kFixedFontFamily));
    m_editor->setReserveWordFontColor(Qt::blue);
    m_editor->setReserveWordColor(true);
    m_editor->setTabSpaceCount(8);
    m_editor->setUndoListMax(64);
    m_editor->setReserveWordList(kInitialTagWords);
    // With this policy Qt sends a signal instead of showing a menu of the editor's own. The lambda
    // below looks at m_contextMenu only when it runs, so createMenus may make the menu later.
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_contextMenu->popup(m_editor->mapToGlobal(p)); });
    connect(m_editor, &Editor::caretMoved, this, &MainWindow::showCaretPosition);
    connect(m_editor, &Editor::keyPressed, this, &MainWindow::handleInsertKey);
    connect(m_editor, &Editor::dragMovedOver, this, &MainWindow::dragTagOver);
    connect(m_editor, &Editor::dropped, this, &MainWindow::dropTag);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolBarStrip = new QWidget(central);
    m_toolBarStrip->setObjectName(QStringLiteral("PageScroller1"));
    m_toolBarStrip->setFixedHeight(29);
    auto* bars = new QHBoxLayout(m_toolBarStrip);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    layout->addWidget(m_toolBarStrip);
    // The stretch of 1 gives the editor all the height that the strip and the status bar leave.
    layout->addWidget(m_editor, 1);
    setCentralWidget(central);
}

// Makes a menu item and joins it to a member function. Handlers that return a value, such as save,
// do not fit the parameter; they pass nullptr and are connected by the caller. An empty shortcut
// leaves the item without a key.
QAction* MainWindow::addItem(QMenu* menu, const QString& name, const QString& caption, void (MainWindow::*handler)(),
                             const QKeySequence& shortcut)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    // The lambda takes no argument, so the checked flag that triggered carries is dropped.
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
}

void MainWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    m_fileMenu = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    m_fileMenu->setObjectName(QStringLiteral("mnFile"));
    addItem(m_fileMenu, "mnNew", QStringLiteral("新規作成(&N)"), &MainWindow::newDocument, QKeySequence("Ctrl+N"));
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, "mnOpen", QStringLiteral("開く(&O)..."), &MainWindow::openDocumentFromDialog,
            QKeySequence("Ctrl+O"));
    // Stays empty here; buildHistoryMenu fills it once the settings have been read.
    m_reopenMenu = m_fileMenu->addMenu(QStringLiteral("開き直す(&R)"));
    m_reopenMenu->setObjectName(QStringLiteral("mnReopen"));
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, "mnGroup", QStringLiteral("ｸﾞﾙｰﾌﾟ管理(&G)..."), &MainWindow::openGroupWindow);
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, "mnSave", QStringLiteral("上書き保存(&S)"), nullptr, QKeySequence("Ctrl+S"));
    // last() means the item added just above, so nothing may be put between the two lines. The
    // lambda drops the bool that save returns.
    connect(m_fileMenu->actions().last(), &QAction::triggered, this, [this] { save(); });
    addItem(m_fileMenu, "mnSaveAs", QStringLiteral("名前を付けて保存(&A)..."), nullptr, QKeySequence("Ctrl+Shift+S"));
    connect(m_fileMenu->actions().last(), &QAction::triggered, this, [this] { saveAs(); });
    m_fileMenu->addSeparator();
    createEncodingMenu();
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, "mnPrint", QStringLiteral("印刷(&P)..."), &MainWindow::print, QKeySequence("Ctrl+P"));
    addItem(m_fileMenu, "mnPrevX", QStringLiteral("印刷プレビュー(&V)..."), &MainWindow::showPrintPreview);
    addItem(m_fileMenu, "mnPrintSetup", QStringLiteral("ﾌﾟﾘﾝﾀｰ設定(&L)..."), &MainWindow::setUpPrinter);
    m_fileMenu->addSeparator();
    addItem(m_fileMenu, "mnExit", QStringLiteral("Tagwrightの終了(&X)"), &MainWindow::exitProgram,
            QKeySequence("Ctrl+Q"));

    m_editMenu = bar->addMenu(QStringLiteral("編集(&E)"));
    m_editMenu->setObjectName(QStringLiteral("mnEdit"));
    // Undo and redo are enabled or greyed each time the menu is about to open, not after each
    // edit.
    connect(m_editMenu, &QMenu::aboutToShow, this, &MainWindow::updateEditItems);
    m_undoItem =
        addItem(m_editMenu, "mnUndo", QStringLiteral("取り消し(&U)"), &MainWindow::undo, QKeySequence("Ctrl+Z"));
    m_redoItem =
        addItem(m_editMenu, "mnRedo", QStringLiteral("やり直し(&R)"), &MainWindow::redo, QKeySequence("Ctrl+R"));
    m_editMenu->addSeparator();
    addItem(m_editMenu, "mnCut", QStringLiteral("切り取り(T)"), &MainWindow::cut, QKeySequence("Ctrl+X"));
    addItem(m_editMenu, "mnCopy", QStringLiteral("ｺﾋﾟｰ(&C)"), &MainWindow::copy, QKeySequence("Ctrl+C"));
    addItem(m_editMenu, "mnPaste", QStringLiteral("貼り付け(&P)"), &MainWindow::paste, QKeySequence("Ctrl+V"));
    m_editMenu->addSeparator();
    addItem(m_editMenu, "mnFind", QStringLiteral("検索(&F)..."), &MainWindow::find, QKeySequence("Ctrl+F"));
    addItem(m_editMenu, "mnFindNext", QStringLiteral("次を検索(&N)"), nullptr, QKeySequence("F3"));
    connect(m_editMenu->actions().last(), &QAction::triggered, this, [this] { m_findReplace->findAgain(true); });
    addItem(m_editMenu, "mnFindPrevious", QStringLiteral("前を検索(&B)"), nullptr, QKeySequence("Shift+F3"));
    connect(m_editMenu->actions().last(), &QAction::triggered, this, [this] { m_findReplace->findAgain(false); });
    addItem(m_editMenu, "mnReplace", QStringLiteral("置換(&E)..."), &MainWindow::replace, QKeySequence("Ctrl+H"));

    // Switches: Qt flips a checkable item before it reports the click, and
    // the handlers flip it themselves, so the menu's own flip is undone first.
    auto addSwitch = [this](QMenu* menu, const char* name, const QString& caption, void (MainWindow::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::triggered, this, [this, a, handler] {
            // setChecked does not send triggered, so this cannot call itself again. For a checked
            // item the click unchecks it, this line checks it again, and the handler then unchecks
            // it for good.
            a->setChecked(!a->isChecked());
            (this->*handler)();
        });
        return a;
    };
    m_viewMenu = bar->addMenu(QStringLiteral("表示(&V)"));
    m_viewMenu->setObjectName(QStringLiteral("mnView"));
    m_toolBarSwitch = addSwitch(m_viewMenu, "mnToolbarOn", QStringLiteral("ﾂｰﾙﾊﾞｰ(&B)"), &MainWindow::toggleToolBar);
    m_statusBarSwitch =
        addSwitch(m_viewMenu, "mnStatusbarOn", QStringLiteral("ｽﾃｰﾀｽﾊﾞｰ(&G)"), &MainWindow::toggleStatusBar);
    m_tagListSwitch =
        addSwitch(m_viewMenu, "mnTagView", QStringLiteral("タグ設定一覧の表示(&T)"), &MainWindow::toggleTagList);
    // The tag list and the palette are not open at the start, unlike what the other switches stand
    // for, so their marks are taken off.
    m_tagListSwitch->setChecked(false);
    m_paletteSwitch =
        addSwitch(m_viewMenu, "mnColor", QStringLiteral("Color一覧の表示(&C)"), &MainWindow::togglePalette);
    m_paletteSwitch->setChecked(false);
    m_viewMenu->addSeparator();
    m_browserItem = addItem(m_viewMenu, "mnWeb", QStringLiteral("ﾌﾞﾗｳｻﾞｰ表示(&W)"), &MainWindow::viewInBrowser);
    m_viewMenu->addSeparator();
    m_tagColorSwitch =
        addSwitch(m_viewMenu, "mnHtml", QStringLiteral("Htmlタグの色分け"), &MainWindow::toggleTagColors);
    m_controlMarkSwitch =
        addSwitch(m_viewMenu, "mnControl", QStringLiteral("制御文字表示"), &MainWindow::toggleControlMarks);
    m_wordWrapSwitch = addSwitch(m_viewMenu, "mnWordwrap", QStringLiteral("WordWrap"), &MainWindow::toggleWordWrap);

    m_toolMenu = bar->addMenu(QStringLiteral("ﾂｰﾙ(&T)"));
    m_toolMenu->setObjectName(QStringLiteral("mnTool"));
    addItem(m_toolMenu, "mnOption", QStringLiteral("オプション(&O)..."), &MainWindow::editOptions);
    addItem(m_toolMenu, "mnHtmlSet", QStringLiteral("HTML オプション(&H)..."), &MainWindow::editHtmlOptions);

    m_windowMenu = bar->addMenu(QStringLiteral("ｳｨﾝﾄﾞｳ"));
    m_windowMenu->setObjectName(QStringLiteral("mnWindow"));
    m_tagListWindowItem =
        addItem(m_windowMenu, "mnWTag", QStringLiteral("タグ設定一覧"), &MainWindow::bringTagListToFront);
    m_paletteWindowItem =
        addItem(m_windowMenu, "mnWColor", QStringLiteral("Color一覧"), &MainWindow::bringPaletteToFront);
    m_groupWindowItem =
        addItem(m_windowMenu, "mnWGroup", QStringLiteral("ｸﾞﾙｰﾌﾟ管理"), &MainWindow::bringGroupWindowToFront);
    // The three items stand for windows that are not open yet. Whenever one is enabled or disabled
    // later, its changed signal makes updateWindowMenu work out the state of the whole menu.
    for (QAction* a : {m_tagListWindowItem, m_paletteWindowItem, m_groupWindowItem}) {
        a->setEnabled(false);
        connect(a, &QAction::changed, this, &MainWindow::updateWindowMenu);
    }
    // Set by hand, because each item was disabled before its signal was connected.
    m_windowMenu->menuAction()->setEnabled(false);

    QAction* help = bar->addAction(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->setObjectName(QStringLiteral("mnHelp"));
    connect(help, &QAction::triggered, this, &MainWindow::showAbout);

    // The context menu's shortcuts are shown only; the main menu's items own the keys.
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto addPopup = [this](const char* name, const QString& caption, void (MainWindow::*handler)(),
                           const QKeySequence& keys) {
        QAction* a = addItem(m_contextMenu, QString::fromLatin1(name), caption, handler, keys);
        // With the default context Qt would find two items for one key in the same window, call
        // the shortcut ambiguous and trigger neither. Bound to the menu widget, the key is still
        // shown beside the caption.
        a->setShortcutContext(Qt::WidgetShortcut);
    };
    addPopup("pmnUndo", QStringLiteral("元に戻す(&U)"), &MainWindow::undo, QKeySequence("Ctrl+Z"));
    addPopup("pmnRedo", QStringLiteral("やり直し(&R)"), &MainWindow::redo, {});
    m_contextMenu->addSeparator();
    addPopup("pmnCut", QStringLiteral("切り取り(&T)"), &MainWindow::cut, QKeySequence("Ctrl+X"));
    addPopup("pmnCopy", QStringLiteral("コピー(&C)"), &MainWindow::copy, QKeySequence("Ctrl+C"));
    addPopup("pmnPaste", QStringLiteral("貼り付け(&P)"), &MainWindow::paste, QKeySequence("Ctrl+V"));
    m_contextMenu->addSeparator();
    addPopup("pmnFind", QStringLiteral("検索(&F)..."), &MainWindow::find, {});
    addPopup("pmnReplace", QStringLiteral("置換(&E)..."), &MainWindow::replace, {});
}

// Puts the bar into the fixed strip made by setUpEditor. Each button names its picture by a key of
// toolIcon; an unknown key would give a button without a picture.
void MainWindow::createToolBar()
{
    m_mainToolBar = new QToolBar(m_toolBarStrip);
    m_mainToolBar->setObjectName(QStringLiteral("ToolBar2"));
    m_mainToolBar->setIconSize(kToolBarIconSize);
    m_mainToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A tool button shares its menu item's handler but has no pressed state.
    auto button = [this](const char* name, const char* icon, const QString& hint, std::function<void()> handler) {
        QAction* a = m_mainToolBar->addAction(toolIcon(QString::fromLatin1(icon)), hint);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        // The design's button size. Set on each button, not by a style sheet:
        // a sheet's style matches its rules against every button as it is
        // made, polished and measured, a millisecond of the first screen.
        m_mainToolBar->widgetForAction(a)->setFixedSize(21, 20);
        // The handler is a std::function without a result, which is why save and saveAs are
        // wrapped in lambdas that ignore what they return.
        connect(a, &QAction::triggered, this, std::move(handler));
    };
    button("tbtnExit", "exit", QStringLiteral("Editorの終了"), [this] { exitProgram(); });
    m_mainToolBar->addSeparator();
    button("tbtnNew", "new", QStringLiteral("新規作成"), [this] { newDocument(); });
    button("tbtnOpen", "open", QStringLiteral("ファイルを開く"), [this] { openDocumentFromDialog(); });
    button("tbtnSave", "save", QStringLiteral("上書き保存"), [this] { save(); });
    button("tbtnSaveAs", "saveas", QStringLiteral("名前を付けて保存"), [this] { saveAs(); });
    m_mainToolBar->addSeparator();
    button("tbtnUndo", "undo", QStringLiteral("取り消し"), [this] { undo(); });
    button("tbtnRedo", "redo", QStringLiteral("やり直し"), [this] { redo(); });
    m_mainToolBar->addSeparator();
    button("tbtnCut", "cut", QStringLiteral("切り取り"), [this] { cut(); });
    button("tbtnCopy", "copy", QStringLiteral("複写"), [this] { copy(); });
    button("tbtnPaste", "paste", QStringLiteral("張り付け"), [this] { paste(); });
    m_mainToolBar->addSeparator();
    button("tbtnFind", "find", QStringLiteral("検索"), [this] { find(); });
    button("tbtnReplace", "replace", QStringLiteral("置き換え"), [this] { replace(); });
    m_mainToolBar->addSeparator();
    button("tbtnHtml", "tagcolor", QStringLiteral("ﾀｸﾞの色分け"), [this] { toggleTagColors(); });
    button("tbtnControl", "control", QStringLiteral("制御記号の表示"), [this] { toggleControlMarks(); });
    button("tbtnWordwrap", "wordwrap", QStringLiteral("Wardwrap"), [this] { toggleWordWrap(); });
    m_mainToolBar->addSeparator();
    button("tbtnPrint", "print", QStringLiteral("印刷"), [this] { print(); });
    button("tbtnPrevX", "preview", QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ"), [this] { showPrintPreview(); });
    button("tbtnPrintSetup", "printsetup", QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"), [this] { setUpPrinter(); });
    m_mainToolBar->addSeparator();
    button("tbtnOption", "option", QStringLiteral("オプション設定"), [this] { editOptions(); });
    m_toolBarStrip->layout()->addWidget(m_mainToolBar);
}

void MainWindow::createStatusBar()
{
    m_statusBar = new StatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    // Panels are addressed by the order in which they are added: 0 shows the caret position and 1
    // the insert mode.
    m_statusBar->addPanel(100, true);
    m_statusBar->addPanel(50, true);
    m_statusBar->addPanel(50, true);
    m_statusBar->setPanelText(0, QStringLiteral("X:Y"));
    m_statusBar->setPanelText(1, kInsert);
    connect(m_statusBar, &StatusBar::mousePressed, this, &MainWindow::toggleInsertModeAt);
    // Added after the three fixed panels, so the indexes 0 and 1 keep their meaning.
    addFormatPanels();
    centralWidget()->layout()->addWidget(m_statusBar);
}

// ---- Start-up and close ----

void MainWindow::startUp()
{
    // 1. The file named on the command line.
    m_fileName = kNewFileName;
    // Only the first argument is opened. m_fileName already holds kNewFileName, which remains when
    // there is none.
    if (!m_arguments.isEmpty()) {
        if (m_pendingOpen.isEmpty()) {
            openCommandLineFile(m_arguments.first());
        } else {
            // Named in the title from the first paint; read after it.
            m_fileName = m_pendingOpen;
            updateTitle();
        }
    }
    // 2. Undo is offered while the control keeps an undo list at all.
    m_undoItem->setVisible(m_editor->undoListMax() > 0);
    // 3. Editor settings of the program.
    m_editor->setWordWrap(true);
    // The end and return marks and the word wrap match their menu switches, which start out
    // checked.
    m_editor->setEofMark(true);
    m_editor->setRetMark(true);
    m_editor->setCaretFree(false);
    m_editor->setCol(0);
    m_editor->setRow(0);
    m_editor->setWantTabs(true);
    // 4. The history.
    m_history.clear();
    // The two lists run in step, entry by entry, and loadSettings appends to them, so both must be
    // empty before it runs.
    m_historyEncodings.clear();
    // 5.
    updateTitle();
    // 6, 7. The print font is a font of its own; LoadSettings gives it its values.
    m_printFont = m_editor->font();
    // Has to come before the next steps: the history menu shows the paths read here, the wrap
    // width is one of the options read here, and reloadTagFile needs the tag file name.
    loadSettings();
    // 8.
    buildHistoryMenu();
    // 9.
    m_editor->wrapOption().setWrapByte(m_options.wrapWidth);
    // 10.
    m_toolBarStrip->setFixedHeight(29);
    // Typing goes to the text at once, without a click into the editor.
    m_editor->setFocus();
    // 11. Last, so that a failure here leaves start-up otherwise complete.
    try {
        reloadTagFile();
    } catch (const Error& e) {
        m_ui->error(this, e.message());
    }
}

// Opens the file the program was started with. Unlike openDocument it sets the name first and
// keeps it when the file does not exist, so that a later save creates it. The file watch and
// journal are left to finishOpening.
void MainWindow::openCommandLineFile(const QString& path)
{
    m_fileName = path;
    // Pure ASCII opens in the user's default encoding, which the settings
    // read below hold; it is needed before them.
    if (m_iniFileName.isEmpty())
        m_iniFileName = programFilePath(QStringLiteral(".ini"));
    // loadSettings has not run yet when this is called from startUp, so the one value needed is
    // read from the settings file separately.
    const FileEncoding defaultEncoding = readSettings(IniFile(m_iniFileName)).option.defaultEncoding;
    m_editor->model().setDefaultEncoding(defaultEncoding);
    // Taken out of the member, so a load begun ahead of time is used at most once and released
    // when this function ends.
    std::shared_ptr<PageLoad> load = std::exchange(m_pageLoad, nullptr);
    try {
        // The load made ahead counts only if it was for this very path and with the same default
        // encoding; otherwise its text might have been decoded differently, and the file is read
        // afresh.
        if (load && load->path() == path && load->defaultEncoding() == defaultEncoding)
            m_editor->model().loadFromFile(*load);
        else
            m_editor->lines().loadFromFile(path);
        askAgreementAfterLoad();
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
        // A file that is there but unreadable (a FIFO or a device too)
        // must not be overwritten by a later Save; a missing one is a new
        // document under that name.
        if (pathKindOf(path) != PathKind::Missing)
            m_fileName = kNewFileName;
    }
    // Reached after success and failure alike, since the name may have been set back in between.
    updateTitle();
    // Filling the editor is not an edit by the user; with the mark cleared, closing straight away
    // asks nothing.
    m_editor->setModified(false);
}

// Asks about the document, then the tag table, then the group tree, and stops asking at the first
// Abort. Yes means saved or nothing to save, No means thrown away, and both let the window go.
bool MainWindow::mayClose()
{
    MsgAnswer answer = confirmSave();
    // The tag table is asked about once the document may go, then the group
    // tree, once nothing before it keeps the window.
    if (answer == MsgAnswer::Yes || answer == MsgAnswer::No)
        answer = confirmSaveTagTable();
    // Reached with Abort from either earlier question, this skips the group tree; an Abort from
    // the tree itself keeps the window as well.
    if ((answer == MsgAnswer::Yes || answer == MsgAnswer::No) && confirmSaveGroup() == MsgAnswer::Abort)
        answer = MsgAnswer::Abort;
    // Settings are written even if the user chose to stay. A failed write is reported but does not
    // keep the window open.
    try {
        saveSettings();
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
    }
    const bool closing = answer == MsgAnswer::Yes || answer == MsgAnswer::No;
    // Saved, or thrown away by the user's own No: nothing is left to recover.
    if (closing)
        discardJournal();
    return closing;
}

void MainWindow::setFileName(const QString& path)
{
    m_fileName = path;
    updateTitle();
}

void MainWindow::updateTitle()
{
    setWindowTitle(QStringLiteral("%1 - Tagwright").arg(m_fileName));
}

// ---- Settings ----

void MainWindow::loadSettings()
{
    if (m_iniFileName.isEmpty())
        m_iniFileName = programFilePath(QStringLiteral(".ini"));
    // The extension list lives beside the settings, by the same name.
    if (m_extensionFileName.isEmpty()) {
        // For settings in work/editor.ini this gives work/editor.ext. completeBaseName drops only
        // the last suffix, so a.b.ini becomes a.b.ext.
        const QFileInfo ini(m_iniFileName);
        m_extensionFileName = ini.dir().filePath(ini.completeBaseName() + QStringLiteral(".ext"));
    }
    const Settings s = readSettings(IniFile(m_iniFileName));

    // Position and size are stored as saveSettings took them from x(), y(), width() and height().
    move(s.left, s.top);
    resize(s.width, s.height);

    // The settings hold colours in BGR order, so each one is converted here and turned back by
    // colorToBgr when saved.
    m_editor->setColor(colorFromBgr(s.editorColor));
    m_editor->setCaretFree(s.caretFree);
    // The stored value has the opposite sense: caretEndStop true switches off moving on to the
    // next line. saveSettings inverts it again.
    m_editor->setCaretNextLine(!s.caretEndStop);
    m_editor->setTabSpaceCount(s.tabWidth);

    // The font is copied, changed and handed back, so whatever the settings do not name, such as
    // weight, stays as it was.
    QFont font = m_editor->font();
    font.setFamily(s.editFontName);
    m_editor->setFontColor(colorFromBgr(s.editFontColor));
    // QFont accepts only point sizes above zero, so a stored 0 or negative number becomes 1. The
    // tag and print fonts are limited in the same way.
    font.setPointSize(std::max(s.editFontSize, 1));
    m_editor->setEditorFont(font);

    QFont tagFont = m_editor->reserveWordFont();
    tagFont.setFamily(s.tagFontName);
    m_editor->setReserveWordFontColor(colorFromBgr(s.tagFontColor));
    tagFont.setPointSize(std::max(s.tagFontSize, 1));
    m_editor->setReserveWordFont(tagFont);
    m_editor->setReserveBkColor(colorFromBgr(s.tagBackColor));

    m_tagFileName = s.tagFileName;

    // The print font starts as the editor's, in its colour too.
    m_printFont = m_editor->font();
    m_printFontColor = m_editor->fontColor();
    m_printFont.setFamily(s.printFontName);
    m_printFont.setPointSize(std::max(s.printFontSize, 1));

    m_options = s.option;
    m_editor->model().setDefaultEncoding(m_options.defaultEncoding);
    // Stops the build if the number of menu entries and kHistoryKeys drift apart.
    static_assert(kHistoryLength == kHistoryKeys);
    // Appends rather than replaces, relying on startUp to have emptied both lists; a second call
    // without that would list the paths twice.
    m_history.append(s.history);
    m_historyEncodings.append(s.historyEncodings);
    // Pads the shorter encoding list with empty entries, or cuts a longer one, so that index i
    // means the same file in both lists.
    m_historyEncodings.resize(m_history.size());
}

// The counterpart of loadSettings: collects each value from the live window, editor and members
// into a fresh Settings and writes that. A value that is added to one of the two has to be added
// to the other.
void MainWindow::saveSettings()
{
    if (m_iniFileName.isEmpty())
        m_iniFileName = programFilePath(QStringLiteral(".ini"));
    Settings s;
    s.top = y();
    s.left = x();
    s.width = width();
    s.height = height();

    s.editorColor = colorToBgr(m_editor->color());
    s.caretFree = m_editor->caretFree();
    s.caretEndStop = !m_editor->caretNextLine();
    s.tabWidth = m_editor->tabSpaceCount();

    s.editFontName = m_editor->font().family();
    s.editFontColor = colorToBgr(m_editor->fontColor());
    s.editFontSize = m_editor->font().pointSize();

    s.tagFontName = m_editor->reserveWordFont().family();
    s.tagFontColor = colorToBgr(m_editor->reserveWordFontColor());
    s.tagFontSize = m_editor->reserveWordFont().pointSize();
    s.tagBackColor = colorToBgr(m_editor->reserveBkColor());

    s.tagFileName = m_tagFileName;

    s.printFontName = m_printFont.family();
    s.printFontSize = m_printFont.pointSize();

    s.option = m_options;
    s.history = m_history;
    s.historyEncodings = m_historyEncodings;

    IniFile ini(m_iniFileName);
    writeSettings(ini, s);
    // A FileError thrown here is left to the caller; mayClose catches it and shows its message.
    ini.save();
}

// ---- Tag file ----

void MainWindow::loadTagFile(const QString& path)
{
    // A damaged file brings a warning, not a failure. The function goes on with whatever the table
    // holds afterwards.
    try {
        m_tagTable.loadFromFile(path);
    } catch (const Error&) {
        m_ui->message(this, QStringLiteral("TAGﾌｧｲﾙが壊れています。"), MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok,
                      MsgAnswer::Ok);
    }
    // The first column holds the tag words. The list is handed to the editor even when it is
    // empty, so words of an earlier table do not stay coloured.
    QByteArrayList words;
    try {
        words = m_tagTable.column(0);
    } catch (const Error&) {
        words.clear(); // a table without rows or columns colours nothing
    }
    m_editor->setReserveWordList(words);
}

QString MainWindow::tagFileToRead() const
{
    return locateDataFile(m_tagFileName, m_dataFolders);
}

QString MainWindow::tagFileSaveTarget() const
{
    // value(0) gives an empty string when there are no data folders, where at(0) would be out of
    // range.
    return dataFileSaveTarget(m_tagFileName, tagFileToRead(), m_dataFolders, m_dataFolders.value(0));
}

QString MainWindow::extensionFileToRead() const
{
    // The file beside the settings goes first, then one of the same name in the data folders. If
    // neither exists the first path is returned all the same, so the caller still has to expect a
    // missing file.
    if (QFileInfo::exists(m_extensionFileName))
        return m_extensionFileName;
    const QString shipped = findInFolders(QFileInfo(m_extensionFileName).fileName(), m_dataFolders);
    return shipped.isEmpty() ? m_extensionFileName : shipped;
}

// False means only that there is no file. A damaged one still gives true, as loadTagFile has
// already warned about it. Errors from the sort go to the caller, and startUp catches them.
bool MainWindow::reloadTagFile()
{
    const QString path = tagFileToRead();
    if (pathKindOf(path) == PathKind::Missing) {
        m_ui->message(this, QStringLiteral("ﾀｸﾞﾌｧｲﾙが存在しません。"), MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok,
                      MsgAnswer::Ok);
        return false;
    }
    loadTagFile(path);
    // The words keep the file's order; only the table is sorted.
    m_tagTable.sort({1});
    return true;
}

// Returns the path written, or an empty string when the user cancels, the table has no rows, an
// overwrite is refused or the write fails.
QString MainWindow::saveTagFileAs()
{
    // A reference to the kept state, so the name and folder chosen here are there when the dialog
    // is next used.
    FileDialogState& dialog = saveDialog(FileKind::TagTable);
    dialog.fileName = tagFileSaveTarget();
    dialog.filterIndex = 3;
    if (!m_ui->saveFile(this, dialog))
        return QString();
    const QString path = dialog.fileName;
    // A name that was not written must not become the one the next start
    // loads: the table it names is not the user's.
    if (m_tagTable.rowCount() == 0 || !confirmOverwrite(path))
        return QString();
    try {
        m_tagTable.sort({1});
        m_tagTable.saveToFile(path);
    } catch (const Error& e) {
        m_ui->error(this, e.message());
        return QString();
    }
    // Changed only after the write has succeeded; saveSettings later stores this name for the next
    // start.
    m_tagFileName = path;
    return path;
}

// Saves without a dialog, to the place tagFileSaveTarget works out. This may differ from
// m_tagFileName, which is left unchanged. The caller learns of a failure by false, after the
// message has been shown.
bool MainWindow::saveTagFile()
{
    try {
        m_tagTable.sort({1});
        const QString target = tagFileSaveTarget();
        // The user's data folder is made on the first change to a shipped table.
        if (target != m_tagFileName)
            QDir().mkpath(QFileInfo(target).path());
        m_tagTable.saveToFile(target);
    } catch (const Error& e) {
        m_ui->error(this, e.message());
        return false;
    }
    return true;
}

// Yes is also the answer when there is nothing to save, so callers need not tell the two apart.
MsgAnswer MainWindow::confirmSaveTagTable()
{
    // A table without columns holds no tag, whatever was tried on it.
    if (!m_tagTable.modified() || m_tagTable.colCount() == 0)
        return MsgAnswer::Yes;
    const MsgAnswer answer =
        m_ui->message(this, QStringLiteral("ﾀｸﾞﾌｧｲﾙ %1 は保存されていません。保存しますか？").arg(m_tagFileName),
                      MsgKind::Information, MsgButtons::YesNoAbort, MsgAnswer::Yes, MsgAnswer::Abort);
    // A save that failed turns Yes into Abort, so mayClose keeps the window and the table with it.
    if (answer == MsgAnswer::Yes && !saveTagFile())
        return MsgAnswer::Abort;
    return answer;
}

// True when the path is free or the user says Yes. Any other answer counts as a refusal, and the
// callers then leave without writing.
bool MainWindow::confirmOverwrite(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    return m_ui->message(this, overwriteQuestion(path), MsgKind::Information, MsgButtons::YesNo, MsgAnswer::Yes,
                         MsgAnswer::No)
        == MsgAnswer::Yes;
}

// ---- Document commands ----

MsgAnswer MainWindow::confirmSave()
{
    // An unchanged document gives Yes without a question. Callers go on with Yes or No and stop at
    // Abort.
    if (!m_editor->modified())
        return MsgAnswer::Yes;
    // Esc and the close box keep the text: only a real No throws it away.
    MsgAnswer answer = m_ui->message(this, unsavedDocumentQuestion(), MsgKind::Information, MsgButtons::YesNoAbort,
                                     MsgAnswer::Yes, MsgAnswer::Abort);
    if (answer == MsgAnswer::Yes) {
        // A save that did not happen (cancelled or failed) must not let the
        // caller throw the text away.
        if (!save())
            return MsgAnswer::Abort;
    }
    return answer;
}

// Replaces the text without asking, so callers run confirmSave first. When the load fails, the
// name, title, file watch and journal are left as they were.
bool MainWindow::openDocument(const QString& path, std::optional<FileEncoding> encoding)
{
    try {
        m_editor->lines().loadFromFile(path, encoding);
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
        return false;
    }
    m_fileName = path;
    updateTitle();
    // Cleared after the load, so a page just opened does not count as changed.
    m_editor->setModified(false);
    followDocumentFile(path); // file watch
    startJournal(path);
    askAgreementAfterLoad();
    return true;
}

// Writes the text but leaves m_fileName alone; save and saveAs set it once this has returned true.
bool MainWindow::saveDocument(const QString& path)
{
    if (!mayWriteDocument())
        return false;
    // A crash during the write still finds every edit in the journal.
    flushJournal();
    try {
        m_editor->lines().saveToFile(path);
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
        return false;
    }
    // Reached only after a successful write. A failure leaves the text marked as changed, so the
    // question about saving comes up again.
    m_editor->setModified(false);
    followDocumentFile(path); // file watch: our own write is no change
    startJournal(path);
    return true;
}

void MainWindow::newDocument()
{
    // Asks the same question as confirmSave and treats the answers alike: Abort, or a Yes whose
    // save did not happen, leaves the document untouched.
    if (m_editor->modified()) {
        MsgAnswer answer = m_ui->message(this, unsavedDocumentQuestion(), MsgKind::Information, MsgButtons::YesNoAbort,
                                         MsgAnswer::Yes, MsgAnswer::Abort);
        if (answer == MsgAnswer::Abort)
            return;
        if (answer == MsgAnswer::Yes && !save())
            return;
    }
    m_editor->clear();
    // A page opened before may have been read-only; the empty one must accept typing.
    setDocumentReadOnly(false);
    // An empty path, as a new document has no file to watch yet.
    followDocumentFile({}); // file watch
    startJournal(kNewFileName);
    m_fileName = kNewFileName;
    updateTitle();
}

void MainWindow::openDocumentFromDialog()
{
    // Asked before the file dialog appears, so a user who keeps the text is not made to choose a
    // file for nothing.
    MsgAnswer answer = confirmSave();
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
        return;
    FileDialogState& dialog = openDialog(FileKind::Document);
    dialog.filterIndex = 1;
    if (!m_ui->openFile(this, dialog))
        return;
    const QString path = dialog.fileName;
    // Checked before openDocument, so a file that is turned down leaves the present text in place.
    // An empty message means that the file may be loaded.
    if (const QString refused = notLoadableMessage(path); !refused.isEmpty()) {
        m_ui->message(this, refused, MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
        return;
    }
    // Only files that really opened enter the history.
    if (openDocument(path))
        addHistory(path);
}

void MainWindow::reopenFromHistory(QAction* item)
{
    const QString path = item ? item->text() : QString();
    // The item's position in the menu is its index in the history: the third item has index 2 and
    // uses the encoding at index 2.
    const auto index = std::find(m_historyItems.begin(), m_historyItems.end(), item) - m_historyItems.begin();
    // value() gives no encoding when the index is past the end of the list. Path and encoding are
    // copied before the question box is shown, so the item is not needed afterwards.
    const std::optional<FileEncoding> encoding = m_historyEncodings.value(index);
    MsgAnswer answer = confirmSave();
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
        return;
    if (const QString refused = notLoadableMessage(path); !refused.isEmpty()) {
        m_ui->message(this, refused, MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
        return;
    }
    // The history keeps its order: reopening does not move the file to the front.
    openDocument(path, encoding);
}

// Returns true only when the text has been written. confirmSave and newDocument rely on this
// before they let the text go, so a cancelled dialog must give false.
bool MainWindow::save()
{
    if (m_fileName != kNewFileName)
        return mayOverwriteDocumentFile() && saveDocument(m_fileName); // file watch: asks first
    FileDialogState& dialog = saveDialog(FileKind::Document);
    if (!m_ui->saveFile(this, dialog))
        return false;
    const QString path = dialog.fileName;
    if (!confirmOverwrite(path))
        return false;
    if (!saveDocument(path))
        return false;
    // A new document takes its name only now; had the write failed, the next save would ask for a
    // name again.
    m_fileName = path;
    updateTitle();
    return true;
}

bool MainWindow::saveAs()
{
    FileDialogState& dialog = saveDialog(FileKind::Document);
    dialog.filterIndex = 1;
    // Cancelling leaves the document under its old name, still marked as changed if it was.
    if (!m_ui->saveFile(this, dialog))
        return false;
    const QString path = dialog.fileName;
    // The dialog proposes the name saved last: Enter alone must not replace
    // that file without a word.
    if (!confirmOverwrite(path))
        return false;
    if (!saveDocument(path))
        return false;
    m_fileName = path;
    updateTitle();
    return true;
}

void MainWindow::exitProgram()
{
    // Goes through the normal closing of the window, so the questions of mayClose are asked here
    // too.
    close();
}

void MainWindow::setHistory(const QStringList& paths)
{
    m_history = paths;
    // Creates as many empty entries as there are paths, which keeps the two lists the same length.
    m_historyEncodings = QList<std::optional<FileEncoding>>(paths.size());
    buildHistoryMenu();
}

void MainWindow::addHistory(const QString& path, std::optional<FileEncoding> encoding)
{
    // The newest file goes to the front of both lists. They may grow longer than the menu, which
    // shows the first kHistoryLength entries.
    m_history.prepend(path);
    m_historyEncodings.prepend(encoding);
    buildHistoryMenu();
}

void MainWindow::buildHistoryMenu()
{
    // Clearing the menu deletes its old items, so the pointers in m_historyItems must all be
    // replaced by the loop below.
    m_reopenMenu->clear();
    for (int i = 0; i < kHistoryLength; ++i) {
        // The menu has kHistoryLength items whatever the history holds. With two paths, the items
        // from index 2 on have empty captions.
        QAction* item = m_reopenMenu->addAction(i < m_history.size() ? m_history.at(i) : QString());
        item->setObjectName(QStringLiteral("HistoryItem%1").arg(i));
        connect(item, &QAction::triggered, this, [this, item] { reopenFromHistory(item); });
        m_historyItems[static_cast<size_t>(i)] = item;
    }
}

void MainWindow::undo()
{
    m_editor->undo();
}

void MainWindow::redo()
{
    m_editor->redo();
}

void MainWindow::cut()
{
    m_editor->cutToClipboard();
}

void MainWindow::copy()
{
    m_editor->copyToClipboard();
}

void MainWindow::paste()
{
    m_editor->pasteFromClipboard();
}

void MainWindow::find()
{
    m_findReplace->find();
}

void MainWindow::replace()
{
    m_findReplace->replace();
}

// ---- Menus, switches and the status bar ----

void MainWindow::updateEditItems()
{
    m_undoItem->setEnabled(m_editor->canUndo());
    m_redoItem->setEnabled(m_editor->canRedo());
}

void MainWindow::toggleToolBar()
{
    // The handler flips the switch itself, so that the mark is the one record of the state and the
    // widgets follow it.
    m_toolBarSwitch->setChecked(!m_toolBarSwitch->isChecked());
    m_mainToolBar->setVisible(m_toolBarSwitch->isChecked());
    // The strip has a fixed height of 29; hiding only the bar would leave an empty band above the
    // editor.
    m_toolBarStrip->setVisible(m_toolBarSwitch->isChecked());
}

void MainWindow::toggleStatusBar()
{
    m_statusBarSwitch->setChecked(!m_statusBarSwitch->isChecked());
    m_statusBar->setVisible(m_statusBarSwitch->isChecked());
}

void MainWindow::toggleTagColors()
{
    // Works the same from the menu and from the tool button: the menu takes back Qt's own flip
    // first, and the button does not touch the switch.
    m_tagColorSwitch->setChecked(!m_tagColorSwitch->isChecked());
    m_editor->setReserveWordColor(m_tagColorSwitch->isChecked());
}

void MainWindow::toggleControlMarks()
{
    m_controlMarkSwitch->setChecked(!m_controlMarkSwitch->isChecked());
    // One switch rules both marks, the one at the end of the text and those at line ends.
    m_editor->setEofMark(m_controlMarkSwitch->isChecked());
    m_editor->setRetMark(m_controlMarkSwitch->isChecked());
}

void MainWindow::toggleWordWrap()
{
    m_wordWrapSwitch->setChecked(!m_wordWrapSwitch->isChecked());
    m_editor->setWordWrap(m_wordWrapSwitch->isChecked());
}

void MainWindow::showAbout()
{
    // Does nothing when there is no box to show. exec keeps the user in the box until it is
    // closed.
    if (m_windows.aboutBox)
        m_windows.aboutBox->exec();
}

void MainWindow::toggleInsertMode()
{
    // The panel text is the only record of the mode consulted here, so text and editor must change
    // together. Anything other than kInsert counts as overwriting.
    if (m_statusBar->panelText(1) == kInsert) {
        m_editor->setOverWrite(true);
        m_statusBar->setPanelText(1, kOverwrite);
    } else {
        m_editor->setOverWrite(false);
        m_statusBar->setPanelText(1, kInsert);
    }
}

void MainWindow::handleInsertKey(QKeyEvent* event)
{
    // Other keys are left alone and not accepted, so the editor handles them as usual.
    if (event->key() != Qt::Key_Insert)
        return;
    Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl is tested first: Ctrl+Insert copies, Shift+Insert pastes, and with both held the copy
    // wins. Insert alone switches the mode.
    if (mods & Qt::ControlModifier)
        m_editor->copyToClipboard();
    else if (mods & Qt::ShiftModifier)
        m_editor->pasteFromClipboard();
    else
        toggleInsertMode();
    // Handled here: the control must not act on the key as well.
    event->accept();
}

void MainWindow::toggleInsertModeAt(Qt::MouseButton, int x)
{
    // Panel 1 spans 100..150 unless the caret panel before it had to grow.
    if (m_statusBar->insidePanel(1, x))
        toggleInsertMode();
}

void MainWindow::updateWindowMenu()
{
    // The menu can be opened while at least one of its three windows has an enabled item.
    m_windowMenu->menuAction()->setEnabled(m_tagListWindowItem->isEnabled() || m_paletteWindowItem->isEnabled()
                                           || m_groupWindowItem->isEnabled());
}

} // namespace tw
