// What the main window loads at start-up and through Open: pipes, devices
// and names that are not valid UTF-8.

#include "app/MainWindowFixture.h"
#include "support/PipesAndDevices.h"

#include <QTest>

using namespace tw;
using tw::test::writeFile;

namespace {

class MainWindowLoads : public tw::test::MainWindowFixture {};

const QString kNotRegular = QStringLiteral("通常のファイルではありません");

// Each used to hang start-up in open(), before any window, or (a link to
// /dev/zero) to read until memory ran out.
TEST_F(MainWindowLoads, StartUpRefusesPipesAndDevicesAndGoesOn)
{
    const QString page = path("page.html");
    tw::test::makeFifo(page);
    const QString tags = path("pipe.tag");
    tw::test::makeFifo(tags);
    tw::test::FifoRescue pageRescue(page);
    tw::test::FifoRescue tagRescue(tags);

    // A FIFO on the command line, and one named as the tag file.
    writeFile(ini(), "[Editor]\r\nTab=4\r\n[Tag]\r\nFileName=" + QFile::encodeName(tags) + "\r\n");
    ui.answers = {MsgAnswer::Ok};
    MainWindow& f = start({page});
    ASSERT_FALSE(ui.errors.isEmpty()); // the empty table's sort may add its own
    EXPECT_TRUE(ui.errors[0].contains(page) && ui.errors[0].contains(kNotRegular)) << ui.errors[0].toStdString();
    EXPECT_EQ(f.fileName(), MainWindow::kNewFileName); // a later Save must not write into the pipe
    EXPECT_EQ(f.editor()->tabSpaceCount(), 4);
    EXPECT_EQ(ui.asked.last().text, QStringLiteral("TAGﾌｧｲﾙが壊れています。"));

    // The settings file itself a FIFO, and a link to /dev/zero on the command line.
    form.reset();
    ui.errors.clear();
    QFile::remove(ini());
    tw::test::makeFifo(ini());
    tw::test::FifoRescue iniRescue(ini());
    const QString zero = path("zero.html");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    {
        tw::test::AddressSpaceLimit limit(512 << 20);
        MainWindow& g = start({zero});
        ASSERT_EQ(ui.errors.size(), 1);
        EXPECT_TRUE(ui.errors[0].contains(kNotRegular)) << ui.errors[0].toStdString();
        EXPECT_EQ(g.fileName(), MainWindow::kNewFileName);
        EXPECT_EQ(g.editor()->tabSpaceCount(), 8); // the defaults
    }

    EXPECT_FALSE(pageRescue.rescued() || tagRescue.rescued() || iniRescue.rescued()) << "start-up waited in open()";
}

// The program reads the command line's file once the window has painted, so
// a large page does not hold the window back; until then the empty text must
// never be edited or saved in the page's place.
TEST_F(MainWindowLoads, TheCommandLinesFileIsReadAfterTheFirstPaintAndBeforeAnyInput)
{
    const QByteArray page = "<p>page</p>\r\n";
    writeFile(path("page.html"), page);
    openAfterFirstPaint = true;

    // Painted: read right after, with the title already naming it.
    MainWindow& shown = start({path("page.html")});
    EXPECT_TRUE(shown.opening());
    EXPECT_TRUE(shown.windowTitle().contains(QStringLiteral("page.html"))) << shown.windowTitle().toStdString();
    EXPECT_EQ(shown.editor()->model().text(), QByteArray());
    shown.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.opening(); }, 5000));
    EXPECT_EQ(shown.editor()->model().text(), page);
    EXPECT_FALSE(shown.editor()->modified());

    // A key before the first paint: the page is read first, and the key typed into it.
    form.reset();
    MainWindow& typed = start({path("page.html")});
    QTest::keyClick(typed.editor(), Qt::Key_X);
    EXPECT_FALSE(typed.opening());
    EXPECT_EQ(typed.editor()->model().text(), "x" + page);

    // Save's shortcut before the first paint writes the page, not an empty text.
    form.reset();
    MainWindow& saved = start({path("page.html")});
    saved.activateWindow();
    QTest::keyClick(saved.editor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(saved.opening());
    EXPECT_EQ(tw::test::readAll(path("page.html")), page);
    EXPECT_EQ(saved.editor()->model().text(), page);
}

// Used to report "No such file": Qt's own list of arguments decodes such a
// name lossily.
TEST_F(MainWindowLoads, AShiftJisNameOnTheCommandLineOpensByItsBytes)
{
    const tw::test::FileByBytes file(dir.path(), "\x83\x67\x83\x62\x83\x76.html", "<B>top</B>\r\n"); // トップ.html
    MainWindow& f = start({file.path()});
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.value(0).toStdString();
    EXPECT_EQ(f.editor()->lines().text(), "<B>top</B>\r\n");
    EXPECT_EQ(nativePath(f.fileName()), file.native());
    EXPECT_FALSE(f.editor()->modified());
}

// The open dialog hands back Unicode; a name that was not valid UTF-8 comes
// back with U+FFFD and names nothing. Say so instead of "not found".
TEST_F(MainWindowLoads, OpenSaysWhenTheDialogCouldNotCarryTheName)
{
    MainWindow& f = start();
    const QString replaced = path(QStringLiteral("\uFFFD\uFFFD.html"));
    ui.files = {replaced};
    ui.answers = {MsgAnswer::Ok};
    f.openDocumentFromDialog();
    const QString shown = ui.asked.last().text;
    EXPECT_TRUE(shown.contains(replaced) && shown.contains(QStringLiteral("UTF-8"))) << shown.toStdString();
    EXPECT_EQ(ui.asked.last().kind, MsgKind::Warning);
    EXPECT_EQ(f.fileName(), MainWindow::kNewFileName);
    EXPECT_TRUE(f.history().isEmpty());
}

} // namespace
