#include "app/MainWindow.h"

#include "app/Icons.h"
#include "options/Settings.h"
#include "app/StatusBar.h"
#include "common/AppPaths.h"
#include "common/Colors.h"
#include "common/FileErrors.h"
#include "common/FileReader.h"
#include "common/IniFile.h"
#include "common/QuestionTexts.h"
#include "editor/Editor.h"
#include "search/FindReplace.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace tw {

namespace {

const QByteArrayList kInitialTagWords{
    "A",      "ALIGN",   "ALT",   "BGCOLOR", "BODY",  "BORDER", "BR",     "CELLPADDING",     "CELLSPACING",
    "CENTER", "CHARSET", "CLASS", "CONTENT", "EQUIV", "HEAD",   "HEIGHT", "HR",              "HREF",
    "HTML",   "HTTP",    "ID",    "IMG",     "LINK",  "META",   "NAME",   "NATURALSIZEFLAG", "P",
    "REL",    "SPAN",    "SRC",   "TABLE",   "TD",    "TITLE",  "TR",     "TYPE",            "VALIGN",
    "WIDTH"};

const QString kFileFilter = QStringLiteral(
    "HTMLﾌｧｲﾙ(*.html)|*.html|ﾃｷｽﾄﾌｧｲﾙ(*.txt)|*.txt|Htmlﾀｸﾞﾌｧｲﾙ(*.tag)|*tag|ｸﾞﾙｰﾌﾟﾌｧｲﾙ(*.grp)|*.grp|全てのﾌｧｲﾙ(*.*)|*.*");

const QString kInsert = QStringLiteral("挿入");
const QString kOverwrite = QStringLiteral("上書");

} // namespace

MainWindow::MainWindow(const AppContext& context, QWidget* parent)
    : QMainWindow(parent), m_ui(context.ui), m_arguments(context.arguments)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(appIcon());
    resize(696, 611);
    iniFileName = context.iniFileName;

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
    m_findReplace = std::make_unique<FindReplace>(*editor, *m_ui, this, context.searchStoreFileName);
    createMenus();
    createToolBar();
    createStatusBar();
    formCreate();
    askBeforeClose(this, [this] { return formCloseQuery(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::setUpEditor()
{
    editor = new Editor(this);
    editor->setObjectName(QStringLiteral("Editor"));
    editor->setEditorFont(designFont(kFixedFontFamily));
    editor->setCaretAutoIndent(true);
    editor->setCaretStyle(CaretStyle::Brief);
    editor->setLeftMargin(19);
    editor->setTopMargin(2);
    editor->setLineMargin(0);
    editor->setReserveWordFont(designFont(kFixedFontFamily));
    editor->setReserveWordFontColor(Qt::blue);
    editor->setReserveWordColor(true);
    editor->setTabSpaceCount(8);
    editor->setUndoListMax(64);
    editor->setReserveWordList(kInitialTagWords);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popupMenu->popup(editor->mapToGlobal(p)); });
    connect(editor, &Editor::caretMoved, this, &MainWindow::editorCaretMoved);
    connect(editor, &Editor::keyPressed, this, &MainWindow::editorKeyDown);
    connect(editor, &Editor::dragMovedOver, this, &MainWindow::editorDragOver);
    connect(editor, &Editor::dropped, this, &MainWindow::editorDragDrop);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pageScroller1 = new QWidget(central);
    pageScroller1->setObjectName(QStringLiteral("PageScroller1"));
    pageScroller1->setFixedHeight(29);
    auto* bars = new QHBoxLayout(pageScroller1);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    layout->addWidget(pageScroller1);
    layout->addWidget(editor, 1);
    setCentralWidget(central);
}

QAction* MainWindow::addItem(QMenu* menu, const QString& name, const QString& caption, void (MainWindow::*handler)(),
                         const QKeySequence& shortcut)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    if (handler)
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
}

void MainWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    mnFile = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    addItem(mnFile, "mnNew", QStringLiteral("新規作成(&N)"), &MainWindow::mnNewClick);
    mnFile->addSeparator();
    addItem(mnFile, "mnOpen", QStringLiteral("開く(&O)..."), &MainWindow::mnOpenClick);
    mnReopen = mnFile->addMenu(QStringLiteral("開き直す(&R)"));
    mnReopen->setObjectName(QStringLiteral("mnReopen"));
    mnFile->addSeparator();
    addItem(mnFile, "mnGroup", QStringLiteral("ｸﾞﾙｰﾌﾟ管理(&G)..."), &MainWindow::mnGroupClick);
    mnFile->addSeparator();
    addItem(mnFile, "mnSave", QStringLiteral("上書き保存(&S)"), nullptr);
    connect(mnFile->actions().last(), &QAction::triggered, this, [this] { mnSaveClick(); });
    addItem(mnFile, "mnSaveAs", QStringLiteral("名前を付けて保存(&A)..."), nullptr);
    connect(mnFile->actions().last(), &QAction::triggered, this, [this] { mnSaveAsClick(); });
    mnFile->addSeparator();
    addItem(mnFile, "mnPrint", QStringLiteral("印刷(&P)..."), &MainWindow::mnPrintClick);
    addItem(mnFile, "mnPrevX", QStringLiteral("印刷プレビュー(&V)..."), &MainWindow::mnPrevXClick);
    addItem(mnFile, "mnPrintSetup", QStringLiteral("ﾌﾟﾘﾝﾀｰ設定(&L)..."), &MainWindow::mnPrintSetupClick);
    mnFile->addSeparator();
    addItem(mnFile, "mnExit", QStringLiteral("Tagwrightの終了(&X)"), &MainWindow::mnExitClick);

    mnEdit = bar->addMenu(QStringLiteral("編集(&E)"));
    mnEdit->setObjectName(QStringLiteral("mnEdit"));
    connect(mnEdit, &QMenu::aboutToShow, this, &MainWindow::mnEditClick);
    mnUndo = addItem(mnEdit, "mnUndo", QStringLiteral("取り消し(&U)"), &MainWindow::mnUndoClick, QKeySequence("Ctrl+Z"));
    mnRedo = addItem(mnEdit, "mnRedo", QStringLiteral("やり直し(&R)"), &MainWindow::mnRedoClick, QKeySequence("Ctrl+R"));
    mnEdit->addSeparator();
    addItem(mnEdit, "mnCut", QStringLiteral("切り取り(T)"), &MainWindow::mnCutClick, QKeySequence("Ctrl+X"));
    addItem(mnEdit, "mnCopy", QStringLiteral("ｺﾋﾟｰ(&C)"), &MainWindow::mnCopyClick, QKeySequence("Ctrl+C"));
    addItem(mnEdit, "mnPaste", QStringLiteral("貼り付け(&P)"), &MainWindow::mnPasteClick, QKeySequence("Ctrl+V"));
    mnEdit->addSeparator();
    addItem(mnEdit, "mnFind", QStringLiteral("検索(&F)..."), &MainWindow::mnFindClick);
    addItem(mnEdit, "mnReplace", QStringLiteral("置換(&E)..."), &MainWindow::mnReplaceClick);

    // Switches: Qt flips a checkable item before it reports the click, and
    // the handlers flip it themselves, so the menu's own flip is undone first.
    auto addSwitch = [this](QMenu* menu, const char* name, const QString& caption, void (MainWindow::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::triggered, this, [this, a, handler] {
            a->setChecked(!a->isChecked());
            (this->*handler)();
        });
        return a;
    };
    mnView = bar->addMenu(QStringLiteral("表示(&V)"));
    mnView->setObjectName(QStringLiteral("mnView"));
    mnToolbarOn = addSwitch(mnView, "mnToolbarOn", QStringLiteral("ﾂｰﾙﾊﾞｰ(&B)"), &MainWindow::mnToolbarOnClick);
    mnStatusbarOn = addSwitch(mnView, "mnStatusbarOn", QStringLiteral("ｽﾃｰﾀｽﾊﾞｰ(&G)"), &MainWindow::mnStatusbarOnClick);
    mnTagView = addSwitch(mnView, "mnTagView", QStringLiteral("タグ設定一覧の表示(&T)"), &MainWindow::mnTagViewClick);
    mnTagView->setChecked(false);
    mnColor = addSwitch(mnView, "mnColor", QStringLiteral("Color一覧の表示(&C)"), &MainWindow::mnColorClick);
    mnColor->setChecked(false);
    mnView->addSeparator();
    mnWeb = addItem(mnView, "mnWeb", QStringLiteral("ﾌﾞﾗｳｻﾞｰ表示(&W)"), &MainWindow::mnWebClick);
    mnView->addSeparator();
    mnHtml = addSwitch(mnView, "mnHtml", QStringLiteral("Htmlタグの色分け"), &MainWindow::mnHtmlClick);
    mnControl = addSwitch(mnView, "mnControl", QStringLiteral("制御文字表示"), &MainWindow::mnControlClick);
    mnWordwrap = addSwitch(mnView, "mnWordwrap", QStringLiteral("WordWrap"), &MainWindow::mnWordwrapClick);

    mnTool = bar->addMenu(QStringLiteral("ﾂｰﾙ(&T)"));
    mnTool->setObjectName(QStringLiteral("mnTool"));
    addItem(mnTool, "mnOption", QStringLiteral("オプション(&O)..."), &MainWindow::mnOptionClick);
    addItem(mnTool, "mnHtmlSet", QStringLiteral("HTML オプション(&H)..."), &MainWindow::mnHtmlSetClick);

    mnWindow = bar->addMenu(QStringLiteral("ｳｨﾝﾄﾞｳ"));
    mnWindow->setObjectName(QStringLiteral("mnWindow"));
    mnWTag = addItem(mnWindow, "mnWTag", QStringLiteral("タグ設定一覧"), &MainWindow::mnWTagClick);
    mnWColor = addItem(mnWindow, "mnWColor", QStringLiteral("Color一覧"), &MainWindow::mnWColorClick);
    mnWGroup = addItem(mnWindow, "mnWGroup", QStringLiteral("ｸﾞﾙｰﾌﾟ管理"), &MainWindow::mnWGroupClick);
    for (QAction* a : {mnWTag, mnWColor, mnWGroup}) {
        a->setEnabled(false);
        connect(a, &QAction::changed, this, &MainWindow::mainMenuChange);
    }
    mnWindow->menuAction()->setEnabled(false);

    QAction* help = bar->addAction(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->setObjectName(QStringLiteral("mnHelp"));
    connect(help, &QAction::triggered, this, &MainWindow::mnHelpClick);

    // The context menu's shortcuts are shown only; the main menu's items own the keys.
    popupMenu = new QMenu(this);
    popupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto addPopup = [this](const char* name, const QString& caption, void (MainWindow::*handler)(),
                           const QKeySequence& keys) {
        QAction* a = addItem(popupMenu, QString::fromLatin1(name), caption, handler, keys);
        a->setShortcutContext(Qt::WidgetShortcut);
    };
    addPopup("pmnUndo", QStringLiteral("元に戻す(&U)"), &MainWindow::mnUndoClick, QKeySequence("Ctrl+Z"));
    addPopup("pmnRedo", QStringLiteral("やり直し(&R)"), &MainWindow::mnRedoClick, {});
    popupMenu->addSeparator();
    addPopup("pmnCut", QStringLiteral("切り取り(&T)"), &MainWindow::mnCutClick, QKeySequence("Ctrl+X"));
    addPopup("pmnCopy", QStringLiteral("コピー(&C)"), &MainWindow::mnCopyClick, QKeySequence("Ctrl+C"));
    addPopup("pmnPaste", QStringLiteral("貼り付け(&P)"), &MainWindow::mnPasteClick, QKeySequence("Ctrl+V"));
    popupMenu->addSeparator();
    addPopup("pmnFind", QStringLiteral("検索(&F)..."), &MainWindow::mnFindClick, {});
    addPopup("pmnReplace", QStringLiteral("置換(&E)..."), &MainWindow::mnReplaceClick, {});
}

