#include "palette/PaletteWindow.h"

#include "common/FileErrors.h"
#include "common/IniFile.h"
#include "common/ShiftJis.h"
#include "common/UiServices.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QClipboard>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace tw {

namespace {

constexpr int kHeight = 186;
const char kSection[] = "Colors";

// The width a push button needs to show its icon and caption whole, with
// the margin and frame the style gives a button's label.
int buttonWidthFor(const QPushButton* button)
{
    const QStyle* style = button->style();
    int width = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    return width + style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button)
        + 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
}

QByteArray slotKey(int slot)
{
    return "Color" + QByteArray::number(slot);
}

// A spin edit that lets any number be typed, as the preview follows the text
// while it is typed; the value is brought into range when the edit is left.
class SpinEdit : public QSpinBox {
public:
    explicit SpinEdit(QWidget* parent) : QSpinBox(parent)
    {
        setRange(0, 255);
        setValue(0);
    }

    QLineEdit* edit() const { return lineEdit(); }

protected:
    QValidator::State validate(QString& input, int&) const override
    {
        if (input.isEmpty())
            return QValidator::Intermediate;
        for (const QChar c : input) {
            if (c < u'0' || c > u'9')
                return QValidator::Invalid;
        }
        // More than three digits is out of range or needs its zeros dropped,
        // and a run too long for an int would read as 0.
        return input.size() <= 3 && input.toInt() <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
    }

    void fixup(QString& input) const override { input = QString::number(clampedSpinText(input)); }
};

// Paints a slot's swatch after the grid has drawn the cell.
class SwatchDelegate : public QStyledItemDelegate {
public:
    explicit SwatchDelegate(PaletteWindow* window) : QStyledItemDelegate(window), m_window(window) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        m_window->paintSwatch(*painter, index.column(), index.row() + 1, option.rect);
    }

private:
    PaletteWindow* m_window;
};

} // namespace

