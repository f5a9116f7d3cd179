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
    Form1->dlgOption = new TdlgOption(*Form1, Form1.get());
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
    Form1->frmGroup = new TfrmGroup(*Form1, Form1.get());
}

AppWindows::~AppWindows()
{
    // The About box is a child of the main window; let the window own it.
    Form2.release();
}

} // namespace tw
