// The document's file changed by another program: reloaded, asked about or
// said gone when the watch notices it, and asked about before a save.

#include "app/MainWindowFixture.h"
#include "support/TestFiles.h"

#include "app/FileWatch.h"
#include "app/StatusBar.h"
#include "common/NativePath.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

const QString kReloadedNote = QStringLiteral("他のプログラムで変更されたため読み込み直しました");

class MainWindowFileWatch : public tw::test::MainWindowFixture {
protected:
    QString page;

    // A window with `bytes` loaded from page.html.
    MainWindow& startOn(const QByteArray& bytes)
    {
        page = path("page.html");
        writeFile(page, bytes);
        MainWindow& f = start();
        EXPECT_TRUE(f.openDocument(page));
        return f;
    }
    EditorModel& model() { return form->editor()->model(); }
    FileWatch& watch() { return *form->findChild<FileWatch*>(); }
    QString note() const
    {
        const auto* bar = form->findChild<StatusBar*>();
        return bar->panelText(bar->panelCount() - 1);
    }
    LineIndex caretLine() { return model().lineOffsetOf(model().caretPosition()).line; }
    // Runs the event loop until the watch's notices have settled into a check.
    void changeAndWaitForCheck(const std::function<void()>& change)
    {
        QSignalSpy checks(&watch(), &FileWatch::checkDue);
        change();
        ASSERT_TRUE(checks.wait(5000)) << "no check after the change";
    }
    // The window comes back to the front; its check runs before any notice's.
    void activateAndCheck()
    {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(form.get(), &activate);
        QCoreApplication::sendPostedEvents();
    }
    // What another program does, without the event loop running in between.
    static void replaceByRename(const QString& target, const QByteArray& bytes)
    {
        const QString temporary = target + ".tmp";
        writeFile(temporary, bytes);
        ASSERT_EQ(std::rename(temporary.toLocal8Bit().constData(), target.toLocal8Bit().constData()), 0);
    }
};

// ---- Noticed by the watch ----

TEST_F(MainWindowFileWatch, AnUnmodifiedTextFollowsTheFileKeepingTheCaretsLine)
{
    struct Case {
        const char* name;
        void (*write)(const QString&, const QByteArray&);
    };
    const Case cases[] = {
        {"written in place", [](const QString& p, const QByteArray& b) { writeFile(p, b); }},
        // The watch on the old inode sees nothing of the new file: it must be watched again.
        {"replaced by a rename", &MainWindowFileWatch::replaceByRename},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startOn("a\r\nb\r\nc\r\nd\r\ne\r\n");
        model().setCaretLineOffset({3, 1});

        changeAndWaitForCheck([&] { c.write(page, "1\r\n2\r\n3\r\nfour\r\n5\r\n6\r\n"); });
        EXPECT_EQ(model().text(), "1\r\n2\r\n3\r\nfour\r\n5\r\n6\r\n");
        EXPECT_FALSE(form->editor()->modified());
        EXPECT_EQ(caretLine(), 3);
        EXPECT_EQ(note(), kReloadedNote);
        EXPECT_TRUE(ui.asked.isEmpty());

        // Later changes in place are noticed too; the caret's line is kept within the text.
        changeAndWaitForCheck([&] { writeFile(page, "only\r\ntwo"); });
        EXPECT_EQ(model().text(), "only\r\ntwo");
        EXPECT_EQ(caretLine(), 1);
        EXPECT_TRUE(ui.asked.isEmpty());
    }
}

TEST_F(MainWindowFileWatch, AReloadKeepsWhereTheUserScrolledTo)
{
    QByteArray lines;
    for (int i = 0; i < 300; ++i)
        lines += "line " + QByteArray::number(i) + "\r\n";
    MainWindow& f = startOn(lines);
    f.editor()->resize(400, 200);
    // Scrolled away from the caret, which stays on the first line.
    f.editor()->setTopRow(150);
    changeAndWaitForCheck([&] { writeFile(page, "new " + lines); });
    EXPECT_EQ(model().text(), "new " + lines);
    EXPECT_EQ(f.editor()->topRow(), 150);
    EXPECT_EQ(caretLine(), 0);
}

TEST_F(MainWindowFileWatch, NoticesThatNeverStopDoNotPutTheCheckOffForever)
{
    startOn("before\r\n");
    writeFile(page, "after\r\n");
    // Files made beside the page, faster than the settle time (a log rotated,
    // a build's output).
    int made = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            writeFile(path(QStringLiteral("out%1.tmp").arg(++made)), "x");
            return model().text() == "after\r\n";
        },
        10 * FileWatch::kLongestWaitMilliseconds));
}

