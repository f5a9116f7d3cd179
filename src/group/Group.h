#pragma once

// The group window: named groups of files in a tree on the left, a read-only
// viewer on the right that previews a clicked file, and sending a file to the
// editor. A modeless tool window, hidden (never destroyed) when closed.
//
// The tree holds the system's file-name bytes of every text (group names
// included), so a group file saves back exactly what it loaded; the screen
// shows them decoded.

#include "group/GroupFile.h"

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QPoint>
#include <QString>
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

class TEditor;
class TForm1;

class TfrmGroup : public QWidget {
    Q_OBJECT

public:
    static constexpr int kImageCount = 10;
    static constexpr int kImageSize = 18;
    // Where and how big the window is when the settings cannot place it.
    static constexpr int kDesignLeft = 193;
    static constexpr int kDesignTop = 109;
    static constexpr int kDesignWidth = 578;
    static constexpr int kDesignHeight = 409;

    explicit TfrmGroup(TForm1& form, QWidget* parent = nullptr);

    // The preview-extension list, read once at creation.
    QList<QByteArray> ExtensionList;
    // The executable a file is sent to when a new instance is wanted.
    QString ProgramPath;

    // One picture of the image list shared by the tree and the tool bar.
    static QIcon GroupImage(int index);

    // An item's stored text (file-name bytes) and image.
    static QByteArray ItemText(const QTreeWidgetItem* item);
    static int ItemImageIndex(const QTreeWidgetItem* item);
    // The tree as the group file holds it.
    TGroupTree GroupTree() const;
    // Replaces the tree's items.
    void SetGroupTree(const TGroupTree& tree);
    // The selected item, or null.
    QTreeWidgetItem* SelectedItem() const;

    // Applies the viewer's font and wrap width and shows the window (the
    // main window's "open" command).
    void OpenWindow();

    // ---- Handlers ----
    void FormCreate();
    // Stores the bounds and resets the Window menu; closing is always allowed.
    bool FormCloseQuery();
    void mnGOpenClick();
    void mnGSaveClick();
    void mnNewGroupClick();
    void mnNewFileClick();
    void mnDelFileClick();
    void mnReNameClick();
    void mnESendClick();
    void mnGCloseClick();
    // Runs after the press has changed the selection (a right press changes none).
    void TreeViewMouseDown(Qt::MouseButton button, const QPoint& pos);
    void SizeClick(QAction* item);
    void ViewerMenuPopup();
    void mnCopyClick();
    void mnRetClick();

    // ---- Controls, by their names ----
    QWidget* PageScroller1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* tbExit = nullptr;
    QToolButton* tbOpen = nullptr;
    QToolButton* tbSave = nullptr;
    QToolButton* tbNewGroup = nullptr;
    QToolButton* tbNewFile = nullptr;
    QToolButton* tbDelete = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* pl1 = nullptr;
    QLabel* Label1 = nullptr;
    QTreeWidget* TreeView = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label2 = nullptr;
    TEditor* Viewer = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* mnGOpen = nullptr;
    QAction* mnGSave = nullptr;
    QAction* mnNewGroup = nullptr;
    QAction* mnNewFile = nullptr;
    QAction* mnDelFile = nullptr;
    QAction* mnReName = nullptr;
    QAction* mnESend = nullptr;
    QAction* mnGClose = nullptr;
    QMenu* ViewerMenu = nullptr;
    QAction* mnCopy = nullptr;
    QMenu* mnFontSize = nullptr;
    QActionGroup* FontSizeGroup = nullptr;
    QAction* mnRet = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    QToolButton* addToolButton(const char* name, int image, const QString& hint, void (TfrmGroup::*handler)());
    QAction* addPopupItem(const char* name, const QString& caption, void (TfrmGroup::*handler)());
    QTreeWidgetItem* newItem(const QByteArray& text, int image) const;
    void setItemImage(QTreeWidgetItem* item, int image) const;
    // Selecting an item opens it and closes the branch left behind.
    void singleExpand(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void itemTextEdited(QTreeWidgetItem* item);
    void previewSelected();
    void applyWrapWidth();
    void TreeViewContextMenu(const QPoint& globalPos, bool fromMouse);

    TForm1& m_form;
};

} // namespace tw
