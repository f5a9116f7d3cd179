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
    FileDialogState& documentOpenDialog() override { return m_form.OpenDialog(FileKind::Document); }
    FileDialogState& groupOpenDialog() override { return m_form.OpenDialog(FileKind::Group); }
    FileDialogState& groupSaveDialog() override { return m_form.SaveDialog(FileKind::Group); }
    MsgAnswer confirmSave() override { return m_form.ConfirmSave(); }
    const TEditor& editor() const override { return *m_form.Editor; }
    QString extensionFileName() const override { return m_form.ExtensionFileName; }
    GroupViewerSettings viewerSettings() const override
    {
        const TOption& option = m_form.Option;
        GroupViewerSettings settings;
        settings.left = option.ViewerLeft;
        settings.top = option.ViewerTop;
        settings.width = option.ViewerWidth;
        settings.height = option.ViewerHeight;
        settings.fontName = option.ViewerFontName;
        settings.fontSize = option.ViewerFontSize;
        settings.wrapAtWindow = option.LeftReturn;
        settings.maxCol = option.MaxCol;
        settings.sendToNewInstance = option.NewTagwright;
        return settings;
    }
    void setViewerSettings(const GroupViewerSettings& settings) override
    {
        // Only what the window itself changes: its bounds and font size.
        TOption& option = m_form.Option;
        option.ViewerLeft = settings.left;
        option.ViewerTop = settings.top;
        option.ViewerWidth = settings.width;
        option.ViewerHeight = settings.height;
        option.ViewerFontSize = settings.fontSize;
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
        window->MainMenuChange();
    });
    QObject::connect(group, &TfrmGroup::documentRequested, window,
                     [window](const QString& path) { window->OpenDocument(path); });
    form.frmGroup = group;
    return group;
}

OptionsContext optionsContextOf(TForm1& form)
{
    OptionsContext options;
    options.ui = &form.ui();
    options.editor = form.Editor;
    options.option = &form.Option;
    options.printFont = &form.PrintFont;
    options.printFontColor = &form.PrintFontColor;
    options.extensionFileName = form.ExtensionFileName;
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
    Form1 = std::make_unique<TForm1>(context);
    Form1->dlgHtml = createHtmlDialog(*Form1, Form1.get());
    Form1->dlgOption = new TdlgOption(optionsContextOf(*Form1), Form1.get());
    Form2 = std::make_unique<TForm2>(Form1.get());
    Form1->AboutBox = Form2.get();
    Form1->frmPrint = new TfrmPrint(Form1.get());
    Form1->frmTagList = createTagList(*Form1);
    // The palette is handed what it uses and says when it has closed; the
    // menus that follow it are the main window's.
    TForm1* form = Form1.get();
    PaletteContext palette;
    palette.ui = &form->ui();
    palette.settingsPath = form->IniFileName;
    palette.clipboard = QGuiApplication::clipboard();
    form->dlgColor = new TdlgColor(palette, form);
    QObject::connect(form->dlgColor, &TdlgColor::closed, form, [form] { form->setPaletteShown(false); });
    createGroupWindow(*form);
}

AppWindows::~AppWindows()
{
    // The About box is a child of the main window; let the window own it.
    Form2.release();
}

} // namespace tw
