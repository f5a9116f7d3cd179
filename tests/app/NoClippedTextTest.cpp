// Every window of the program, opened offscreen in the fonts the program
// maps its font names to, is walked widget by widget: each text the program
// puts on a label, button, check box, radio button, group box title, tab,
// list header, report row, status bar panel or sample must fit the room its
// widget gives it. ctest runs this at scale 1 and at scale 2.

#include "app/AboutBox.h"
#include "app/AppWindows.h"
#include "app/QtUiServices.h"
#include "app/StatusBar.h"
#include "editor/Editor.h"
#include "group/GroupWindow.h"
#include "options/OptionsDialog.h"
#include "palette/PaletteWindow.h"
#include "print/PrintProgressDialog.h"
#include "print/TestPrinter.h"
#include "search/SearchDialogs.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"
#include "tags/HtmlOptionsDialog.h"
#include "tags/TagListWindow.h"
#include "ui/WindowKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>

using namespace tw;

namespace {

// ---- The checker ----

// A text as a widget draws it: the room it is given in the widget's own
// coordinates, and how it is placed there.
struct TextPlace {
    QString text;
    QFont font;
    QRect room;
    int flags = Qt::AlignLeft | Qt::AlignVCenter;
    // Width the widget draws beside the text inside the room (an icon).
    int extra = 0;
};

// The part of `widget` that its ancestors up to its window leave visible, in
// its own coordinates: a control standing past its window's edge is cut
// there, whatever room it gives its text.
QRect visiblePart(const QWidget* widget)
{
    QRect shown = widget->rect();
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        shown &= QRect(widget->mapFrom(parent, QPoint(0, 0)), parent->size());
    }
    return shown;
}

QString describe(const QString& window, const QWidget* widget, const QString& text, const QString& what)
{
    return QStringLiteral("%1: %2 \"%3\" (%4): %5")
        .arg(window,
             widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                            : widget->objectName(),
             text, QString::fromLatin1(widget->metaObject()->className()), what);
}

// What of `place` the widget cuts: its width, and for one-line texts the
// ink of its glyphs, against the visible part of its room.
QStringList cutsOf(const QString& window, const QWidget* widget, const TextPlace& place)
{
    QStringList cuts;
    if (place.text.isEmpty())
        return cuts;
    const QFontMetrics fm(place.font);
    const QRect room = place.room & visiblePart(widget);
    const QSize need = fm.size(Qt::TextShowMnemonic, place.text);
    const int needWidth = need.width() + place.extra;
    if (room.isEmpty() || needWidth > room.width()) {
        cuts << describe(window, widget, place.text,
                         QStringLiteral("needs %1 px wide, has %2").arg(needWidth).arg(room.width()));
        return cuts;
    }
    if (place.text.contains(QLatin1Char('\n')))
        return cuts;
    // The line box stands where the alignment puts it; the glyphs' ink must
    // lie inside the visible room.
    int top = place.room.top();
    if (place.flags & Qt::AlignVCenter)
        top += (place.room.height() - fm.height()) / 2;
    else if (place.flags & Qt::AlignBottom)
        top += place.room.height() - fm.height();
    const QRect ink = fm.tightBoundingRect(QString(place.text).remove(QLatin1Char('&')));
    const int inkTop = top + fm.ascent() + ink.top();
    const int inkBottom = top + fm.ascent() + ink.bottom();
    if (inkTop < room.top() || inkBottom > room.bottom())
        cuts << describe(window, widget, place.text,
                         QStringLiteral("ink spans y %1..%2, room %3..%4")
                             .arg(inkTop)
                             .arg(inkBottom)
                             .arg(room.top())
                             .arg(room.bottom()));
    return cuts;
}

QStyleOptionButton buttonOption(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        if (push->isFlat())
            option.features |= QStyleOptionButton::Flat;
    }
    return option;
}

