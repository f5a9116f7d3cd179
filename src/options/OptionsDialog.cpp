/*
 * Shows the program's settings in a tabbed modal dialog and writes them back on request.
 * loadValues() fills the controls from the editor, the options record, the print font and the
 * extension file that m_context leads to; applyValues() carries them the other way. Fonts and
 * colours have no control that could hold them whole, so they wait in the work members, and the
 * sample and the print font fields are redrawn from those. Closing by itself only remembers the
 * page, so what was changed stays in the dialog until applyValues() takes it or the next
 * loadValues() overwrites it.
 */
#include "options/OptionsDialog.h"

#include "common/ShiftJis.h"
#include "common/UiServices.h"
#include "editor/Editor.h"
#include "options/ExtensionFile.h"
#include "options/Options.h"
#include "ui/WindowKit.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

namespace tw {

namespace {

// These limits belong to the group viewer's wrap column alone: the slider and wrapColumn() share
// them, while the editor's wrap field, spnMojiMax, accepts the full int range.
constexpr int kWrapMin = 1;
constexpr int kWrapMax = 255;
constexpr int kWrapDefault = 80;
// Each list row carries its entry's raw bytes under this role, next to the decoded text it
// displays. Whatever adds a row has to set it, because extensionList() reads nothing else.
constexpr int kExtensionRole = Qt::UserRole;
// A lower bound rather than the final size; fitToContents() enlarges it where needed.
constexpr QSize kDesignSize(360, 298);

// Letters and digits come in half-width and full-width pairs, so both character widths of a font
// can be judged. The number of lines and the widest one also feed the minimum size that
// showSample() computes.
const QStringList kSampleLines{QStringLiteral("カラー設定"), QString(),
                               QStringLiteral("ABCDEFG"),    QStringLiteral("ＡＢＣＤＥＦＧ"),
                               QStringLiteral("1234567890"), QStringLiteral("１２３４５６７８９０")};

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& hint = QString())
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and one that has the focus
    // would then take the Enter key. Only btnOk gets the property back, so Enter means OK.
    b->setAutoDefault(false);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    return b;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// The wide default range matters: QSpinBox's own 0 to 99 would turn a stored 120 into 99 as soon
// as it is shown, and applyValues() would then store the 99.
QSpinBox* spinBox(QWidget* parent, const char* name, int min = INT_MIN, int max = INT_MAX)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    return s;
}

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// The fixed dialog is small: group boxes keep to tight margins.
template <class L>
L* compact(L* layout)
{
    layout->setContentsMargins(6, 2, 6, 4);
    layout->setSpacing(2);
    return layout;
}

// Spin boxes that take any 32-bit integer would ask for room for eleven
// digits; the common values need far less.
QSpinBox* narrow(QSpinBox* spin, int width = 72)
{
    spin->setMaximumWidth(width);
    return spin;
}

// A font set by pixel height has no point size; the size field shows what it
// comes to on this screen instead.
int pointSizeOf(const QFont& font)
{
    if (font.pointSize() > 0)
        return font.pointSize();
    return QFontInfo(font).pointSize();
}

} // namespace

// The controls must exist before they are filled. The editor, options record, print font and print
// font colour in the context must be valid already, since filling dereferences them.
OptionsDialog::OptionsDialog(const OptionsContext& context, QWidget* parent) : QDialog(parent), m_context(context)
{
    buildControls();
    showInitialValues();
}

// ---- Layout ----

