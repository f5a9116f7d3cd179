// The tag table shipped with the program (data/Html.Tag): what each row
// inserts, that the program writes it back unchanged, and how a row with
// attributes inserts and colours.

#include "editor/Editor.h"
#include "editor/TagWords.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"
#include "tags/CsvFile.h"
#include "tags/TagListWindow.h"

#include <QListWidget>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::readAll;

namespace {

const QString kShipped = QStringLiteral(TW_SHIPPED_TAG_FILE);

// The elements that have no end tag in HTML.
const QSet<QByteArray> kVoidElements = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                        "input", "link", "meta", "source", "track", "wbr"};

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isName(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isNameChar);
}

// The program sorts in the user's locale; the table is written for Japanese
// users, whose order a machine without a locale of its own takes too.
class JapaneseOrder : public ::testing::Test {
protected:
    QLocale saved;
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan)); }
    void TearDown() override { QLocale::setDefault(saved); }
};

using ShippedTable = JapaneseOrder;

} // namespace

TEST_F(ShippedTable, EveryRowIsAnElementATemplateAnAttributeOrAnEntityInTodaysHtml)
{
    CsvFile table;
    ASSERT_NO_THROW(table.loadFromFile(kShipped)); // a throw is the program's "broken tag file" warning
    ASSERT_EQ(table.colCount(), 4);
    for (const CsvColumn& column : table.columns())
        EXPECT_EQ(column.dataType, ColumnType::Char);

    QSet<QByteArray> elements;
    QSet<QByteArray> tags;
    for (int row = 0; row < table.rowCount(); ++row) {
        const QByteArray tag = table.cell(0, row);
        const QByteArray front = table.cell(1, row);
        const QByteArray end = table.cell(2, row);
        const QByteArray endTag = table.cell(3, row);
        SCOPED_TRACE(tag.toStdString());
        EXPECT_EQ(tag, tag.toLower());
        EXPECT_FALSE(tags.contains(tag)) << "twice";
        tags.insert(tag);

        if (front.isEmpty()) {
            // A word inserted as it is: an attribute's name or an entity.
            EXPECT_TRUE(end.isEmpty());
            EXPECT_TRUE(endTag.isEmpty());
            const bool entity = tag.startsWith('&') && tag.endsWith(';') && isName(tag.sliced(1, tag.size() - 2));
            const bool attribute =
                isName(QByteArray(tag).replace('-', "")) && !tag.startsWith('-') && !tag.endsWith('-');
            EXPECT_TRUE(entity || attribute);
            continue;
        }
        // An element, bare or with attributes whose values go between the
        // quotes: the quotes must have survived the load.
        EXPECT_EQ(front, "<");
        EXPECT_EQ(end, ">");
        const qsizetype blank = tag.indexOf(' ');
        const QByteArray element = blank < 0 ? tag : tag.first(blank);
        EXPECT_TRUE(isName(element));
        if (blank >= 0) {
            EXPECT_TRUE(tag.endsWith("=\"\"")) << "the caret lands between the last quotes";
            EXPECT_EQ(tag.count('"') % 2, 0);
        } else {
            elements.insert(element);
        }
        EXPECT_EQ(endTag, kVoidElements.contains(element) ? QByteArray() : "/" + element);
    }

    for (const QByteArray& name : kVoidElements)
        EXPECT_TRUE(elements.contains(name)) << name.toStdString();
    for (const char* name : {"a", "img", "article", "section", "nav", "main", "video", "h1", "table", "ruby"})
        EXPECT_TRUE(elements.contains(name)) << name;
    for (const char* name : {"applet", "acronym", "font", "center", "big", "tt", "frame", "frameset", "noframes",
                             "basefont", "dir", "isindex", "strike"})
        EXPECT_FALSE(elements.contains(name)) << name;
    for (const char* templ : {"a href=\"\"", "img src=\"\" alt=\"\"", "link rel=\"stylesheet\" href=\"\"",
                              "meta charset=\"\"", "script src=\"\"", "input type=\"\"", "label for=\"\""})
        EXPECT_TRUE(tags.contains(templ)) << templ;
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;", "&copy;"})
        EXPECT_TRUE(tags.contains(entity)) << entity;
}

// Saving the table from the HTML options dialog sorts it first: the shipped
// file is already in that order and comes back byte for byte.
TEST_F(ShippedTable, LoadSortAndSaveGiveTheSameBytes)
{
    QTemporaryDir dir;
    CsvFile table;
    table.loadFromFile(kShipped);
    table.sort({1});
    const QString saved = dir.filePath(QStringLiteral("Html.Tag"));
    table.saveToFile(saved);
    const QByteArray shipped = readAll(kShipped);
    EXPECT_TRUE(shipped.endsWith("\r\n"));
    EXPECT_EQ(readAll(saved), shipped);
}

TEST_F(ShippedTable, ATemplateInsertsAroundTheSelectionWithItsElementsEndTag)
{
    QWidget window;
    auto* editor = new Editor(&window);
    CsvFile table;
    table.loadFromFile(kShipped);
    table.sort({1});
    test::ScriptedUi ui;
    TagContext context;
    context.ui = &ui;
    context.editor = editor;
    context.table = &table;
    auto* list = new TagListWindow(context, &window);
    list->fillList(table.column(0));

    struct Case {
        const char* tag;
        qint64 anchor, caretPos; // a selection when they differ
        QByteArray after;
        LineOffset caretAfter;
    } cases[] = {
        // After the start tag, at the start of what was selected.
        {"a href=\"\"", 3, 12, "go <a href=\"\">somewhere</a>", {0, 14}},
        {"img src=\"\" alt=\"\"", 3, 12, "go <img src=\"\" alt=\"\">somewhere", {0, 22}},
        // Without a selection, between the last two quotes.
        {"a href=\"\"", 3, 3, "go <a href=\"\">somewhere", {0, 12}},
        {"link rel=\"stylesheet\" href=\"\"", 0, 0, "<link rel=\"stylesheet\" href=\"\">go somewhere", {0, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        editor->model().setText("go somewhere");
        editor->model().select(c.anchor, c.caretPos);
        const QList<QListWidgetItem*> found = list->lstTag->findItems(QString::fromLatin1(c.tag), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        list->lstTag->setCurrentItem(found.first());
        list->insertSelectedTag();
        EXPECT_EQ(editor->model().text(), c.after);
        EXPECT_EQ(editor->model().caretLineOffset(), c.caretAfter);
        EXPECT_FALSE(editor->selected());
    }
}

// The tag words are the table's first column. A row with attributes colours
// its element name; the whole row would never match a word of the text.
TEST(TemplateTagWords, ColourTheElementNameBeforeTheFirstBlank)
{
    TagWordSet words;
    words.setWords({"a href=\"\"", "IMG src=\"\" alt=\"\"", "b"});
    const QByteArray line = "<a href=\"x\"><img src=\"y\" alt=\"\"><b>";
    const std::vector<ByteSpan> spans = tagWordSpans(line.constData(), line.size(), 0, 0, line.size(), words);
    EXPECT_EQ(spans, (std::vector<ByteSpan>{{1, 2}, {13, 16}, {33, 34}}));
    EXPECT_EQ(words.words().first(), "a href=\"\""); // the list itself stays the table's column
}
