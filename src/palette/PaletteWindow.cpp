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

namespace tw {

namespace {

constexpr int kHeight = 186;
const char kSection[] = "Colors";

QByteArray slotKey(int slot)
{
    return "Color" + QByteArray::number(slot);
}

// A spin edit that lets any number be typed, as the preview follows the text
// while it is typed; the value is brought into range when the edit is left.
class SpinEdit : public QSpinBox {
public:
    explicit SpinEdit(QWidget* parent)
        : QSpinBox(parent)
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
    explicit SwatchDelegate(PaletteWindow* dialog)
        : QStyledItemDelegate(dialog), m_dialog(dialog)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        m_dialog->drawGridDrawCell(*painter, index.column(), index.row() + 1, option.rect);
    }

private:
    PaletteWindow* m_dialog;
};

} // namespace

PaletteWindow::PaletteWindow(const PaletteContext& context, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("dlgColor"));
    setWindowTitle(QStringLiteral("色パレット"));
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Closing the main window ends the program even while the palette is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    createControls();
    formCreate();
    askBeforeClose(this, [this] {
        if (!formCloseQuery())
            return false;
        emit closed();
        return true;
    });
    hide();
}

void PaletteWindow::createControls()
{
    drawGrid = new QTableWidget(kSlotCount, 2, this);
    drawGrid->setObjectName(QStringLiteral("DrawGrid"));
    drawGrid->setGeometry(2, 2, 173, 149);
    const QFont gridFont = designFont(QStringLiteral("ＭＳ ゴシック"), 11);
    drawGrid->setFont(gridFont);
    drawGrid->horizontalHeader()->setFont(gridFont);
    drawGrid->verticalHeader()->hide();
    drawGrid->verticalHeader()->setMinimumSectionSize(1);
    drawGrid->verticalHeader()->setDefaultSectionSize(12);
    drawGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    drawGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    drawGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    drawGrid->horizontalHeader()->setSectionsClickable(false);
    drawGrid->horizontalHeader()->setHighlightSections(false);
    drawGrid->horizontalHeader()->setFixedHeight(14);
    drawGrid->setShowGrid(true);
    drawGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    drawGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    drawGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    drawGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    drawGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    drawGrid->setWordWrap(false);
    drawGrid->setToolTip(QStringLiteral("右ｸﾘｯｸでｻﾌﾞﾒﾆｭｰ表示"));
    drawGrid->setItemDelegate(new SwatchDelegate(this));
    for (int row = 0; row < kSlotCount; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            drawGrid->setItem(row, column, item);
        }
    }
    drawGrid->setCurrentCell(0, 1);
    // A right click only opens the menu: the copy must take the row the user
    // selected, not the one under the pointer.
    drawGrid->viewport()->installEventFilter(this);
    drawGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(drawGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { popupMenu->popup(drawGrid->viewport()->mapToGlobal(p)); });

    popupMenu = new QMenu(this);
    popupMenu->setObjectName(QStringLiteral("PopupMenu"));
    mnCopy = popupMenu->addAction(QStringLiteral("色RGB値ｺﾋﾟｰ"));
    mnCopy->setObjectName(QStringLiteral("mnCopy"));
    connect(mnCopy, &QAction::triggered, this, &PaletteWindow::mnCopyClick);

    bitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("閉じる(&C)"), this);
    bitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    bitBtn1->setGeometry(50, 156, 75, 25);
    connect(bitBtn1, &QPushButton::clicked, this, &QWidget::close);

    btnSetting = new QToolButton(this);
    btnSetting->setObjectName(QStringLiteral("btnSetting"));
    btnSetting->setAutoRaise(true);
    btnSetting->setGeometry(148, 158, 23, 22);
    btnSetting->setToolTip(QStringLiteral("色設定"));
    connect(btnSetting, &QToolButton::clicked, this, &PaletteWindow::btnSettingClick);

    auto label = [this](const char* name, const QString& text, int top) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(190, top, 34, 13);
        return l;
    };
    label1 = label("Label1", QStringLiteral("Red"), 16);
    label2 = label("Label2", QStringLiteral("Green"), 40);
    label3 = label("Label3", QStringLiteral("Blue"), 68);

    auto spin = [this](const char* name, int top, void (PaletteWindow::*handler)()) {
        auto* s = new SpinEdit(this);
        s->setObjectName(QString::fromLatin1(name));
        s->setGeometry(224, top, 47, 21);
        s->setToolTip(QStringLiteral("0-255"));
        s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        // The edit reports typing; the spin box reports values set from
        // outside (its own text update is silent); leaving the edit reports
        // the text brought into range, even when the value itself stayed.
        const auto changed = [this, handler] { (this->*handler)(); };
        connect(s->edit(), &QLineEdit::textChanged, this, changed);
        connect(s, &QSpinBox::textChanged, this, changed);
        connect(s, &QSpinBox::editingFinished, this, changed);
        return s;
    };
    spnR = spin("spnR", 8, &PaletteWindow::spnRChange);
    spnG = spin("spnG", 34, &PaletteWindow::spnGChange);
    spnB = spin("spnB", 60, &PaletteWindow::spnBChange);

    bevel1 = new QFrame(this);
    bevel1->setObjectName(QStringLiteral("Bevel1"));
    bevel1->setFrameShape(QFrame::Panel);
    bevel1->setFrameShadow(QFrame::Sunken);
    bevel1->setGeometry(280, 10, 77, 71);

    spColor = new QWidget(this);
    spColor->setObjectName(QStringLiteral("spColor"));
    spColor->setGeometry(282, 12, 75, 67);
    spColor->setAutoFillBackground(true);
    setPreview(Qt::white);

    btnSet = new QPushButton(QStringLiteral("Set"), this);
    btnSet->setObjectName(QStringLiteral("btnSet"));
    btnSet->setToolTip(QStringLiteral("ﾊﾟﾚｯﾄに登録"));
    btnSet->setGeometry(248, 88, 77, 19);
    connect(btnSet, &QPushButton::clicked, this, &PaletteWindow::btnSetClick);

    colorGrid = new tw::ColorGrid(this);
    colorGrid->setObjectName(QStringLiteral("ColorGrid"));
    colorGrid->setGeometry(188, 126, 176, 26);
    connect(colorGrid, &tw::ColorGrid::colorsChanged, this, &PaletteWindow::colorGridChange);
}