// The texts a widget shows, where it shows them. Widgets that show what the
// user typed or chose (edits, spin boxes, editable combo boxes) are left out.
QList<TextPlace> textsOf(const QWidget* w)
{
    QList<TextPlace> places;
    const QStyle* style = w->style();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->wordWrap() || label->text().isEmpty())
            return places;
        const int m = label->margin();
        places.append(
            {label->text(), label->font(), label->contentsRect().adjusted(m, m, -m, -m), int(label->alignment())});
    } else if (const auto* check = qobject_cast<const QCheckBox*>(w)) {
        const QStyleOptionButton option = buttonOption(check);
        places.append({check->text(), check->font(), style->subElementRect(QStyle::SE_CheckBoxContents, &option, w)});
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
        const QStyleOptionButton option = buttonOption(radio);
        places.append(
            {radio->text(), radio->font(), style->subElementRect(QStyle::SE_RadioButtonContents, &option, w)});
    } else if (const auto* push = qobject_cast<const QPushButton*>(w)) {
        const QStyleOptionButton option = buttonOption(push);
        const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
        places.append({push->text(), push->font(), style->subElementRect(QStyle::SE_PushButtonContents, &option, w),
                       Qt::AlignCenter, icon});
    } else if (const auto* tool = qobject_cast<const QToolButton*>(w)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return places;
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) / 2;
        places.append(
            {tool->text(), tool->font(), tool->rect().adjusted(margin, margin, -margin, -margin), Qt::AlignCenter});
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, w);
        // The label's own rectangle is made to its text; the box's width is the limit.
        places.append({group->title(), group->font(),
                       QRect(label.left(), label.top(), w->width() - label.left(), label.height())});
    } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        if (combo->isEditable())
            return places;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w);
        for (int i = 0; i < combo->count(); ++i)
            places.append({combo->itemText(i), combo->font(), field});
    } else if (const auto* status = qobject_cast<const StatusBar*>(w)) {
        for (int i = 0; i < status->panelCount(); ++i)
            places.append({status->panelText(i), status->font(), status->panelTextRect(i)});
    }
    return places;
}

// A tab bar's tabs: each whole, with the room for its text that the bar
// would give it (a tab narrower than that shortens its text).
QStringList cutTabs(const QString& window, const QTabBar* bar)
{
    QStringList cuts;
    const QRect shown = visiblePart(bar);
    const QFontMetrics fm(bar->font());
    const int frame = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        const QRect tab = bar->tabRect(i);
        const int need = fm.size(Qt::TextShowMnemonic, bar->tabText(i)).width() + frame;
        if (!shown.contains(tab) || tab.width() < need)
            cuts << describe(window, bar, bar->tabText(i),
                             QStringLiteral("tab needs %1 px, %2 shown").arg(need).arg((tab & shown).width()));
    }
    return cuts;
}

// A list header's sections: each text within its section, and each section
// whole in the view (a section cut at the view's edge loses its border and
// what the column shows under it).
QStringList cutSections(const QString& window, const QHeaderView* header)
{
    QStringList cuts;
    if (header->orientation() != Qt::Horizontal)
        return cuts;
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QRect shown = header->viewport()->rect() & visiblePart(header->viewport());
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        const QString text = header->model()->headerData(i, Qt::Horizontal).toString().trimmed();
        const QRect section(header->sectionViewportPosition(i), 0, header->sectionSize(i), header->height());
        const int need = QFontMetrics(header->font()).horizontalAdvance(text) + 2 * margin;
        if (need > section.width() || !shown.contains(section))
            cuts << describe(window, header, text,
                             QStringLiteral("needs %1 px wide in a section of %2, %3 of it shown")
                                 .arg(need)
                                 .arg(section.width())
                                 .arg((section & shown).width()));
    }
    return cuts;
}

// A report list shows whole rows: the row at the bottom of its view must not
// be cut. (Free lists in windows the user sizes may cut their last row.)
QStringList cutRows(const QString& window, const QTableView* table)
{
    QStringList cuts;
    const int bottom = table->viewport()->height();
    const int row = table->rowAt(bottom - 1);
    if (row < 0)
        return cuts;
    const int end = table->rowViewportPosition(row) + table->rowHeight(row);
    if (end > bottom)
        cuts << describe(window, table, table->model()->index(row, 0).data().toString(),
                         QStringLiteral("row %1 shows %2 of %3 px")
                             .arg(row)
                             .arg(bottom - table->rowViewportPosition(row))
                             .arg(table->rowHeight(row)));
    return cuts;
}

