// Find and replace through the main window: the dialogs are worked by a
// driver, the questions answered by the scripted interface.

#include "app/MainWindowFixture.h"
#include "search/SearchBuffer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace tw;
using tw::test::AskedMessage;

namespace {

// Each test names only the fields it sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

struct DialogInput {
    QString search;
    QString replace;        // replace dialog only
    bool confirm = true;    // replace dialog only
    bool forward = true;
    bool matchCase = false;
    const char* button = "btnOK";
};

class Search : public tw::test::MainWindowFixture {
protected:
    TForm1& startWith(const QByteArray& text)
    {
        TForm1& f = start();
        f.Editor->model().setText(text);
        f.Editor->setSelStart(0);
        return f;
    }

    // Fills the dialog when it is shown and closes it with a button.
    void answerDialog(const DialogInput& in)
    {
        form->SearchDialogDriver = [in](QDialog& d) {
            QTimer::singleShot(0, &d, [&d, in] {
                auto& s = static_cast<TFormSearch&>(d);
                s.ComboBox1->setCurrentText(in.search);
                if (auto* combo2 = d.findChild<QComboBox*>(QStringLiteral("ComboBox2")))
                    combo2->setCurrentText(in.replace);
                if (auto* confirm = d.findChild<QCheckBox*>(QStringLiteral("chkReplaceConfirm")))
                    confirm->setChecked(in.confirm);
                (in.forward ? s.rbForward : s.rbBackward)->setChecked(true);
                s.chkMatchCase->setChecked(in.matchCase);
                auto* b = d.findChild<QPushButton*>(QString::fromLatin1(in.button));
                if (!b) {
                    ADD_FAILURE() << "no button " << in.button;
                    d.reject();
                    return;
                }
                b->click();
            });
        };
    }

