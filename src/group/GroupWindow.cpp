#include "group/GroupWindow.h"

#include "common/FileErrors.h"
#include "common/FileReader.h"
#include "common/NativePath.h"
#include "common/QuestionTexts.h"
#include "editor/Editor.h"
#include "ui/IconPainting.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace tw {

namespace {

constexpr int kTextRole = Qt::UserRole;      // the item's text as stored
constexpr int kImageRole = Qt::UserRole + 1; // the item's image index

const char* const kFontSizes[] = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "24", "28", "32", "64"};

QString cannotOpen(const QString& path)
{
    return QStringLiteral("ファイル %1 は開けません").arg(path);
}

int levelOf(const QTreeWidgetItem* item)
{
    int level = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++level;
    return level;
}

bool isFileItem(const QTreeWidgetItem* item)
{
    return item->parent() && !item->parent()->parent();
}

// The last component of a path, after its last "/" or, for a group file made
// on Windows, "\"; the whole text when it ends in a separator.
QString fileNameOf(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1;
    return cut < path.size() ? path.sliced(cut) : path;
}

// Files of one site share their leading folders, so the tree shows a file by
// its name and the full path in its tooltip. The item holds the full text as
// its edit text: an edit in place starts from the whole path, and the stored
// text the window keeps beside it stays the path.
class GroupTreeItem : public QTreeWidgetItem {
public:
    QVariant data(int column, int role) const override
    {
        if (column == 0 && isFileItem(this)) {
            if (role == Qt::DisplayRole)
                return fileNameOf(QTreeWidgetItem::data(column, Qt::EditRole).toString());
            if (role == Qt::ToolTipRole)
                return QTreeWidgetItem::data(column, Qt::EditRole);
        }
        return QTreeWidgetItem::data(column, role);
    }
};

// The tree hands its presses to the window after it has handled them, so the
// window sees the selection the press made. A right press only opens the
// menu: the commands act on what the user selected, not on what lies under
// the pointer.
class GroupTreeWidget : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    std::function<void(Qt::MouseButton)> afterPress;
    std::function<void(const QPoint&, bool)> onContextMenu; // global position, from the mouse

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press on empty space keeps the selection, as a press with the
        // right button does.
        if (event->button() == Qt::RightButton || !itemAt(event->position().toPoint())) {
            event->accept();
            setFocus(Qt::MouseFocusReason);
        } else {
            QTreeWidget::mousePressEvent(event);
        }
        if (afterPress)
            afterPress(event->button());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::RightButton || !itemAt(event->position().toPoint()))
            event->accept();
        else
            QTreeWidget::mouseReleaseEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (onContextMenu)
            onContextMenu(event->globalPos(), event->reason() == QContextMenuEvent::Mouse);
        event->accept();
    }
};

// ---- The pictures of the image list, drawn on an 18-pixel grid ----

using namespace icon;

const QColor kGreen(0x30, 0x98, 0x40);
const QColor kLine(0x90, 0x90, 0x90);

void plus(QPainter& p, qreal cx, qreal cy)
{
    p.setPen(pen(kBlue, 2.2));
    p.drawLine(QPointF(cx - 3, cy), QPointF(cx + 3, cy));
    p.drawLine(QPointF(cx, cy - 3), QPointF(cx, cy + 3));
}

void folder(QPainter& p, bool open)
{
    p.setPen(pen(kFolderEdge));
    p.setBrush(kFolder);
    QPainterPath back;
    back.moveTo(1.5, 4.5);
    back.lineTo(6.5, 4.5);
    back.lineTo(8, 6);
    back.lineTo(15.5, 6);
    back.lineTo(15.5, 15.5);
    back.lineTo(1.5, 15.5);
    back.closeSubpath();
    p.drawPath(back);
    if (open) {
        p.setBrush(kFolder.lighter(115));
        p.drawPolygon(QPolygonF{{1.5, 15.5}, {4.5, 9}, {17.5, 9}, {15.5, 15.5}});
    }
}

