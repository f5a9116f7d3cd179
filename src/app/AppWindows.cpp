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

AppWindows::AppWindows(const AppContext& context)
{
    // The other windows are Qt children of the main window, which ends them.
    Form1 = std::make_unique<TForm1>(context);
    Form1->dlgHtml = new TdlgHtml(*Form1, Form1.get());
    Form1->dlgOption = new TdlgOption(optionsContextOf(*Form1), Form1.get());
    Form2 = std::make_unique<TForm2>(Form1.get());
    Form1->AboutBox = Form2.get();
    Form1->frmPrint = new TfrmPrint(Form1.get());
    Form1->frmTagList = new TfrmTagList(*Form1, Form1.get());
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
