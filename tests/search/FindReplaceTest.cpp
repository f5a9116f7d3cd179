// The find and replace commands over an editor of their own: the dialogs are
// worked by a driver, the questions answered by the scripted interface.

#include "search/FindReplace.h"

#include "editor/Editor.h"
#include "search/SearchBuffer.h"
#include "search/SearchDialogInput.h"
#include "support/ScriptedUi.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace tw;
using tw::test::answerDialog;
using tw::test::AskedMessage;

namespace {

// Each test names only the fields it sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

class FindReplaceCommands : public ::testing::Test {
protected:
    QTemporaryDir dir;
    tw::test::ScriptedUi ui;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<FindReplace> commands;

    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        ASSERT_TRUE(dir.isValid());
        editor = std::make_unique<Editor>();
        editor->resize(480, 320);
        commands = std::make_unique<FindReplace>(*editor, ui, editor.get(), dir.filePath("search.ini"));
    }
    void TearDown() override { EXPECT_TRUE(ui.allAnswersUsed()) << "scripted answers left over"; }

    Editor& startWith(const QByteArray& text)
    {
        editor->model().setText(text);
        editor->setSelStart(0);
        return *editor;
    }
    void replaceWith(const test::DialogInput& in)
    {
        commands->setDialogDriver(answerDialog(in));
        commands->replace();
    }

    QByteArray text() const { return editor->model().text(); }
    static QString notFound(const QString& s)
    {
        return QStringLiteral("検索文字列  ' ") + s + QStringLiteral(" '\r\nは見つかりませんでした。");
    }
    static QString question(const QString& s, const QString& r)
    {
        return QStringLiteral(" ") + s + QStringLiteral("   を\r\n ") + r + QStringLiteral("   に 置き換えますか？");
    }
};

} // namespace

TEST_F(FindReplaceCommands, FoundRowsOutsideTheMiddleOfTheWindowScrollToAThirdFromTheTop)
{
    QByteArray lines;
    for (int i = 0; i < 60; ++i)
        lines += (i == 0 ? "" : "\r\n") + QByteArray("line") + QByteArray::number(i) + "x";
    Editor& ed = startWith(lines);
    ed.setWordWrap(false);
    ed.model().setVisibleRows(20); // V / 5 = 4, (4 x V) / 5 = 16, V / 3 = 6

    struct Case {
        int matchRow;
        int topAfter;
    } cases[] = {
        {14, 10}, // R - T = 4: not below V / 5, the view stays
        {13, 7},  // R - T = 3
        {26, 10}, // R - T = 16: not above (4 x V) / 5
        {27, 21}, // R - T = 17
    };
    for (const Case& c : cases) {
        ed.setTopRow(10);
        ed.setSelStart(ed.model().positionOf({c.matchRow, 0}));
        commands->setSearchText(QStringLiteral("line") + QString::number(c.matchRow) + QStringLiteral("x"));
        commands->setOptions(SearchForward);
        ASSERT_TRUE(commands->findNext()) << c.matchRow;
        EXPECT_EQ(ed.row(), c.matchRow);
        EXPECT_EQ(ed.topRow(), c.topAfter) << "match on row " << c.matchRow;
    }
}