// A read-only sample: every line whole in its view.
QStringList cutSample(const QString& window, const QPlainTextEdit* sample)
{
    QStringList cuts;
    const QFontMetrics fm(sample->font());
    const QStringList lines = sample->toPlainText().split(QLatin1Char('\n'));
    const int margin = int(sample->document()->documentMargin());
    const QRect room =
        sample->viewport()->rect().adjusted(margin, margin, -margin, -margin) & visiblePart(sample->viewport());
    for (const QString& line : lines) {
        const int need = fm.horizontalAdvance(line);
        if (need > room.width())
            cuts << describe(window, sample, line,
                             QStringLiteral("needs %1 px wide, has %2").arg(need).arg(room.width()));
    }
    const int needHeight = int(lines.size()) * fm.lineSpacing();
    if (needHeight > room.height())
        cuts << describe(window, sample, lines.join(QStringLiteral(" / ")),
                         QStringLiteral("needs %1 px high, has %2").arg(needHeight).arg(room.height()));
    return cuts;
}

// Every cut text of a shown window, one line each.
QStringList clippedTexts(const QString& window, QWidget* top)
{
    QStringList cuts;
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* w : widgets) {
        if (!w->isVisible() || visiblePart(w).isEmpty())
            continue;
        for (const TextPlace& place : textsOf(w))
            cuts << cutsOf(window, w, place);
        if (const auto* bar = qobject_cast<const QTabBar*>(w))
            cuts << cutTabs(window, bar);
        else if (const auto* header = qobject_cast<const QHeaderView*>(w))
            cuts << cutSections(window, header);
        else if (const auto* table = qobject_cast<const QTableView*>(w))
            cuts << cutRows(window, table);
        else if (const auto* sample = qobject_cast<const QPlainTextEdit*>(w); sample && sample->isReadOnly())
            cuts << cutSample(window, sample);
    }
    return cuts;
}

// ---- The program ----

// The program's windows over a temporary folder, with a printer that prints
// nowhere and a tag table long enough to fill its lists.
class Program {
public:
    QTemporaryDir dir;
    test::ScriptedUi ui;
    test::TestPrinter printer;
    std::unique_ptr<AppWindows> windows;
    QString savedCwd = QDir::currentPath();

    Program()
    {
        QDir::setCurrent(dir.path());
        QByteArray table;
        for (int i = 0; i < 40; ++i)
            table += "\"TAG" + QByteArray::number(i) + "\",\"<\",\">\",\"/TAG" + QByteArray::number(i) + "\"\r\n";
        test::writeFile(dir.filePath("Html.Tag"), table);
        ui.printerDevice = &printer;
        AppContext context;
        context.ui = &ui;
        context.iniFileName = dir.filePath("tagwright.ini");
        context.searchStoreFileName = dir.filePath("search.ini");
        windows = std::make_unique<AppWindows>(context);
        main().resize(696, 611);
    }
    ~Program() { QDir::setCurrent(savedCwd); }

    MainWindow& main() { return *windows->mainWindow; }
    const MainWindow::Windows& tools() const { return windows->toolWindows; }

    // A document whose caret stands at a six-digit line and a four-digit
    // column: the widest position the caret panel must show.
    void putCaretFarDown()
    {
        Editor& editor = *main().editor();
        editor.setWordWrap(false);
        QByteArray text = QByteArray("\r\n").repeated(99999);
        text += QByteArray(9998, 'a');
        editor.model().typeText(text);
        editor.setRow(99999);
        editor.setCol(9998);
    }
};

// Shows a window and lets it lay itself out.
QWidget* shown(QWidget* w)
{
    w->show();
    QApplication::processEvents();
    return w;
}

struct WindowCase {
    const char* name;
    // Opens the window in the program and returns it, shown.
    std::function<QWidget*(Program&)> open;
};

QWidget* optionsPage(Program& p, int page)
{
    OptionsDialog* dialog = p.tools().options;
    dialog->loadValues();
    dialog->pgOption->setCurrentIndex(page);
    return shown(dialog);
}

QWidget* htmlPage(Program& p, int page)
{
    HtmlOptionsDialog* dialog = p.tools().htmlOptions;
    dialog->fillTagList();
    dialog->pgHtml->setCurrentIndex(page);
    return shown(dialog);
}