void drawImage(QPainter& p, int index)
{
    switch (index) {
    case 0: // a group: two columns of list squares
        for (int col = 0; col < 2; ++col) {
            for (int row = 0; row < 3; ++row) {
                const qreal x = 1.5 + col * 8, y = 2.5 + row * 5;
                p.setPen(pen(kBlue.darker(130)));
                p.setBrush(kBlue);
                p.drawRect(QRectF(x, y, 3, 3));
                p.setPen(pen(kLine));
                p.drawLine(QPointF(x + 5, y + 1.5), QPointF(x + 7, y + 1.5));
            }
        }
        break;
    case 1: // a note pad with a red pen
        page(p, 2.5, 2.5, 10, 13);
        p.setPen(pen(kLine));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(4.5, 6.5 + 2.5 * i), QPointF(10.5, 6.5 + 2.5 * i));
        p.setPen(pen(kInk));
        for (int i = 0; i < 3; ++i)
            p.drawPoint(QPointF(4.5 + 3 * i, 2.5));
        p.setPen(pen(kRed, 2.2));
        p.drawLine(QPointF(9.5, 14.5), QPointF(16, 6));
        p.setPen(pen(kInk));
        p.drawLine(QPointF(9.5, 14.5), QPointF(8.5, 16.5));
        break;
    case 2: // a blue cross
        p.setPen(pen(kBlue, 3));
        p.drawLine(QPointF(4, 4), QPointF(14, 14));
        p.drawLine(QPointF(14, 4), QPointF(4, 14));
        break;
    case 3: // a page with a blue plus
        page(p, 2.5, 1.5, 10, 14);
        plus(p, 13.5, 13.5);
        break;
    case 4: // a folder with a blue plus
        folder(p, false);
        plus(p, 13.5, 4.5);
        break;
    case 5: { // a globe
        p.setPen(pen(kBlue.darker(120)));
        p.setBrush(QColor(0x80, 0xC0, 0xF0));
        const QRectF ball(2.5, 2.5, 13, 13);
        p.drawEllipse(ball);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(6, 2.5, 6, 13));
        p.drawLine(QPointF(2.5, 9), QPointF(15.5, 9));
        p.drawLine(QPointF(9, 2.5), QPointF(9, 15.5));
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(4, 5, 4, 3));
        p.drawEllipse(QRectF(10, 10, 4, 3));
        break;
    }
    case 6: // a blank page
        page(p, 3.5, 1.5, 11, 15);
        break;
    case 7: // a floppy disk
        p.setPen(pen(kInk));
        p.setBrush(kBlue.darker(110));
        p.drawRect(QRectF(2.5, 2.5, 13, 13));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 2.5, 9, 5));
        p.setBrush(QColor(0xC0, 0xC0, 0xC0));
        p.drawRect(QRectF(5.5, 10.5, 7, 5));
        p.setBrush(kInk);
        p.drawRect(QRectF(10, 3.5, 2, 3));
        break;
    case 8: // an open folder
        folder(p, true);
        break;
    case 9: { // a figure leaving through a door
        p.setPen(pen(kInk));
        p.setBrush(QColor(0x9A, 0x6A, 0x3A));
        p.drawRect(QRectF(1.5, 1.5, 8, 15));
        p.setBrush(QColor(0x30, 0x20, 0x10));
        p.drawRect(QRectF(3, 3, 5, 12)); // the open doorway
        p.setPen(pen(kGreen.darker(120), 1.6));
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(10, 2, 3, 3));                 // head
        p.drawLine(QPointF(11.5, 5.5), QPointF(12, 10.5));  // body
        p.drawLine(QPointF(12, 10.5), QPointF(15.5, 15.5)); // front leg
        p.drawLine(QPointF(12, 10.5), QPointF(9.5, 15.5));  // back leg
        p.drawLine(QPointF(11.5, 7), QPointF(15.5, 8.5));   // front arm
        p.drawLine(QPointF(11.5, 7), QPointF(8.5, 9));      // back arm
        break;
    }
    default: break;
    }
}

} // namespace

