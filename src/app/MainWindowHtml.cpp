// The main window's HTML options command and browser view.

#include "app/MainWindow.h"

#include "editor/Editor.h"
#include "tags/HtmlOptionsDialog.h"
#include "tags/TagListWindow.h"

#include <QFileInfo>
#include <QProcess>

namespace tw {

void MainWindow::editHtmlOptions()
{
    // The dialog changes the table the tag list shows.
    if (TagListWindow* tagList = m_windows.tagList.existing(); tagList && tagList->isVisible())
        tagList->close();
    if (!m_windows.htmlOptions)
        return;
    if (m_windows.htmlOptions->exec() != QDialog::Accepted)
        return;
    const HtmlOptions chosen = m_windows.htmlOptions->values();
    m_options.browserCommand = chosen.browser.command;
    m_options.saveBeforeBrowse = chosen.browser.saveFirst;
    m_tagFileName = chosen.tagFileName;
    m_editor->setReserveWordFont(chosen.tagWordFont);
    m_editor->setReserveWordFontColor(chosen.tagWordColor);
    m_editor->viewport()->update();
}

BrowserSettings MainWindow::browserSettings() const
{
    return {browserCommand(), saveBeforeBrowse()};
}

void MainWindow::viewInBrowser()
{
    // No shell: the document's path arrives as one argument whatever it holds.
    QString program;
    QStringList arguments;
    if (QFileInfo(m_options.browserCommand).isFile()) {
        program = m_options.browserCommand; // a path with blanks in it
    } else {
        arguments = QProcess::splitCommand(m_options.browserCommand);
        // No browser set (blanks count as none): the desktop's default one.
        program = arguments.isEmpty() ? QStringLiteral("xdg-open") : arguments.takeFirst();
    }
    // The browser is to show what was just saved; a save that did not happen
    // would show an older file, or none.
    if (m_options.saveBeforeBrowse && !save())
        return;
    // The browser does not share our working folder.
    arguments.append(QFileInfo(m_fileName).absoluteFilePath());
    // A browser that does not start shows nothing.
    ui().startDetached(program, arguments);
}

} // namespace tw