void OptionsDialog::buildControls()
{
    setObjectName(QStringLiteral("dlgOption"));
    setWindowTitle(QStringLiteral("ｵﾌﾟｼｮﾝ"));
    // CustomizeWindowHint switches off the default title bar buttons, so just the hints listed
    // here remain: a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    useDialogFont(this);
    setFixedSize(kDesignSize);

    pgOption = new QTabWidget(this);
    pgOption->setObjectName(QStringLiteral("pgOption"));
    // Every page's tab whole: the dialog grows to them rather than scroll them.
    pgOption->tabBar()->setUsesScrollButtons(false);
    // The pages are created without a parent; addTab() below hands them to the tab widget, which
    // owns them from then on.
    shEditor = buildEditorPage();
    shPrint = buildPrintPage();
    shGroup = buildGroupPage();
    shEncoding = buildEncodingPage();
    pgOption->addTab(shEditor, QStringLiteral("Editorオプション"));
    pgOption->addTab(shPrint, QStringLiteral("印刷オプション"));
    pgOption->addTab(shGroup, QStringLiteral("Groupオプション"));
    // A page of its own after the others, so theirs keep their layout.
    pgOption->addTab(shEncoding, QStringLiteral("文字コード"));

    btnOk = button(this, "btnOk", QStringLiteral("OK"));
    btnOk->setDefault(true);
    btnOk->setAutoDefault(true);
    btnCancel = button(this, "btnCancel", QStringLiteral("ｷｬﾝｾﾙ"));
    // accept() and reject() both end in done(), so the page is remembered whichever button closes
    // the dialog.
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->setSpacing(4);
    main->addWidget(pgOption, 1);
    main->addLayout(buttons);
    // Has to come after the main layout is installed and filled, because fitToContents() asks
    // layout() for its minimum size.
    fitToContents();
}

void OptionsDialog::fitToContents()
{
    // The designed size, unless a caption, a tab or the sample needs more in
    // the fonts at hand.
    // The tabs cache their pages' needs until they are shown.
    pgOption->updateGeometry();
    // Each direction is enlarged on its own: contents that need 400 by 280 give 400 by 298. The
    // calculation starts from the design size every time, so the dialog also shrinks again after a
    // smaller editor font is chosen.
    setFixedSize(kDesignSize.expandedTo(layout()->totalMinimumSize()));
}

QWidget* OptionsDialog::buildEditorPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("shEditor"));

    btnFont = button(page, "btnFont", QStringLiteral("フォント設定"), QStringLiteral("ｴﾃﾞｨﾀｰ文字ﾌｫﾝﾄの設定"));
    btnBak = button(page, "btnBak", QStringLiteral("Window背景色"), QStringLiteral("ｴﾃﾞｨﾀｰ背景色の設定"));
    connect(btnFont, &QPushButton::clicked, this, [this] { chooseEditorFont(); });
    connect(btnBak, &QPushButton::clicked, this, [this] { chooseBackgroundColor(); });

    memSample = new QPlainTextEdit(page);
    memSample->setObjectName(QStringLiteral("memSample"));
    memSample->setReadOnly(true);
    memSample->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Sized to show the whole sample (showSample), so the bars would only
    // take room from it.
    memSample->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memSample->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text is set once; later changes of font and colour go through showSample(), which leaves
    // the text alone.
    memSample->setPlainText(kSampleLines.join(QLatin1Char('\n')));

    auto* cursor = new QGroupBox(QStringLiteral("ｶｰｿﾙ ｵﾌﾟｼｮﾝ"), page);
    chFCursol = checkBox(cursor, "chFCursol", QStringLiteral("自由移動"));
    chFCursol->setToolTip(QStringLiteral("自由移動ｶｰｿﾙﾓｰﾄﾞ"));
    chCurEnd = checkBox(cursor, "chCurEnd", QStringLiteral("行末停止"));
    // Clicks only: filling the dialog must not run the exclusion.
    connect(chFCursol, &QCheckBox::clicked, this, [this] { resolveCaretOptions(); });
    connect(chCurEnd, &QCheckBox::clicked, this, [this] { resolveCaretOptions(); });
    auto* cursorLayout = new QVBoxLayout(cursor);
    cursorLayout->addWidget(chFCursol);
    cursorLayout->addWidget(chCurEnd);

    // setValue() clamps to this range, so a larger tab count in the editor appears as 12 and is
    // applied as 12.
    spnTab = spinBox(page, "spnTab", 0, 12);
    spnMojiMax = spinBox(page, "spnMojiMax");
    auto* numbers = new QGridLayout;
    numbers->addWidget(labelFor(page, QStringLiteral("ﾀﾌﾞ ｽﾍﾟｰｽ"), spnTab), 0, 0);
    numbers->addWidget(spnTab, 0, 1);
    numbers->addWidget(labelFor(page, QStringLiteral("折り返し文字数"), spnMojiMax), 1, 0);
    numbers->addWidget(spnMojiMax, 1, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(btnFont);
    right->addWidget(btnBak);
    right->addWidget(cursor);
    right->addLayout(numbers);
    right->addStretch();

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(memSample, 1);
    layout->addLayout(right);
    return page;
}