QIcon GroupWindow::groupImage(int index)
{
    static std::array<QIcon, kImageCount> images;
    if (index < 0 || index >= kImageCount)
        return {};
    QIcon& icon = images[size_t(index)];
    if (icon.isNull()) {
        for (const int scale : {1, 2}) {
            QPixmap pixmap(kImageSize * scale, kImageSize * scale);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            drawImage(painter, index);
            painter.end();
            icon.addPixmap(pixmap);
        }
    }
    return icon;
}

GroupWindowStart GroupWindowStart::read(GroupDocuments& documents, QWidget* errorParent)
{
    GroupWindowStart start;
    const QString extensionFileName = documents.extensionFileName();
    try {
        start.extensionList = decodeExtensionList(loadExtensionList(extensionFileName));
    } catch (const FileError&) {
        // Without the list nothing is previewed; the rest of the window is
        // set up all the same, so that a missing list does not also throw
        // away the user's window place and viewer settings.
        documents.ui().error(errorParent, cannotOpen(extensionFileName));
    }
    // Copies: later changes in the main editor do not reach the viewer.
    start.reserveWords = documents.editor().reserveWordList();
    start.reserveWordColor = documents.editor().reserveWordColor();
    start.defaultEncoding = documents.editor().model().defaultEncoding();
    start.viewer = documents.viewerSettings();
    return start;
}

GroupWindow::GroupWindow(GroupDocuments& documents, QWidget* parent)
    : GroupWindow(documents, GroupWindowStart::read(documents, parent), parent)
{
}

GroupWindow::GroupWindow(GroupDocuments& documents, const GroupWindowStart& start, QWidget* parent)
    : QWidget(parent), programPath(QCoreApplication::applicationFilePath()), m_documents(documents)
{
    setObjectName(QStringLiteral("frmGroup"));
    setWindowTitle(QStringLiteral("ｸﾞﾙｰﾌﾟ管理"));
    setWindowFlags(Qt::Tool);
    // Closing the main window ends the program even while this window is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    createControls();
    restoreSettings(start);
    askBeforeClose(this, [this] { return storeBoundsOnClose(); });
    hide();
}

QToolButton* GroupWindow::addToolButton(const char* name, int image, const QString& hint,
                                        void (GroupWindow::*command)())
{
    auto* button = new QToolButton(toolBar);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(25, 24);
    button->setIconSize(QSize(kImageSize, kImageSize));
    button->setIcon(groupImage(image));
    button->setToolTip(hint);
    connect(button, &QToolButton::clicked, this, command);
    toolBar->addWidget(button);
    return button;
}

QAction* GroupWindow::addMenuItem(const char* name, const QString& caption, void (GroupWindow::*command)())
{
    QAction* item = treeMenu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    connect(item, &QAction::triggered, this, command);
    return item;
}

