// The main window's option commands.

#include "app/MainWindow.h"

#include "options/OptionsDialog.h"

namespace tw {

OptionsContext MainWindow::optionsContext()
{
    OptionsContext options;
    options.ui = &ui();
    options.editor = m_editor;
    options.option = &m_options;
    options.printFont = &m_printFont;
    options.printFontColor = &m_printFontColor;
    options.extensionFileName = m_extensionFileName;
    // The lambda keeps this window's pointer, so the context must not be used after the window is
    // gone.
    options.extensionFileToRead = [this] { return extensionFileToRead(); };
    return options;
}

void MainWindow::editOptions()
{
    if (!m_windows.options)
        return;
    // loadValues runs before each exec and applyValues only after OK, so a cancelled dialog skips
    // the applying.
    m_windows.options->loadValues();
    if (m_windows.options->exec() == QDialog::Accepted)
        m_windows.options->applyValues();
}

} // namespace tw