QWidget* OptionsDialog::buildPrintPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("shPrint"));

    auto* position = new QGroupBox(QStringLiteral("印刷位置"), page);
    spnUpperMargin = narrow(spinBox(position, "spnUpperMargin"));
    spnLeftMargin = narrow(spinBox(position, "spnLeftMargin"));
    spnLineMargin = narrow(spinBox(position, "spnLineMargin"));
    auto* positionLayout = compact(new QGridLayout(position));
    // The array copies the pointers, so the three spin boxes must have been created by this point.
    // The row index below is also the row in the grid.
    const std::array<std::pair<QString, QSpinBox*>, 3> margins{{
        {QStringLiteral("上マージン"), spnUpperMargin},
        {QStringLiteral("左マージン"), spnLeftMargin},
        {QStringLiteral("行　　　間"), spnLineMargin},
    }};
    for (int row = 0; row < int(margins.size()); ++row) {
        positionLayout->addWidget(labelFor(position, margins[row].first, margins[row].second), row, 0);
        positionLayout->addWidget(margins[row].second, row, 1);
        positionLayout->addWidget(new QLabel(QStringLiteral("mm"), position), row, 2);
    }

    auto* pageSetting = new QGroupBox(QStringLiteral("印刷頁設定"), page);
    spnRowMax = narrow(spinBox(pageSetting, "spnRowMax"));
    spnColMax = narrow(spinBox(pageSetting, "spnColMax"));
    auto* pageLayout = compact(new QGridLayout(pageSetting));
    pageLayout->addWidget(labelFor(pageSetting, QStringLiteral("行　　数"), spnRowMax), 0, 0);
    pageLayout->addWidget(spnRowMax, 0, 1);
    pageLayout->addWidget(labelFor(pageSetting, QStringLiteral("文字数"), spnColMax), 1, 0);
    pageLayout->addWidget(spnColMax, 1, 1);

    auto* font = new QGroupBox(QStringLiteral("印刷フォント"), page);
    btnPFont = button(font, "btnPFont", QStringLiteral("印刷用フォント"));
    connect(btnPFont, &QPushButton::clicked, this, [this] { choosePrintFont(); });
    // The print font comes from the font dialog alone; these only show it.
    edPFont = lineEdit(font, "edPFont");
    edPFont->setReadOnly(true);
    spnPFontSize = narrow(spinBox(font, "spnPFontSize"), 48);
    spnPFontSize->setReadOnly(true);
    spnPFontSize->setButtonSymbols(QAbstractSpinBox::NoButtons);
    auto* fontLayout = compact(new QGridLayout(font));
    fontLayout->addWidget(labelFor(font, QStringLiteral("フォント名"), edPFont), 0, 0);
    fontLayout->addWidget(labelFor(font, QStringLiteral("サイズ"), spnPFontSize), 0, 1);
    fontLayout->addWidget(edPFont, 1, 0);
    fontLayout->addWidget(spnPFontSize, 1, 1);
    fontLayout->addWidget(btnPFont, 1, 2);
    fontLayout->setColumnStretch(0, 1);

    chPrintFileName = checkBox(page, "chPrintFileName", QStringLiteral("ファイル名を印刷"));
    chPrintPageNo = checkBox(page, "chPrintPageNo", QStringLiteral("ページ番号を印刷"));
    chPrintFileName->setEnabled(false);
    chPrintPageNo->setEnabled(false);

    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    right->addWidget(pageSetting);
    right->addWidget(chPrintFileName);
    right->addWidget(chPrintPageNo);
    right->addStretch();

    auto* layout = new QGridLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(position, 0, 0, Qt::AlignTop);
    layout->addLayout(right, 0, 1);
    layout->addWidget(font, 1, 0, 1, 2);
    layout->setRowStretch(2, 1);
    return page;
}