void GroupWindow::createControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolBarPanel = new QWidget(this);
    toolBarPanel->setObjectName(QStringLiteral("PageScroller1"));
    toolBarPanel->setFixedHeight(30);
    auto* bar = new QHBoxLayout(toolBarPanel);
    bar->setContentsMargins(0, 0, 0, 0);
    toolBar = new QToolBar(toolBarPanel);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setIconSize(QSize(kImageSize, kImageSize));
    bar->addWidget(toolBar);
    tbExit = addToolButton("tbExit", 9, QStringLiteral("ｸﾞﾙｰﾌﾟｴﾃﾞｨｯﾄの終了"), &GroupWindow::closeWindow);
    toolBar->addSeparator();
    tbOpen = addToolButton("tbOpen", 8, QStringLiteral("ｸﾞﾙｰﾌﾟﾌｧｲﾙを開く"), &GroupWindow::openGroupFile);
    tbSave = addToolButton("tbSave", 7, QStringLiteral("ｸﾞﾙｰﾌﾟﾌｧｲﾙを保存"), &GroupWindow::saveGroupFileAs);
    toolBar->addSeparator();
    tbNewGroup = addToolButton("tbNewGroup", 4, QStringLiteral("ｸﾞﾙｰﾌﾟ追加"), &GroupWindow::addGroup);
    tbNewFile = addToolButton("tbNewFile", 3, QStringLiteral("ﾌｧｲﾙ追加"), &GroupWindow::addFiles);
    toolBar->addSeparator();
    tbDelete = addToolButton("tbDelete", 2, QStringLiteral("選択項目の削除"), &GroupWindow::deleteSelectedItem);
    layout->addWidget(toolBarPanel);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    auto header = [](QWidget* parent, const char* name, const QString& text) {
        auto* label = new QLabel(text, parent);
        label->setObjectName(QString::fromLatin1(name));
        label->setFrameStyle(QFrame::Panel | QFrame::Raised);
        label->setContentsMargins(4, 2, 4, 2);
        return label;
    };

    treePanel = new QWidget(splitter);
    treePanel->setObjectName(QStringLiteral("pl1"));
    auto* left = new QVBoxLayout(treePanel);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    treeHeader = header(treePanel, "Label1", QStringLiteral("グループリスト"));
    left->addWidget(treeHeader);
    auto* tree = new GroupTreeWidget(treePanel);
    treeView = tree;
    treeView->setObjectName(QStringLiteral("TreeView"));
    treeView->setColumnCount(1);
    treeView->header()->hide();
    treeView->setIndentation(21);
    treeView->setIconSize(QSize(kImageSize, kImageSize));
    treeView->setSelectionMode(QAbstractItemView::SingleSelection);
    treeView->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeView->setAllColumnsShowFocus(true);
    treeView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // Runs after the press has changed the selection (a right press changes none).
    tree->afterPress = [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            previewSelected();
        else if (button == Qt::RightButton)
            enableTreeMenuItems();
    };
    tree->onContextMenu = [this](const QPoint& pos, bool fromMouse) { showTreeMenu(pos, fromMouse); };
    connect(treeView, &QTreeWidget::currentItemChanged, this, &GroupWindow::singleExpand);
    connect(treeView, &QTreeWidget::itemChanged, this, &GroupWindow::itemTextEdited);
    left->addWidget(treeView, 1);

    viewerPanel = new QWidget(splitter);
    viewerPanel->setObjectName(QStringLiteral("Panel1"));
    auto* right = new QVBoxLayout(viewerPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    viewerHeader = header(viewerPanel, "Label2", QStringLiteral("ファイルビュー"));
    right->addWidget(viewerHeader);

    const QFont fixedFont = designFont(kFixedFontFamily);
    viewer = new Editor(viewerPanel);
    viewer->setObjectName(QStringLiteral("Viewer"));
    viewer->setReadOnly(true);
    viewer->setEditorFont(fixedFont);
    viewer->setRetMark(true);
    viewer->setEofMark(false);
    viewer->setWordWrap(false);
    viewer->setLeftMargin(19);
    viewer->setTopMargin(2);
    viewer->setTabSpaceCount(8);
    viewer->setCaretFree(true);
    viewer->wrapOption().setWrapByte(80);
    viewer->setReserveWordFont(fixedFont);
    viewer->setReserveWordFontColor(palette().color(QPalette::WindowText));
    viewer->setReserveBkColor(palette().color(QPalette::Base));
    viewer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(viewer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { viewerMenu->popup(viewer->mapToGlobal(p)); });
    right->addWidget(viewer, 1);

    splitter->addWidget(treePanel);
    splitter->addWidget(viewerPanel);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({223, kDesignWidth - 223 - 3});

    treeMenu = new QMenu(this);
    treeMenu->setObjectName(QStringLiteral("PopupMenu"));
    mnGOpen = addMenuItem("mnGOpen", QStringLiteral("ｸﾞﾙｰﾌﾟﾌｧｲﾙを開く(&O)..."), &GroupWindow::openGroupFile);
    mnGSave = addMenuItem("mnGSave", QStringLiteral("ｸﾞﾙｰﾌﾟﾌｧｲﾙを保存(&S)..."), &GroupWindow::saveGroupFileAs);
    treeMenu->addSeparator();
    mnNewGroup = addMenuItem("mnNewGroup", QStringLiteral("ｸﾞﾙｰﾌﾟの追加(&A)"), &GroupWindow::addGroup);
    mnNewFile = addMenuItem("mnNewFile", QStringLiteral("ﾌｧｲﾙの追加(&F)..."), &GroupWindow::addFiles);
    treeMenu->addSeparator();
    mnDelFile = addMenuItem("mnDelFile", QStringLiteral("選択項目の削除(&D)"), &GroupWindow::deleteSelectedItem);
    treeMenu->addSeparator();
    mnReName = addMenuItem("mnReName", QStringLiteral("ｸﾞﾙｰﾌﾟ名の変更(&R)"), &GroupWindow::renameSelectedItem);
    treeMenu->addSeparator();
    mnESend = addMenuItem("mnESend", QStringLiteral("編集画面へ送る(&E)"), &GroupWindow::sendSelectedFileToEditor);
    treeMenu->addSeparator();
    mnGClose = addMenuItem("mnGClose", QStringLiteral("ｸﾞﾙｰﾌﾟ管理を閉じる(&X)"), &GroupWindow::closeWindow);

    viewerMenu = new QMenu(this);
    viewerMenu->setObjectName(QStringLiteral("ViewerMenu"));
    connect(viewerMenu, &QMenu::aboutToShow, this, &GroupWindow::updateViewerMenu);
    mnCopy = viewerMenu->addAction(QStringLiteral("コピー(&C)"));
    mnCopy->setObjectName(QStringLiteral("mnCopy"));
    connect(mnCopy, &QAction::triggered, this, &GroupWindow::copyViewerSelection);
    viewerMenu->addSeparator()->setObjectName(QStringLiteral("N4"));
    mnFontSize = viewerMenu->addMenu(QStringLiteral("表示フォントサイズ(&S)"));
    mnFontSize->setObjectName(QStringLiteral("mnFontSize"));
    fontSizeGroup = new QActionGroup(this);
    fontSizeGroup->setExclusive(true);
    for (const char* caption : kFontSizes) {
        QAction* item = mnFontSize->addAction(QString::fromLatin1(caption));
        item->setObjectName(QStringLiteral("mnSize") + QString::fromLatin1(caption));
        item->setCheckable(true);
        fontSizeGroup->addAction(item);
        // Every size, "9" included, is chosen the same way.
        connect(item, &QAction::triggered, this, [this, item] { setViewerFontSize(item); });
    }
    mnRet = viewerMenu->addAction(QStringLiteral("右端で折り返す(&L)"));
    mnRet->setObjectName(QStringLiteral("mnRet"));
    mnRet->setCheckable(true);
    connect(mnRet, &QAction::triggered, this, &GroupWindow::applyViewerWrap);
}

