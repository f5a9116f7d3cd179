// The HTML options dialog on its own: it works on what it is handed and hands
// back what OK applies, with no main window.

#include "editor/Editor.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"
#include "tags/CsvFile.h"
#include "tags/HtmlOptionsDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::ScriptedUi;
using tw::test::writeFile;

TEST(HtmlDialogAlone, ShowsTheHandedSettingsAndOkHandsBackWhatItHolds)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Html.Tag"), "\"P\",\"<\",\">\",\"/P\"\r\n\"B\",\"<\",\">\",\"/B\"\r\n");
    CsvFile table;
    table.loadFromFile(dir.filePath("Html.Tag"));
    ScriptedUi ui;
    QWidget window;
    auto* editor = new Editor(&window);
    QFont tagFont(QStringLiteral("Serif"), 17);
    editor->setReserveWordFont(tagFont);
    editor->setReserveWordFontColor(Qt::darkGreen);
    QString tagFileName = QStringLiteral("first.tag");

    TagContext context;
    context.ui = &ui;
    context.editor = editor;
    context.table = &table;
    context.tagFileName = &tagFileName;
    BrowserSettings browser{QStringLiteral("/b/web"), true};
    HtmlOptionsDialog dialog(
        context, [&browser] { return browser; }, &window);
    QSignalSpy closing(&dialog, &HtmlOptionsDialog::closing);

    dialog.show();
    EXPECT_EQ(dialog.edWeb->text(), "/b/web");
    EXPECT_TRUE(dialog.chWebSave->isChecked());
    EXPECT_EQ(dialog.lstHtml->rowCount(), 2);

    // The settings in effect are read again at each showing.
    dialog.hide();
    browser = {QStringLiteral("/other/web"), false};
    dialog.show();
    EXPECT_EQ(dialog.edWeb->text(), "/other/web");
    EXPECT_FALSE(dialog.chWebSave->isChecked());

    dialog.edWeb->setText(QStringLiteral("web --new-tab"));
    dialog.chWebSave->setChecked(true);
    const HtmlOptions chosen = dialog.values();
    EXPECT_EQ(chosen.browser.command, "web --new-tab");
    EXPECT_TRUE(chosen.browser.saveFirst);
    EXPECT_EQ(chosen.tagFileName, "first.tag");
    EXPECT_EQ(chosen.tagWordFont.family(), tagFont.family());
    EXPECT_EQ(chosen.tagWordFont.pointSize(), 17);
    EXPECT_EQ(chosen.tagWordColor, QColor(Qt::darkGreen));

    dialog.btnOk->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(closing.count(), 1);
    // OK gives the handed editor the table's names as its tag words.
    EXPECT_EQ(editor->reserveWordList(), (QByteArrayList{"P", "B"}));
    EXPECT_TRUE(ui.allAnswersUsed());
}