TEST_F(FindReplaceCommands, TheReplaceQuestionAsksForEachMatchAndActsOnTheAnswer)
{
    struct Case {
        const char* name;
        std::vector<MsgAnswer> answers;
        const char* button;
        QByteArray after;
        QString end; // the message that ends the command; none when empty
    } cases[] = {
        // OK replaces one match at most; All keeps going and ends by saying
        // how many places it replaced, or that it found no more.
        {"Yes with OK", {MsgAnswer::Yes}, "btnOK", "X a a a", {}},
        {"No for each with All",
         {MsgAnswer::No, MsgAnswer::No, MsgAnswer::No, MsgAnswer::No},
         "btnAll",
         "a a a a",
         notFound(QStringLiteral("a"))},
        {"All in the middle",
         {MsgAnswer::No, MsgAnswer::All},
         "btnAll",
         "a X X X",
         QStringLiteral("3 箇所を置換しました。")},
        {"Yes to each with All",
         {MsgAnswer::Yes, MsgAnswer::No, MsgAnswer::Yes, MsgAnswer::No},
         "btnAll",
         "X a X a",
         QStringLiteral("2 箇所を置換しました。")},
        {"Cancel", {MsgAnswer::Yes, MsgAnswer::Cancel}, "btnAll", "X a a a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith("a a a a");
        ui.asked.clear();
        ui.answers.assign(c.answers.begin(), c.answers.end());
        if (!c.end.isEmpty())
            ui.answers.push_back(MsgAnswer::Ok);
        replaceWith({.search = QStringLiteral("a"), .replace = QStringLiteral("X"), .button = c.button});
        EXPECT_EQ(text(), c.after);
        EXPECT_TRUE(ui.allAnswersUsed());
        ASSERT_GE(ui.asked.size(), 1);
        const AskedMessage& first = ui.asked.first();
        EXPECT_EQ(first.text, question(QStringLiteral("a"), QStringLiteral("X")));
        EXPECT_EQ(first.kind, MsgKind::Confirmation);
        EXPECT_EQ(first.buttons, MsgButtons::YesNoCancelAll);
        if (!c.end.isEmpty())
            EXPECT_EQ(ui.asked.last().text, c.end);
        else
            EXPECT_EQ(ui.asked.last().kind, MsgKind::Confirmation);
    }
}

TEST_F(FindReplaceCommands, CancelAndNoLeaveTheMatchSelected)
{
    Editor& ed = startWith("xx ab ab");
    ui.answers = {MsgAnswer::Cancel};
    replaceWith({.search = QStringLiteral("ab"), .replace = QStringLiteral("Z"), .button = "btnAll"});
    EXPECT_EQ(ed.selStart(), 3);
    EXPECT_EQ(ed.selLength(), 2);
    EXPECT_EQ(ed.selText(), QByteArray("ab"));
}

TEST_F(FindReplaceCommands, ABackwardReplaceAllEndsEvenWhenTheReplacementHoldsTheSearchText)
{
    startWith("a-a-a").setSelStart(5);
    ui.answers = {MsgAnswer::Ok};
    replaceWith({.search = QStringLiteral("a"),
                 .replace = QStringLiteral("aa"),
                 .confirm = false,
                 .forward = false,
                 .button = "btnAll"});
    EXPECT_EQ(text(), QByteArray("aa-aa-aa"));
    EXPECT_TRUE(ui.allAnswersUsed());
}

TEST_F(FindReplaceCommands, BackwardReplacementsNeverSearchTheTextTheyInserted)
{
    // The replacement holds the search text: each next search must start
    // before what was inserted, whether asked, answered All or not asked.
    struct Case {
        const char* name;
        std::vector<MsgAnswer> answers;
        bool confirm;
    } cases[] = {
        {"All at the first question", {MsgAnswer::All}, true},
        {"Yes to each question", {MsgAnswer::Yes, MsgAnswer::Yes, MsgAnswer::Yes}, true},
        {"without questions", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor& ed = startWith("a-a-a");
        ed.setSelStart(5);
        ui.asked.clear();
        ui.answers.assign(c.answers.begin(), c.answers.end());
        ui.answers.push_back(MsgAnswer::Ok); // the count at the end
        replaceWith({.search = QStringLiteral("a"),
                     .replace = QStringLiteral("aa"),
                     .confirm = c.confirm,
                     .forward = false,
                     .button = "btnAll"});
        EXPECT_EQ(text(), QByteArray("aa-aa-aa"));
        EXPECT_TRUE(ui.allAnswersUsed());
        ASSERT_FALSE(ui.asked.isEmpty());
        EXPECT_EQ(ui.asked.last().text, QStringLiteral("3 箇所を置換しました。"));
        EXPECT_EQ(ed.selStart(), 0) << "the caret before the last replacement";
        EXPECT_EQ(ed.selLength(), 0);
    }

    // One replacement a command: the next command goes on before it.
    Editor& ed = startWith("a-a-a");
    ed.setSelStart(5);
    for (const QByteArray& after : {QByteArray("a-a-aa"), QByteArray("a-aa-aa")}) {
        ui.answers = {MsgAnswer::Yes};
        replaceWith({.search = QStringLiteral("a"), .replace = QStringLiteral("aa"), .forward = false});
        EXPECT_EQ(text(), after);
        EXPECT_TRUE(ui.allAnswersUsed());
    }
    EXPECT_EQ(ed.selStart(), 2);
}

TEST_F(FindReplaceCommands, TheReplaceQuestionIsPlacedAtTheMatchedCaret)
{
    // The match ends in column 7 of the second row, well inside the screen,
    // so the question stands above the caret's row, 2 pixels right of it.
    Editor& ed = startWith("first row\r\nxxxx ab yy");
    ed.move(150, 300);
    ed.show(); // laid out before the question is placed, not after
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed));
    ui.answers = {MsgAnswer::Cancel};
    replaceWith({.search = QStringLiteral("ab"), .replace = QStringLiteral("Z")});
    ASSERT_EQ(ui.asked.size(), 1);
    ASSERT_TRUE(ui.asked[0].placedAt.has_value());
    // The caret after the match: column 7 of the second row.
    const QRect caretRect = ed.caretRect();
    EXPECT_EQ(caretRect.left(), ed.leftMargin() + 7 * ed.cellWidth());
    const int rowTop = ed.topMargin() + (1 - ed.topRow()) * ed.rowHeight();
    EXPECT_GE(caretRect.top(), rowTop);
    EXPECT_LT(caretRect.top(), rowTop + ed.rowHeight());
    const QPoint caret = ed.viewport()->mapToGlobal(caretRect.topLeft());
    ASSERT_GT(caret.y() - 100 - ed.rowHeight(), 0) << "room above the row";
    EXPECT_EQ(*ui.asked[0].placedAt, QPoint(caret.x() + 2, caret.y() - 100 - ed.rowHeight()));
}

