#pragma once

// The group window: named groups of files in a tree on the left, a read-only
// viewer on the right that previews a clicked file, and sending a file to the
// editor. A modeless tool window, hidden (never destroyed) when closed.
//
// The tree holds its texts as Unicode, the way the screen shows them; a path
// becomes the system's file name (nativePath) only where it reaches the
// system. The tree has a modified state of its own: loading another group
// file and ending the program ask before an edited tree is thrown away.
//
// It is handed what it needs from the document side (GroupDocuments) and
// tells whoever created it what happened: closed() once it has closed, and
// documentRequested(path) when a file is sent to the editor (after the
// editor's unsaved-changes question allowed it).

#include "common/EncodingDetection.h"
#include "common/UiServices.h"
#include "group/GroupDocuments.h"
#include "group/GroupFile.h"

#include <QByteArrayList>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tw {

class Editor;

// What the window takes from the program as the program starts. The window
// itself may be built later, when first opened; an extension list edited or
// a tag table reloaded in between reaches it at the next start, as it would
// have had the window been built at once.
struct GroupWindowStart {
    QStringList extensionList;
    QByteArrayList reserveWords;
    bool reserveWordColor = true;
    FileEncoding defaultEncoding = FileEncoding::ShiftJis;
    GroupViewerSettings viewer;

    // Reads the extension list (a list that cannot be read is reported on
    // `errorParent` and leaves the list empty) and copies the editor's tag
    // words and the viewer settings.
    static GroupWindowStart read(GroupDocuments& documents, QWidget* errorParent);
};

class GroupWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kImageCount = 10;
    static constexpr int kImageSize = 18;
    // Where and how big the window is when the settings cannot place it.
    static constexpr int kDesignLeft = 193;
    static constexpr int kDesignTop = 109;
    static constexpr int kDesignWidth = 578;
    static constexpr int kDesignHeight = 409;

    GroupWindow(GroupDocuments& documents, const GroupWindowStart& start, QWidget* parent = nullptr);
    // Started from what `documents` holds now.
    GroupWindow(GroupDocuments& documents, QWidget* parent = nullptr);

    // The preview-extension list, read once at creation.
    QStringList extensionList;
    // The executable a file is sent to when a new instance is wanted.
    QString programPath;

    // One picture of the image list shared by the tree and the tool bar.
    static QIcon groupImage(int index);

    // An item's stored text and image.
    static QString itemText(const QTreeWidgetItem* item);
    static int itemImageIndex(const QTreeWidgetItem* item);
    // The tree as the group file holds it.
    GroupTree groupTree() const;
    // Replaces the tree's items; the tree is then unmodified.
    void setGroupTree(const GroupTree& tree);

    // Whether the tree changed since it was last loaded or saved (or since
    // the start, when it was empty).
    bool modified() const noexcept { return m_modified; }
    void setModified(bool modified) noexcept { m_modified = modified; }
    // The group tree's own unsaved-changes question, for the main window's
    // close request and for opening another group file: Yes without asking
    // when the tree is unmodified; on Yes the tree is saved, and a save that
    // did not happen (cancelled, declined or failed) answers Abort.
    MsgAnswer confirmSaveGroup();
    // The selected item, or null.
    QTreeWidgetItem* selectedItem() const;

    // Applies the viewer's font and wrap width and shows the window (the
    // main window's "open" command).
    void openWindow();

    // ---- Commands of the tool bar and the menus ----
    // Asks before an edited tree is dropped, then loads a group file.
    void openGroupFile();
    // Saves the tree under a name the user chooses.
    void saveGroupFileAs();
    void addGroup();
    // Adds the chosen files to the selected group.
    void addFiles();
    // A group goes with its files, after a question when it has any.
    void deleteSelectedItem();
    // Starts editing the selected item's name.
    void renameSelectedItem();
    // Opens the selected file in the editor, or in another program instance.
    void sendSelectedFileToEditor();
    void closeWindow();
    // The viewer's menu.
    void setViewerFontSize(QAction* item);
    void updateViewerMenu();
    void copyViewerSelection();
    void applyViewerWrap();

    // ---- Controls, by their names ----
    QWidget* toolBarPanel = nullptr;
    QToolBar* toolBar = nullptr;
    QToolButton* tbExit = nullptr;
    QToolButton* tbOpen = nullptr;
    QToolButton* tbSave = nullptr;
    QToolButton* tbNewGroup = nullptr;
    QToolButton* tbNewFile = nullptr;
    QToolButton* tbDelete = nullptr;
    QSplitter* splitter = nullptr;
    QWidget* treePanel = nullptr;
    QLabel* treeHeader = nullptr;
    QTreeWidget* treeView = nullptr;
    QWidget* viewerPanel = nullptr;
    QLabel* viewerHeader = nullptr;
    Editor* viewer = nullptr;
    QMenu* treeMenu = nullptr;
    QAction* mnGOpen = nullptr;
    QAction* mnGSave = nullptr;
    QAction* mnNewGroup = nullptr;
    QAction* mnNewFile = nullptr;
    QAction* mnDelFile = nullptr;
    QAction* mnReName = nullptr;
    QAction* mnESend = nullptr;
    QAction* mnGClose = nullptr;
    QMenu* viewerMenu = nullptr;
    QAction* mnCopy = nullptr;
    QMenu* mnFontSize = nullptr;
    QActionGroup* fontSizeGroup = nullptr;
    QAction* mnRet = nullptr;

signals:
    void closed();
    void documentRequested(const QString& path);

private:
    void createControls();
    // The design bounds, then what the program started with.
    void restoreSettings(const GroupWindowStart& start);
    // Stores the bounds and says the window closed; closing is always allowed.
    bool storeBoundsOnClose();
    QToolButton* addToolButton(const char* name, int image, const QString& hint, void (GroupWindow::*command)());
    QAction* addMenuItem(const char* name, const QString& caption, void (GroupWindow::*command)());
    QTreeWidgetItem* newItem(const QString& text, int image) const;
    void setItemImage(QTreeWidgetItem* item, int image) const;
    // Selecting an item opens it and closes the branch left behind.
    void singleExpand(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void itemTextEdited(QTreeWidgetItem* item);
    void previewSelected();
    // Saves the tree under a name the user chooses; whether it was written.
    bool saveGroup();
    // The tree menu's items as the selection allows them.
    void enableTreeMenuItems();
    void applyWrapWidth();
    void showTreeMenu(const QPoint& globalPos, bool fromMouse);

    GroupDocuments& m_documents;
    bool m_modified = false;
};

} // namespace tw