PaletteWindow::PaletteWindow(const PaletteContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("dlgColor"));
    setWindowTitle(QStringLiteral("色パレット"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing the main window ends the program even while the palette is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    createControls();
    restoreSettings();
    askBeforeClose(this, [this] {
        if (!saveSlotsOnClose())
            return false;
        emit closed();
        return true;
    });
    hide();
}

void PaletteWindow::createControls()
{
    slotGrid = new QTableWidget(kSlotCount, 2, this);
    slotGrid->setObjectName(QStringLiteral("DrawGrid"));
    slotGrid->setGeometry(2, 2, 173, 149);
    const QFont gridFont = designFont(QStringLiteral("ＭＳ ゴシック"), 11);
    slotGrid->setFont(gridFont);
    slotGrid->horizontalHeader()->setFont(gridFont);
    slotGrid->verticalHeader()->hide();
    slotGrid->verticalHeader()->setMinimumSectionSize(1);
    slotGrid->verticalHeader()->setDefaultSectionSize(12);
    slotGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    slotGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    slotGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    slotGrid->horizontalHeader()->setSectionsClickable(false);
    slotGrid->horizontalHeader()->setHighlightSections(false);
    slotGrid->horizontalHeader()->setFixedHeight(14);
    slotGrid->setShowGrid(true);
    slotGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    slotGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    slotGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    slotGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    slotGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    slotGrid->setWordWrap(false);
    slotGrid->setToolTip(QStringLiteral("右ｸﾘｯｸでｻﾌﾞﾒﾆｭｰ表示"));
    slotGrid->setItemDelegate(new SwatchDelegate(this));
    for (int row = 0; row < kSlotCount; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            slotGrid->setItem(row, column, item);
        }
    }
    slotGrid->setCurrentCell(0, 1);
    // A right click only opens the menu: the copy must take the row the user
    // selected, not the one under the pointer.
    slotGrid->viewport()->installEventFilter(this);
    slotGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(slotGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { slotMenu->popup(slotGrid->viewport()->mapToGlobal(p)); });

    slotMenu = new QMenu(this);
    slotMenu->setObjectName(QStringLiteral("PopupMenu"));
    mnCopy = slotMenu->addAction(QStringLiteral("色RGB値ｺﾋﾟｰ"));
    mnCopy->setObjectName(QStringLiteral("mnCopy"));
    connect(mnCopy, &QAction::triggered, this, &PaletteWindow::copySlotCode);

    closeButton =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("閉じる(&C)"), this);
    closeButton->setObjectName(QStringLiteral("BitBtn1"));
    closeButton->setGeometry(50, 156, std::max(75, buttonWidthFor(closeButton)), 25);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    btnSetting = new QToolButton(this);
    btnSetting->setObjectName(QStringLiteral("btnSetting"));
    btnSetting->setAutoRaise(true);
    btnSetting->setGeometry(148, 158, 23, 22);
    btnSetting->setToolTip(QStringLiteral("色設定"));
    connect(btnSetting, &QToolButton::clicked, this, &PaletteWindow::toggleColorEditor);

    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    redLabel = label("Label1", QStringLiteral("Red"));
    greenLabel = label("Label2", QStringLiteral("Green"));
    blueLabel = label("Label3", QStringLiteral("Blue"));
    // The labels have 34 pixels before the spin edits. When a caption needs
    // more, all three start further left, into the gap the narrow form hides.
    int labelWidth = 34;
    for (const QLabel* l : {redLabel, greenLabel, blueLabel})
        labelWidth = std::max(labelWidth, l->sizeHint().width());
    const int labelLeft = std::max(kNarrowWidth, 190 - (labelWidth - 34));
    redLabel->setGeometry(labelLeft, 16, labelWidth, 13);
    greenLabel->setGeometry(labelLeft, 40, labelWidth, 13);
    blueLabel->setGeometry(labelLeft, 68, labelWidth, 13);

    auto spin = [this](const char* name, int top, void (PaletteWindow::*update)()) {
        auto* s = new SpinEdit(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setGeometry(224, top, 47, 21);
        s->setToolTip(QStringLiteral("0-255"));
        s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        // The edit reports typing; the spin box reports values set from
        // outside (its own text update is silent); leaving the edit reports
        // the text brought into range, even when the value itself stayed.
        const auto changed = [this, update] { (this->*update)(); };
        connect(s->edit(), &QLineEdit::textChanged, this, changed);
        connect(s, &QSpinBox::textChanged, this, changed);
        connect(s, &QSpinBox::editingFinished, this, changed);
        return s;
    };
    spnR = spin("spnR", 8, &PaletteWindow::updateRedFromSpin);
    spnG = spin("spnG", 34, &PaletteWindow::updateGreenFromSpin);
    spnB = spin("spnB", 60, &PaletteWindow::updateBlueFromSpin);

    previewFrame = new QFrame(this);
    previewFrame->setObjectName(QStringLiteral("Bevel1"));
    previewFrame->setFrameShape(QFrame::Panel);
    previewFrame->setFrameShadow(QFrame::Sunken);
    previewFrame->setGeometry(280, 10, 77, 71);

    spColor = new QWidget(this);
    spColor->setObjectName(QStringLiteral("spColor"));
    spColor->setGeometry(282, 12, 75, 67);
    spColor->setAutoFillBackground(true);
    setPreview(Qt::white);

    btnSet = new QPushButton(QStringLiteral("Set"), this);
    btnSet->setObjectName(QStringLiteral("btnSet"));
    btnSet->setToolTip(QStringLiteral("ﾊﾟﾚｯﾄに登録"));
    btnSet->setGeometry(248, 88, 77, 19);
    connect(btnSet, &QPushButton::clicked, this, &PaletteWindow::storePreviewInSlot);

    colorGrid = new tw::ColorGrid(this);
    colorGrid->setObjectName(QStringLiteral("ColorGrid"));
    colorGrid->setGeometry(188, 126, 176, 26);
    connect(colorGrid, &tw::ColorGrid::colorsChanged, this, &PaletteWindow::takeGridColor);
}

QByteArray PaletteWindow::code(int slot) const
{
    return slot >= 1 && slot <= kSlotCount ? m_codes[size_t(slot - 1)] : QByteArray();
}

int PaletteWindow::selectedSlot() const
{
    return slotGrid->currentRow() + 1;
}

void PaletteWindow::setCode(int slot, const QByteArray& code)
{
    m_codes[size_t(slot - 1)] = code;
    slotGrid->item(slot - 1, 1)->setText(sjis::toUnicode(code));
    slotGrid->viewport()->update(slotGrid->visualRect(slotGrid->model()->index(slot - 1, 0)));
}

void PaletteWindow::setPreview(const QColor& colour)
{
    m_preview = colour;
    QPalette pal = spColor->palette();
    pal.setColor(QPalette::Window, colour);
    spColor->setPalette(pal);
    spColor->repaint();
}