QWidget* OptionsDialog::buildEncodingPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("shEncoding"));
    auto* box = new QGroupBox(QStringLiteral("既定の文字コード"), page);
    // Each item keeps its encoding's number as data. Loading and applying go by that number and
    // not by the position in the box, so the order of the items can change freely, except that the
    // first one is the fallback for an encoding that is not offered.
    cbDefaultEncoding = new QComboBox(box);
    cbDefaultEncoding->setObjectName(QStringLiteral("cbDefaultEncoding"));
    // Only these: a pure-ASCII file reads the same in each of them.
    for (FileEncoding encoding : {FileEncoding::ShiftJis, FileEncoding::EucJp, FileEncoding::Utf8})
        cbDefaultEncoding->addItem(QString::fromLatin1(charsetName(encoding)), int(encoding));
    auto* note = new QLabel(QStringLiteral("新規作成の文書と、ASCII 文字だけのファイルを開くときの文字コード"), box);
    note->setWordWrap(true);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(cbDefaultEncoding);
    boxLayout->addWidget(note);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addStretch();
    return page;
}

QWidget* OptionsDialog::buildGroupPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("shGroup"));

    chNewTagwright =
        checkBox(page, "chNewTagwright", QStringLiteral("編集画面へおくるを選択時新たにTagwrightを起動する"));

    auto* extensions = new QGroupBox(QStringLiteral("プレビューする拡張子"), page);
    lbExt = new QListWidget(extensions);
    lbExt->setObjectName(QStringLiteral("lbExt"));
    lbExt->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(lbExt, &QListWidget::itemClicked, this, [this] { copyExtensionToField(); });
    edExt = lineEdit(extensions, "edExt");
    btnAdd = button(extensions, "btnAdd", QStringLiteral("追加"));
    btnDel = button(extensions, "btnDel", QStringLiteral("削除"));
    connect(btnAdd, &QPushButton::clicked, this, [this] { addExtension(); });
    connect(btnDel, &QPushButton::clicked, this, [this] { deleteExtension(); });
    lbExt->setMaximumWidth(64);
    edExt->setMaximumWidth(56);
    btnAdd->setMaximumWidth(56);
    btnDel->setMaximumWidth(56);
    auto* extLayout = compact(new QGridLayout(extensions));
    extLayout->addWidget(lbExt, 0, 0, 3, 1);
    extLayout->addWidget(edExt, 0, 1);
    extLayout->addWidget(btnAdd, 1, 1);
    extLayout->addWidget(btnDel, 2, 1);

    auto* viewer = new QGroupBox(QStringLiteral("Viewerオプション"), page);
    // The two radio buttons exclude each other because they share the parent `viewer`; no button
    // group is involved.
    rbLeftReturn = new QRadioButton(QStringLiteral("右端で折り返す"), viewer);
    rbLeftReturn->setObjectName(QStringLiteral("rbLeftReturn"));
    rbMaxCol = new QRadioButton(QStringLiteral("任意の文字数で折り返す"), viewer);
    rbMaxCol->setObjectName(QStringLiteral("rbMaxCol"));
    edNum = lineEdit(viewer, "edNum");
    trackBar = new QSlider(Qt::Horizontal, viewer);
    trackBar->setObjectName(QStringLiteral("TrackBar"));
    trackBar->setRange(kWrapMin, kWrapMax);
    trackBar->setSingleStep(1);
    trackBar->setPageStep(10);
    // The bar and the field get their first value before the two connections below are made, so
    // neither handler runs while the page is still being built.
    trackBar->setValue(kWrapDefault);
    edNum->setText(QString::number(kWrapDefault));
    // The bar and the field drive each other. The exchange comes to rest because Qt emits
    // valueChanged and textChanged only when the value or the text really changes.
    connect(trackBar, &QSlider::valueChanged, this, [this] { syncWrapFieldToSlider(); });
    connect(edNum, &QLineEdit::textChanged, this, [this] { syncWrapSliderToField(); });
    btnVFont = button(viewer, "btnVFont", QStringLiteral("ビュワー用フォント"));
    connect(btnVFont, &QPushButton::clicked, this, [this] { chooseViewerFont(); });
    edVFont = lineEdit(viewer, "edVFont");
    spnVFontSize = spinBox(viewer, "spnVFontSize");
    edNum->setMaximumWidth(44);
    spnVFontSize->setMaximumWidth(56);
    auto* viewerLayout = compact(new QGridLayout(viewer));
    viewerLayout->addWidget(rbLeftReturn, 0, 0, 1, 2);
    viewerLayout->addWidget(rbMaxCol, 1, 0, 1, 2);
    viewerLayout->addWidget(trackBar, 2, 0);
    viewerLayout->addWidget(edNum, 2, 1);
    viewerLayout->addWidget(labelFor(viewer, QStringLiteral("フォント名"), edVFont), 3, 0);
    viewerLayout->addWidget(labelFor(viewer, QStringLiteral("サイズ"), spnVFontSize), 3, 1);
    viewerLayout->addWidget(edVFont, 4, 0);
    viewerLayout->addWidget(spnVFontSize, 4, 1);
    viewerLayout->addWidget(btnVFont, 5, 0, 1, 2);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(4);
    columns->addWidget(extensions);
    columns->addWidget(viewer, 1);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(chNewTagwright);
    layout->addLayout(columns, 1);
    return page;
}

