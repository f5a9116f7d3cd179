// The 文字コード submenu and the encoding questions of opening and saving.

#include "app/MainWindowFixture.h"
#include "support/TestFiles.h"

#include "app/StatusBar.h"

#include <QSignalSpy>
#include <QTest>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

class MainWindowEncoding : public tw::test::MainWindowFixture {
protected:
    EditorModel& model() { return form->editor()->model(); }
};

} // namespace

TEST_F(MainWindowEncoding, TheSubmenuStandsBetweenSavingAndPrinting)
{
    MainWindow& f = start();
    QStringList names;
    for (QAction* a : menu("mnFile")->actions()) {
        if (!a->isSeparator())
            names.append(a->menu() ? a->menu()->objectName() : a->objectName());
    }
    const qsizetype at = names.indexOf("mnEncoding");
    ASSERT_GT(at, 0);
    EXPECT_EQ(names[at - 1], "mnSaveAs");
    EXPECT_EQ(names[at + 1], "mnPrint");

    // A new document has no file to reopen; converting to its own encoding is not offered.
    f.updateEncodingMenu();
    EXPECT_FALSE(menu("mnEncReopen")->menuAction()->isEnabled());
    EXPECT_FALSE(action("mnEncConvertSJIS")->isEnabled());
    EXPECT_TRUE(action("mnEncConvertSJIS")->isChecked());
    EXPECT_TRUE(action("mnEncConvertUTF8")->isEnabled());
}

// ESC ( J text comes back as ESC ( B: the user is told at opening, the text
// stays read-only after a No, and saving asks again and writes nothing
// until the user agrees.
TEST_F(MainWindowEncoding, AnInexactIso2022JpFileOpensReadOnlyAndIsNotSavedWithoutConsent)
{
    const QByteArray original = "\x1b(Jyen\\\x1b(B\r\n";
    writeFile(path("jis.html"), original);
    MainWindow& f = start();
    ui.answers = {MsgAnswer::No};
    ASSERT_TRUE(f.openDocument(path("jis.html")));
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_TRUE(ui.asked[0].text.contains("ESC ( J")) << ui.asked[0].text.toStdString();
    EXPECT_TRUE(f.editor()->readOnly());
    type("x");
    EXPECT_FALSE(f.editor()->modified());

    ui.answers = {MsgAnswer::No};
    EXPECT_FALSE(f.save());
    EXPECT_EQ(ui.asked.size(), 2);
    EXPECT_EQ(readAll(path("jis.html")), original);
    EXPECT_TRUE(f.editor()->readOnly());

    ui.answers = {MsgAnswer::Yes};
    EXPECT_TRUE(f.save());
    EXPECT_EQ(readAll(path("jis.html")), QByteArray("yen\\\r\n"));
    EXPECT_FALSE(f.editor()->readOnly());
    type("x");
    EXPECT_TRUE(f.editor()->modified());
}

// The list names each character with its line and column; No leaves the
// text, its bytes and its encoding as they were. Yes converts with numeric
// references and the declaration that follows, in one undo step.
TEST_F(MainWindowEncoding, AConversionListsWhatDoesNotFitAndIsUndoneInOneStep)
{
    const QByteArray original = QStringLiteral(u"<meta charset=\"utf-8\">\n<p>日本 € 語</p>\n").toUtf8();
    writeFile(path("page.html"), original);
    MainWindow& f = start();
    ASSERT_TRUE(f.openDocument(path("page.html")));
    ASSERT_EQ(model().fileEncoding(), FileEncoding::Utf8);
    QSignalSpy formatChanges(f.editor(), &Editor::formatChanged);
    const QByteArray held = model().text();

    ui.answers = {MsgAnswer::No};
    action("mnEncConvertSJIS")->trigger();
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_TRUE(ui.asked[0].text.contains(QStringLiteral(u"2行 9桁  €  (U+20AC)"))) << ui.asked[0].text.toStdString();
    EXPECT_EQ(model().text(), held);
    EXPECT_EQ(model().fileEncoding(), FileEncoding::Utf8);
    EXPECT_FALSE(f.editor()->modified());
    EXPECT_EQ(formatChanges.count(), 0);

    ui.answers = {MsgAnswer::Yes, MsgAnswer::Yes}; // references; the declaration too
    action("mnEncConvertSJIS")->trigger();
    EXPECT_EQ(model().fileEncoding(), FileEncoding::ShiftJis);
    EXPECT_EQ(formatChanges.count(), 1);
    EXPECT_TRUE(ui.asked.last().text.contains("charset=utf-8")) << ui.asked.last().text.toStdString();
    ASSERT_TRUE(f.save());
    EXPECT_EQ(readAll(path("page.html")),
              QByteArray("<meta charset=\"Shift_JIS\">\n<p>\x93\xfa\x96\x7b &#8364; \x8c\xea</p>\n"));

    f.undo();
    EXPECT_EQ(model().fileEncoding(), FileEncoding::Utf8);
    EXPECT_EQ(formatChanges.count(), 2);
    ASSERT_TRUE(f.save());
    EXPECT_EQ(readAll(path("page.html")), original);
}

