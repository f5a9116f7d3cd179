// Find and replace through the main window's menu: the dialogs are worked by
// a driver, the questions answered by the scripted interface. The commands'
// own behaviour is tested over a bare editor in tests/search.

#include "app/MainWindowFixture.h"
#include "search/FindReplace.h"
#include "search/SearchBuffer.h"
#include "search/SearchDialogInput.h"

using namespace tw;

namespace {

// Each test names only the fields it sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

class Search : public tw::test::MainWindowFixture {
protected:
    MainWindow& startWith(const QByteArray& text)
    {
        MainWindow& f = start();
        f.editor()->model().setText(text);
        f.editor()->setSelStart(0);
        return f;
    }

    void answerDialog(const tw::test::DialogInput& in)
    {
        form->findReplace().setDialogDriver(tw::test::answerDialog(in));
    }

    QByteArray text() const { return form->editor()->model().text(); }
    static QString notFound(const QString& s)
    {
        return QStringLiteral("検索文字列  ' ") + s + QStringLiteral(" '\r\nは見つかりませんでした。");
    }
};

} // namespace

TEST_F(Search, FindSelectsTheNextMatchAndReportsWhenThereIsNone)
{
    // Shift-JIS: "日本語 abc 日本語"
    MainWindow& f = startWith("\x93\xfa\x96\x7b\x8c\xea abc \x93\xfa\x96\x7b\x8c\xea");
    answerDialog({.search = QStringLiteral("日本語")});
    f.find();
    EXPECT_EQ(f.editor()->selStart(), 0);
    EXPECT_EQ(f.editor()->selLength(), 6);

    answerDialog({.search = QStringLiteral("日本語")});
    f.find();
    EXPECT_EQ(f.editor()->selStart(), 11);
    EXPECT_EQ(f.editor()->selLength(), 6);

    ui.answers = {MsgAnswer::Ok};
    answerDialog({.search = QStringLiteral("日本語")});
    f.find();
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0].text, notFound(QStringLiteral("日本語")));
    EXPECT_EQ(ui.asked[0].kind, MsgKind::Plain);
    EXPECT_EQ(ui.asked[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(f.editor()->selStart(), 11) << "the selection stays";
    EXPECT_EQ(f.editor()->selLength(), 6);

    // Backward from there finds the first one again; Cancel and an empty
    // search box end the command without a word.
    answerDialog({.search = QStringLiteral("日本語"), .forward = false});
    f.find();
    EXPECT_EQ(f.editor()->selStart(), 0);
    answerDialog({.search = QStringLiteral("abc"), .button = "btnCancel"});
    f.find();
    answerDialog({.search = QString()});
    f.find();
    EXPECT_EQ(f.editor()->selStart(), 0);
    EXPECT_EQ(ui.asked.size(), 1);
}

TEST_F(Search, ReplaceAllIsOneUndoStepAndEndsWithTheNotFoundMessage)
{
    // "かな" replaced by "仮名" in Shift-JIS, across lines, with a match on
    // either side of the caret's start.
    const QByteArray kana("\x82\xa9\x82\xc8");
    const QByteArray kanji("\x89\xbc\x96\xbc");
    const QByteArray before = kana + " 1\r\n" + kana + kana + "\r\nend " + kana;
    MainWindow& f = startWith(before);
    f.editor()->setSelStart(2);
    ui.answers = {MsgAnswer::Ok};
    answerDialog(
        {.search = QStringLiteral("かな"), .replace = QStringLiteral("仮名"), .confirm = false, .button = "btnAll"});
    f.replace();
    EXPECT_EQ(text(), kana + " 1\r\n" + kanji + kanji + "\r\nend " + kanji);
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_EQ(ui.asked[0].text, QStringLiteral("3 箇所を置換しました。"));
    EXPECT_EQ(f.editor()->selLength(), 0);
    EXPECT_EQ(f.editor()->selStart(), text().size()) << "the caret after the last replacement";
    EXPECT_TRUE(f.editor()->modified());

    f.undo();
    EXPECT_EQ(text(), before);
}