// ---- Creation ----

void PaletteWindow::restoreSettings()
{
    expanded = false;
    setFixedSize(kNarrowWidth, kHeight);
    btnSetting->setText(QStringLiteral("→"));

    IniFile ini(m_context.settingsPath);
    slotGrid->setColumnWidth(0, 60);
    // The codes' column takes at most what the swatches, the frame and the
    // scroll bar leave of the grid: running past the grid's edge, it would
    // lose its border, and selecting a code would scroll the swatches aside.
    const int room = slotGrid->width() - 2 * slotGrid->frameWidth()
        - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, slotGrid) - 60;
    slotGrid->setColumnWidth(1, std::min(105, room));
    slotGrid->setHorizontalHeaderLabels({QStringLiteral("  COLOR"), QStringLiteral("  RGB(16進数)")});

    const QWidget* owner = parentWidget();
    const int top = ini.readInteger(kSection, "Top", owner ? owner->y() : 0);
    const int left = ini.readInteger(kSection, "Left", owner ? owner->x() + owner->width() - width() : 0);
    move(left, top);

    for (int slot = 1; slot <= kSlotCount; ++slot)
        setCode(slot, ini.readString(kSection, slotKey(slot), QByteArray()));
}

// ---- The colour editor ----

void PaletteWindow::toggleColorEditor()
{
    if (!expanded) {
        setFixedSize(kWideWidth, kHeight);
        btnSetting->setText(QStringLiteral("←"));
    } else {
        setFixedSize(kNarrowWidth, kHeight);
        btnSetting->setText(QStringLiteral("→"));
    }
    expanded = !expanded;
}

void PaletteWindow::updateRedFromSpin()
{
    m_red = spinTextValue(spnR->text());
    setPreview(QColor(lowEightBits(m_red), lowEightBits(m_green), lowEightBits(m_blue)));
}

void PaletteWindow::updateGreenFromSpin()
{
    m_green = spinTextValue(spnG->text());
    setPreview(QColor(lowEightBits(m_red), lowEightBits(m_green), lowEightBits(m_blue)));
}

void PaletteWindow::updateBlueFromSpin()
{
    m_blue = spinTextValue(spnB->text());
    setPreview(QColor(lowEightBits(m_red), lowEightBits(m_green), lowEightBits(m_blue)));
}

void PaletteWindow::takeGridColor()
{
    const Rgb c = colorGrid->foregroundColor();
    spnR->setValue(c.red);
    spnG->setValue(c.green);
    spnB->setValue(c.blue);
}

void PaletteWindow::storePreviewInSlot()
{
    const int slot = selectedSlot();
    if (slot < 1 || slot > kSlotCount)
        return;
    setCode(slot, colorCode(m_preview.red(), m_preview.green(), m_preview.blue()));
}

// ---- The slots ----

void PaletteWindow::paintSwatch(QPainter& painter, int column, int row, const QRect& rect)
{
    // The swatch is column 0; the code beside it says what to paint. A code
    // that is not a number leaves the cell as the grid drew it.
    if (column != 0 || row < 1 || row > kSlotCount)
        return;
    const std::optional<Rgb> c = parseColorCode(m_codes[size_t(row - 1)]);
    if (!c)
        return;
    painter.fillRect(rect, QColor(c->red, c->green, c->blue));
}

void PaletteWindow::copySlotCode()
{
    m_context.clipboard->setText(sjis::toUnicode(code(selectedSlot())));
}

bool PaletteWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == slotGrid->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                return true;
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Closing ----

void PaletteWindow::writeSection()
{
    IniFile ini(m_context.settingsPath);
    for (int slot = 1; slot <= kSlotCount; ++slot)
        ini.writeString(kSection, slotKey(slot), m_codes[size_t(slot - 1)]);
    ini.writeInteger(kSection, "Top", y());
    ini.writeInteger(kSection, "Left", x());
    ini.save();
}

bool PaletteWindow::saveSlotsOnClose()
{
    try {
        writeSection();
    } catch (const FileError&) {
        m_context.ui->error(this, QStringLiteral("%1 に書き込めません").arg(m_context.settingsPath));
        // When the parent has closed, the program is ending and closes this
        // window too: refusing then would keep the program running with no
        // window to end it from.
        if (parentWidget() && parentWidget()->isVisible())
            return false;
    }
    return true;
}

} // namespace tw