TEST_F(MainWindowEncoding, SavingWarnsWhenTheDeclarationNamesAnotherEncoding)
{
    // The declaration lies: the bytes are UTF-8 (語 ends in 9E, a Shift-JIS
    // lead byte that "<" cannot follow), so they win at opening.
    const QByteArray original = QStringLiteral(u"<meta charset=\"Shift_JIS\"><p>語</p>\r\n").toUtf8();
    struct Case {
        MsgAnswer answer;
        bool saved;
        QByteArray file;
    };
    const Case cases[] = {
        {MsgAnswer::Abort, false, original},
        {MsgAnswer::No, true, original + "x"},
        {MsgAnswer::Yes, true, QStringLiteral(u"<meta charset=\"UTF-8\"><p>語</p>\r\nx").toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        writeFile(path("lie.html"), original);
        MainWindow& f = start();
        ASSERT_TRUE(f.openDocument(path("lie.html")));
        ASSERT_EQ(model().fileEncoding(), FileEncoding::Utf8);
        model().moveDocEnd(false);
        type("x");
        ui.answers = {c.answer};
        EXPECT_EQ(f.save(), c.saved);
        ASSERT_EQ(ui.asked.size(), 1);
        EXPECT_EQ(ui.asked[0].kind, MsgKind::Warning);
        EXPECT_EQ(ui.asked[0].buttons, MsgButtons::YesNoAbort);
        EXPECT_EQ(readAll(path("lie.html")), c.file);
        // Once the declaration is fixed, or kept on purpose, the question
        // does not come back.
        if (c.saved) {
            type("y");
            EXPECT_TRUE(f.save());
            EXPECT_EQ(ui.asked.size(), 1);
            EXPECT_EQ(readAll(path("lie.html")), c.file + "y");
        }
        ui.asked.clear();
        f.editor()->setModified(false);
        form.reset();
    }
}

// Reopened in EUC-JP, a file is remembered so across a settings write and
// read, and reopening it from the history reads it so again.
TEST_F(MainWindowEncoding, TheHistoryKeepsTheEncodingAFileWasReopenedIn)
{
    // Half-width "ﾆﾎﾝ" in Shift-JIS; EUC-JP would read a pair and a stray byte.
    const QByteArray bytes = "\xc6\xce\xdd";
    writeFile(path("both.html"), bytes);
    writeFile(path("other.html"), "x");
    MainWindow& f = start();
    ui.files = {path("both.html")};
    f.openDocumentFromDialog();
    ASSERT_EQ(model().fileEncoding(), FileEncoding::ShiftJis);

    // A modified text is asked about first; No keeps it.
    type("y");
    ui.answers = {MsgAnswer::No};
    action("mnEncReopenEUC")->trigger();
    EXPECT_EQ(model().fileEncoding(), FileEncoding::ShiftJis);
    EXPECT_TRUE(f.editor()->modified());

    ui.answers = {MsgAnswer::Yes};
    action("mnEncReopenEUC")->trigger();
    EXPECT_EQ(model().fileEncoding(), FileEncoding::EucJp);
    EXPECT_EQ(model().text(), bytes);
    EXPECT_FALSE(f.editor()->modified());
    ASSERT_EQ(f.history(), QStringList{path("both.html")});
    EXPECT_EQ(f.historyEncodings(), (QList<std::optional<FileEncoding>>{FileEncoding::EucJp}));
    ui.files = {path("other.html")};
    f.openDocumentFromDialog();
    ASSERT_TRUE(f.close());
    form.reset();

    MainWindow& g = start();
    ASSERT_EQ(g.history(), (QStringList{path("other.html"), path("both.html")}));
    g.reopenFromHistory(action("HistoryItem1"));
    EXPECT_EQ(g.fileName(), path("both.html"));
    EXPECT_EQ(model().fileEncoding(), FileEncoding::EucJp);
    g.reopenFromHistory(action("HistoryItem0"));
    EXPECT_EQ(model().fileEncoding(), FileEncoding::ShiftJis);
}

// The options' default encoding is what a new document and a pure-ASCII
// page start in, from the settings file on.
TEST_F(MainWindowEncoding, TheDefaultEncodingComesFromTheSettings)
{
    writeFile(ini(), "[Option]\r\nDefaultEncoding=utf-8\r\n");
    writeFile(path("ascii.html"), "<p>plain</p>\r\n");
    MainWindow& f = start({path("ascii.html")});
    EXPECT_EQ(f.options().defaultEncoding, FileEncoding::Utf8);
    EXPECT_EQ(model().fileEncoding(), FileEncoding::Utf8);
    f.newDocument();
    EXPECT_EQ(model().fileEncoding(), FileEncoding::Utf8);
}

// The panel after the three of the status bar says how saving will write the
// page: its encoding, a UTF-8 byte-order mark, the line ends, and whether the
// text waits for agreement; the last panel notes characters that became
// numeric references.
TEST_F(MainWindowEncoding, TheStatusBarShowsTheEncodingAndTheLineEnds)
{
    struct Case {
        const char* file;
        QByteArray bytes;
        QString panel;
    };
    const Case cases[] = {
        {"sjis.html", "<p>\x93\xfa\x96\x7b</p>\n<p>a</p>\n", "Shift_JIS LF"},
        {"bom.html", "\xef\xbb\xbf<p>\xe6\x97\xa5</p>\r\n", "UTF-8 BOM CRLF"},
        {"euc.html", "<p>\xc6\xfc\xcb\xdc</p>\n\n\r\n", "EUC-JP 混在(LF)"},
        {"utf16.html", QByteArray("\xff\xfe<\0p\0>\0\r\0\n\0", 12), "UTF-16LE CRLF"},
        {"jis.html", "\x1b$BF|\x1b(B\r", "ISO-2022-JP CR"},
    };
    MainWindow& f = start();
    StatusBar* bar = tw::test::named<StatusBar>(f, "StatusBar");
    EXPECT_EQ(bar->panelText(3), "Shift_JIS CRLF");
    for (const Case& c : cases) {
        writeFile(path(c.file), c.bytes);
        ASSERT_TRUE(f.openDocument(path(c.file))) << c.file;
        EXPECT_EQ(bar->panelText(3), c.panel) << c.file;
    }

    // Converting and its undo change the format without opening anything.
    ASSERT_TRUE(f.openDocument(path("sjis.html")));
    action("mnEncConvertUTF8")->trigger();
    EXPECT_EQ(bar->panelText(3), "UTF-8 LF");
    f.editor()->undo();
    EXPECT_EQ(bar->panelText(3), "Shift_JIS LF");

    // An inexact conversion is read-only until the user agrees.
    writeFile(path("roman.html"), "\x1b(Jyen\\\x1b(B\n");
    ui.answers = {MsgAnswer::No};
    ASSERT_TRUE(f.openDocument(path("roman.html")));
    EXPECT_EQ(bar->panelText(3), "ISO-2022-JP LF 読取専用");
    ui.answers = {MsgAnswer::Yes};
    ASSERT_TRUE(f.save());
    EXPECT_EQ(bar->panelText(3), "ISO-2022-JP LF");

    f.newDocument();
    EXPECT_EQ(bar->panelText(3), "Shift_JIS CRLF");
    EXPECT_EQ(bar->panelText(5), "");
    form->editor()->setFocus();
    QTest::sendKeyEvent(QTest::Click, form->editor(), Qt::Key_unknown, QStringLiteral(u"€"), Qt::NoModifier);
    EXPECT_EQ(model().text(), QByteArray("&#8364;"));
    EXPECT_EQ(bar->panelText(5), "1 文字を数値文字参照にしました");
}
