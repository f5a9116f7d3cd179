#pragma once

// The colour palette: ten slots of HTML colour codes kept in the settings
// file, and a small editor that mixes a colour from red, green and blue or
// takes one of the 16 standard colours. A modeless tool window, hidden (never
// destroyed) when closed.
//
// It belongs to its parent window: it first stands with its top and right
// edges on the parent's, and it refuses to close when its section cannot be
// written only while the parent is open (once the parent has closed the
// program is ending, and a refusal would keep it running with nothing to end
// it from). It tells whoever created it that it closed with closed(); the
// menus that follow it are wired there.

#include "palette/ColorGrid.h"

#include <QByteArray>
#include <QColor>
#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QClipboard;
class QPainter;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace tw {

class UiServices;

// What the palette needs from the program.
struct PaletteContext {
    UiServices* ui = nullptr;        // reports a settings file that cannot be written
    QString settingsPath;            // the settings file; the slots are its Colors section
    QClipboard* clipboard = nullptr; // where a slot's code is copied
};

class PaletteWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSlotCount = 10;
    static constexpr int kNarrowWidth = 184;
    static constexpr int kWideWidth = 375;

    PaletteWindow(const PaletteContext& context, QWidget* parent);

    // Which of the two widths is in use.
    bool expanded = false;

    // A slot's code, slots counted from 1, exactly as stored.
    QByteArray code(int slot) const;
    // The grid's current row as a slot number (1 at start).
    int selectedSlot() const;
    // The colour the preview shape is filled with.
    QColor previewColor() const { return m_preview; }

    // Paints a slot's swatch over the grid's cell; rows count slots from 1.
    void paintSwatch(QPainter& painter, int column, int row, const QRect& rect);

    // ---- Controls, by their names ----
    QTableWidget* slotGrid = nullptr;
    QPushButton* closeButton = nullptr;
    QToolButton* btnSetting = nullptr;
    QLabel* redLabel = nullptr;
    QLabel* greenLabel = nullptr;
    QLabel* blueLabel = nullptr;
    QSpinBox* spnR = nullptr;
    QSpinBox* spnG = nullptr;
    QSpinBox* spnB = nullptr;
    QFrame* previewFrame = nullptr;
    QWidget* spColor = nullptr;
    QPushButton* btnSet = nullptr;
    tw::ColorGrid* colorGrid = nullptr;
    QMenu* slotMenu = nullptr;
    QAction* mnCopy = nullptr;

signals:
    // The palette closed, its slots written.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    // The narrow width, the place and the slots kept in the settings file.
    void restoreSettings();
    // Writes the section; false (after telling the user) when the settings
    // file cannot be written while the parent is open, and then the window
    // stays open.
    bool saveSlotsOnClose();

    // ---- What the controls do ----
    // Shows or hides the colour editor beside the slots.
    void toggleColorEditor();
    // The preview follows each component as it is typed.
    void updateRedFromSpin();
    void updateGreenFromSpin();
    void updateBlueFromSpin();
    // The spin edits take the colour chosen on the grid.
    void takeGridColor();
    // The selected slot takes the preview's colour.
    void storePreviewInSlot();
    void copySlotCode();

    void setCode(int slot, const QByteArray& code);
    void setPreview(const QColor& colour);
    // Throws FileError when the file cannot be written.
    void writeSection();

    PaletteContext m_context;
    // The component values as the spin edits last reported them; the preview
    // is made from these, not from what the edits show.
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    QColor m_preview = Qt::white;
    std::array<QByteArray, kSlotCount> m_codes;
};

} // namespace tw