// ---- Filling ----

void OptionsDialog::showInitialValues()
{
    // lastPage has to hold a real index before the first loadValues(), which returns to it. The
    // extension file is not touched here; the built-in list fills the box until loadValues() reads
    // the file.
    pgOption->setCurrentWidget(shEditor);
    lastPage = pgOption->currentIndex();
    loadFormValues();
    setExtensionList(defaultExtensionList());
}

// Meant to run before each showing: it overwrites the work members, the controls and the extension
// rows, and so drops whatever an earlier, cancelled session left in them. The page is the one
// thing carried over.
void OptionsDialog::loadValues()
{
    pgOption->setCurrentIndex(lastPage);
    loadFormValues();
    loadExtensionList();
}

void OptionsDialog::loadFormValues()
{
    Editor& editor = *m_context.editor;
    const Options& option = *m_context.option;

    // From here on the dialog changes these copies and not the editor. They are set before
    // showSample(), which draws with all three.
    workFont = editor.font();
    workFontColor = editor.fontColor();
    workColor = editor.color();
    showSample();
    chFCursol->setChecked(editor.caretFree());
    // The box says the reverse of the editor's property: checked means the caret stops at the line
    // end instead of going on to the next line. applyValues() inverts it again.
    chCurEnd->setChecked(!editor.caretNextLine());
    spnTab->setValue(editor.tabSpaceCount());
    spnMojiMax->setValue(option.wrapWidth);
    // findData() gives -1 for an encoding that is not among the three, and max() turns that into
    // 0, the Shift-JIS item.
    cbDefaultEncoding->setCurrentIndex(std::max(cbDefaultEncoding->findData(int(option.defaultEncoding)), 0));

    workPrintFont = *m_context.printFont;
    workPrintFontColor = *m_context.printFontColor;
    showPrintFont();
    spnUpperMargin->setValue(option.upperMargin);
    spnLeftMargin->setValue(option.leftMargin);
    spnLineMargin->setValue(option.lineMargin);
    spnRowMax->setValue(option.printRowMax);
    spnColMax->setValue(option.printColMax);

    chNewTagwright->setChecked(option.sendToNewInstance);
    rbLeftReturn->setChecked(option.viewerWrapsAtWindow);
    // Both calls are needed. Qt ignores setChecked(false) on the checked button of an exclusive
    // pair, so when the stored choice is the fixed column, it is this line that moves the mark
    // over from rbLeftReturn.
    rbMaxCol->setChecked(!option.viewerWrapsAtWindow);
    edNum->setText(QString::number(option.viewerWrapColumn)); // the track bar follows
    edVFont->setText(option.viewerFontName);
    spnVFontSize->setValue(option.viewerFontSize);
    edExt->clear();
}

