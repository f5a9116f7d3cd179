#include "app/AppWindows.h"

#include "app/AboutBox.h"
#include "group/Group.h"
#include "options/OptionSet.h"
#include "print/Print.h"
#include "palette/ColorSet.h"
#include "tags/HtmlTag.h"
#include "tags/TagList.h"

#include <QGuiApplication>

namespace tw {

namespace {

// The main window's document side as the group window sees it; a Qt child of
// the group window so that it lives as long as the window it serves.
class MainWindowGroupDocuments : public QObject, public GroupDocuments {
public:
    explicit MainWindowGroupDocuments(TForm1& form) : m_form(form) {}

    UiServices& ui() override { return m_form.ui(); }
    FileDialogState& documentOpenDialog() override { return m_form.openDialog(FileKind::Document); }
    FileDialogState& groupOpenDialog() override { return m_form.openDialog(FileKind::Group); }
    FileDialogState& groupSaveDialog() override { return m_form.saveDialog(FileKind::Group); }
    MsgAnswer confirmSave() override { return m_form.confirmSave(); }
    const TEditor& editor() const override { return *m_form.editor; }
    QString extensionFileName() const override { return m_form.extensionFileName; }
    GroupViewerSettings viewerSettings() const override
    {
        const TOption& option = m_form.option;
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
        TOption& option = m_form.option;
        option.viewerLeft = settings.left;
        option.viewerTop = settings.top;
        option.viewerWidth = settings.width;
        option.viewerHeight = settings.height;
        option.viewerFontSize = settings.fontSize;
    }

private:
    TForm1& m_form;
};

} // namespace

TfrmGroup* createGroupWindow(TForm1& form)
{
    auto* documents = new MainWindowGroupDocuments(form);
    auto* group = new TfrmGroup(*documents, &form);
    documents->setParent(group);
    TForm1* window = &form;
    QObject::connect(group, &TfrmGroup::closed, window, [window] {
        window->mnWGroup->setEnabled(false);
        window->mainMenuChange();
    });
    QObject::connect(group, &TfrmGroup::documentRequested, window,
                     [window](const QString& path) { window->openDocument(path); });
    form.frmGroup = group;
    return group;
}

OptionsContext optionsContextOf(TForm1& form)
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

TfrmTagList* createTagList(TForm1& form)
{
    auto* list = new TfrmTagList(form.tagContext(), &form);
    QObject::connect(list, &TfrmTagList::closed, &form, [&form] { form.tagListClosed(); });
    return list;
}

TdlgHtml* createHtmlDialog(TForm1& form, QWidget* parent)
{
    auto* dialog = new TdlgHtml(form.tagContext(), [&form] { return form.browserSettings(); }, parent);
    QObject::connect(dialog, &TdlgHtml::closing, &form, [&form] { form.htmlDialogClosing(); });
    return dialog;
}

AppWindows::AppWindows(const AppContext& context)
{
    // The other windows are Qt children of the main window, which ends them.
    form1 = std::make_unique<TForm1>(context);
    form1->dlgHtml = createHtmlDialog(*form1, form1.get());
    form1->dlgOption = new TdlgOption(optionsContextOf(*form1), form1.get());
    form2 = std::make_unique<TForm2>(form1.get());
    form1->aboutBox = form2.get();
    form1->frmPrint = new TfrmPrint(form1.get());
    form1->frmTagList = createTagList(*form1);
    // The palette is handed what it uses and says when it has closed; the
    // menus that follow it are the main window's.
    TForm1* form = form1.get();
    PaletteContext palette;
    palette.ui = &form->ui();
    palette.settingsPath = form->iniFileName;
    palette.clipboard = QGuiApplication::clipboard();
    form->dlgColor = new TdlgColor(palette, form);
    QObject::connect(form->dlgColor, &TdlgColor::closed, form, [form] { form->setPaletteShown(false); });
    createGroupWindow(*form);
}

AppWindows::~AppWindows()
{
    // The About box is a child of the main window; let the window own it.
    form2.release();
}

} // namespace tw