QByteArray PaletteWindow::code(int slot) const
{
    return slot >= 1 && slot <= kSlotCount ? m_codes[size_t(slot - 1)] : QByteArray();
}

int PaletteWindow::selectedSlot() const
{
    return drawGrid->currentRow() + 1;
}

void PaletteWindow::setCode(int slot, const QByteArray& code)
{
    m_codes[size_t(slot - 1)] = code;
    drawGrid->item(slot - 1, 1)->setText(sjis::toUnicode(code));
    drawGrid->viewport()->update(drawGrid->visualRect(drawGrid->model()->index(slot - 1, 0)));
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

void PaletteWindow::formCreate()
{
    expanded = false;
    setFixedSize(kNarrowWidth, kHeight);
    btnSetting->setText(QStringLiteral("→"));

    IniFile ini(m_context.settingsPath);
    drawGrid->setColumnWidth(0, 60);
    drawGrid->setColumnWidth(1, 105);
    drawGrid->setHorizontalHeaderLabels({QStringLiteral("  COLOR"), QStringLiteral("  RGB(16進数)")});

    const QWidget* owner = parentWidget();
    const int top = ini.readInteger(kSection, "Top", owner ? owner->y() : 0);
    const int left = ini.readInteger(kSection, "Left", owner ? owner->x() + owner->width() - width() : 0);
    move(left, top);

    for (int slot = 1; slot <= kSlotCount; ++slot)
        setCode(slot, ini.readString(kSection, slotKey(slot), QByteArray()));
}

// ---- The colour editor ----

void PaletteWindow::btnSettingClick()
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

void PaletteWindow::spnRChange()
{
    m_red = spinTextValue(spnR->text());
    setPreview(QColor(lowEightBits(m_red), lowEightBits(m_green), lowEightBits(m_blue)));
}

void PaletteWindow::spnGChange()
{
    m_green = spinTextValue(spnG->text());
    setPreview(QColor(lowEightBits(m_red), lowEightBits(m_green), lowEightBits(m_blue)));
}

void PaletteWindow::spnBChange()
{
    m_blue = spinTextValue(spnB->text());
    setPreview(QColor(lowEightBits(m_red), lowEightBits(m_green), lowEightBits(m_blue)));
}

void PaletteWindow::colorGridChange()
{
    const Rgb c = colorGrid->foregroundColor();
    spnR->setValue(c.red);
    spnG->setValue(c.green);
    spnB->setValue(c.blue);
}

void PaletteWindow::btnSetClick()
{
    const int slot = selectedSlot();
    if (slot < 1 || slot > kSlotCount)
        return;
    setCode(slot, colorCode(m_preview.red(), m_preview.green(), m_preview.blue()));
}

// ---- The slots ----

void PaletteWindow::drawGridDrawCell(QPainter& painter, int column, int row, const QRect& rect)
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

void PaletteWindow::mnCopyClick()
{
    m_context.clipboard->setText(sjis::toUnicode(code(selectedSlot())));
}

bool PaletteWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == drawGrid->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
                return true;
            break;
        default:
            break;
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

bool PaletteWindow::formCloseQuery()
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