void OptionsDialog::loadExtensionList()
{
    // The two flags decide whether applyValues() writes the list. Unread is set when the file
    // could not be read, edited by every addition or deletion, and both start afresh with each
    // loading.
    m_extensionUnread = false;
    m_extensionEdited = false;
    QList<QByteArray> list;
    try {
        // extensionFileToRead is optional and names another source for reading; saving goes to
        // extensionFileName regardless. A file that does not exist is no error: the built-in list
        // comes back, m_extensionUnread stays false, and applyValues() writes that list out.
        list = loadExtensionFile(m_context.extensionFileToRead ? m_context.extensionFileToRead()
                                                               : m_context.extensionFileName);
    } catch (const FileError& e) {
        m_context.ui->error(this, e.message());
        m_extensionUnread = true;
        list = defaultExtensionList();
    }
    setExtensionList(list);
}

void OptionsDialog::setExtensionList(const QList<QByteArray>& list)
{
    // Sorted on a copy, since the entries arrive in the file's order and insertExtension() needs
    // the rows sorted for its binary search. Row i and sorted[i] must stay in step, because the
    // bytes are attached by index below.
    QList<QByteArray> sorted = list;
    sortExtensionList(sorted);
    QStringList texts;
    texts.reserve(sorted.size());
    for (const QByteArray& entry : sorted)
        texts.append(sjis::toUnicode(entry));
    lbExt->clear();
    // All rows in one insertion: one at a time, every entry would look for
    // its place in the whole list and make the view take in one more row.
    lbExt->addItems(texts);
    // The view shows the texts only; it need not hear of the bytes.
    const QSignalBlocker quiet(lbExt->model());
    for (int i = 0; i < lbExt->count(); ++i)
        lbExt->item(i)->setData(kExtensionRole, sorted[i]);
}

void OptionsDialog::insertExtension(const QByteArray& entry)
{
    auto* item = new QListWidgetItem(sjis::toUnicode(entry));
    // The bytes themselves, so that an entry the code page cannot show still
    // goes back to the file unchanged.
    item->setData(kExtensionRole, entry);
    // The position comes from the rows as they are before the insertion, and the list widget takes
    // ownership of the item.
    lbExt->insertItem(int(extensionInsertPos(extensionList(), entry)), item);
}

QList<QByteArray> OptionsDialog::extensionList() const
{
    QList<QByteArray> list;
    list.reserve(lbExt->count());
    // Takes the stored bytes and never the visible text, so decoding losses cannot reach the file
    // or the sort order.
    for (int i = 0; i < lbExt->count(); ++i)
        list.append(lbExt->item(i)->data(kExtensionRole).toByteArray());
    return list;
}

void OptionsDialog::showSample()
{
    memSample->setFont(workFont);
    // Every line of the sample whole, in whichever font it shows: as wide
    // and as high as the laid-out text with the document's margins (the
    // view keeps one pixel more below).
    QTextDocument* document = memSample->document();
    QAbstractTextDocumentLayout* text = document->documentLayout();
    // The block heights are added up because the layout of a plain text edit reports its document
    // height in lines, not in pixels. Six blocks of 12 pixels with a document margin of 4 and a
    // frame of 1 give 72 + 8 + 1 + 2 = 83.
    int height = 0;
    for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
        height += int(text->blockBoundingRect(block).height());
    const int margin = int(std::ceil(document->documentMargin()));
    const int frame = 2 * memSample->frameWidth();
    memSample->setMinimumSize(int(std::ceil(text->documentSize().width())) + frame, height + 2 * margin + 1 + frame);
    // The new minimum size may no longer fit the fixed dialog, so the dialog is measured again
    // right away.
    fitToContents();
    QPalette p = memSample->palette();
    p.setColor(QPalette::Base, workColor);
    p.setColor(QPalette::Text, workFontColor);
    memSample->setPalette(p);
}

