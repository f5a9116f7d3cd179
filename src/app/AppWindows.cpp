#include "app/AppWindows.h"

#include "app/AboutBox.h"
#include "group/GroupWindow.h"
#include "options/OptionsDialog.h"
#include "print/PrintProgressDialog.h"
#include "palette/PaletteWindow.h"
#include "tags/HtmlOptionsDialog.h"
#include "tags/TagListWindow.h"

#include <QGuiApplication>

namespace tw {

namespace {

// The main window's document side as the group window sees it; a Qt child of
// the group window so that it lives as long as the window it serves.
class MainWindowGroupDocuments : public QObject, public GroupDocuments {
public:
    explicit MainWindowGroupDocuments(MainWindow& form) : m_form(form) {}

    UiServices& ui() override { return m_form.ui(); }
    FileDialogState& documentOpenDialog() override { return m_form.openDialog(FileKind::Document); }
    FileDialogState& groupOpenDialog() override { return m_form.openDialog(FileKind::Group); }
    FileDialogState& groupSaveDialog() override { return m_form.saveDialog(FileKind::Group); }
    MsgAnswer confirmSave() override { return m_form.confirmSave(); }
    const Editor& editor() const override { return *m_form.editor; }
    QString extensionFileName() const override { return m_form.extensionFileName; }
    GroupViewerSettings viewerSettings() const override
    {
        const Options& option = m_form.option;
        GroupViewerSettings settings;
        settings.left = option.viewerLeft;
        settings.top = option.viewerTop;
        settings.width = option.viewerWidth;
        settings.height = option.viewerHeight;
        settings.fontName = option.viewerFontName;
        settings.fontSize = option.viewerFontSize;
        settings.wrapAtWindow = option.leftReturn;
        settings.maxCol = option.maxCol;
        settings.sendToNewInstance = option.newTagwright;
        return settings;
    }
    void setViewerSettings(const GroupViewerSettings& settings) override
    {
        // Only what the window itself changes: its bounds and font size.
        Options& option = m_form.option;
        option.viewerLeft = settings.left;
        option.viewerTop = settings.top;
        option.viewerWidth = settings.width;
        option.viewerHeight = settings.height;
        option.viewerFontSize = settings.fontSize;
    }

private:
    MainWindow& m_form;
};

} // namespace

GroupWindow* createGroupWindow(MainWindow& form)
{
    auto* documents = new MainWindowGroupDocuments(form);
    auto* group = new GroupWindow(*documents, &form);
    documents->setParent(group);
    MainWindow* window = &form;
    QObject::connect(group, &GroupWindow::closed, window, [window] {
        window->mnWGroup->setEnabled(false);
        window->mainMenuChange();
    });
    QObject::connect(group, &GroupWindow::documentRequested, window,
                     [window](const QString& path) { window->openDocument(path); });
    form.frmGroup = group;
    return group;
}

OptionsContext optionsContextOf(MainWindow& form)
{
    OptionsContext options;
    options.ui = &form.ui();
    options.editor = form.editor;
    options.option = &form.option;
    options.printFont = &form.printFont;
    options.printFontColor = &form.printFontColor;
    options.extensionFileName = form.extensionFileName;
    return options;
}

TagListWindow* createTagList(MainWindow& form)
{
    auto* list = new TagListWindow(form.tagContext(), &form);
    QObject::connect(list, &TagListWindow::closed, &form, [&form] { form.tagListClosed(); });
    return list;
}

HtmlOptionsDialog* createHtmlDialog(MainWindow& form, QWidget* parent)
{
    auto* dialog = new HtmlOptionsDialog(form.tagContext(), [&form] { return form.browserSettings(); }, parent);
    QObject::connect(dialog, &HtmlOptionsDialog::closing, &form, [&form] { form.htmlDialogClosing(); });
    return dialog;
}

AppWindows::AppWindows(const AppContext& context)
{
    // The other windows are Qt children of the main window, which ends them.
    form1 = std::make_unique<MainWindow>(context);
    form1->dlgHtml = createHtmlDialog(*form1, form1.get());
    form1->dlgOption = new OptionsDialog(optionsContextOf(*form1), form1.get());
    form2 = std::make_unique<AboutBox>(form1.get());
    form1->aboutBox = form2.get();
    form1->frmPrint = new PrintProgressDialog(form1.get());
    form1->frmTagList = createTagList(*form1);
    // The palette is handed what it uses and says when it has closed; the
    // menus that follow it are the main window's.
    MainWindow* form = form1.get();
    PaletteContext palette;
    palette.ui = &form->ui();
    palette.settingsPath = form->iniFileName;
    palette.clipboard = QGuiApplication::clipboard();
    form->dlgColor = new PaletteWindow(palette, form);
    QObject::connect(form->dlgColor, &PaletteWindow::closed, form, [form] { form->setPaletteShown(false); });
    createGroupWindow(*form);
}

AppWindows::~AppWindows()
{
    // The About box is a child of the main window; let the window own it.
    form2.release();
}

} // namespace tw
