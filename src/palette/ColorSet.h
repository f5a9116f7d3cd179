#pragma once

// The colour palette: ten slots of HTML colour codes kept in the settings
// file, and a small editor that mixes a colour from red, green and blue or
// takes one of the 16 standard colours. A modeless tool window, hidden (never
// destroyed) when closed.

#include "palette/ColorGrid.h"

#include <QByteArray>
#include <QColor>
#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QPainter;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace tw {

class TForm1;

class TdlgColor : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSlotCount = 10;
    static constexpr int kNarrowWidth = 184;
    static constexpr int kWideWidth = 375;

    explicit TdlgColor(TForm1& form, QWidget* parent = nullptr);

    // Which of the two widths is in use.
    bool Expanded = false;

    // A slot's code, slots counted from 1, exactly as stored.
    QByteArray Code(int slot) const;
    // The grid's current row as a slot number (1 at start).
    int SelectedSlot() const;
    // The colour the preview shape is filled with.
    QColor PreviewColor() const { return m_preview; }

    // ---- Handlers ----
    void FormCreate();
    void btnSettingClick();
    void spnRChange();
    void spnGChange();
    void spnBChange();
    void ColorGridChange();
    void btnSetClick();
    void mnCopyClick();
    // Writes the section; false (after telling the user) when the settings
    // file cannot be written while the main window is open, and then the
    // window stays open.
    bool FormCloseQuery();
    void DrawGridDrawCell(QPainter& painter, int column, int row, const QRect& rect);

    // ---- Controls, by their names ----
    QTableWidget* DrawGrid = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QToolButton* btnSetting = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QSpinBox* spnR = nullptr;
    QSpinBox* spnG = nullptr;
    QSpinBox* spnB = nullptr;
    QFrame* Bevel1 = nullptr;
    QWidget* spColor = nullptr;
    QPushButton* btnSet = nullptr;
    tw::ColorGrid* ColorGrid = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* mnCopy = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void setCode(int slot, const QByteArray& code);
    void setPreview(const QColor& colour);
    QString settingsPath() const;
    // Throws FileError when the file cannot be written.
    void writeSection();

    TForm1& m_form;
    // The component values as the spin edits last reported them; the preview
    // is made from these, not from what the edits show.
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    QColor m_preview = Qt::white;
    std::array<QByteArray, kSlotCount> m_codes;
};

} // namespace tw
