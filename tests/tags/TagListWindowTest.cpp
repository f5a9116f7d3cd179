// The tag list window on its own: what a double-click inserts into the
// editor it is handed, with no main window.

#include "tags/TagListWindow.h"
#include "editor/Editor.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"
#include "tags/CsvFile.h"
#include "tags/TagTableFixture.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace tw;
using tw::test::ScriptedUi;
using tw::test::writeFile;

namespace {

const QByteArray& kTable = tw::test::kTagTable;

// The list with only what it is handed: an editor in a plain window, the
// table loaded and sorted as the program does before it shows the list.
class TagListAlone : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedUi ui;
    QWidget window;
    Editor* editor = new Editor(&window);
    CsvFile table;
    TagListWindow* list = nullptr;

    void SetUp() override
    {
        writeFile(dir.filePath("Html.Tag"), kTable);
        table.loadFromFile(dir.filePath("Html.Tag"));
        table.sort({1});
        TagContext context;
        context.ui = &ui;
        context.editor = editor;
        context.table = &table;
        list = new TagListWindow(context, &window);
        list->fillList(table.column(0));
    }
    QByteArray text() const { return editor->model().text(); }
    LineOffset caret() const { return editor->model().caretLineOffset(); }
    void doubleClick(const char* name)
    {
        for (int i = 0; i < list->lstTag->count(); ++i)
            if (list->lstTag->item(i)->text() == QLatin1String(name))
                list->lstTag->setCurrentRow(i);
        list->insertSelectedTag();
    }
};

} // namespace

TEST_F(TagListAlone, DoubleClickInsertsTheTagAroundTheSelectionOrAtTheCaret)
{
    struct Case {
        const char* name;
        QByteArray text;
        qint64 anchor, caretPos; // a selection when they differ
        const char* tag;
        QByteArray after;
        LineOffset caretAfter;
    } cases[] = {
        {"a selected word", "text", 0, 4, "B", "<B>text</B>", {0, 3}},
        {"across two lines", "abcd\r\nefgh", 2, 8, "B", "ab<B>cd\r\nef</B>gh", {0, 5}},
        {"a selection ending after a multibyte character", "x\x82\xa0y", 1, 3, "B", "x<B>\x82\xa0</B>y", {0, 4}},
        {"empty End writes no end tag", "word", 0, 4, "NBSP", "NBSPword", {0, 4}},
        {"a void element (empty EndTag) writes no end tag", "pic", 0, 3, "IMG", "<IMG>pic", {0, 5}},
        {"a selection ending just after a line end", "abc\r\nde", 0, 5, "B", "<B>abc</B>\r\nde", {0, 3}},
        {"all of a text that ends with a line end", "abc\r\n", 0, 5, "B", "<B>abc</B>\r\n", {0, 3}},
        {"at the caret", "abcdefgh", 4, 4, "B", "abcd<B>efgh", {0, 5}},
        {"an empty text", "", 0, 0, "B", "<B>", {0, 1}},
        {"the row after the final line end", "abc\r\n", 5, 5, "B", "abc\r\n<B>", {1, 1}},
        {"between the quotes of A HREF=''", "xy", 1, 1, "A HREF=''", "x<A HREF=''>y", {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor->model().setText(c.text);
        editor->model().select(c.anchor, c.caretPos);
        doubleClick(c.tag);
        EXPECT_EQ(text(), c.after);
        EXPECT_EQ(caret(), c.caretAfter);
        EXPECT_FALSE(editor->selected());
    }
}

TEST_F(TagListAlone, AFreeCaretPastTheLineEndAppendsAndMovesByTheNamesLength)
{
    editor->model().setText("ab\r\ncd");
    editor->model().setCaretFree(true);
    editor->model().setCaretLineOffset({0, 6});
    ASSERT_EQ(caret(), (LineOffset{0, 6}));
    doubleClick("B");
    EXPECT_EQ(text(), QByteArray("ab<B>\r\ncd"));
    EXPECT_EQ(caret(), (LineOffset{0, 7}));
}

TEST_F(TagListAlone, TwoUndoStepsTakeBackTheEndTagAndThenTheStartTag)
{
    editor->model().setText("one two");
    editor->model().select(4, 7);
    doubleClick("B");
    ASSERT_EQ(text(), QByteArray("one <B>two</B>"));
    editor->undo();
    EXPECT_EQ(text(), QByteArray("one two</B>"));
    editor->undo();
    EXPECT_EQ(text(), QByteArray("one two"));
}

// The table is Shift-JIS; a page in another encoding takes the tag in its own
// bytes. What it cannot hold (here the U+FFFD a broken table byte reads as)
// goes in as a numeric reference, and the user is told once.
TEST_F(TagListAlone, TagsGoInInTheDocumentsEncoding)
{
    // 見出し with its end tag, ①, and a byte pair Shift-JIS leaves unassigned.
    writeFile(dir.filePath("ja.Tag"),
              "\"\x8c\xa9\x8f\x6f\x82\xb5\",\"<\",\">\",\"/\x8c\xa9\x8f\x6f\x82\xb5\"\r\n"
              "\"\x87\x40\",\"\",\"\",\"\"\r\n"
              "\"\x85\x40\",\"\",\"\",\"\"\r\n");
    table.loadFromFile(dir.filePath("ja.Tag"));
    list->fillList(table.column(0));
    std::vector<int> notes; // not QList: comparing two empty ones hands memcmp a null pointer
    QObject::connect(editor, &Editor::charactersReplaced, [&](int count) { notes.push_back(count); });

    struct Case {
        Encoding encoding;
        QByteArray tag;   // as the table holds it
        QByteArray after; // the text, "x" selected before
        std::vector<int> notes;
    } cases[] = {
        {Encoding::Utf8,
         "\x8c\xa9\x8f\x6f\x82\xb5",
         "<\xe8\xa6\x8b\xe5\x87\xba\xe3\x81\x97>x</\xe8\xa6\x8b\xe5\x87\xba\xe3\x81\x97>",
         {}},
        {Encoding::EucJp, "\x8c\xa9\x8f\x6f\x82\xb5", "<\xb8\xab\xbd\xd0\xa4\xb7>x</\xb8\xab\xbd\xd0\xa4\xb7>", {}},
        {Encoding::EucJp, "\x87\x40", "\xad\xa1x", {}},
        {Encoding::Utf8, "\x85\x40", "\xef\xbf\xbdx", {}},
        {Encoding::EucJp, "\x85\x40", "&#65533;x", {1}},
        {Encoding::ShiftJis, "\x85\x40", "\x85\x40x", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(encodingName(c.encoding).toStdString() + " " + c.tag.toHex(' ').toStdString());
        notes.clear();
        editor->setEncoding(c.encoding);
        editor->model().setText("x");
        editor->model().select(0, 1);
        list->lstTag->setCurrentRow(-1);
        for (int i = 0; i < list->lstTag->count(); ++i)
            if (list->lstTag->item(i)->data(Qt::UserRole).toByteArray() == c.tag)
                list->lstTag->setCurrentRow(i);
        ASSERT_GE(list->lstTag->currentRow(), 0);
        list->insertSelectedTag();
        EXPECT_EQ(text().toHex(' '), c.after.toHex(' '));
        EXPECT_EQ(notes, c.notes);
    }
}
