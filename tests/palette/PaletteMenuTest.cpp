// The palette among the program's windows: the View and Window menus follow
// it, wired where the windows are created.

#include "app/AppWindows.h"
#include "common/IniFile.h"
#include "palette/PaletteWindow.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace tw;
using tw::test::ScriptedUi;
using tw::test::writeFile;

namespace {

class PaletteMenus : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedUi ui;
    std::unique_ptr<AppWindows> windows;
    MainWindow* form = nullptr;
    PaletteWindow* dlg = nullptr;
    QString savedCwd;
    QString iniPath;

    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        // The main window looks for its tag file in the working folder.
        savedCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        writeFile(dir.filePath("Html.Tag"), "\"B\",\"<\",\">\",\"/B\"\r\n");
        iniPath = dir.filePath("tagwright.ini");
    }
    void TearDown() override
    {
        windows.reset();
        QDir::setCurrent(savedCwd);
        EXPECT_TRUE(ui.allAnswersUsed()) << "scripted answers left over";
    }

    // The program's windows, created as the program creates them.
    void start()
    {
        AppContext context;
        context.ui = &ui;
        context.iniFileName = iniPath;
        context.dataFolders = QStringList{}; // never an installed copy
        context.searchStoreFileName = dir.filePath("search.ini");
        windows = std::make_unique<AppWindows>(context);
        form = windows->mainWindow.get();
        dlg = windows->toolWindows.palette;
        ASSERT_NE(dlg, nullptr);
        form->show();
    }
    QAction* action(const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); }
    QMenu* menu(const char* name) { return form->findChild<QMenu*>(QString::fromLatin1(name)); }
    QByteArray stored(const char* key) { return IniFile(iniPath).readString("Colors", key, "<missing>"); }
};

TEST_F(PaletteMenus, TheViewAndWindowMenusFollowThePalette)
{
    start();
    QAction* view = action("mnColor");
    QAction* window = action("mnWColor");
    QAction* windowMenu = menu("mnWindow")->menuAction();
    ASSERT_FALSE(view->isChecked());
    ASSERT_FALSE(window->isEnabled());
    ASSERT_FALSE(windowMenu->isEnabled());
    // It starts beside the main window, right edges even.
    EXPECT_EQ(dlg->y(), form->y());
    EXPECT_EQ(dlg->x() + dlg->width(), form->x() + form->width());

    view->trigger();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(view->isChecked());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(windowMenu->isEnabled());
    EXPECT_FALSE(IniFile(iniPath).sectionExists("Colors"));

    view->trigger(); // the second choice closes it and writes the slots
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(view->isChecked());
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(windowMenu->isEnabled());
    EXPECT_EQ(stored("Color1"), QByteArray());

    view->trigger();
    dlg->closeButton->click(); // the close button does the same
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(view->isChecked());
    EXPECT_FALSE(window->isEnabled());

    // The Window menu stays enabled while another of its items is.
    view->trigger();
    action("mnWTag")->setEnabled(true);
    EXPECT_TRUE(dlg->close());
    EXPECT_TRUE(windowMenu->isEnabled());
    action("mnWTag")->setEnabled(false);
    EXPECT_FALSE(windowMenu->isEnabled());

    // The Window item only shows the palette, in front.
    view->trigger();
    dlg->hide();
    window->trigger();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dlg; }));
    EXPECT_TRUE(view->isChecked());

    // Without a palette the items do nothing.
    MainWindow::Windows withoutPalette = windows->toolWindows;
    withoutPalette.palette = nullptr;
    form->setWindows(withoutPalette);
    const bool checked = view->isChecked();
    view->trigger();
    EXPECT_EQ(view->isChecked(), checked);
    form->setWindows(windows->toolWindows);
}

TEST_F(PaletteMenus, APaletteThatCannotWriteItsSectionStaysOpenAndTheMenuSaysSo)
{
    iniPath = dir.filePath("no/such/folder/tagwright.ini");
    start();
    // The group window's extension file, beside the settings, cannot be read either.
    const qsizetype startErrors = ui.errors.size();
    action("mnColor")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    dlg->spnR->setValue(1);
    dlg->btnSet->click();

    action("mnColor")->trigger();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(ui.errors.size(), startErrors + 1);
    EXPECT_EQ(ui.errors.last(), iniPath + QStringLiteral(" に書き込めません"));
    EXPECT_TRUE(action("mnColor")->isChecked());
    EXPECT_TRUE(action("mnWColor")->isEnabled());

    dlg->closeButton->click();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(ui.errors.size(), startErrors + 2);
    EXPECT_TRUE(action("mnColor")->isChecked());
    EXPECT_EQ(dlg->code(1), QByteArray("010000"));
}

// Closing the main window ends the program: the application's event loop
// runs and ends here as it does in the program.
TEST_F(PaletteMenus, AnUnwritableSettingsFileDoesNotKeepTheProgramAlive)
{
    iniPath = dir.filePath("no/such/folder/tagwright.ini");
    start();
    action("mnColor")->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    QTimer::singleShot(0, form, [this] { form->close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(ui.errors.contains(iniPath + QStringLiteral(" に書き込めません"))) << ui.errors.join('|').toStdString();
}

} // namespace