    QByteArray text() const { return form->Editor->model().text(); }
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

TEST_F(Search, FindSelectsTheNextMatchAndReportsWhenThereIsNone)
{
    // Shift-JIS: "日本語 abc 日本語"
    TForm1& f = startWith("\x93\xfa\x96\x7b\x8c\xea abc \x93\xfa\x96\x7b\x8c\xea");
    answerDialog({.search = QStringLiteral("日本語")});
    f.mnFindClick();
    EXPECT_EQ(f.Editor->SelStart(), 0);
    EXPECT_EQ(f.Editor->SelLength(), 6);

    answerDialog({.search = QStringLiteral("日本語")});
    f.mnFindClick();
    EXPECT_EQ(f.Editor->SelStart(), 11);
    EXPECT_EQ(f.Editor->SelLength(), 6);

    ui.answers = {MsgAnswer::Ok};
    answerDialog({.search = QStringLiteral("日本語")});
    f.mnFindClick();
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0].text, notFound(QStringLiteral("日本語")));
    EXPECT_EQ(ui.asked[0].kind, MsgKind::Plain);
    EXPECT_EQ(ui.asked[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(f.Editor->SelStart(), 11) << "the selection stays";
    EXPECT_EQ(f.Editor->SelLength(), 6);

    // Backward from there finds the first one again; Cancel and an empty
    // search box end the command without a word.
    answerDialog({.search = QStringLiteral("日本語"), .forward = false});
    f.mnFindClick();
    EXPECT_EQ(f.Editor->SelStart(), 0);
    answerDialog({.search = QStringLiteral("abc"), .button = "btnCancel"});
    f.mnFindClick();
    answerDialog({.search = QString()});
    f.mnFindClick();
    EXPECT_EQ(f.Editor->SelStart(), 0);
    EXPECT_EQ(ui.asked.size(), 1);
}

TEST_F(Search, FoundRowsOutsideTheMiddleOfTheWindowScrollToAThirdFromTheTop)
{
    QByteArray lines;
    for (int i = 0; i < 60; ++i)
        lines += (i == 0 ? "" : "\r\n") + QByteArray("line") + QByteArray::number(i) + "x";
    TForm1& f = startWith(lines);
    f.Editor->setWordWrap(false);
    f.Editor->model().setVisibleRows(20); // V / 5 = 4, (4 x V) / 5 = 16, V / 3 = 6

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
        f.Editor->setTopRow(10);
        f.Editor->setSelStart(f.Editor->model().positionOf({c.matchRow, 0}));
        f.SearchText = QStringLiteral("line") + QString::number(c.matchRow) + QStringLiteral("x");
        f.SearchOptions = soForward;
        ASSERT_TRUE(f.DoFind()) << c.matchRow;
        EXPECT_EQ(f.Editor->Row(), c.matchRow);
        EXPECT_EQ(f.Editor->TopRow(), c.topAfter) << "match on row " << c.matchRow;
    }
}

TEST_F(Search, TheReplaceQuestionAsksForEachMatchAndActsOnTheAnswer)
{
    struct Case {
        const char* name;
        std::vector<MsgAnswer> answers;
        const char* button;
        QByteArray after;
        int notFoundMessages;
    } cases[] = {
        // OK replaces one match at most; All keeps going.
        {"Yes with OK", {MsgAnswer::Yes}, "btnOK", "X a a a", 0},
        {"No for each with All", {MsgAnswer::No, MsgAnswer::No, MsgAnswer::No, MsgAnswer::No}, "btnAll", "a a a a", 1},
        {"All in the middle", {MsgAnswer::No, MsgAnswer::All}, "btnAll", "a X X X", 1},
        {"Cancel", {MsgAnswer::Yes, MsgAnswer::Cancel}, "btnAll", "X a a a", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm1& f = startWith("a a a a");
        ui.asked.clear();
        ui.answers.assign(c.answers.begin(), c.answers.end());
        if (c.notFoundMessages)
            ui.answers.push_back(MsgAnswer::Ok);
        answerDialog({.search = QStringLiteral("a"), .replace = QStringLiteral("X"), .button = c.button});
        f.mnReplaceClick();
        EXPECT_EQ(text(), c.after);
        EXPECT_TRUE(ui.allAnswersUsed());
        ASSERT_GE(ui.asked.size(), 1);
        const AskedMessage& first = ui.asked.first();
        EXPECT_EQ(first.text, question(QStringLiteral("a"), QStringLiteral("X")));
        EXPECT_EQ(first.kind, MsgKind::Confirmation);
        EXPECT_EQ(first.buttons, MsgButtons::YesNoCancelAll);
        EXPECT_EQ(ui.asked.last().text == notFound(QStringLiteral("a")), c.notFoundMessages == 1);
    }
}

TEST_F(Search, CancelAndNoLeaveTheMatchSelected)
{
    TForm1& f = startWith("xx ab ab");
    ui.answers = {MsgAnswer::Cancel};
    answerDialog({.search = QStringLiteral("ab"), .replace = QStringLiteral("Z"), .button = "btnAll"});
    f.mnReplaceClick();
    EXPECT_EQ(f.Editor->SelStart(), 3);
    EXPECT_EQ(f.Editor->SelLength(), 2);
    EXPECT_EQ(f.Editor->SelText(), QByteArray("ab"));
}

TEST_F(Search, ReplaceAllIsOneUndoStepAndEndsWithTheNotFoundMessage)
{
    // "かな" replaced by "仮名" in Shift-JIS, across lines, with a match on
    // either side of the caret's start.
    const QByteArray kana("\x82\xa9\x82\xc8");
    const QByteArray kanji("\x89\xbc\x96\xbc");
    const QByteArray before = kana + " 1\r\n" + kana + kana + "\r\nend " + kana;
    TForm1& f = startWith(before);
    f.Editor->setSelStart(2);
    ui.answers = {MsgAnswer::Ok};
    answerDialog({.search = QStringLiteral("かな"), .replace = QStringLiteral("仮名"), .confirm = false,
                  .button = "btnAll"});
    f.mnReplaceClick();
    EXPECT_EQ(text(), kana + " 1\r\n" + kanji + kanji + "\r\nend " + kanji);
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0].text, notFound(QStringLiteral("かな")));
    EXPECT_EQ(f.Editor->SelLength(), 0);
    EXPECT_EQ(f.Editor->SelStart(), text().size()) << "the caret after the last replacement";
    EXPECT_TRUE(f.Editor->Modified());

    f.mnUndoClick();
    EXPECT_EQ(text(), before);
}