TEST_F(MainWindowFileWatch, AReloadKeepsTheEncodingTheUserReopenedIn)
{
    MainWindow& f = startOn("plain ascii\r\n");
    f.reopenInEncoding(FileEncoding::Utf8); // pure ASCII alone would open in the default, Shift-JIS
    changeAndWaitForCheck([&] { writeFile(page, "still plain ascii\r\n"); });
    EXPECT_EQ(model().text(), "still plain ascii\r\n");
    EXPECT_EQ(f.editor()->fileEncoding(), FileEncoding::Utf8);
}

// A file that will not save byte for byte (ESC ( J comes back as ESC ( B):
// the answer given at opening stands for the reloaded file that changes the
// same way, and is not asked again at every change on disk.
TEST_F(MainWindowFileWatch, AReloadKeepsTheAnswerToTheConversionQuestion)
{
    for (const MsgAnswer agreed : {MsgAnswer::Yes, MsgAnswer::No}) {
        SCOPED_TRACE(agreed == MsgAnswer::Yes ? "agreed" : "read-only");
        page = path("jis.html");
        writeFile(page, "\x1b(Jyen\\\x1b(B\r\n");
        MainWindow& f = start();
        ui.answers = {agreed};
        ASSERT_TRUE(f.openDocument(page));
        changeAndWaitForCheck([&] { writeFile(page, "\x1b(Jmore yen\\\x1b(B\r\n"); });
        EXPECT_EQ(model().text(), "more yen\\\r\n");
        EXPECT_EQ(ui.asked.size(), 1);
        EXPECT_EQ(f.editor()->readOnly(), agreed == MsgAnswer::No);
        EXPECT_EQ(model().document().awaitsAgreement(), agreed == MsgAnswer::No);
        ui.asked.clear();
    }
}

TEST_F(MainWindowFileWatch, AModifiedTextAsksOnceAndKeepsItOrReloadsAsAnswered)
{
    for (const MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
        SCOPED_TRACE(answer == MsgAnswer::Yes ? "reload" : "keep mine");
        ui.asked.clear();
        MainWindow& f = startOn("theirs\r\n");
        type("mine ");
        ui.answers = {answer};
        // A program writing in pieces: every notice arrives before the check.
        changeAndWaitForCheck([&] {
            for (const QByteArray& piece : {QByteArray("new\r\n"), QByteArray("new\r\nlines\r\n")}) {
                writeFile(page, piece);
                QCoreApplication::processEvents();
            }
        });
        ASSERT_EQ(ui.asked.size(), 1);
        EXPECT_TRUE(ui.asked[0].text.contains("他のプログラムで変更されました"));
        EXPECT_EQ(ui.asked[0].defaultAnswer, MsgAnswer::No);
        if (answer == MsgAnswer::Yes) {
            EXPECT_EQ(model().text(), "new\r\nlines\r\n");
            EXPECT_FALSE(f.editor()->modified());
        } else {
            EXPECT_EQ(model().text(), "mine theirs\r\n");
            EXPECT_TRUE(f.editor()->modified());
            // Answered for this very change: the save writes without asking again.
            EXPECT_TRUE(f.save());
            EXPECT_EQ(readAll(page), "mine theirs\r\n");
            EXPECT_EQ(ui.asked.size(), 1);
        }
    }
}

TEST_F(MainWindowFileWatch, AFileReplacedByARenameStaysWatched)
{
    MainWindow& f = startOn("theirs\r\n");
    type("mine ");
    // Held open, the old file lives on unnamed, and a watch on it stays quiet.
    QFile old(page);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    ui.answers = {MsgAnswer::No};
    changeAndWaitForCheck([&] { replaceByRename(page, "replaced\r\n"); });
    ASSERT_EQ(ui.asked.size(), 1);

    // Kept mine over that change; a later one, made in place, asks again.
    ui.answers = {MsgAnswer::No};
    changeAndWaitForCheck([&] { writeFile(page, "replaced, then written\r\n"); });
    EXPECT_EQ(ui.asked.size(), 2);
    EXPECT_EQ(model().text(), "mine theirs\r\n");
    EXPECT_TRUE(f.editor()->modified());
}

TEST_F(MainWindowFileWatch, AVanishedFileIsToldOnceAndTheSaveWritesItAgain)
{
    MainWindow& f = startOn("text\r\n");
    ui.answers = {MsgAnswer::Ok};
    changeAndWaitForCheck([&] { QFile::remove(page); });
    ASSERT_EQ(ui.asked.size(), 1);
    EXPECT_TRUE(ui.asked[0].text.contains("削除"));
    EXPECT_EQ(model().text(), "text\r\n");
    EXPECT_TRUE(f.editor()->modified()); // so that closing asks to save

    // Another notice from the folder tells nothing again.
    changeAndWaitForCheck([&] { writeFile(path("other.txt"), "x"); });
    EXPECT_EQ(ui.asked.size(), 1);

    EXPECT_TRUE(f.save());
    EXPECT_EQ(readAll(page), "text\r\n");
    EXPECT_EQ(ui.asked.size(), 1);
}