// ---- Creation, opening and closing ----

void GroupWindow::restoreSettings(const GroupWindowStart& start)
{
    resize(kDesignWidth, kDesignHeight);
    move(kDesignLeft, kDesignTop);

    const GroupViewerSettings& option = start.viewer;
    extensionList = start.extensionList;
    viewer->setReserveWordList(start.reserveWords);
    viewer->setReserveWordColor(start.reserveWordColor);
    viewer->model().setDefaultEncoding(start.defaultEncoding);

    move(option.left, option.top);
    resize(option.width, option.height);

    for (QAction* item : fontSizeGroup->actions()) {
        if (item->text().toInt() == option.fontSize) {
            item->setChecked(true);
            break;
        }
    }
}

void GroupWindow::openWindow()
{
    const GroupViewerSettings option = m_documents.viewerSettings();
    QFont font = viewer->font();
    font.setFamily(option.fontName);
    if (option.fontSize > 0)
        font.setPointSize(option.fontSize);
    viewer->setEditorFont(font);
    // The viewer's visible width is known only once the window is laid out.
    show();
    applyWrapWidth();
    raise();
    activateWindow();
}

void GroupWindow::applyWrapWidth()
{
    const GroupViewerSettings option = m_documents.viewerSettings();
    viewer->wrapOption().setWrapByte(option.wrapAtWindow ? viewer->visibleCols() : option.wrapColumn);
}