TEST_F(Search, ABackwardReplaceAllEndsEvenWhenTheReplacementHoldsTheSearchText)
{
    TForm1& f = startWith("a-a-a");
    f.Editor->setSelStart(5);
    ui.answers = {MsgAnswer::Ok};
    answerDialog({.search = QStringLiteral("a"), .replace = QStringLiteral("aa"), .confirm = false, .forward = false,
                  .button = "btnAll"});
    f.mnReplaceClick();
    EXPECT_EQ(text(), QByteArray("aa-aa-aa"));
    EXPECT_TRUE(ui.allAnswersUsed());
}

TEST_F(Search, BackwardReplacementsNeverSearchTheTextTheyInserted)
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
        TForm1& f = startWith("a-a-a");
        f.Editor->setSelStart(5);
        ui.asked.clear();
        ui.answers.assign(c.answers.begin(), c.answers.end());
        ui.answers.push_back(MsgAnswer::Ok); // not found at the end
        answerDialog({.search = QStringLiteral("a"), .replace = QStringLiteral("aa"), .confirm = c.confirm,
                      .forward = false, .button = "btnAll"});
        f.mnReplaceClick();
        EXPECT_EQ(text(), QByteArray("aa-aa-aa"));
        EXPECT_TRUE(ui.allAnswersUsed());
        ASSERT_FALSE(ui.asked.isEmpty());
        EXPECT_EQ(ui.asked.last().text, notFound(QStringLiteral("a")));
        EXPECT_EQ(f.Editor->SelStart(), 0) << "the caret before the last replacement";
        EXPECT_EQ(f.Editor->SelLength(), 0);
    }

    // One replacement a command: the next command goes on before it.
    TForm1& f = startWith("a-a-a");
    f.Editor->setSelStart(5);
    for (const QByteArray& after : {QByteArray("a-a-aa"), QByteArray("a-aa-aa")}) {
        ui.answers = {MsgAnswer::Yes};
        answerDialog({.search = QStringLiteral("a"), .replace = QStringLiteral("aa"), .forward = false});
        f.mnReplaceClick();
        EXPECT_EQ(text(), after);
        EXPECT_TRUE(ui.allAnswersUsed());
    }
    EXPECT_EQ(f.Editor->SelStart(), 2);
}

TEST_F(Search, TheReplaceQuestionIsPlacedAtTheMatchedCaret)
{
    // The match ends in column 7 of the second row, well inside the screen,
    // so the question stands above the caret's row, 2 pixels right of it.
    TForm1& f = startWith("first row\r\nxxxx ab yy");
    f.move(150, 300);
    f.show(); // laid out before the question is placed, not after
    ui.answers = {MsgAnswer::Cancel};
    answerDialog({.search = QStringLiteral("ab"), .replace = QStringLiteral("Z")});
    f.mnReplaceClick();
    ASSERT_EQ(ui.asked.size(), 1);
    ASSERT_TRUE(ui.asked[0].placedAt.has_value());
    TEditor& ed = *f.Editor;
    // The caret after the match: column 7 of the second row.
    const QRect caretRect = ed.caretRect();
    EXPECT_EQ(caretRect.left(), ed.LeftMargin() + 7 * ed.cellWidth());
    const int rowTop = ed.TopMargin() + (1 - ed.TopRow()) * ed.RowHeight();
    EXPECT_GE(caretRect.top(), rowTop);
    EXPECT_LT(caretRect.top(), rowTop + ed.RowHeight());
    const QPoint caret = ed.viewport()->mapToGlobal(caretRect.topLeft());
    ASSERT_GT(caret.y() - 100 - ed.RowHeight(), 0) << "room above the row";
    EXPECT_EQ(*ui.asked[0].placedAt, QPoint(caret.x() + 2, caret.y() - 100 - ed.RowHeight()));
}

TEST_F(Search, TheReplaceQuestionStandsNextToTheCaret)
{
    struct Case {
        QPoint caret;
        QPoint expected;
    } cases[] = {
        {{100, 300}, {102, 300 - 100 - 16}}, // above the caret's row
        {{100, 90}, {102, 90 + 16}},         // no room above: below the row
        {{950, 300}, {1000 - 200 - 4, 184}}, // kept inside the screen's width
    };
    for (const Case& c : cases)
        EXPECT_EQ(TForm1::ReplaceQuestionPos(c.caret, QSize(200, 100), 16, 1000), c.expected) << c.caret.x();
}