TEST_F(MainWindowFileWatch, ATouchThatKeepsTheBytesIsNoChange)
{
    MainWindow& f = startOn("same\r\n");
    type("edit ");
    changeAndWaitForCheck([&] {
        const timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, page.toLocal8Bit().constData(), times, 0), 0);
    });
    EXPECT_TRUE(ui.asked.isEmpty()); // a change would ask, the text being modified
    EXPECT_TRUE(f.save());
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_EQ(readAll(page), "edit same\r\n");
}

TEST_F(MainWindowFileWatch, OurOwnSaveIsNoChangeAndTheWatchOutlivesIt)
{
    MainWindow& f = startOn("one\r\n");
    type("two ");
    // The save replaces the file by a rename of its own.
    EXPECT_TRUE(f.save());
    activateAndCheck();
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_TRUE(note().isEmpty());
    EXPECT_EQ(model().text(), "two one\r\n");

    changeAndWaitForCheck([&] { writeFile(page, "three\r\n"); });
    EXPECT_EQ(model().text(), "three\r\n");
    EXPECT_EQ(note(), kReloadedNote);
}

TEST_F(MainWindowFileWatch, ComingBackToTheWindowLooksAtTheFileAtOnce)
{
    // Network file systems send no notices: activation must not wait for one.
    startOn("before\r\n");
    writeFile(page, "after the change\r\n");
    activateAndCheck();
    EXPECT_EQ(model().text(), "after the change\r\n");
}

TEST_F(MainWindowFileWatch, AFileNamedInRawBytesIsLookedAtByThoseBytes)
{
    // A Shift-JIS name, which the watcher cannot be handed: coming back to
    // the window and saving still find the file under its own bytes.
    const QByteArray native = QFile::encodeName(dir.path()) + "/\x83\x79\x81\x5B\x83\x57.html";
    // QTemporaryDir removes files by their decoded names only.
    const auto removeIt = qScopeGuard([&native] { std::remove(native.constData()); });
    auto put = [&native](const QByteArray& bytes) {
        FILE* file = std::fopen(native.constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
        std::fclose(file);
    };
    put("before\r\n");
    MainWindow& f = start();
    ASSERT_TRUE(f.openDocument(pathFromNative(native)));
    put("after the change\r\n");
    activateAndCheck();
    EXPECT_EQ(model().text(), "after the change\r\n");

    type("mine ");
    put("changed again\r\n");
    ui.answers = {MsgAnswer::No};
    EXPECT_FALSE(f.save());
    EXPECT_EQ(ui.asked.size(), 1);
}

// ---- Before a save ----

TEST_F(MainWindowFileWatch, ASaveOverAnotherProgramsChangeAsksFirst)
{
    // The change lands just before the save, before any notice is seen.
    struct Case {
        const char* name;
        std::deque<MsgAnswer> answers;
        std::function<bool(MainWindow&)> command;
        bool done;
    };
    const Case cases[] = {
        {"save, yes", {MsgAnswer::Yes}, [](MainWindow& f) { return f.save(); }, true},
        {"save, no", {MsgAnswer::No}, [](MainWindow& f) { return f.save(); }, false},
        // Closing: save the changes? yes; overwrite? no: the window stays.
        {"close, yes then no", {MsgAnswer::Yes, MsgAnswer::No}, [](MainWindow& f) { return f.mayClose(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.asked.clear();
        MainWindow& f = startOn("theirs\r\n");
        type("mine ");
        writeFile(page, "changed by another program\r\n");
        ui.answers = c.answers;
        EXPECT_EQ(c.command(f), c.done);
        ASSERT_EQ(ui.asked.size(), qsizetype(c.answers.size()));
        const tw::test::AskedMessage& overwrite = ui.asked.last();
        EXPECT_TRUE(overwrite.text.contains("他のプログラムで変更されています"));
        EXPECT_EQ(overwrite.defaultAnswer, MsgAnswer::No);
        EXPECT_EQ(readAll(page), c.done ? "mine theirs\r\n" : "changed by another program\r\n");
        EXPECT_EQ(f.editor()->modified(), !c.done);
        if (!c.done) {
            // Told at the save: the watch does not ask about the same change,
            // and the next save asks again.
            changeAndWaitForCheck([] {});
            EXPECT_EQ(ui.asked.size(), qsizetype(c.answers.size()));
            ui.answers = {MsgAnswer::No};
            EXPECT_FALSE(f.save());
        }
    }
}

TEST_F(MainWindowFileWatch, SavingAsAnotherNameLeavesTheOldFileOutOfIt)
{
    MainWindow& f = startOn("theirs\r\n");
    type("mine ");
    writeFile(page, "changed by another program\r\n");
    ui.files = {path("copy.html")};
    EXPECT_TRUE(f.saveAs());
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_EQ(readAll(path("copy.html")), "mine theirs\r\n");
    EXPECT_EQ(readAll(page), "changed by another program\r\n");
}

} // namespace
