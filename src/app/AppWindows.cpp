#include "app/AppWindows.h"

#include "app/AboutBox.h"
#include "group/GroupWindow.h"
#include "options/OptionsDialog.h"
#include "palette/PaletteWindow.h"
#include "print/PrintProgressDialog.h"
#include "tags/HtmlOptionsDialog.h"
#include "tags/TagListWindow.h"

#include <QGuiApplication>

namespace tw {

namespace {

// The main window's document side as the group window sees it; a Qt child of
// the group window so that it lives as long as the window it serves.
class MainWindowGroupDocuments : public QObject, public GroupDocuments {
public:
    explicit MainWindowGroupDocuments(MainWindow& window) : m_window(window) {}

    UiServices& ui() override { return m_window.ui(); }
    FileDialogState& documentOpenDialog() override { return m_window.openDialog(FileKind::Document); }
    FileDialogState& groupOpenDialog() override { return m_window.openDialog(FileKind::Group); }
    FileDialogState& groupSaveDialog() override { return m_window.saveDialog(FileKind::Group); }
    MsgAnswer confirmSave() override { return m_window.confirmSave(); }
    const Editor& editor() const override { return *m_window.editor(); }
    QString extensionFileName() const override { return m_window.extensionFileToRead(); }
    GroupViewerSettings viewerSettings() const override
    {
        const Options& option = m_window.options();
        GroupViewerSettings settings;
        settings.left = option.viewerLeft;
        settings.top = option.viewerTop;
        settings.width = option.viewerWidth;
        settings.height = option.viewerHeight;
        settings.fontName = option.viewerFontName;
        settings.fontSize = option.viewerFontSize;
        settings.wrapAtWindow = option.viewerWrapsAtWindow;
        settings.wrapColumn = option.viewerWrapColumn;
        settings.sendToNewInstance = option.sendToNewInstance;
        return settings;
    }
    void setViewerSettings(const GroupViewerSettings& settings) override
    {
        // Only what the window itself changes: its bounds and font size.
        Options& option = m_window.options();
        option.viewerLeft = settings.left;
        option.viewerTop = settings.top;
        option.viewerWidth = settings.width;
        option.viewerHeight = settings.height;
        option.viewerFontSize = settings.fontSize;
    }

private:
    MainWindow& m_window;
};

} // namespace

GroupWindow* createGroupWindow(MainWindow& window)
{
    MainWindowGroupDocuments documents(window);
    return createGroupWindow(window, GroupWindowStart::read(documents, &window));
}

GroupWindow* createGroupWindow(MainWindow& window, const GroupWindowStart& start)
{
    auto* documents = new MainWindowGroupDocuments(window);
    auto* group = new GroupWindow(*documents, start, &window);
    documents->setParent(group);
    QObject::connect(group, &GroupWindow::closed, &window, &MainWindow::groupWindowClosed);
    QObject::connect(group, &GroupWindow::documentRequested, &window,
                     [&window](const QString& path) { window.openDocument(path); });
    return group;
}

TagListWindow* createTagList(MainWindow& window)
{
    auto* list = new TagListWindow(window.tagContext(), &window);
    QObject::connect(list, &TagListWindow::closed, &window, &MainWindow::tagListClosed);
    return list;
}

HtmlOptionsDialog* createHtmlDialog(MainWindow& window, QWidget* parent)
{
    auto* dialog = new HtmlOptionsDialog(
        window.tagContext(), [&window] { return window.browserSettings(); }, parent);
    QObject::connect(dialog, &HtmlOptionsDialog::closing, &window, &MainWindow::htmlOptionsClosing);
    return dialog;
}

PaletteWindow* createPalette(MainWindow& window)
{
    // The palette is handed what it uses and says when it has closed; the
    // menus that follow it are the main window's.
    PaletteContext palette;
    palette.ui = &window.ui();
    palette.settingsPath = window.iniFileName();
    palette.clipboard = QGuiApplication::clipboard();
    auto* dialog = new PaletteWindow(palette, &window);
    QObject::connect(dialog, &PaletteWindow::closed, &window, [&window] { window.setPaletteShown(false); });
    return dialog;
}

AppWindows::AppWindows(const AppContext& context)
{
    // The other windows are Qt children of the main window, which ends them.
    mainWindow = std::make_unique<MainWindow>(context);
    MainWindow& window = *mainWindow;
    // The dialogs and tool windows are made when first shown: each reads
    // what it shows from the main window then. The group window's viewer
    // keeps the tag words and the extension list the program started with,
    // so those are read now (a missing list is reported at start-up).
    toolWindows.htmlOptions = std::function([&window] { return createHtmlDialog(window, &window); });
    toolWindows.options = std::function([&window] { return new OptionsDialog(window.optionsContext(), &window); });
    toolWindows.aboutBox = std::function<QDialog*()>([&window] { return new AboutBox(&window); });
    toolWindows.printProgress = std::function([&window] { return new PrintProgressDialog(&window); });
    toolWindows.tagList = std::function([&window] { return createTagList(window); });
    toolWindows.palette = std::function([&window] { return createPalette(window); });
    MainWindowGroupDocuments documents(window);
    const GroupWindowStart groupStart = GroupWindowStart::read(documents, &window);
    toolWindows.group = std::function([&window, groupStart] { return createGroupWindow(window, groupStart); });
    window.setWindows(toolWindows);
}

} // namespace tw