void MainWindow::createToolBar()
{
    toolBar2 = new QToolBar(pageScroller1);
    toolBar2->setObjectName(QStringLiteral("ToolBar2"));
    toolBar2->setIconSize(QSize(16, 16));
    toolBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar2->setStyleSheet(QStringLiteral("QToolButton { min-width: 21px; max-width: 21px; min-height: 20px; max-height: 20px; }"));
    // A tool button shares its menu item's handler but has no pressed state.
    auto button = [this](const char* name, const char* icon, const QString& hint, std::function<void()> handler) {
        QAction* a = toolBar2->addAction(toolIcon(QString::fromLatin1(icon)), hint);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, std::move(handler));
    };
    button("tbtnExit", "exit", QStringLiteral("Editorの終了"), [this] { mnExitClick(); });
    toolBar2->addSeparator();
    button("tbtnNew", "new", QStringLiteral("新規作成"), [this] { mnNewClick(); });
    button("tbtnOpen", "open", QStringLiteral("ファイルを開く"), [this] { mnOpenClick(); });
    button("tbtnSave", "save", QStringLiteral("上書き保存"), [this] { mnSaveClick(); });
    button("tbtnSaveAs", "saveas", QStringLiteral("名前を付けて保存"), [this] { mnSaveAsClick(); });
    toolBar2->addSeparator();
    button("tbtnUndo", "undo", QStringLiteral("取り消し"), [this] { mnUndoClick(); });
    button("tbtnRedo", "redo", QStringLiteral("やり直し"), [this] { mnRedoClick(); });
    toolBar2->addSeparator();
    button("tbtnCut", "cut", QStringLiteral("切り取り"), [this] { mnCutClick(); });
    button("tbtnCopy", "copy", QStringLiteral("複写"), [this] { mnCopyClick(); });
    button("tbtnPaste", "paste", QStringLiteral("張り付け"), [this] { mnPasteClick(); });
    toolBar2->addSeparator();
    button("tbtnFind", "find", QStringLiteral("検索"), [this] { mnFindClick(); });
    button("tbtnReplace", "replace", QStringLiteral("置き換え"), [this] { mnReplaceClick(); });
    toolBar2->addSeparator();
    button("tbtnHtml", "tagcolor", QStringLiteral("ﾀｸﾞの色分け"), [this] { mnHtmlClick(); });
    button("tbtnControl", "control", QStringLiteral("制御記号の表示"), [this] { mnControlClick(); });
    button("tbtnWordwrap", "wordwrap", QStringLiteral("Wardwrap"), [this] { mnWordwrapClick(); });
    toolBar2->addSeparator();
    button("tbtnPrint", "print", QStringLiteral("印刷"), [this] { mnPrintClick(); });
    button("tbtnPrevX", "preview", QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ"), [this] { mnPrevXClick(); });
    button("tbtnPrintSetup", "printsetup", QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"), [this] { mnPrintSetupClick(); });
    toolBar2->addSeparator();
    button("tbtnOption", "option", QStringLiteral("オプション設定"), [this] { mnOptionClick(); });
    pageScroller1->layout()->addWidget(toolBar2);
}

void MainWindow::createStatusBar()
{
    statusBar = new StatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar"));
    statusBar->addPanel(100, true);
    statusBar->addPanel(50, true);
    statusBar->addPanel(50, true);
    statusBar->setPanelText(0, QStringLiteral("X:Y"));
    statusBar->setPanelText(1, kInsert);
    connect(statusBar, &StatusBar::mousePressed, this, &MainWindow::statusBarMouseDown);
    centralWidget()->layout()->addWidget(statusBar);
}

// ---- Start-up and close ----

void MainWindow::formCreate()
{
    // 1. The file named on the command line.
    fileName = kNewFileName;
    if (!m_arguments.isEmpty()) {
        const QString path = m_arguments.first();
        fileName = path;
        try {
            editor->lines().loadFromFile(path);
        } catch (const FileError& e) {
            m_ui->error(this, e.message());
            // A file that is there but unreadable (a FIFO or a device too)
            // must not be overwritten by a later Save; a missing one is a new
            // document under that name.
            if (pathKindOf(path) != PathKind::Missing)
                fileName = kNewFileName;
        }
        setDocumentTitle();
        editor->setModified(false);
    }
    // 2. Undo is offered while the control keeps an undo list at all.
    mnUndo->setVisible(editor->undoListMax() > 0);
    // 3. Editor settings of the program.
    editor->setWordWrap(true);
    editor->setEofMark(true);
    editor->setRetMark(true);
    editor->setCaretFree(false);
    editor->setCol(0);
    editor->setRow(0);
    editor->setWantTabs(true);
    // 4. The history.
    historyList.clear();
    // 5.
    setDocumentTitle();
    // 6, 7. The print font is a font of its own; LoadSettings gives it its values.
    printFont = editor->font();
    loadSettings();
    // 8.
    buildHistoryMenu();
    // 9.
    editor->wrapOption().setWrapByte(option.mojiMax);
    // 10.
    pageScroller1->setFixedHeight(29);
    editor->setFocus();
    // 11. Last, so that a failure here leaves start-up otherwise complete.
    try {
        reloadTagFile();
    } catch (const Error& e) {
        m_ui->error(this, e.message());
    }
}

bool MainWindow::formCloseQuery()
{
    MsgAnswer answer = confirmSave();
    // The tag table is asked about once the document may go, then the group
    // tree, once nothing before it keeps the window.
    if (answer == MsgAnswer::Yes || answer == MsgAnswer::No)
        answer = confirmSaveTagTable();
    if ((answer == MsgAnswer::Yes || answer == MsgAnswer::No) && confirmSaveGroup() == MsgAnswer::Abort)
        answer = MsgAnswer::Abort;
    try {
        saveSettings();
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
    }
    return answer == MsgAnswer::Yes || answer == MsgAnswer::No;
}

void MainWindow::setDocumentTitle()
{
    setWindowTitle(QStringLiteral("%1 - Tagwright").arg(fileName));
}

// ---- Settings ----

void MainWindow::loadSettings()
{
    if (iniFileName.isEmpty())
        iniFileName = programFilePath(QStringLiteral(".ini"));
    // The extension list lives beside the settings, by the same name.
    if (extensionFileName.isEmpty()) {
        const QFileInfo ini(iniFileName);
        extensionFileName = ini.dir().filePath(ini.completeBaseName() + QStringLiteral(".ext"));
    }
    const Settings s = readSettings(IniFile(iniFileName));

    move(s.left, s.top);
    resize(s.width, s.height);

    editor->setColor(colorFromBgr(s.editorColor));
    editor->setCaretFree(s.caretFree);
    editor->setCaretNextLine(!s.caretEndStop);
    editor->setTabSpaceCount(s.tabWidth);

    QFont font = editor->font();
    font.setFamily(s.editFontName);
    editor->setFontColor(colorFromBgr(s.editFontColor));
    font.setPointSize(std::max(s.editFontSize, 1));
    editor->setEditorFont(font);

    QFont tagFont = editor->reserveWordFont();
    tagFont.setFamily(s.tagFontName);
    editor->setReserveWordFontColor(colorFromBgr(s.tagFontColor));
    tagFont.setPointSize(std::max(s.tagFontSize, 1));
    editor->setReserveWordFont(tagFont);
    editor->setReserveBkColor(colorFromBgr(s.tagBackColor));

    tagFileName = s.tagFileName;

    // The print font starts as the editor's, in its colour too.
    printFont = editor->font();
    printFontColor = editor->fontColor();
    printFont.setFamily(s.printFontName);
    printFont.setPointSize(std::max(s.printFontSize, 1));

    option = s.option;
    static_assert(kHistoryLength == kHistoryKeys);
    historyList.append(s.history);
}

void MainWindow::saveSettings()
{
    if (iniFileName.isEmpty())
        iniFileName = programFilePath(QStringLiteral(".ini"));
    Settings s;
    s.top = y();
    s.left = x();
    s.width = width();
    s.height = height();

    s.editorColor = colorToBgr(editor->color());
    s.caretFree = editor->caretFree();
    s.caretEndStop = !editor->caretNextLine();
    s.tabWidth = editor->tabSpaceCount();

    s.editFontName = editor->font().family();
    s.editFontColor = colorToBgr(editor->fontColor());
    s.editFontSize = editor->font().pointSize();

    s.tagFontName = editor->reserveWordFont().family();
    s.tagFontColor = colorToBgr(editor->reserveWordFontColor());
    s.tagFontSize = editor->reserveWordFont().pointSize();
    s.tagBackColor = colorToBgr(editor->reserveBkColor());

    s.tagFileName = tagFileName;

    s.printFontName = printFont.family();
    s.printFontSize = printFont.pointSize();

    s.option = option;
    s.history = historyList;

    IniFile ini(iniFileName);
    writeSettings(ini, s);
    ini.save();
}

// ---- Tag file ----

void MainWindow::loadTagFile(const QString& path)
{
    try {
        csvFile.loadFromFile(path);
    } catch (const Error&) {
        m_ui->message(this, QStringLiteral("TAGﾌｧｲﾙが壊れています。"), MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok,
                      MsgAnswer::Ok);
    }
    QByteArrayList words;
    try {
        words = csvFile.column(0);
    } catch (const Error&) {
        words.clear(); // a table without rows or columns colours nothing
    }
    editor->setReserveWordList(words);
}

bool MainWindow::reloadTagFile()
{
    if (pathKindOf(tagFileName) == PathKind::Missing) {
        m_ui->message(this, QStringLiteral("ﾀｸﾞﾌｧｲﾙが存在しません。"), MsgKind::Warning, MsgButtons::Ok,
                      MsgAnswer::Ok, MsgAnswer::Ok);
        return false;
    }
    loadTagFile(tagFileName);
    // The words keep the file's order; only the table is sorted.
    csvFile.sort({1});
    return true;
}

QString MainWindow::saveTagFileAs()
{
    FileDialogState& dialog = saveDialog(FileKind::TagTable);
    dialog.fileName = tagFileName;
    dialog.filterIndex = 3;
    if (!m_ui->saveFile(this, dialog))
        return QString();
    const QString path = dialog.fileName;
    // A name that was not written must not become the one the next start
    // loads: the table it names is not the user's.
    if (csvFile.rowCount() == 0 || !confirmOverwrite(path))
        return QString();
    try {
        csvFile.sort({1});
        csvFile.saveToFile(path);
    } catch (const Error& e) {
        m_ui->error(this, e.message());
        return QString();
    }
    tagFileName = path;
    return path;
}

bool MainWindow::saveTagFile()
{
    try {
        csvFile.sort({1});
        csvFile.saveToFile(tagFileName);
    } catch (const Error& e) {
        m_ui->error(this, e.message());
        return false;
    }
    return true;
}

MsgAnswer MainWindow::confirmSaveTagTable()
{
    // A table without columns holds no tag, whatever was tried on it.
    if (!csvFile.modified() || csvFile.colCount() == 0)
        return MsgAnswer::Yes;
    const MsgAnswer answer =
        m_ui->message(this, QStringLiteral("ﾀｸﾞﾌｧｲﾙ %1 は保存されていません。保存しますか？").arg(tagFileName),
                      MsgKind::Information, MsgButtons::YesNoAbort, MsgAnswer::Yes, MsgAnswer::Abort);
    if (answer == MsgAnswer::Yes && !saveTagFile())
        return MsgAnswer::Abort;
    return answer;
}

bool MainWindow::confirmOverwrite(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    return m_ui->message(this, overwriteQuestion(path),
                         MsgKind::Information, MsgButtons::YesNo, MsgAnswer::Yes, MsgAnswer::No)
        == MsgAnswer::Yes;
}

// ---- Document commands ----

MsgAnswer MainWindow::confirmSave()
{
    if (!editor->modified())
        return MsgAnswer::Yes;
    // Esc and the close box keep the text: only a real No throws it away.
    MsgAnswer answer = m_ui->message(this, unsavedDocumentQuestion(), MsgKind::Information,
                                     MsgButtons::YesNoAbort, MsgAnswer::Yes, MsgAnswer::Abort);
    if (answer == MsgAnswer::Yes) {
        // A save that did not happen (cancelled or failed) must not let the
        // caller throw the text away.
        if (!mnSaveClick())
            return MsgAnswer::Abort;
    }
    return answer;
}

bool MainWindow::openDocument(const QString& path)
{
    try {
        editor->lines().loadFromFile(path);
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
        return false;
    }
    fileName = path;
    setDocumentTitle();
    editor->setModified(false);
    return true;
}

bool MainWindow::saveDocument(const QString& path)
{
    try {
        editor->lines().saveToFile(path);
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
        return false;
    }
    editor->setModified(false);
    return true;
}

void MainWindow::mnNewClick()
{
    if (editor->modified()) {
        MsgAnswer answer = m_ui->message(this, unsavedDocumentQuestion(),
                                         MsgKind::Information, MsgButtons::YesNoAbort, MsgAnswer::Yes, MsgAnswer::Abort);
        if (answer == MsgAnswer::Abort)
            return;
        if (answer == MsgAnswer::Yes && !mnSaveClick())
            return;
    }
    editor->clear();
    fileName = kNewFileName;
    setDocumentTitle();
}

void MainWindow::mnOpenClick()
{
    MsgAnswer answer = confirmSave();
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
        return;
    FileDialogState& dialog = openDialog(FileKind::Document);
    dialog.filterIndex = 1;
    if (!m_ui->openFile(this, dialog))
        return;
    const QString path = dialog.fileName;
    if (const QString refused = notLoadableMessage(path); !refused.isEmpty()) {
        m_ui->message(this, refused, MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
        return;
    }
    if (openDocument(path))
        addHistory(path);
}

void MainWindow::hMenuHistorySelected(QAction* item)
{
    const QString path = item ? item->text() : QString();
    MsgAnswer answer = confirmSave();
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
        return;
    if (const QString refused = notLoadableMessage(path); !refused.isEmpty()) {
        m_ui->message(this, refused, MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
        return;
    }
    openDocument(path);
}

bool MainWindow::mnSaveClick()
{
    if (fileName != kNewFileName)
        return saveDocument(fileName);
    FileDialogState& dialog = saveDialog(FileKind::Document);
    if (!m_ui->saveFile(this, dialog))
        return false;
    const QString path = dialog.fileName;
    if (!confirmOverwrite(path))
        return false;
    if (!saveDocument(path))
        return false;
    fileName = path;
    setDocumentTitle();
    return true;
}

bool MainWindow::mnSaveAsClick()
{
    FileDialogState& dialog = saveDialog(FileKind::Document);
    dialog.filterIndex = 1;
    if (!m_ui->saveFile(this, dialog))
        return false;
    const QString path = dialog.fileName;
    // The dialog proposes the name saved last: Enter alone must not replace
    // that file without a word.
    if (!confirmOverwrite(path))
        return false;
    if (!saveDocument(path))
        return false;
    fileName = path;
    setDocumentTitle();
    return true;
}

void MainWindow::mnExitClick()
{
    close();
}

void MainWindow::addHistory(const QString& path)
{
    historyList.prepend(path);
    buildHistoryMenu();
}

void MainWindow::buildHistoryMenu()
{
    mnReopen->clear();
    for (int i = 0; i < kHistoryLength; ++i) {
        QAction* item = mnReopen->addAction(i < historyList.size() ? historyList.at(i) : QString());
        item->setObjectName(QStringLiteral("HistoryItem%1").arg(i));
        connect(item, &QAction::triggered, this, [this, item] { hMenuHistorySelected(item); });
        historyItems[static_cast<size_t>(i)] = item;
    }
}

void MainWindow::mnUndoClick()
{
    editor->undo();
}

void MainWindow::mnRedoClick()
{
    editor->redo();
}

void MainWindow::mnCutClick()
{
    editor->cutToClipboard();
}

void MainWindow::mnCopyClick()
{
    editor->copyToClipboard();
}

void MainWindow::mnPasteClick()
{
    editor->pasteFromClipboard();
}

void MainWindow::mnFindClick()
{
    m_findReplace->find();
}

void MainWindow::mnReplaceClick()
{
    m_findReplace->replace();
}

// ---- Menus, switches and the status bar ----

void MainWindow::mnEditClick()
{
    mnUndo->setEnabled(editor->canUndo());
    mnRedo->setEnabled(editor->canRedo());
}

void MainWindow::mnToolbarOnClick()
{
    mnToolbarOn->setChecked(!mnToolbarOn->isChecked());
    toolBar2->setVisible(mnToolbarOn->isChecked());
    pageScroller1->setVisible(mnToolbarOn->isChecked());
}

void MainWindow::mnStatusbarOnClick()
{
    mnStatusbarOn->setChecked(!mnStatusbarOn->isChecked());
    statusBar->setVisible(mnStatusbarOn->isChecked());
}

void MainWindow::mnHtmlClick()
{
    mnHtml->setChecked(!mnHtml->isChecked());
    editor->setReserveWordColor(mnHtml->isChecked());
}

void MainWindow::mnControlClick()
{
    mnControl->setChecked(!mnControl->isChecked());
    editor->setEofMark(mnControl->isChecked());
    editor->setRetMark(mnControl->isChecked());
}

void MainWindow::mnWordwrapClick()
{
    mnWordwrap->setChecked(!mnWordwrap->isChecked());
    editor->setWordWrap(mnWordwrap->isChecked());
}

void MainWindow::mnHelpClick()
{
    if (aboutBox)
        aboutBox->exec();
}

void MainWindow::editorCaretMoved()
{
    statusBar->setPanelText(0, QStringLiteral("%1行 : %2桁").arg(editor->row() + 1).arg(editor->col() + 1));
}

void MainWindow::toggleInsertMode()
{
    if (statusBar->panelText(1) == kInsert) {
        editor->setOverWrite(true);
        statusBar->setPanelText(1, kOverwrite);
    } else {
        editor->setOverWrite(false);
        statusBar->setPanelText(1, kInsert);
    }
}

void MainWindow::editorKeyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Insert)
        return;
    Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ControlModifier)
        editor->copyToClipboard();
    else if (mods & Qt::ShiftModifier)
        editor->pasteFromClipboard();
    else
        toggleInsertMode();
    // Handled here: the control must not act on the key as well.
    event->accept();
}

void MainWindow::statusBarMouseDown(Qt::MouseButton, int x)
{
    if (x > 100 && x < 150)
        toggleInsertMode();
}

void MainWindow::mainMenuChange()
{
    mnWindow->menuAction()->setEnabled(mnWTag->isEnabled() || mnWColor->isEnabled() || mnWGroup->isEnabled());
}

} // namespace tw