// The find and replace texts reach the document in its own encoding: both
// spellings of 〜 find the one the page holds, and a replacement lands as
// the page's bytes.
TEST_F(FindReplaceCommands, TheTextsAreConvertedToTheDocumentsEncoding)
{
    struct Case {
        Encoding encoding;
        QString text;
        QString search;
        qsizetype matchAt; // in characters of the text
        qsizetype matchLength;
    };
    const QString wave = QStringLiteral(u"a\u301Cb \u301C");
    const std::vector<Case> cases = {
        {Encoding::ShiftJis, wave, QStringLiteral(u"\u301C"), 1, 1},
        {Encoding::ShiftJis, wave, QStringLiteral(u"\uFF5E"), 1, 1},
        {Encoding::EucJp, wave, QStringLiteral(u"\u301C"), 1, 1},
        {Encoding::EucJp, wave, QStringLiteral(u"\uFF5E"), 1, 1},
        {Encoding::Utf8, wave, QStringLiteral(u"b \u301C"), 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(encodingName(c.encoding).toStdString() + " " + c.search.toStdString());
        const QByteArray bytes = fromUnicode(c.encoding, c.text);
        Editor& ed = startWith(bytes);
        ed.setEncoding(c.encoding);
        commands->setSearchText(c.search);
        commands->setOptions(SearchForward);
        ASSERT_TRUE(commands->findNext());
        const qint64 start = fromUnicode(c.encoding, c.text.left(c.matchAt)).size();
        EXPECT_EQ(ed.selStart(), start);
        EXPECT_EQ(ed.selLength(), fromUnicode(c.encoding, c.text.left(c.matchAt + c.matchLength)).size() - start);
    }

    // − typed as U+2212 becomes the EUC-JP bytes A1 DD, in every match.
    startWith(fromUnicode(Encoding::EucJp, wave)).setEncoding(Encoding::EucJp);
    ui.answers = {MsgAnswer::Ok};
    replaceWith({.search = QStringLiteral(u"\uFF5E"),
                 .replace = QStringLiteral(u"\u2212"),
                 .confirm = false,
                 .button = "btnAll"});
    EXPECT_EQ(text().toHex(' '),
              QByteArray("a\xA1\xDD"
                         "b \xA1\xDD")
                  .toHex(' '));
}

// A replacement the encoding cannot hold goes in as a numeric reference, and
// the user hears of it once per command, however many matches it replaced.
TEST_F(FindReplaceCommands, CharactersTheEncodingCannotHoldAreNotedOncePerCommand)
{
    std::vector<qsizetype> notes;
    const auto run = [&](Encoding encoding, const QString& replacement) {
        notes.clear();
        startWith(fromUnicode(encoding, QStringLiteral(u"a\u3042a\u3042"))).setEncoding(encoding);
        commands->setUnheldCharactersNote([&](qsizetype count) { notes.push_back(count); });
        ui.answers = {MsgAnswer::Ok};
        replaceWith(
            {.search = QStringLiteral(u"\u3042"), .replace = replacement, .confirm = false, .button = "btnAll"});
    };
    run(Encoding::ShiftJis, QStringLiteral(u"\u20AC\U0001F600"));
    EXPECT_EQ(text(), QByteArray("a&#8364;&#128512;a&#8364;&#128512;"));
    EXPECT_EQ(notes, std::vector<qsizetype>{2});

    run(Encoding::Utf8, QStringLiteral(u"\u20AC\U0001F600"));
    EXPECT_EQ(text(),
              QByteArray("a\xE2\x82\xAC\xF0\x9F\x98\x80"
                         "a\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_TRUE(notes.empty());

    // Folded variants are held, so they are no news.
    run(Encoding::EucJp, QStringLiteral(u"\u301C"));
    EXPECT_TRUE(notes.empty());
}

// F3 and Shift+F3 repeat the last search each way without the dialog, and
// leave the direction the dialog keeps as it was; before any search, F3
// opens the dialog.
TEST_F(FindReplaceCommands, FindAgainRepeatsTheLastSearchEachWay)
{
    Editor& ed = startWith("a-a-a");
    commands->setDialogDriver(answerDialog({.search = QStringLiteral("a"), .forward = false}));
    ed.setSelStart(2);
    commands->findAgain(true); // nothing searched yet: the dialog, backward
    EXPECT_EQ(ed.selStart(), 0);
    EXPECT_EQ(commands->options() & SearchForward, 0);

    commands->setDialogDriver([](QDialog& d) {
        ADD_FAILURE() << "a repeated search opened the dialog";
        QTimer::singleShot(0, &d, [&d] { d.reject(); });
    });
    commands->findAgain(true);
    EXPECT_EQ(ed.selStart(), 2);
    commands->findAgain(true);
    EXPECT_EQ(ed.selStart(), 4);
    commands->findAgain(false);
    EXPECT_EQ(ed.selStart(), 2);
    EXPECT_EQ(ed.selLength(), 1);
    EXPECT_EQ(commands->options() & SearchForward, 0);
}

namespace {

// Counts the changes of a document, and those that were a replace-all made
// in place.
struct ChangeCounter : DocumentListener {
    int changes = 0;
    int inPlace = 0;
    void documentChanged(const DocumentChange& change) override
    {
        ++changes;
        inPlace += change.spots != nullptr;
    }
};

} // namespace

// Replace-all makes its replacements in place where it can. Whichever way it
// goes, it leaves what putting the whole new text in as one replaced span
// leaves: the bytes, the count, the selection, and after undo and redo the
// bytes and the caret.
TEST_F(FindReplaceCommands, ReplaceAllLeavesWhatTheWholeNewTextLeaves)
{
    const QString fullA = QStringLiteral("Ａ");
    struct Case {
        const char* name;
        QByteArray text;
        Pos caret;
        test::DialogInput in;
        bool inPlace;
    } cases[] = {
        {"longer, matches at the start and the end",
         "<td>a</td>\r\n<td>b</td><td>",
         0,
         {.search = QStringLiteral("<td>"), .replace = QStringLiteral("<td class=\"x\">")},
         true},
        {"shorter", "abc abc\r\nxabc!", 0, {.search = QStringLiteral("abc"), .replace = QStringLiteral("Z")}, true},
        {"from the caret on", "ab ab ab", 3, {.search = QStringLiteral("ab"), .replace = QStringLiteral("x")}, true},
        {"backward",
         "ab ab\r\nab",
         9,
         {.search = QStringLiteral("ab"), .replace = QStringLiteral("xyz"), .forward = false},
         true},
        {"without case, some matches equal to the replacement",
         "Ab aB ab AB",
         0,
         {.search = QStringLiteral("ab"), .replace = QStringLiteral("ab")},
         true},
        {"without width: matches of different lengths",
         "A\x82\x60\x82\x60"
         "a\xb1",
         0,
         {.search = fullA, .replace = QStringLiteral("b"), .ignoreWidth = true},
         true},
        {"double-byte text",
         "\x93\xfa\x96\x7b\x95\x5c\x93\xfa",
         0,
         {.search = QStringLiteral("日"), .replace = QStringLiteral("\\")},
         true},
        {"every match holds the replacement already",
         "ab ab",
         0,
         {.search = QStringLiteral("ab"), .replace = QStringLiteral("ab"), .matchCase = true},
         false},
        {"a match holding a line end",
         "a\r\nb ab",
         0,
         {.search = QStringLiteral("ab"), .replace = QStringLiteral("X"), .skipBlanks = true},
         false},
        {"a backward match running on into a replacement",
         "a ab",
         4,
         {.search = QStringLiteral("ab"), .replace = QStringLiteral("b"), .forward = false, .skipBlanks = true},
         false},
        {"nothing found", "abc", 0, {.search = QStringLiteral("x"), .replace = QStringLiteral("y")}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.in.confirm = false;
        c.in.button = "btnAll";
        Editor& ed = startWith(c.text);
        ed.setSelStart(c.caret);
        ChangeCounter counter;
        ed.model().document().addListener(&counter);

        // The whole new text, put in as one replaced span.
        EditorModel before;
        before.setText(c.text);
        before.setSelStart(c.caret);
        const quint16 options = (c.in.forward ? SearchForward : 0) | (c.in.matchCase ? SearchMatchCase : 0)
            | (c.in.ignoreWidth ? SearchIgnoreWidth : 0)
            | (c.in.skipBlanks ? SearchSkipBlanks | SearchSkipLineBreaks : 0);
        const ReplaceAllResult all = replaceAll(before.text(), {c.caret, 0}, ed.toDocumentBytes(c.in.search),
                                                ed.toDocumentBytes(c.in.replace), options);
        if (all.count > 0) {
            before.replaceChanged(all.text);
            before.setSelStart(all.selection.start);
            before.setSelLength(all.selection.length);
        }

        ui.asked.clear();
        ui.answers = {MsgAnswer::Ok};
        replaceWith(c.in);
        ASSERT_FALSE(ui.asked.isEmpty());
        EXPECT_EQ(ui.asked.last().text,
                  all.count > 0 ? QStringLiteral("%1 箇所を置換しました。").arg(all.count) : notFound(c.in.search));
        EXPECT_EQ(counter.inPlace, c.inPlace ? 1 : 0);
        if (c.inPlace) {
            EXPECT_EQ(counter.changes, 1) << "the listeners are told once";
        }
        EXPECT_EQ(text(), before.text());
        EXPECT_EQ(ed.selStart(), before.selStart());
        EXPECT_EQ(ed.selLength(), before.selLength());
        EXPECT_EQ(ed.model().canUndo(), before.canUndo());
        ed.model().undo();
        before.undo();
        EXPECT_EQ(text(), before.text());
        EXPECT_EQ(ed.model().caretPosition(), before.caretPosition());
        ed.model().redo();
        before.redo();
        EXPECT_EQ(text(), before.text());
        EXPECT_EQ(ed.model().caretPosition(), before.caretPosition());
        EXPECT_TRUE(ed.model().checkInvariants());
        ed.model().document().removeListener(&counter);
    }
}