void OptionsDialog::showPrintFont()
{
    edPFont->setText(workPrintFont.family());
    spnPFontSize->setValue(pointSizeOf(workPrintFont));
}

// ---- While open ----

void OptionsDialog::chooseEditorFont()
{
    // The dialogs work on local copies, and the members are assigned together after the font was
    // accepted. Cancelling the font dialog thus leaves the font, the colour and the sample as they
    // were.
    QFont font = workFont;
    QColor colour = workFontColor;
    if (!m_context.ui->chooseFont(this, font, colour))
        return;
    // Qt's font dialog has no colour; the colour dialog follows it, and
    // cancelling that one keeps the colour the font had.
    m_context.ui->chooseColor(this, colour);
    workFont = font;
    workFontColor = colour;
    showSample();
}

void OptionsDialog::chooseBackgroundColor()
{
    QColor colour = workColor;
    if (!m_context.ui->chooseColor(this, colour))
        return;
    workColor = colour;
    showSample();
}

void OptionsDialog::choosePrintFont()
{
    QFont font = workPrintFont;
    QColor colour = workPrintFontColor;
    if (!m_context.ui->chooseFont(this, font, colour))
        return;
    m_context.ui->chooseColor(this, colour);
    workPrintFont = font;
    workPrintFontColor = colour;
    showPrintFont();
}

void OptionsDialog::chooseViewerFont()
{
    const Options& option = *m_context.option;
    QFont font(option.viewerFontName);
    // setPointSize() accepts only sizes above zero; with any other stored size the dialog starts
    // from the font's default size.
    if (option.viewerFontSize > 0)
        font.setPointSize(option.viewerFontSize);
    // chooseFont() wants a colour to fill, but the viewer settings have none, so this one is
    // dropped and no colour dialog follows.
    QColor colour;
    if (!m_context.ui->chooseFont(this, font, colour))
        return;
    edVFont->setText(font.family());
    spnVFontSize->setValue(pointSizeOf(font));
}

void OptionsDialog::resolveCaretOptions()
{
    // Free movement wins whichever box was clicked: while it is on, a click on the line-end box is
    // undone at once. To get the line-end stop, the user has to clear free movement first.
    if (chFCursol->isChecked() && chCurEnd->isChecked())
        chCurEnd->setChecked(false);
}

void OptionsDialog::copyExtensionToField()
{
    if (QListWidgetItem* item = lbExt->currentItem())
        edExt->setText(item->text());
}

void OptionsDialog::addExtension()
{
    // "txt" becomes ".txt" here. An empty field adds nothing and does not count as an edit, while
    // an entry that is already listed is accepted a second time.
    const QByteArray entry = makeExtensionEntry(sjis::fromUnicode(edExt->text()));
    if (entry.isEmpty())
        return;
    insertExtension(entry);
    m_extensionEdited = true;
}

void OptionsDialog::deleteExtension()
{
    const QList<QListWidgetItem*> selected = lbExt->selectedItems();
    if (selected.isEmpty())
        return;
    // takeItem() gives up ownership, so the item has to be deleted here. The list also moves its
    // current row to a neighbour, which the lines below undo.
    delete lbExt->takeItem(lbExt->row(selected.first()));
    // Nothing highlighted that a second click would delete unseen.
    lbExt->clearSelection();
    lbExt->setCurrentItem(nullptr);
    m_extensionEdited = true;
}

void OptionsDialog::syncWrapFieldToSlider()
{
    edNum->setText(QString::number(trackBar->value()));
}

void OptionsDialog::syncWrapSliderToField()
{
    bool isNumber = false;
    const int typed = edNum->text().trimmed().toInt(&isNumber);
    const int column = wrapColumn();
    // Typing 300 with the bar at 80 gives column 255: the bar moves, its signal writes "255" into
    // the field, and the second pass finds both equal and stops. With the bar already at 255 no
    // signal would come, so the other branch corrects the field itself. Text that is not a number
    // is left standing if the bar is already at 80, so an emptied field can be typed into.
    if (trackBar->value() != column)
        trackBar->setValue(column); // and the field shows it
    else if (isNumber && typed != column)
        // Beyond a limit the bar already stands at: the field must not show a
        // column the viewer will not use.
        edNum->setText(QString::number(column));
}