bool GroupWindow::storeBoundsOnClose()
{
    GroupViewerSettings option = m_documents.viewerSettings();
    option.left = x();
    option.top = y();
    option.height = height();
    option.width = width();
    m_documents.setViewerSettings(option);
    emit closed();
    return true;
}

void GroupWindow::closeWindow()
{
    close();
}

// ---- The tree ----

QString GroupWindow::itemText(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kTextRole).toString() : QString();
}

int GroupWindow::itemImageIndex(const QTreeWidgetItem* item)
{
    return item ? item->data(0, kImageRole).toInt() : -1;
}

QTreeWidgetItem* GroupWindow::newItem(const QString& text, int image) const
{
    auto* item = new GroupTreeItem;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setText(0, text);
    item->setData(0, kTextRole, text);
    setItemImage(item, image);
    return item;
}

void GroupWindow::setItemImage(QTreeWidgetItem* item, int image) const
{
    item->setData(0, kImageRole, image);
    item->setIcon(0, groupImage(image));
}

void GroupWindow::itemTextEdited(QTreeWidgetItem* item)
{
    // Also called for changes the window makes itself (the icon, the stored
    // text); only a new text is an edit. The stored text is kept apart
    // because a path may hold file-name bytes that are not UTF-8, which an
    // edit field would not give back unchanged.
    const QString edited = item->data(0, Qt::EditRole).toString();
    if (edited != itemText(item)) {
        item->setData(0, kTextRole, edited);
        m_modified = true;
    }
}

GroupTree GroupWindow::groupTree() const
{
    GroupTree tree;
    for (QTreeWidgetItemIterator it(treeView); *it; ++it)
        tree.append(levelOf(*it), itemText(*it), itemImageIndex(*it));
    return tree;
}

void GroupWindow::setGroupTree(const GroupTree& tree)
{
    treeView->clear();
    QList<QTreeWidgetItem*> path; // the last item added at each level
    for (const GroupItem& entry : tree.items()) {
        QTreeWidgetItem* item = newItem(entry.text, entry.imageIndex);
        path.resize(entry.level);
        if (entry.level == 0)
            treeView->addTopLevelItem(item);
        else
            path.last()->addChild(item);
        path.append(item);
    }
    m_modified = false;
}

QTreeWidgetItem* GroupWindow::selectedItem() const
{
    const QList<QTreeWidgetItem*> selected = treeView->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void GroupWindow::singleExpand(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    if (!current)
        return;
    // Close every branch beside the path down to the new item, level by level.
    QList<QTreeWidgetItem*> path;
    for (QTreeWidgetItem* p = current; p; p = p->parent())
        path.prepend(p);
    for (QTreeWidgetItem* onPath : path) {
        QTreeWidgetItem* parent = onPath->parent();
        const int count = parent ? parent->childCount() : treeView->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* sibling = parent ? parent->child(i) : treeView->topLevelItem(i);
            if (sibling != onPath && sibling->isExpanded())
                sibling->setExpanded(false);
        }
        onPath->setExpanded(true);
    }
}

