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
#include "editor/TEditor.h"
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

TForm1::TForm1(const AppContext& context, QWidget* parent)
    : QMainWindow(parent), m_ui(context.ui), m_arguments(context.arguments)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(appIcon());
    resize(696, 611);
    IniFileName = context.iniFileName;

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
    m_findReplace = std::make_unique<FindReplace>(*Editor, *m_ui, this, context.searchStoreFileName);
    createMenus();
    createToolBar();
    createStatusBar();
    FormCreate();
    askBeforeClose(this, [this] { return FormCloseQuery(); });
}

TForm1::~TForm1() = default;

void TForm1::setUpEditor()
{
    Editor = new TEditor(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    Editor->setEditorFont(designFont(kFixedFontFamily));
    Editor->setCaretAutoIndent(true);
    Editor->setCaretStyle(TCaretStyle::Brief);
    Editor->setLeftMargin(19);
    Editor->setTopMargin(2);
    Editor->setLineMargin(0);
    Editor->setReserveWordFont(designFont(kFixedFontFamily));
    Editor->setReserveWordFontColor(Qt::blue);
    Editor->setReserveWordColor(true);
    Editor->setTabSpaceCount(8);
    Editor->setUndoListMax(64);
    Editor->setReserveWordList(kInitialTagWords);
    Editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Editor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(Editor->mapToGlobal(p)); });
    connect(Editor, &TEditor::CaretMoved, this, &TForm1::EditorCaretMoved);
    connect(Editor, &TEditor::KeyPressed, this, &TForm1::EditorKeyDown);
    connect(Editor, &TEditor::DragMovedOver, this, &TForm1::EditorDragOver);
    connect(Editor, &TEditor::Dropped, this, &TForm1::EditorDragDrop);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PageScroller1 = new QWidget(central);
    PageScroller1->setObjectName(QStringLiteral("PageScroller1"));
    PageScroller1->setFixedHeight(29);
    auto* bars = new QHBoxLayout(PageScroller1);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    layout->addWidget(PageScroller1);
    layout->addWidget(Editor, 1);
    setCentralWidget(central);
}

