// The main window's HTML options command and browser view.

#include "app/MainWindow.h"

#include "editor/Editor.h"
#include "tags/HtmlOptionsDialog.h"
#include "tags/TagListWindow.h"

#include <QFileInfo>
#include <QProcess>

namespace tw {

void MainWindow::mnHtmlSetClick()
{
    // The dialog changes the table the tag list shows.
    if (frmTagList && frmTagList->isVisible())
        frmTagList->close();
    if (!dlgHtml)
        return;
    if (dlgHtml->exec() != QDialog::Accepted)
        return;
    const HtmlOptions chosen = dlgHtml->values();
    option.webB = chosen.browser.command;
    option.webSave = chosen.browser.saveFirst;
    tagFileName = chosen.tagFileName;
    editor->setReserveWordFont(chosen.tagWordFont);
    editor->setReserveWordFontColor(chosen.tagWordColor);
    editor->viewport()->update();
}

BrowserSettings MainWindow::browserSettings() const
{
    return {browserCommand(), saveBeforeBrowse()};
}

void MainWindow::mnWebClick()
{
    if (option.webB.isEmpty())
        return;
    // No shell: the document's path arrives as one argument whatever it holds.
    QString program;
    QStringList arguments;
    if (QFileInfo(option.webB).isFile()) {
        program = option.webB; // a path with blanks in it
    } else {
        arguments = QProcess::splitCommand(option.webB);
        if (arguments.isEmpty())
            return; // blanks only: no browser to show anything in, so no save either
        program = arguments.takeFirst();
    }
    // The browser is to show what was just saved; a save that did not happen
    // would show an older file, or none.
    if (option.webSave && !mnSaveClick())
        return;
    // The browser does not share our working folder.
    arguments.append(QFileInfo(fileName).absoluteFilePath());
    // A browser that does not start shows nothing.
    ui().startDetached(program, arguments);
}

} // namespace tw
