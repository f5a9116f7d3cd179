// The main window's colour palette commands.

#include "app/MainWindow.h"
#include "palette/PaletteWindow.h"
#include "ui/WindowKit.h"

#include <QAction>

namespace tw {

void MainWindow::setPaletteShown(bool shown)
{
    m_paletteSwitch->setChecked(shown);
    m_paletteWindowItem->setEnabled(shown);
    updateWindowMenu();
}

void MainWindow::togglePalette()
{
    if (!m_windows.palette)
        return;
    if (m_paletteSwitch->isChecked()) {
        // The menu follows the palette's closed(); a palette whose section
        // cannot be written stays open, and the menu goes on saying so.
        m_windows.palette->close();
        return;
    }
    setPaletteShown(true);
    m_windows.palette->show();
}

void MainWindow::bringPaletteToFront()
{
    if (!m_windows.palette)
        return;
    showInFront(m_windows.palette);
}

} // namespace tw