void GroupWindow::enableTreeMenuItems()
{
    QTreeWidgetItem* item = selectedItem();
    if (!item) {
        mnNewFile->setEnabled(false);
        mnDelFile->setEnabled(false);
        return;
    }
    const int level = levelOf(item);
    if (level > 1)
        return;
    mnNewFile->setEnabled(true);
    mnDelFile->setEnabled(true);
    mnNewGroup->setEnabled(true);
    mnReName->setEnabled(level == 0);
}

void GroupWindow::showTreeMenu(const QPoint& globalPos, bool fromMouse)
{
    // The menu key has no press of its own to set the items from.
    if (!fromMouse)
        enableTreeMenuItems();
    treeMenu->popup(globalPos);
}

void GroupWindow::previewSelected()
{
    QTreeWidgetItem* item = selectedItem();
    if (!item || levelOf(item) != 1)
        return;
    const QString path = itemText(item);
    // The viewer shows the selected file or nothing: the text of the file
    // selected before would pass for this one's.
    if (!extensionList.contains(fileExtension(path))) {
        viewer->lines().clear();
        return;
    }
    try {
        viewer->lines().loadFromFile(path);
    } catch (const FileError&) {
        viewer->lines().clear();
        m_documents.ui().error(this, cannotOpen(path));
    }
}

// ---- Tree commands ----

MsgAnswer GroupWindow::confirmSaveGroup()
{
    if (!m_modified)
        return MsgAnswer::Yes;
    // Esc and the close box keep the tree: only No throws it away.
    const MsgAnswer answer =
        m_documents.ui().message(this, QStringLiteral("グループリストが保存されていません。保存しますか？"),
                                 MsgKind::Information, MsgButtons::YesNoAbort, MsgAnswer::Yes, MsgAnswer::Abort);
    if (answer == MsgAnswer::Yes && !saveGroup())
        return MsgAnswer::Abort;
    return answer;
}

void GroupWindow::openGroupFile()
{
    const MsgAnswer answer = confirmSaveGroup();
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
        return;
    FileDialogState& dialog = m_documents.groupOpenDialog();
    dialog.filterIndex = 4;
    if (!m_documents.ui().openFile(this, dialog))
        return;
    const QString path = dialog.fileName;
    GroupReadResult result;
    try {
        result = loadGroupFile(path, extensionList);
    } catch (const FileError&) {
        m_documents.ui().error(this, cannotOpen(path));
        return;
    }
    setGroupTree(result.tree);
    // Saving an opened tree most often goes back to its own file: the save
    // dialog proposes it (and asks before replacing it).
    m_documents.groupSaveDialog().fileName = path;
    if (result.error)
        m_documents.ui().error(this, *result.error);
}

void GroupWindow::saveGroupFileAs()
{
    saveGroup();
}

bool GroupWindow::saveGroup()
{
    FileDialogState& dialog = m_documents.groupSaveDialog();
    dialog.filterIndex = 4;
    if (!m_documents.ui().saveFile(this, dialog))
        return false;
    const QString path = dialog.fileName;
    if (QFileInfo::exists(path)) {
        const MsgAnswer answer = m_documents.ui().message(this, overwriteQuestion(path), MsgKind::Information,
                                                          MsgButtons::YesNo, MsgAnswer::Yes, MsgAnswer::No);
        if (answer != MsgAnswer::Yes)
            return false;
    }
    try {
        saveGroupFile(groupTree(), path);
    } catch (const FileError& e) {
        m_documents.ui().error(this, e.message());
        return false;
    }
    m_modified = false;
    return true;
}

void GroupWindow::addGroup()
{
    // Always at the top level: below a group the item would stand among its
    // files, where every command takes it for a file.
    treeView->addTopLevelItem(newItem(QStringLiteral("NewGroup"), GroupIcon));
    m_modified = true;
}

