#include "tags/HtmlOptionsDialog.h"

#include "common/FileErrors.h"
#include "common/FileReader.h"
#include "common/ShiftJis.h"
#include "editor/Editor.h"
#include "tags/CsvFile.h"
#include "ui/WindowKit.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace tw {

namespace {

constexpr int kListColumns = 4;
constexpr int kDefaultFontSize = 9;
constexpr QSize kDesignSize(380, 395);
// The list's height: this many rows of the dialog's own font, in whole rows
// of the font it previews (at least one).
constexpr int kListRows = 8;

// Linux programs rarely end in .exe, so every file is offered first.
const QString kBrowserFilter = QStringLiteral("すべてのﾌｧｲﾙ(*)|*|EXEﾌｧｲﾙ(*.exe)|*.exe");

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QIcon& icon = QIcon())
{
    auto* b = new QPushButton(icon, caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// A font set by pixel height has no point size; the spin edit shows what it
// comes to on this screen instead.
int pointSizeOf(const QFont& font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    return QFontInfo(font).pointSize();
}

} // namespace

HtmlOptionsDialog::HtmlOptionsDialog(const TagContext& context, std::function<BrowserSettings()> browser,
                                     QWidget* parent)
    : QDialog(parent), m_context(context), m_browser(std::move(browser))
{
    buildControls();
    setInitialState();
}

void HtmlOptionsDialog::buildControls()
{
    auto icon = [this](const QString& name) { return m_context.toolIcon ? m_context.toolIcon(name) : QIcon(); };
    setObjectName(QStringLiteral("dlgHtml"));
    setWindowTitle(QStringLiteral("HTMLｵﾌﾟｼｮﾝ"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    useDialogFont(this);
    setFixedSize(kDesignSize);

    pgHtml = new QTabWidget(this);
    pgHtml->setObjectName(QStringLiteral("pgHtml"));

    // ---- The tag page ----
    shTag = new QWidget;
    shTag->setObjectName(QStringLiteral("shTag"));
    pgHtml->addTab(shTag, QStringLiteral("タグ設定"));

    lstHtml = new QTableWidget(0, kListColumns, shTag);
    lstHtml->setObjectName(QStringLiteral("lstHtml"));
    lstHtml->setHorizontalHeaderLabels(
        {QStringLiteral("Tag"), QStringLiteral("Front"), QStringLiteral("End"), QStringLiteral("EndTag")});
    lstHtml->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignCenter);
    lstHtml->horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);
    // The header keeps the dialog's font while the rows preview the tag font.
    lstHtml->horizontalHeader()->setFont(designFont(kDialogFontFamily));
    lstHtml->horizontalHeader()->setSectionsClickable(false);
    lstHtml->horizontalHeader()->setHighlightSections(false);
    lstHtml->verticalHeader()->hide();
    lstHtml->setColumnWidth(0, 150);
    lstHtml->setColumnWidth(1, 60);
    lstHtml->setColumnWidth(2, 60);
    lstHtml->setColumnWidth(3, 80);
    // Every column whole beside the scroll bar: the dialog grows to them.
    int columns = 0;
    for (int col = 0; col < kListColumns; ++col)
        columns += lstHtml->columnWidth(col);
    lstHtml->setMinimumWidth(columns + 2 * lstHtml->frameWidth()
                             + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lstHtml));
    lstHtml->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstHtml->setShowGrid(true);
    lstHtml->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstHtml->setSelectionMode(QAbstractItemView::SingleSelection);
    lstHtml->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstHtml->setWordWrap(false);
    lstHtml->setSortingEnabled(false);
    connect(lstHtml, &QTableWidget::clicked, this, [this] { loadSelectedRow(); });
    lstHtml->installEventFilter(this);

    edTag = lineEdit(shTag, "edTag");
    edMFront = lineEdit(shTag, "edMFront");
    edMEnd = lineEdit(shTag, "edMEnd", QStringLiteral(" "));
    edEndTag = lineEdit(shTag, "edEndTag", QStringLiteral(" "));

    btnAdd = button(shTag, "btnAdd", QStringLiteral("追加(&A)"));
    btnEdit = button(shTag, "btnEdit", QStringLiteral("修正(&E)"));
    btnDelete = button(shTag, "btnDelete", QStringLiteral("削除(&D)"));
    btnOpen = button(shTag, "btnOpen", QStringLiteral("開く(O)..."), icon(QStringLiteral("open")));
    btnSave = button(shTag, "btnSave", QStringLiteral("保存(&S)..."), icon(QStringLiteral("save")));
    connect(btnAdd, &QPushButton::clicked, this, [this] { addRow(); });
    connect(btnEdit, &QPushButton::clicked, this, [this] { changeSelectedRow(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { deleteSelectedRow(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] {
        openTagFile();
        askToCloseWithOk();
    });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        saveTagFileAs();
        askToCloseWithOk();
    });

    auto* fields = new QGridLayout;
    fields->addWidget(labelFor(shTag, QStringLiteral("タグ"), edTag), 0, 0);
    fields->addWidget(labelFor(shTag, QStringLiteral("ﾌﾛﾝﾄﾏｰｸ"), edMFront), 0, 1);
    fields->addWidget(labelFor(shTag, QStringLiteral("ｴﾝﾄﾞﾏｰｸ"), edMEnd), 0, 2);
    fields->addWidget(labelFor(shTag, QStringLiteral("ｴﾝﾄﾞﾀｸﾞ"), edEndTag), 0, 3);
    fields->addWidget(edTag, 1, 0);
    fields->addWidget(edMFront, 1, 1);
    fields->addWidget(edMEnd, 1, 2);
    fields->addWidget(edEndTag, 1, 3);
    fields->setColumnStretch(0, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(2, 1);
    fields->setColumnStretch(3, 2);
    fields->setVerticalSpacing(2);

    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(btnAdd);
    rowButtons->addWidget(btnEdit);
    rowButtons->addWidget(btnDelete);
    auto* fileButtons = new QHBoxLayout;
    fileButtons->addStretch();
    fileButtons->addWidget(btnOpen);
    fileButtons->addWidget(btnSave);

    auto* tagPage = new QVBoxLayout(shTag);
    tagPage->addWidget(lstHtml, 1);
    tagPage->addLayout(fields);
    tagPage->addLayout(rowButtons);
    tagPage->addLayout(fileButtons);
    // The list keeps to whole rows; what the dialog has beyond them goes here.
    tagPage->addStretch();

    // ---- The options page ----
    shHtml = new QWidget;
    shHtml->setObjectName(QStringLiteral("shHtml"));
    pgHtml->addTab(shHtml, QStringLiteral("オプション"));

    auto* browserGroup = new QGroupBox(QStringLiteral("ブラウザー設定"), shHtml);
    edWeb = lineEdit(browserGroup, "edWeb");
    btnWeb = button(browserGroup, "btnWeb", QStringLiteral("開く(O)..."), icon(QStringLiteral("open")));
    connect(btnWeb, &QPushButton::clicked, this, [this] {
        chooseBrowser();
        askToCloseWithOk();
    });
    chWebSave = new QCheckBox(QStringLiteral("ブラウザー表示前にファイルを保存する"), browserGroup);
    chWebSave->setObjectName(QStringLiteral("chWebSave"));
    auto* browserLayout = new QGridLayout(browserGroup);
    browserLayout->addWidget(edWeb, 0, 0);
    browserLayout->addWidget(btnWeb, 0, 1);
    browserLayout->addWidget(chWebSave, 1, 0, 1, 2);

    auto* fontGroup = new QGroupBox(QStringLiteral("タグフォント設定"), shHtml);
    btnFont = button(fontGroup, "btnFont", QStringLiteral("Font(&F)..."), icon(QStringLiteral("option")));
    btnFont->setToolTip(QStringLiteral("フォントダイアログを開く"));
    connect(btnFont, &QPushButton::clicked, this, [this] {
        chooseTagFont();
        askToCloseWithOk();
    });
    edVFont = lineEdit(fontGroup, "edVFont", QStringLiteral("FixedSys"));
    spnVFontSize = new QSpinBox(fontGroup);
    spnVFontSize->setObjectName(QStringLiteral("spnVFontSize"));
    spnVFontSize->setRange(INT_MIN, INT_MAX);
    spnVFontSize->setValue(kDefaultFontSize);
    auto* fontLayout = new QGridLayout(fontGroup);
    fontLayout->addWidget(labelFor(fontGroup, QStringLiteral("フォント名"), edVFont), 0, 0);
    fontLayout->addWidget(labelFor(fontGroup, QStringLiteral("サイズ"), spnVFontSize), 0, 1);
    fontLayout->addWidget(edVFont, 1, 0);
    fontLayout->addWidget(spnVFontSize, 1, 1);
    fontLayout->addWidget(btnFont, 1, 2);
    fontLayout->setColumnStretch(0, 1);

    auto* optionPage = new QVBoxLayout(shHtml);
    optionPage->addWidget(browserGroup);
    optionPage->addWidget(fontGroup);
    optionPage->addStretch();

    // ---- OK and Cancel ----
    btnOk = button(this, "btnOk", QStringLiteral("OK"));
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnCancel = button(this, "btnCalcel", QStringLiteral("ｷｬﾝｾﾙ"));
    connect(btnOk, &QPushButton::clicked, this, &HtmlOptionsDialog::applyAndClose);
    // Cancel, Esc and the close box are one way out.
    connect(btnCancel, &QPushButton::clicked, this, &HtmlOptionsDialog::reject);

    auto* closeButtons = new QHBoxLayout;
    closeButtons->addStretch();
    closeButtons->addWidget(btnOk);
    closeButtons->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->addWidget(pgHtml, 1);
    main->addLayout(closeButtons);

    // Connected last: the controls' initial values are no font changes.
    connect(edVFont, &QLineEdit::textChanged, this, [this] { applyFontNameField(); });
    // The spin box tells of new values, also those set by the program, but
    // not of an emptied text; its edit tells of what the user types.
    connect(spnVFontSize, &QSpinBox::textChanged, this, [this] { applyFontSizeField(); });
    m_fontSizeEdit = spnVFontSize->findChild<QLineEdit*>();
    connect(m_fontSizeEdit, &QLineEdit::textChanged, this, [this] { applyFontSizeField(); });

    browserDialog.filter = kBrowserFilter;
    browserDialog.filterIndex = 1;
}

// ---- State the main window takes over ----

QFont HtmlOptionsDialog::listFont() const
{
    return lstHtml->font();
}

QColor HtmlOptionsDialog::listFontColor() const
{
    return m_listFontColor;
}

void HtmlOptionsDialog::setListFont(const QFont& font, const QColor& colour)
{
    lstHtml->setFont(font);
    m_listFontColor = colour;
    QPalette p = lstHtml->palette();
    p.setColor(QPalette::Text, colour);
    lstHtml->setPalette(p);
    // Rows follow the font's height, as a report list's rows do. Metrics of
    // absurd sizes (the size box takes any integer) come back as nonsense.
    const int height = QFontMetrics(font).height();
    if (height > 0)
        lstHtml->verticalHeader()->setDefaultSectionSize(std::min(height + 4, 2000));
    fitListToRows();
}

void HtmlOptionsDialog::fitListToRows()
{
    // Whole rows only: a row cut at the bottom shows half a tag.
    const int row = lstHtml->verticalHeader()->defaultSectionSize();
    const int room = kListRows * (fontMetrics().height() + 4);
    const int rows = std::max(1, room / std::max(row, 1));
    lstHtml->setFixedHeight(rows * row + lstHtml->horizontalHeader()->sizeHint().height() + 2 * lstHtml->frameWidth());
    // The tabs cache their pages' needs until they are shown.
    pgHtml->updateGeometry();
    setFixedSize(kDesignSize.expandedTo(layout()->totalMinimumSize()));
}

// Each showing starts from what is in effect: a setting changed and then
// cancelled must not come back with the next OK.
void HtmlOptionsDialog::loadFontControls()
{
    workTagFont = m_context.editor->reserveWordFont();
    workTagFontColor = m_context.editor->reserveWordFontColor();
    const QSignalBlocker blockName(edVFont);
    const QSignalBlocker blockSize(spnVFontSize);
    const QSignalBlocker blockSizeText(m_fontSizeEdit);
    edVFont->setText(workTagFont.family());
    spnVFontSize->setValue(pointSizeOf(workTagFont));
    setListFont(workTagFont, workTagFontColor);
}

// ---- Table and list ----

void HtmlOptionsDialog::showRow(int row)
{
    CsvFile& table = *m_context.table;
    for (int col = 0; col < kListColumns; ++col) {
        // A tag file of fewer than four fields a row leaves the rest empty.
        const QByteArray text = col < table.colCount() ? table.cell(col, row) : QByteArray();
        auto* item = new QTableWidgetItem(sjis::toUnicode(text));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (col == 1 || col == 2)
            item->setTextAlignment(Qt::AlignCenter);
        lstHtml->setItem(row, col, item);
    }
}

void HtmlOptionsDialog::fillTagList()
{
    CsvFile& table = *m_context.table;
    lstHtml->clearSelection();
    lstHtml->setRowCount(0);
    // Without columns there is no cell to show, even if rows were added.
    const int rows = table.colCount() > 0 ? table.rowCount() : 0;
    lstHtml->setRowCount(rows);
    for (int row = 0; row < rows; ++row)
        showRow(row);
    selectedRow = -1;
}

void HtmlOptionsDialog::mirrorTableAfterFailure()
{
    const int selected = selectedRow;
    fillTagList();
    if (selected < lstHtml->rowCount())
        selectedRow = selected;
}

void HtmlOptionsDialog::applyTagWords()
{
    m_context.editor->setReserveWordList(m_context.table->column(0));
}

void HtmlOptionsDialog::reportError(const QString& text)
{
    m_context.ui->error(this, text);
}

// ---- Showing and closing ----

void HtmlOptionsDialog::setInitialState()
{
    pgHtml->setCurrentWidget(shTag);
    QPalette p = lstHtml->palette();
    p.setColor(QPalette::Base, m_context.editor->color());
    lstHtml->setPalette(p);
    loadFontControls();
    loadBrowserControls();
    // No fillTagList here: every showing fills the list, and a large table
    // filled at start-up as well would hold up the main window for nothing.
    selectedRow = -1;
    dialogTagFileName = *m_context.tagFileName;
    closeAllowed = false;
}

void HtmlOptionsDialog::prepareForShowing()
{
    QPalette p = lstHtml->palette();
    p.setColor(QPalette::Base, m_context.editor->color());
    lstHtml->setPalette(p);
    loadFontControls();
    loadBrowserControls();
    fillTagList();
}

void HtmlOptionsDialog::loadBrowserControls()
{
    const BrowserSettings browser = m_browser ? m_browser() : BrowserSettings();
    edWeb->setText(browser.command);
    chWebSave->setChecked(browser.saveFirst);
}

HtmlOptions HtmlOptionsDialog::values() const
{
    return {{edWeb->text(), chWebSave->isChecked()}, dialogTagFileName, listFont(), listFontColor()};
}

void HtmlOptionsDialog::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        prepareForShowing();
    QDialog::showEvent(event);
}

bool HtmlOptionsDialog::confirmClose(bool ok)
{
    bool allowed = closeAllowed;
    if (allowed && ok) {
        CsvFile& table = *m_context.table;
        try {
            if (table.colCount() > 0 && table.rowCount() > 0)
                applyTagWords();
            else if (table.colCount() > 0)
                m_context.editor->setReserveWordList({}); // every tag was deleted
            // A table that never had columns holds no tags: the words stay.
        } catch (const Error& e) {
            reportError(e.message());
            allowed = false;
        }
    }
    emit closing();
    return allowed;
}

void HtmlOptionsDialog::done(int result)
{
    if (!confirmClose(result == QDialog::Accepted))
        return;
    QDialog::done(result);
}

void HtmlOptionsDialog::reject()
{
    closeAllowed = true;
    QDialog::reject();
}

void HtmlOptionsDialog::askToCloseWithOk()
{
    done(QDialog::Accepted);
}

bool HtmlOptionsDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Moving through the rows with the keys selects as a click does, so that
    // change and delete act on the row the user sees highlighted.
    if (watched == lstHtml && event->type() == QEvent::KeyRelease) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End: loadSelectedRow(); break;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void HtmlOptionsDialog::loadSelectedRow()
{
    const QModelIndexList rows = lstHtml->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const int row = rows.first().row();
    auto text = [this, row](int col) {
        const QTableWidgetItem* item = lstHtml->item(row, col);
        return item ? item->text() : QString();
    };
    edTag->setText(text(0));
    edMFront->setText(text(1));
    edMEnd->setText(text(2));
    edEndTag->setText(text(3));
    selectedRow = row;
}

// The four edits' texts in the table's column order.
QList<QByteArray> HtmlOptionsDialog::editValues() const
{
    return {sjis::fromUnicode(edTag->text()), sjis::fromUnicode(edMFront->text()), sjis::fromUnicode(edMEnd->text()),
            sjis::fromUnicode(edEndTag->text())};
}

void HtmlOptionsDialog::addRow()
{
    const QList<QByteArray> values = editValues();
    CsvFile& table = *m_context.table;
    try {
        const int row = table.addRow(values);
        lstHtml->setRowCount(table.rowCount());
        showRow(row);
    } catch (const Error& e) {
        // The table may hold part of the row, or none of it: show what it holds.
        mirrorTableAfterFailure();
        reportError(e.message());
    }
}

void HtmlOptionsDialog::changeSelectedRow()
{
    if (selectedRow < 0)
        return;
    const QList<QByteArray> values = editValues();
    try {
        for (int col = 0; col < kListColumns; ++col)
            m_context.table->setCell(col, selectedRow, values[col]);
        showRow(selectedRow);
    } catch (const Error& e) {
        mirrorTableAfterFailure();
        reportError(e.message());
    }
}

void HtmlOptionsDialog::deleteSelectedRow()
{
    if (selectedRow < 0)
        return;
    const int row = selectedRow;
    const QTableWidgetItem* name = lstHtml->item(row, 0);
    const MsgAnswer answer =
        m_context.ui->message(this, QStringLiteral("ﾀｸﾞ %1 を削除しますか？").arg(name ? name->text() : QString()),
                              MsgKind::Information, MsgButtons::YesNo, MsgAnswer::Yes, MsgAnswer::No);
    if (answer != MsgAnswer::Yes)
        return;
    selectedRow = -1;
    try {
        m_context.table->deleteRow(row);
        lstHtml->removeRow(row);
        // No row highlighted that delete or change would not act on.
        lstHtml->clearSelection();
    } catch (const Error& e) {
        mirrorTableAfterFailure();
        reportError(e.message());
    }
}

void HtmlOptionsDialog::openTagFile()
{
    closeAllowed = false;
    // The table about to be replaced may hold edits the file does not.
    if (m_context.table->modified()) {
        const MsgAnswer keep = m_context.confirmSaveTable();
        if (keep != MsgAnswer::Yes && keep != MsgAnswer::No)
            return;
        fillTagList(); // a save sorts the table
    }
    FileDialogState& state = *m_context.tableDialog;
    state.filterIndex = 3;
    if (!m_context.ui->openFile(this, state))
        return;
    const QString path = state.fileName;
    if (const QString refused = notLoadableMessage(path); !refused.isEmpty()) {
        m_context.ui->message(this, refused, MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok, MsgAnswer::Ok);
        return;
    }
    // Read beside the table in use: a file that fails to load leaves the
    // user's table, and the name the next start loads, as they were.
    CsvFile loaded = *m_context.table;
    try {
        loaded.loadFromFile(path);
    } catch (const Error& e) {
        reportError(e.message());
        return;
    }
    *m_context.table = std::move(loaded);
    *m_context.tagFileName = path;
    dialogTagFileName = path;
    fillTagList();
}

void HtmlOptionsDialog::saveTagFileAs()
{
    closeAllowed = false;
    try {
        applyTagWords();
    } catch (const Error& e) {
        reportError(e.message());
        return;
    }
    const QString path = m_context.saveTableAs();
    if (!path.isEmpty())
        dialogTagFileName = path;
    fillTagList();
}

void HtmlOptionsDialog::chooseBrowser()
{
    closeAllowed = false;
    if (m_context.ui->openFile(this, browserDialog))
        edWeb->setText(browserDialog.fileName);
}

void HtmlOptionsDialog::chooseTagFont()
{
    closeAllowed = false;
    QFont font = workTagFont;
    QColor colour = workTagFontColor;
    if (!m_context.ui->chooseFont(this, font, colour))
        return;
    // Qt's font dialog has no colour; the colour dialog follows it, and
    // cancelling that one keeps the colour the font had.
    m_context.ui->chooseColor(this, colour);
    workTagFont = font;
    workTagFontColor = colour;
    {
        const QSignalBlocker blockName(edVFont);
        const QSignalBlocker blockSize(spnVFontSize);
        const QSignalBlocker blockSizeText(m_fontSizeEdit);
        edVFont->setText(font.family());
        spnVFontSize->setValue(pointSizeOf(font));
    }
    setListFont(workTagFont, workTagFontColor);
}

void HtmlOptionsDialog::applyFontNameField()
{
    workTagFont.setFamily(edVFont->text());
    setListFont(workTagFont, workTagFontColor);
}

void HtmlOptionsDialog::applyFontSizeField()
{
    const QString text = spnVFontSize->cleanText();
    int size = kDefaultFontSize;
    if (!text.isEmpty()) {
        bool ok = false;
        size = spnVFontSize->locale().toInt(text, &ok);
        if (!ok)
            return; // a sign alone, while typing
    }
    // A font has a size of at least one point.
    if (size > 0)
        workTagFont.setPointSize(size);
    setListFont(workTagFont, workTagFontColor);
}

void HtmlOptionsDialog::applyAndClose()
{
    closeAllowed = true;
    done(QDialog::Accepted);
}

} // namespace tw
