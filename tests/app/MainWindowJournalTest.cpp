// The edit journal as the main window keeps it: a document a crash left
// behind (here: a window destroyed without closing) comes back at the next
// start, and nothing is offered that the user saved or threw away.

#include "MainWindowFixture.h"

#include "editor/EditJournal.h"

#include <QCoreApplication>
#include <QDir>

namespace tw::test {
namespace {

class MainWindowJournalTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        journalFolder = path("journals");
    }
    // A start that has also run what waits for the window to be up.
    MainWindow& startAndSettle(const QStringList& args = {})
    {
        MainWindow& f = start(args);
        QCoreApplication::processEvents();
        return f;
    }
    // What a crash leaves: the window gone without closing.
    void crash() { form.reset(); }
    QStringList journals() const { return QDir(journalFolder).entryList(QDir::Files); }
    QByteArray text() const { return form->editor()->model().document().text(); }
};

TEST_F(MainWindowJournalTest, ACrashedDocumentComesBackModifiedWhereItWas)
{
    struct Case {
        const char* name;
        bool named;
    };
    for (const Case c : {Case{"named", true}, Case{"unnamed", false}}) {
        SCOPED_TRACE(c.name);
        const QString page = path("page.html");
        writeFile(page, "<p>old</p>\r\n");
        startAndSettle(c.named ? QStringList{page} : QStringList{});
        type("<b>typed</b>");
        const QByteArray typed = text();
        crash();

        ui.recoveryAnswers = {{RecoveryAction::Restore, 0}};
        MainWindow& f = startAndSettle();
        ASSERT_EQ(ui.recoveryOffers.size(), 1);
        const RecoveryOffer offer = ui.recoveryOffers.last().value(0);
        EXPECT_EQ(offer.name, c.named ? QStringLiteral("page.html") : QStringLiteral("無題"));
        EXPECT_GT(offer.changeBytes, 0);
        EXPECT_EQ(text(), typed);
        EXPECT_TRUE(f.editor()->modified()) << "recovered text is not saved text";
        EXPECT_EQ(f.fileName(), c.named ? page : MainWindow::kNewFileName);
        EXPECT_EQ(readAll(page), QByteArray("<p>old</p>\r\n")) << "nothing is saved by itself";

        // The recovered document goes on in the journal: a second crash
        // brings back the later edit too.
        type("!");
        const QByteArray later = text();
        crash();
        ui.recoveryAnswers = {{RecoveryAction::Restore, 0}};
        startAndSettle();
        EXPECT_EQ(text(), later);
        ui.answers = {MsgAnswer::No}; // close without saving: gone for good
        EXPECT_TRUE(form->close());
        EXPECT_TRUE(journals().isEmpty()) << journals().join(u' ').toStdString();
        form.reset();
        ui.recoveryOffers.clear();
    }
}

TEST_F(MainWindowJournalTest, LaterKeepsDiscardRemovesAndEmptyJournalsAreNotOffered)
{
    startAndSettle();
    crash(); // nothing typed: nothing to offer
    startAndSettle();
    EXPECT_TRUE(ui.recoveryOffers.isEmpty());
    type("one");
    crash();

    MainWindow& f = startAndSettle(); // Later: the question's default answer here
    ASSERT_EQ(ui.recoveryOffers.size(), 1);
    EXPECT_TRUE(f.editor()->model().document().text().isEmpty());
    crash();

    ui.recoveryAnswers = {{RecoveryAction::Discard, 0}};
    startAndSettle();
    EXPECT_EQ(ui.recoveryOffers.size(), 2) << "offered again after Later, then discarded";
    form.reset();
    startAndSettle();
    EXPECT_EQ(ui.recoveryOffers.size(), 2) << "a discarded journal is gone";
}

TEST_F(MainWindowJournalTest, SavedOrUnmodifiedDocumentsLeaveNothingBehind)
{
    const QString page = path("page.html");
    writeFile(page, "a\r\n");
    MainWindow& f = startAndSettle({page});
    type("b");
    ASSERT_TRUE(f.save());
    crash(); // after the save: the file holds everything
    startAndSettle();
    EXPECT_TRUE(ui.recoveryOffers.isEmpty());
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(journals().isEmpty());
}

TEST_F(MainWindowJournalTest, AFileChangedSinceComesBackUnnamedAndTheUserIsTold)
{
    const QString page = path("page.html");
    writeFile(page, "<p>old</p>\r\n");
    startAndSettle({page});
    type("x");
    crash();
    writeFile(page, "<p>theirs, longer</p>\r\n");

    ui.recoveryAnswers = {{RecoveryAction::Restore, 0}};
    ui.answers = {MsgAnswer::Ok};
    MainWindow& f = startAndSettle();
    EXPECT_EQ(f.fileName(), MainWindow::kNewFileName);
    EXPECT_TRUE(f.editor()->modified());
    EXPECT_TRUE(ui.asked.last().text.contains(QStringLiteral("無題の文書として復元しました")))
        << ui.asked.last().text.toStdString();
    EXPECT_EQ(readAll(page), QByteArray("<p>theirs, longer</p>\r\n"));
}

} // namespace
} // namespace tw::test