void GroupWindow::addFiles()
{
    QTreeWidgetItem* group = selectedItem();
    FileDialogState& dialog = m_documents.documentOpenDialog();
    dialog.filterIndex = 1;
    dialog.multiSelect = true;
    const bool chosen = m_documents.ui().openFile(this, dialog);
    // The dialog is shared: the main window's own Open stays single.
    dialog.multiSelect = false;
    if (!chosen || !group || levelOf(group) != 0)
        return;
    QStringList paths = dialog.fileNames;
    if (paths.isEmpty() && !dialog.fileName.isEmpty())
        paths.append(dialog.fileName);
    for (const QString& path : paths)
        group->addChild(newItem(path, fileImageIndex(path, extensionList)));
    if (!paths.isEmpty())
        m_modified = true;
    group->setExpanded(true);
    for (int i = 0; i < group->childCount(); ++i)
        group->child(i)->setExpanded(true);
}

void GroupWindow::deleteSelectedItem()
{
    QTreeWidgetItem* item = selectedItem();
    if (!item)
        return;
    // A group goes with all its files; a slip of the key should not do that.
    if (levelOf(item) == 0 && item->childCount() > 0) {
        const QString question = QStringLiteral("グループ %1 と、その中の %2 個のファイルを削除しますか？")
                                     .arg(itemText(item), QString::number(item->childCount()));
        if (m_documents.ui().message(this, question, MsgKind::Information, MsgButtons::YesNo, MsgAnswer::No,
                                     MsgAnswer::No)
            != MsgAnswer::Yes)
            return;
    }
    delete item;
    m_modified = true;
}

void GroupWindow::renameSelectedItem()
{
    if (QTreeWidgetItem* item = selectedItem())
        treeView->editItem(item, 0);
}

// ---- Sending to the editor ----

void GroupWindow::sendSelectedFileToEditor()
{
    QTreeWidgetItem* item = selectedItem();
    if (!item || levelOf(item) != 1)
        return;
    const QString path = itemText(item);
    if (pathKindOf(path) != PathKind::RegularFile)
        return;
    if (m_documents.viewerSettings().sendToNewInstance) {
        // Arguments reach the new instance as Unicode text, which cannot
        // carry a name that is not valid UTF-8: it would open (and could
        // later save) a name with replaced characters.
        if (pathHasRawBytes(path)) {
            m_documents.ui().error(
                this, QStringLiteral("ファイル名 %1 は UTF-8 ではないため、新しい Tagwright に渡せません。").arg(path));
            return;
        }
        // The path is one argument of its own, blanks and all, after "--":
        // a name that begins with "-" is never taken for an option.
        m_documents.ui().startDetached(programPath, {QStringLiteral("--"), path});
        return;
    }
    const MsgAnswer answer = m_documents.confirmSave();
    if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
        return;
    emit documentRequested(path);
}

// ---- The viewer's menu ----

void GroupWindow::setViewerFontSize(QAction* item)
{
    item->setChecked(true);
    bool ok = false;
    int size = item->text().toInt(&ok);
    if (!ok || size <= 0)
        size = 8;
    QFont font = viewer->font();
    font.setPointSize(size);
    viewer->setEditorFont(font);
    GroupViewerSettings settings = m_documents.viewerSettings();
    settings.fontSize = viewer->font().pointSize();
    m_documents.setViewerSettings(settings);
}

void GroupWindow::updateViewerMenu()
{
    mnCopy->setEnabled(viewer->selected());
}

void GroupWindow::copyViewerSelection()
{
    viewer->copyToClipboard();
}

void GroupWindow::applyViewerWrap()
{
    // Wrapping at the width the window last chose, or at the width it has now
    // when that follows the viewer.
    if (mnRet->isChecked())
        applyWrapWidth();
    viewer->setWordWrap(mnRet->isChecked());
}

} // namespace tw