QAction* TForm1::addItem(QMenu* menu, const QString& name, const QString& caption, void (TForm1::*handler)(),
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

void TForm1::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    mnFile = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    addItem(mnFile, "mnNew", QStringLiteral("新規作成(&N)"), &TForm1::mnNewClick);
    mnFile->addSeparator();
    addItem(mnFile, "mnOpen", QStringLiteral("開く(&O)..."), &TForm1::mnOpenClick);
    mnReopen = mnFile->addMenu(QStringLiteral("開き直す(&R)"));
    mnReopen->setObjectName(QStringLiteral("mnReopen"));
    mnFile->addSeparator();
    addItem(mnFile, "mnGroup", QStringLiteral("ｸﾞﾙｰﾌﾟ管理(&G)..."), &TForm1::mnGroupClick);
    mnFile->addSeparator();
    addItem(mnFile, "mnSave", QStringLiteral("上書き保存(&S)"), nullptr);
    connect(mnFile->actions().last(), &QAction::triggered, this, [this] { mnSaveClick(); });
    addItem(mnFile, "mnSaveAs", QStringLiteral("名前を付けて保存(&A)..."), nullptr);
    connect(mnFile->actions().last(), &QAction::triggered, this, [this] { mnSaveAsClick(); });
    mnFile->addSeparator();
    addItem(mnFile, "mnPrint", QStringLiteral("印刷(&P)..."), &TForm1::mnPrintClick);
    addItem(mnFile, "mnPrevX", QStringLiteral("印刷プレビュー(&V)..."), &TForm1::mnPrevXClick);
    addItem(mnFile, "mnPrintSetup", QStringLiteral("ﾌﾟﾘﾝﾀｰ設定(&L)..."), &TForm1::mnPrintSetupClick);
    mnFile->addSeparator();
    addItem(mnFile, "mnExit", QStringLiteral("Tagwrightの終了(&X)"), &TForm1::mnExitClick);

    mnEdit = bar->addMenu(QStringLiteral("編集(&E)"));
    mnEdit->setObjectName(QStringLiteral("mnEdit"));
    connect(mnEdit, &QMenu::aboutToShow, this, &TForm1::mnEditClick);
    mnUndo = addItem(mnEdit, "mnUndo", QStringLiteral("取り消し(&U)"), &TForm1::mnUndoClick, QKeySequence("Ctrl+Z"));
    mnRedo = addItem(mnEdit, "mnRedo", QStringLiteral("やり直し(&R)"), &TForm1::mnRedoClick, QKeySequence("Ctrl+R"));
    mnEdit->addSeparator();
    addItem(mnEdit, "mnCut", QStringLiteral("切り取り(T)"), &TForm1::mnCutClick, QKeySequence("Ctrl+X"));
    addItem(mnEdit, "mnCopy", QStringLiteral("ｺﾋﾟｰ(&C)"), &TForm1::mnCopyClick, QKeySequence("Ctrl+C"));
    addItem(mnEdit, "mnPaste", QStringLiteral("貼り付け(&P)"), &TForm1::mnPasteClick, QKeySequence("Ctrl+V"));
    mnEdit->addSeparator();
    addItem(mnEdit, "mnFind", QStringLiteral("検索(&F)..."), &TForm1::mnFindClick);
    addItem(mnEdit, "mnReplace", QStringLiteral("置換(&E)..."), &TForm1::mnReplaceClick);

    // Switches: Qt flips a checkable item before it reports the click, and
    // the handlers flip it themselves, so the menu's own flip is undone first.
    auto addSwitch = [this](QMenu* menu, const char* name, const QString& caption, void (TForm1::*handler)()) {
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
    mnToolbarOn = addSwitch(mnView, "mnToolbarOn", QStringLiteral("ﾂｰﾙﾊﾞｰ(&B)"), &TForm1::mnToolbarOnClick);
    mnStatusbarOn = addSwitch(mnView, "mnStatusbarOn", QStringLiteral("ｽﾃｰﾀｽﾊﾞｰ(&G)"), &TForm1::mnStatusbarOnClick);
    mnTagView = addSwitch(mnView, "mnTagView", QStringLiteral("タグ設定一覧の表示(&T)"), &TForm1::mnTagViewClick);
    mnTagView->setChecked(false);
    mnColor = addSwitch(mnView, "mnColor", QStringLiteral("Color一覧の表示(&C)"), &TForm1::mnColorClick);
    mnColor->setChecked(false);
    mnView->addSeparator();
    mnWeb = addItem(mnView, "mnWeb", QStringLiteral("ﾌﾞﾗｳｻﾞｰ表示(&W)"), &TForm1::mnWebClick);
    mnView->addSeparator();
    mnHtml = addSwitch(mnView, "mnHtml", QStringLiteral("Htmlタグの色分け"), &TForm1::mnHtmlClick);
    mnControl = addSwitch(mnView, "mnControl", QStringLiteral("制御文字表示"), &TForm1::mnControlClick);
    mnWordwrap = addSwitch(mnView, "mnWordwrap", QStringLiteral("WordWrap"), &TForm1::mnWordwrapClick);

    mnTool = bar->addMenu(QStringLiteral("ﾂｰﾙ(&T)"));
    mnTool->setObjectName(QStringLiteral("mnTool"));
    addItem(mnTool, "mnOption", QStringLiteral("オプション(&O)..."), &TForm1::mnOptionClick);
    addItem(mnTool, "mnHtmlSet", QStringLiteral("HTML オプション(&H)..."), &TForm1::mnHtmlSetClick);

    mnWindow = bar->addMenu(QStringLiteral("ｳｨﾝﾄﾞｳ"));
    mnWindow->setObjectName(QStringLiteral("mnWindow"));
    mnWTag = addItem(mnWindow, "mnWTag", QStringLiteral("タグ設定一覧"), &TForm1::mnWTagClick);
    mnWColor = addItem(mnWindow, "mnWColor", QStringLiteral("Color一覧"), &TForm1::mnWColorClick);
    mnWGroup = addItem(mnWindow, "mnWGroup", QStringLiteral("ｸﾞﾙｰﾌﾟ管理"), &TForm1::mnWGroupClick);
    for (QAction* a : {mnWTag, mnWColor, mnWGroup}) {
        a->setEnabled(false);
        connect(a, &QAction::changed, this, &TForm1::MainMenuChange);
    }
    mnWindow->menuAction()->setEnabled(false);

    QAction* help = bar->addAction(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    help->setObjectName(QStringLiteral("mnHelp"));
    connect(help, &QAction::triggered, this, &TForm1::mnHelpClick);

    // The context menu's shortcuts are shown only; the main menu's items own the keys.
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto addPopup = [this](const char* name, const QString& caption, void (TForm1::*handler)(),
                           const QKeySequence& keys) {
        QAction* a = addItem(PopupMenu, QString::fromLatin1(name), caption, handler, keys);
        a->setShortcutContext(Qt::WidgetShortcut);
    };
    addPopup("pmnUndo", QStringLiteral("元に戻す(&U)"), &TForm1::mnUndoClick, QKeySequence("Ctrl+Z"));
    addPopup("pmnRedo", QStringLiteral("やり直し(&R)"), &TForm1::mnRedoClick, {});
    PopupMenu->addSeparator();
    addPopup("pmnCut", QStringLiteral("切り取り(&T)"), &TForm1::mnCutClick, QKeySequence("Ctrl+X"));
    addPopup("pmnCopy", QStringLiteral("コピー(&C)"), &TForm1::mnCopyClick, QKeySequence("Ctrl+C"));
    addPopup("pmnPaste", QStringLiteral("貼り付け(&P)"), &TForm1::mnPasteClick, QKeySequence("Ctrl+V"));
    PopupMenu->addSeparator();
    addPopup("pmnFind", QStringLiteral("検索(&F)..."), &TForm1::mnFindClick, {});
    addPopup("pmnReplace", QStringLiteral("置換(&E)..."), &TForm1::mnReplaceClick, {});
}

void TForm1::createToolBar()
{
    ToolBar2 = new QToolBar(PageScroller1);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setIconSize(QSize(16, 16));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar2->setStyleSheet(QStringLiteral("QToolButton { min-width: 21px; max-width: 21px; min-height: 20px; max-height: 20px; }"));
    // A tool button shares its menu item's handler but has no pressed state.
    auto button = [this](const char* name, const char* icon, const QString& hint, std::function<void()> handler) {
        QAction* a = ToolBar2->addAction(toolIcon(QString::fromLatin1(icon)), hint);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, std::move(handler));
    };
    button("tbtnExit", "exit", QStringLiteral("Editorの終了"), [this] { mnExitClick(); });
    ToolBar2->addSeparator();
    button("tbtnNew", "new", QStringLiteral("新規作成"), [this] { mnNewClick(); });
    button("tbtnOpen", "open", QStringLiteral("ファイルを開く"), [this] { mnOpenClick(); });
    button("tbtnSave", "save", QStringLiteral("上書き保存"), [this] { mnSaveClick(); });
    button("tbtnSaveAs", "saveas", QStringLiteral("名前を付けて保存"), [this] { mnSaveAsClick(); });
    ToolBar2->addSeparator();
    button("tbtnUndo", "undo", QStringLiteral("取り消し"), [this] { mnUndoClick(); });
    button("tbtnRedo", "redo", QStringLiteral("やり直し"), [this] { mnRedoClick(); });
    ToolBar2->addSeparator();
    button("tbtnCut", "cut", QStringLiteral("切り取り"), [this] { mnCutClick(); });
    button("tbtnCopy", "copy", QStringLiteral("複写"), [this] { mnCopyClick(); });
    button("tbtnPaste", "paste", QStringLiteral("張り付け"), [this] { mnPasteClick(); });
    ToolBar2->addSeparator();
    button("tbtnFind", "find", QStringLiteral("検索"), [this] { mnFindClick(); });
    button("tbtnReplace", "replace", QStringLiteral("置き換え"), [this] { mnReplaceClick(); });
    ToolBar2->addSeparator();
    button("tbtnHtml", "tagcolor", QStringLiteral("ﾀｸﾞの色分け"), [this] { mnHtmlClick(); });
    button("tbtnControl", "control", QStringLiteral("制御記号の表示"), [this] { mnControlClick(); });
    button("tbtnWordwrap", "wordwrap", QStringLiteral("Wardwrap"), [this] { mnWordwrapClick(); });
    ToolBar2->addSeparator();
    button("tbtnPrint", "print", QStringLiteral("印刷"), [this] { mnPrintClick(); });
    button("tbtnPrevX", "preview", QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ"), [this] { mnPrevXClick(); });
    button("tbtnPrintSetup", "printsetup", QStringLiteral("ﾌﾟﾘﾝﾀｰ設定"), [this] { mnPrintSetupClick(); });
    ToolBar2->addSeparator();
    button("tbtnOption", "option", QStringLiteral("オプション設定"), [this] { mnOptionClick(); });
    PageScroller1->layout()->addWidget(ToolBar2);
}

void TForm1::createStatusBar()
{
    StatusBar = new TStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->addPanel(100, true);
    StatusBar->addPanel(50, true);
    StatusBar->addPanel(50, true);
    StatusBar->setPanelText(0, QStringLiteral("X:Y"));
    StatusBar->setPanelText(1, kInsert);
    connect(StatusBar, &TStatusBar::mousePressed, this, &TForm1::StatusBarMouseDown);
    centralWidget()->layout()->addWidget(StatusBar);
}

// ---- Start-up and close ----

void TForm1::FormCreate()
{
    // 1. The file named on the command line.
    FileName = kNewFileName;
    if (!m_arguments.isEmpty()) {
        const QString path = m_arguments.first();
        FileName = path;
        try {
            Editor->Lines().LoadFromFile(path);
        } catch (const FileError& e) {
            m_ui->error(this, e.message());
            // A file that is there but unreadable (a FIFO or a device too)
            // must not be overwritten by a later Save; a missing one is a new
            // document under that name.
            if (pathKindOf(path) != PathKind::Missing)
                FileName = kNewFileName;
        }
        SetDocumentTitle();
        Editor->setModified(false);
    }
    // 2. Undo is offered while the control keeps an undo list at all.
    mnUndo->setVisible(Editor->UndoListMax() > 0);
    // 3. Editor settings of the program.
    Editor->setWordWrap(true);
    Editor->setEofMark(true);
    Editor->setRetMark(true);
    Editor->setCaretFree(false);
    Editor->setCol(0);
    Editor->setRow(0);
    Editor->setWantTabs(true);
    // 4. The history.
    HistoryList.clear();
    // 5.
    SetDocumentTitle();
    // 6, 7. The print font is a font of its own; LoadSettings gives it its values.
    PrintFont = Editor->font();
    LoadSettings();
    // 8.
    BuildHistoryMenu();
    // 9.
    Editor->WrapOption().setWrapByte(Option.MojiMax);
    // 10.
    PageScroller1->setFixedHeight(29);
    Editor->setFocus();
    // 11. Last, so that a failure here leaves start-up otherwise complete.
    try {
        ReloadTagFile();
    } catch (const Error& e) {
        m_ui->error(this, e.message());
    }
}

bool TForm1::FormCloseQuery()
{
    MsgAnswer answer = ConfirmSave();
    // The tag table is asked about once the document may go, then the group
    // tree, once nothing before it keeps the window.
    if (answer == MsgAnswer::Yes || answer == MsgAnswer::No)
        answer = ConfirmSaveTagTable();
    if ((answer == MsgAnswer::Yes || answer == MsgAnswer::No) && ConfirmSaveGroup() == MsgAnswer::Abort)
        answer = MsgAnswer::Abort;
    try {
        SaveSettings();
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
    }
    return answer == MsgAnswer::Yes || answer == MsgAnswer::No;
}

void TForm1::SetDocumentTitle()
{
    setWindowTitle(QStringLiteral("%1 - Tagwright").arg(FileName));
}

// ---- Settings ----

void TForm1::LoadSettings()
{
    if (IniFileName.isEmpty())
        IniFileName = programFilePath(QStringLiteral(".ini"));
    // The extension list lives beside the settings, by the same name.
    if (ExtensionFileName.isEmpty()) {
        const QFileInfo ini(IniFileName);
        ExtensionFileName = ini.dir().filePath(ini.completeBaseName() + QStringLiteral(".ext"));
    }
    const Settings s = readSettings(IniFile(IniFileName));

    move(s.left, s.top);
    resize(s.width, s.height);

    Editor->setColor(colorFromBgr(s.editorColor));
    Editor->setCaretFree(s.caretFree);
    Editor->setCaretNextLine(!s.caretEndStop);
    Editor->setTabSpaceCount(s.tabWidth);

    QFont font = Editor->font();
    font.setFamily(s.editFontName);
    Editor->setFontColor(colorFromBgr(s.editFontColor));
    font.setPointSize(std::max(s.editFontSize, 1));
    Editor->setEditorFont(font);

    QFont tagFont = Editor->ReserveWordFont();
    tagFont.setFamily(s.tagFontName);
    Editor->setReserveWordFontColor(colorFromBgr(s.tagFontColor));
    tagFont.setPointSize(std::max(s.tagFontSize, 1));
    Editor->setReserveWordFont(tagFont);
    Editor->setReserveBkColor(colorFromBgr(s.tagBackColor));

    TagFileName = s.tagFileName;

    // The print font starts as the editor's, in its colour too.
    PrintFont = Editor->font();
    PrintFontColor = Editor->FontColor();
    PrintFont.setFamily(s.printFontName);
    PrintFont.setPointSize(std::max(s.printFontSize, 1));

    Option = s.option;
    static_assert(kHistoryLength == kHistoryKeys);
    HistoryList.append(s.history);
}

void TForm1::SaveSettings()
{
    if (IniFileName.isEmpty())
        IniFileName = programFilePath(QStringLiteral(".ini"));
    Settings s;
    s.top = y();
    s.left = x();
    s.width = width();
    s.height = height();

    s.editorColor = colorToBgr(Editor->Color());
    s.caretFree = Editor->CaretFree();
    s.caretEndStop = !Editor->CaretNextLine();
    s.tabWidth = Editor->TabSpaceCount();

    s.editFontName = Editor->font().family();
    s.editFontColor = colorToBgr(Editor->FontColor());
    s.editFontSize = Editor->font().pointSize();

    s.tagFontName = Editor->ReserveWordFont().family();
    s.tagFontColor = colorToBgr(Editor->ReserveWordFontColor());
    s.tagFontSize = Editor->ReserveWordFont().pointSize();
    s.tagBackColor = colorToBgr(Editor->ReserveBkColor());

    s.tagFileName = TagFileName;

    s.printFontName = PrintFont.family();
    s.printFontSize = PrintFont.pointSize();

    s.option = Option;
    s.history = HistoryList;

    IniFile ini(IniFileName);
    writeSettings(ini, s);
    ini.save();
}

// ---- Tag file ----

void TForm1::LoadTagFile(const QString& path)
{
    try {
        CsvFile.LoadFromFile(path);
    } catch (const Error&) {
        m_ui->message(this, QStringLiteral("TAGﾌｧｲﾙが壊れています。"), MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok,
                      MsgAnswer::Ok);
    }
    QByteArrayList words;
    try {
        words = CsvFile.Column(0);
    } catch (const Error&) {
        words.clear(); // a table without rows or columns colours nothing
    }
    Editor->setReserveWordList(words);
}

bool TForm1::ReloadTagFile()
{
    if (pathKindOf(TagFileName) == PathKind::Missing) {
        m_ui->message(this, QStringLiteral("ﾀｸﾞﾌｧｲﾙが存在しません。"), MsgKind::Warning, MsgButtons::Ok,
                      MsgAnswer::Ok, MsgAnswer::Ok);
        return false;
    }
    LoadTagFile(TagFileName);
    // The words keep the file's order; only the table is sorted.
    CsvFile.Sort({1});
    return true;
}

QString TForm1::SaveTagFileAs()
{
    FileDialogState& dialog = SaveDialog(FileKind::TagTable);
    dialog.fileName = TagFileName;
    dialog.filterIndex = 3;
    if (!m_ui->saveFile(this, dialog))
        return QString();
    const QString path = dialog.fileName;
    // A name that was not written must not become the one the next start
    // loads: the table it names is not the user's.
    if (CsvFile.RowCount() == 0 || !ConfirmOverwrite(path))
        return QString();
    try {
        CsvFile.Sort({1});
        CsvFile.SaveToFile(path);
    } catch (const Error& e) {
        m_ui->error(this, e.message());
        return QString();
    }
    TagFileName = path;
    return path;
}

bool TForm1::SaveTagFile()
{
    try {
        CsvFile.Sort({1});
        CsvFile.SaveToFile(TagFileName);
    } catch (const Error& e) {
        m_ui->error(this, e.message());
        return false;
    }
    return true;
}

MsgAnswer TForm1::ConfirmSaveTagTable()
{
    // A table without columns holds no tag, whatever was tried on it.
    if (!CsvFile.Modified() || CsvFile.ColCount() == 0)
        return MsgAnswer::Yes;
    const MsgAnswer answer =
        m_ui->message(this, QStringLiteral("ﾀｸﾞﾌｧｲﾙ %1 は保存されていません。保存しますか？").arg(TagFileName),
                      MsgKind::Information, MsgButtons::YesNoAbort, MsgAnswer::Yes, MsgAnswer::Abort);
    if (answer == MsgAnswer::Yes && !SaveTagFile())
        return MsgAnswer::Abort;
    return answer;
}

bool TForm1::ConfirmOverwrite(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    return m_ui->message(this, overwriteQuestion(path),
                         MsgKind::Information, MsgButtons::YesNo, MsgAnswer::Yes, MsgAnswer::No)
        == MsgAnswer::Yes;
}

// ---- Document commands ----

MsgAnswer TForm1::ConfirmSave()
{
    if (!Editor->Modified())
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

bool TForm1::OpenDocument(const QString& path)
{
    try {
        Editor->Lines().LoadFromFile(path);
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
        return false;
    }
    FileName = path;
    SetDocumentTitle();
    Editor->setModified(false);
    return true;
}

bool TForm1::saveDocument(const QString& path)
{
    try {
        Editor->Lines().SaveToFile(path);
    } catch (const FileError& e) {
        m_ui->error(this, e.message());
        return false;
    }
    Editor->setModified(false);
    return true;
}

void TForm1::mnNewClick()
{
    if (Editor->Modified()) {
        MsgAnswer answer = m_ui->message(this, unsavedDocumentQuestion(),
                                         MsgKind::Information, MsgButtons::YesNoAbort, MsgAnswer::Yes, MsgAnswer::Abort);
        if (answer == MsgAnswer::Abort)
            return;
        if (answer == MsgAnswer::Yes && !mnSaveClick())
            return;
    }
    Editor->Clear();
    FileName = kNewFileName;
    SetDocumentTitle();
}

void TForm1::mnOpenClick()
{
    MsgAnswer answer = ConfirmSave();
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
        return;
    FileDialogState& dialog = OpenDialog(FileKind::Document);
    dialog.filterIndex = 1;
    if (!m_ui->openFile(this, dialog))
        return;
    const QString path = dialog.fileName;
    if (const QString refused = notLoadableMessage(path); !refused.isEmpty()) {
        m_ui->message(this, refused, MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
        return;
    }
    if (OpenDocument(path))
        AddHistory(path);
}

void TForm1::HMenuHistorySelected(QAction* item)
{
    const QString path = item ? item->text() : QString();
    MsgAnswer answer = ConfirmSave();
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
        return;
    if (const QString refused = notLoadableMessage(path); !refused.isEmpty()) {
        m_ui->message(this, refused, MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
        return;
    }
    OpenDocument(path);
}

bool TForm1::mnSaveClick()
{
    if (FileName != kNewFileName)
        return saveDocument(FileName);
    FileDialogState& dialog = SaveDialog(FileKind::Document);
    if (!m_ui->saveFile(this, dialog))
        return false;
    const QString path = dialog.fileName;
    if (!ConfirmOverwrite(path))
        return false;
    if (!saveDocument(path))
        return false;
    FileName = path;
    SetDocumentTitle();
    return true;
}

bool TForm1::mnSaveAsClick()
{
    FileDialogState& dialog = SaveDialog(FileKind::Document);
    dialog.filterIndex = 1;
    if (!m_ui->saveFile(this, dialog))
        return false;
    const QString path = dialog.fileName;
    // The dialog proposes the name saved last: Enter alone must not replace
    // that file without a word.
    if (!ConfirmOverwrite(path))
        return false;
    if (!saveDocument(path))
        return false;
    FileName = path;
    SetDocumentTitle();
    return true;
}

void TForm1::mnExitClick()
{
    close();
}

void TForm1::AddHistory(const QString& path)
{
    HistoryList.prepend(path);
    BuildHistoryMenu();
}

void TForm1::BuildHistoryMenu()
{
    mnReopen->clear();
    for (int i = 0; i < kHistoryLength; ++i) {
        QAction* item = mnReopen->addAction(i < HistoryList.size() ? HistoryList.at(i) : QString());
        item->setObjectName(QStringLiteral("HistoryItem%1").arg(i));
        connect(item, &QAction::triggered, this, [this, item] { HMenuHistorySelected(item); });
        HistoryItems[static_cast<size_t>(i)] = item;
    }
}

void TForm1::mnUndoClick()
{
    Editor->Undo();
}

void TForm1::mnRedoClick()
{
    Editor->Redo();
}

void TForm1::mnCutClick()
{
    Editor->CutToClipboard();
}

void TForm1::mnCopyClick()
{
    Editor->CopyToClipboard();
}

void TForm1::mnPasteClick()
{
    Editor->PasteFromClipboard();
}

void TForm1::mnFindClick()
{
    m_findReplace->find();
}

void TForm1::mnReplaceClick()
{
    m_findReplace->replace();
}

// ---- Menus, switches and the status bar ----

void TForm1::mnEditClick()
{
    mnUndo->setEnabled(Editor->CanUndo());
    mnRedo->setEnabled(Editor->CanRedo());
}

void TForm1::mnToolbarOnClick()
{
    mnToolbarOn->setChecked(!mnToolbarOn->isChecked());
    ToolBar2->setVisible(mnToolbarOn->isChecked());
    PageScroller1->setVisible(mnToolbarOn->isChecked());
}

void TForm1::mnStatusbarOnClick()
{
    mnStatusbarOn->setChecked(!mnStatusbarOn->isChecked());
    StatusBar->setVisible(mnStatusbarOn->isChecked());
}

void TForm1::mnHtmlClick()
{
    mnHtml->setChecked(!mnHtml->isChecked());
    Editor->setReserveWordColor(mnHtml->isChecked());
}

void TForm1::mnControlClick()
{
    mnControl->setChecked(!mnControl->isChecked());
    Editor->setEofMark(mnControl->isChecked());
    Editor->setRetMark(mnControl->isChecked());
}

void TForm1::mnWordwrapClick()
{
    mnWordwrap->setChecked(!mnWordwrap->isChecked());
    Editor->setWordWrap(mnWordwrap->isChecked());
}

void TForm1::mnHelpClick()
{
    if (AboutBox)
        AboutBox->exec();
}

void TForm1::EditorCaretMoved()
{
    StatusBar->setPanelText(0, QStringLiteral("%1行 : %2桁").arg(Editor->Row() + 1).arg(Editor->Col() + 1));
}

void TForm1::toggleInsertMode()
{
    if (StatusBar->panelText(1) == kInsert) {
        Editor->setOverWrite(true);
        StatusBar->setPanelText(1, kOverwrite);
    } else {
        Editor->setOverWrite(false);
        StatusBar->setPanelText(1, kInsert);
    }
}

void TForm1::EditorKeyDown(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Insert)
        return;
    Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ControlModifier)
        Editor->CopyToClipboard();
    else if (mods & Qt::ShiftModifier)
        Editor->PasteFromClipboard();
    else
        toggleInsertMode();
    // Handled here: the control must not act on the key as well.
    event->accept();
}

void TForm1::StatusBarMouseDown(Qt::MouseButton, int x)
{
    if (x > 100 && x < 150)
        toggleInsertMode();
}

void TForm1::MainMenuChange()
{
    mnWindow->menuAction()->setEnabled(mnWTag->isEnabled() || mnWColor->isEnabled() || mnWGroup->isEnabled());
}

} // namespace tw