const WindowCase kWindows[] = {
    {"main_window",
     [](Program& p) {
         p.putCaretFarDown();
         return shown(&p.main());
     }},
    {"print_preview",
     [](Program& p) {
         p.main().editor()->model().typeText(QByteArray("line\r\n").repeated(500));
         shown(&p.main());
         p.main().showPrintPreview();
         QApplication::processEvents();
         return static_cast<QWidget*>(&p.main());
     }},
    {"tag_list", [](Program& p) { return shown(p.tools().tagList); }},
    {"html_options_tags", [](Program& p) { return htmlPage(p, 0); }},
    // The list previews the tag words' font, whatever its size.
    {"html_options_tags_large_font",
     [](Program& p) {
         p.main().editor()->setReserveWordFont(designFont(kFixedFontFamily, 20));
         return htmlPage(p, 0);
     }},
    {"html_options_options", [](Program& p) { return htmlPage(p, 1); }},
    {"options_editor", [](Program& p) { return optionsPage(p, 0); }},
    // The sample shows the editor's font, whatever its size.
    {"options_editor_large_font",
     [](Program& p) {
         p.main().editor()->setEditorFont(designFont(kFixedFontFamily, 24));
         return optionsPage(p, 0);
     }},
    {"options_print", [](Program& p) { return optionsPage(p, 1); }},
    {"options_group", [](Program& p) { return optionsPage(p, 2); }},
    {"options_encoding", [](Program& p) { return optionsPage(p, 3); }},
    {"palette_narrow", [](Program& p) { return shown(p.tools().palette); }},
    {"palette_wide",
     [](Program& p) {
         PaletteWindow* palette = p.tools().palette;
         shown(palette);
         palette->btnSetting->click();
         QApplication::processEvents();
         return static_cast<QWidget*>(palette);
     }},
    {"find_dialog", [](Program& p) { return shown(new FindDialog(&p.main())); }},
    {"replace_dialog", [](Program& p) { return shown(new ReplaceDialog(&p.main())); }},
    {"group_window", [](Program& p) { return shown(p.tools().group); }},
    {"print_progress", [](Program& p) { return shown(p.tools().printProgress); }},
    {"about_box", [](Program& p) { return shown(p.tools().aboutBox); }},
};

// Names the case in test lists (ctest takes it for the test's name).
void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoClippedText : public ::testing::TestWithParam<WindowCase> {};

TEST_P(NoClippedText, EveryTextFitsItsWidget)
{
    Program program;
    const WindowCase& c = GetParam();
    QWidget* window = c.open(program);
    ASSERT_TRUE(window->isVisible());
    const QStringList cuts = clippedTexts(QString::fromLatin1(c.name), window);
    EXPECT_TRUE(cuts.isEmpty()) << "scale " << window->devicePixelRatio() << "\n"
                                << cuts.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, NoClippedText, ::testing::ValuesIn(kWindows));

// The program's own dialogs that are up only inside their modal loops: the
// checker runs from inside the loop, then closes the dialog.
struct ModalCase {
    const char* name;
    std::function<void(QtUiServices&, const QString& folder)> open;
};

void PrintTo(const ModalCase& c, std::ostream* os)
{
    *os << c.name;
}

const ModalCase kModalDialogs[] = {
    {"font_dialog",
     [](QtUiServices& services, const QString&) {
         QFont font = designFont(kFixedFontFamily);
         QColor colour;
         services.chooseFont(nullptr, font, colour);
     }},
    // Qt's own file dialog with the program's file types (the open dialog's
    // list and folder box are Qt's, which scroll and shorten paths by design).
    {"save_dialog",
     [](QtUiServices& services, const QString& folder) {
         FileDialogState state;
         state.title = QStringLiteral("名前を付けて保存");
         state.filter = QStringLiteral("HTMLﾌｧｲﾙ(*.htm;*.html)|*.htm;*.html|すべてのﾌｧｲﾙ(*.*)|*.*");
         state.initialDir = folder;
         services.saveFile(nullptr, state);
     }},
};

class NoClippedTextModal : public ::testing::TestWithParam<ModalCase> {};

TEST_P(NoClippedTextModal, EveryTextFitsItsWidget)
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath("page.html"), "<html>\r\n");
    QtUiServices services;
    const ModalCase& c = GetParam();
    QStringList cuts;
    bool seen = false;
    // Polls until the dialog's loop runs; gives up after a few seconds so
    // that a dialog that never came fails here instead of hanging.
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog && ++tries < 500)
            return;
        poll.stop();
        if (!dialog)
            return;
        seen = true;
        QApplication::processEvents();
        cuts = clippedTexts(QString::fromLatin1(c.name), dialog);
        dialog->close();
    });
    poll.start(10);
    c.open(services, dir.path());
    ASSERT_TRUE(seen);
    EXPECT_TRUE(cuts.isEmpty()) << cuts.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, NoClippedTextModal, ::testing::ValuesIn(kModalDialogs));

} // namespace