int OptionsDialog::wrapColumn() const
{
    bool isNumber = false;
    const int typed = edNum->text().trimmed().toInt(&isNumber);
    // "300" gives 255 and "-5" gives 1. An empty field, letters or a number too large for an int
    // fail to convert and give 80.
    return isNumber ? std::clamp(typed, kWrapMin, kWrapMax) : kWrapDefault;
}

int OptionsDialog::spinNumber(const QSpinBox* spin)
{
    bool isNumber = false;
    // Reads what stands in the field, in the spin box's own locale and without prefix or suffix.
    // An empty field therefore counts as 0, where value() would still return the last valid
    // number.
    const int value = spin->locale().toInt(spin->cleanText(), &isNumber);
    return isNumber ? value : 0;
}

// ---- Closing ----

void OptionsDialog::rememberPage()
{
    lastPage = pgOption->currentIndex();
}

// Accepting, rejecting, Esc and the title bar's close button all come through here. The page is
// noted before the base class hides the dialog and reports the result.
void OptionsDialog::done(int result)
{
    // Nothing to check: the dialog always closes.
    rememberPage();
    QDialog::done(result);
}

// Needs an earlier loadValues(): until then the extension box holds the built-in list instead of
// the file's. The options record is filled before step 5, which passes its wrap width on to the
// editor.
void OptionsDialog::applyValues()
{
    Editor& editor = *m_context.editor;
    Options& option = *m_context.option;

    // 1. The editor. Coloured tag words stand on the editor's background.
    editor.setEditorFont(workFont);
    editor.setFontColor(workFontColor);
    editor.setColor(workColor);
    editor.setReserveBkColor(workColor);
    editor.setCaretFree(chFCursol->isChecked());
    editor.setCaretNextLine(!chCurEnd->isChecked());
    editor.setTabSpaceCount(spinNumber(spnTab));

    // 2. The extension file. A file that could not be read is not replaced
    // by a list the user never saw from it.
    if (!m_extensionUnread || m_extensionEdited) {
        try {
            // When the file could not be read but the user edited the list, what is written is the
            // built-in list with those edits, and it replaces the unread file.
            saveExtensionFile(extensionList(), m_context.extensionFileName);
        } catch (const FileError& e) {
            // Only the list is lost; the values below are the user's too.
            m_context.ui->error(this, e.message());
        }
    }

    // 3.
    *m_context.printFont = workPrintFont;
    *m_context.printFontColor = workPrintFontColor;

    // 4.
    option.leftMargin = spinNumber(spnLeftMargin);
    // An emptied margin or count field is stored as 0, by the rule of spinNumber(), and does not
    // keep its former value.
    option.upperMargin = spinNumber(spnUpperMargin);
    option.lineMargin = spinNumber(spnLineMargin);
    option.wrapWidth = spinNumber(spnMojiMax);
    option.printColMax = spinNumber(spnColMax);
    option.printRowMax = spinNumber(spnRowMax);
    option.viewerFontName = edVFont->text();
    option.viewerFontSize = spinNumber(spnVFontSize);
    option.sendToNewInstance = chNewTagwright->isChecked();
    option.viewerWrapsAtWindow = rbLeftReturn->isChecked();
    // Stored even while the viewer wraps at its window, so the chosen column is still there when
    // the user switches back. It passes through wrapColumn(), so the record receives 1 to 255
    // whatever the field says.
    option.viewerWrapColumn = wrapColumn();
    // The item's data is the encoding's number, put there by buildEncodingPage(), so the cast
    // restores the same value. The editor's model is told at once and need not wait for the
    // settings to be read again.
    option.defaultEncoding = FileEncoding(cbDefaultEncoding->currentData().toInt());
    editor.model().setDefaultEncoding(option.defaultEncoding);

    // 5.
    editor.wrapOption().setWrapByte(option.wrapWidth);
    editor.viewport()->update();
}

} // namespace tw
