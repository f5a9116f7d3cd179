// The colour palette on its own, beside a plain parent window.

#include "palette/PaletteWindow.h"
#include "common/IniFile.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace tw;
using tw::test::readAll;
using tw::test::ScriptedUi;
using tw::test::writeFile;

namespace {

// Gives each test its own temporary folder and settings path. A test prepares the settings file
// first, then calls start(), and calls open() only if it needs the palette on screen.
class Palette : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The palette gets a pointer to this object, so it has to outlive the owner and the palette.
    // Being declared before owner, it is destroyed after it.
    ScriptedUi ui;
    // The window the palette belongs to, as the main window is in the program.
    std::unique_ptr<QWidget> owner;
    // Set by start(), and again by each further start(); a pointer kept from before a restart must
    // not be used.
    PaletteWindow* dlg = nullptr;
    // start() hands this path to the palette, so a test that wants another path has to change it
    // before that call.
    QString iniPath;

    void SetUp() override
    {
        // Qt's standard locations point to test folders from here on, which keeps the user's own
        // files out of the tests.
        QStandardPaths::setTestModeEnabled(true);
        iniPath = dir.filePath("tagwright.ini");
    }
    void TearDown() override
    {
        // The owner goes first, so that scripted answers used while the windows are destroyed
        // still count in the check below.
        owner.reset();
        EXPECT_TRUE(ui.allAnswersUsed()) << "scripted answers left over";
    }

    // The program's start: the owner, then the palette beside it.
    PaletteWindow& start()
    {
        // Assignment alone would build the new widget before destroying the old one. The explicit
        // reset ends the earlier run completely before the next one begins.
        owner.reset();
        owner = std::make_unique<QWidget>();
        // Tests rely on these numbers: the top is at 70 and the right edge at 130 + 600 = 730.
        owner->move(130, 70);
        owner->resize(600, 500);
        PaletteContext context;
        context.ui = &ui;
        context.settingsPath = iniPath;
        context.clipboard = QGuiApplication::clipboard();
        dlg = new PaletteWindow(context, owner.get());
        owner->show();
        return *dlg;
    }
    void open()
    {
        dlg->show();
        // A failed assertion here leaves only this helper; the calling test carries on with its
        // next line.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    }
    void mix(int red, int green, int blue)
    {
        dlg->spnR->setValue(red);
        dlg->spnG->setValue(green);
        dlg->spnB->setValue(blue);
    }
    // Slots count from 1 and grid rows from 0, so slot 5 is row 4. Column 1 holds the code as text
    // and column 0 the swatch.
    void selectSlot(int slot) { dlg->slotGrid->setCurrentCell(slot - 1, 1); }
    QString cellText(int slot) { return dlg->slotGrid->item(slot - 1, 1)->text(); }

    // What is on the screen: the preview's middle and a swatch's middle.
    QColor previewPixel() { return dlg->spColor->grab().toImage().pixelColor(dlg->spColor->rect().center()); }
    QColor swatchPixel(int slot)
    {
        // visualRect() answers in viewport coordinates, so the viewport is grabbed below, not the
        // whole table, whose headers would shift the point.
        const QRect cell = dlg->slotGrid->visualRect(dlg->slotGrid->model()->index(slot - 1, 0));
        return dlg->slotGrid->viewport()->grab().toImage().pixelColor(cell.center());
    }
    QPoint slotPoint(int slot)
    {
        return dlg->slotGrid->visualRect(dlg->slotGrid->model()->index(slot - 1, 1)).center();
    }
    void clickGrid(Qt::MouseButton button, int index)
    {
        QTest::mouseClick(dlg->colorGrid, button, {}, dlg->colorGrid->cellRect(index).center());
    }
    // Closes the owner and runs the event loop until the program would end;
    // 1 when it does not end within a few seconds.
    int endProgram()
    {
        // The zero timer fires only once exec() is processing events, so the close happens inside
        // the loop. Closed before exec(), the window could not end a loop that had not begun.
        QTimer::singleShot(0, owner.get(), [this] { owner->close(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // An exit code of 1 tells a timeout from a normal end, which returns 0. Without this timer
        // a program that stays alive would hang the test run.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(5000);
        return QApplication::exec();
    }
    // The default text separates a key that is absent from one written with an empty value: an
    // empty result proves that the key was written.
    QByteArray stored(const char* key) { return IniFile(iniPath).readString("Colors", key, "<missing>"); }
};

TEST_F(Palette, SetStoresTheCodeOfThePreviewRedFirstInUpperCase)
{
    start();
    open();
    // Before any change the preview is white while the edits show 0.
    EXPECT_EQ(dlg->spnR->value(), 0);
    // The code must come from the preview, not from the edits: three edits at 0 would give 000000,
    // but FFFFFF is expected.
    dlg->btnSet->click();
    EXPECT_EQ(dlg->code(1), QByteArray("FFFFFF"));
    EXPECT_EQ(swatchPixel(1), QColor(255, 255, 255));

    struct Case {
        int red, green, blue;
        const char* code;
    };
    const Case cases[] = {{255, 128, 0, "FF8000"}, {1, 2, 3, "010203"}, {0, 0, 0, "000000"}};
    // The cases fill slots 2 to 4. Slot 1 keeps its white and slot 5 stays empty, so a write to a
    // neighbouring slot shows up in the last two checks.
    int slot = 2;
    for (const Case& c : cases) {
        selectSlot(slot);
        mix(c.red, c.green, c.blue);
        EXPECT_EQ(previewPixel(), QColor(c.red, c.green, c.blue)) << c.code;
        dlg->btnSet->click();
        EXPECT_EQ(dlg->code(slot), QByteArray(c.code));
        EXPECT_EQ(cellText(slot), QString::fromLatin1(c.code));
        EXPECT_EQ(swatchPixel(slot), QColor(c.red, c.green, c.blue)) << c.code;
        ++slot;
    }
    EXPECT_EQ(dlg->code(1), QByteArray("FFFFFF")); // other slots untouched
    EXPECT_TRUE(dlg->code(5).isEmpty());
}

TEST_F(Palette, ATypedValuePreviewsItsLowByteAndIsClampedWhenTheFocusLeaves)
{
    start();
    open();
    // Keyboard focus is given only within the active window, so the focus changes below depend on
    // this activation.
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    mix(0, 0, 0);
    dlg->spnR->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->spnR->hasFocus(); }));
    // Selecting the whole text makes the typed digits replace the 0 instead of joining it.
    QTest::keyClick(dlg->spnR, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dlg->spnR, "300");
    EXPECT_EQ(dlg->spnR->text(), QStringLiteral("300"));
    // The text may exceed 255 while the edit has the focus; the preview shows 300 - 256 = 44
    // meanwhile.
    EXPECT_EQ(previewPixel(), QColor(44, 0, 0));

    dlg->spnG->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->spnG->hasFocus(); }));
    EXPECT_EQ(dlg->spnR->text(), QStringLiteral("255"));
    EXPECT_EQ(previewPixel(), QColor(255, 0, 0));

    // Already at 255, so the value does not change; the preview must still
    // follow the text back from 2550.
    dlg->spnR->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->spnR->hasFocus(); }));
    QTest::keyClick(dlg->spnR, Qt::Key_End);
    QTest::keyClicks(dlg->spnR, "0");
    // Appending 0 to 255 gives 2550, whose low byte is 2550 - 9 * 256 = 246.
    EXPECT_EQ(previewPixel(), QColor(2550 & 0xFF, 0, 0));
    // The focus is moved by hand because click() does not take it. Leaving the edit is what clamps
    // the text, so the code stored below is FF0000 and not F60000.
    dlg->btnSet->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->btnSet->hasFocus(); }));
    EXPECT_EQ(dlg->spnR->text(), QStringLiteral("255"));
    EXPECT_EQ(previewPixel(), QColor(255, 0, 0));
    dlg->btnSet->click();
    EXPECT_EQ(dlg->code(1), QByteArray("FF0000"));
}

TEST_F(Palette, CodesFromTheSettingsFileAreShownAsStoredAndDrawn)
{
    writeFile(iniPath, "[Colors]\r\nColor2=ff8000\r\nColor3=zz\r\n");
    start();
    open();
    EXPECT_EQ(cellText(2), QStringLiteral("ff8000"));
    EXPECT_EQ(swatchPixel(2), QColor(255, 128, 0));
    // A code that is not a number gets no swatch: the cell looks like an empty slot's.
    EXPECT_EQ(cellText(3), QStringLiteral("zz"));
    // Slot 4 has no key in the file and serves as the picture of an empty cell, whatever
    // background the table draws.
    EXPECT_EQ(swatchPixel(3), swatchPixel(4));

    // Closing writes the codes back byte for byte: lower case stays lower case, and even the
    // unreadable zz is kept. Only Set, further down, replaces a code with an upper-case one.
    EXPECT_TRUE(dlg->close());
    EXPECT_EQ(stored("Color2"), QByteArray("ff8000"));
    EXPECT_EQ(stored("Color3"), QByteArray("zz"));

    open();
    selectSlot(2);
    mix(0xAB, 0xCD, 0xEF);
    dlg->btnSet->click();
    EXPECT_EQ(cellText(2), QStringLiteral("ABCDEF"));
}

TEST_F(Palette, StartsNarrowAndEmptyWithItsRightEdgeOnItsOwners)
{
    start();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->expanded);
    EXPECT_EQ(dlg->width(), PaletteWindow::kNarrowWidth);
    EXPECT_EQ(dlg->btnSetting->text(), QStringLiteral("→"));
    EXPECT_EQ(dlg->y(), 70);
    // With no stored place, the left edge is 730 less the narrow width, so the palette lines up
    // with its owner's right edge.
    EXPECT_EQ(dlg->x() + dlg->width(), 130 + 600);
    EXPECT_EQ(dlg->selectedSlot(), 1);
    for (int slot = 1; slot <= PaletteWindow::kSlotCount; ++slot)
        EXPECT_TRUE(dlg->code(slot).isEmpty()) << slot;
    EXPECT_EQ(dlg->slotGrid->horizontalHeaderItem(0)->text(), QStringLiteral("  COLOR"));
    EXPECT_EQ(dlg->slotGrid->horizontalHeaderItem(1)->text(), QStringLiteral("  RGB(16進数)"));

    dlg->btnSetting->click();
    EXPECT_TRUE(dlg->expanded);
    EXPECT_EQ(dlg->width(), PaletteWindow::kWideWidth);
    EXPECT_EQ(dlg->btnSetting->text(), QStringLiteral("←"));
    dlg->btnSetting->click();
    EXPECT_EQ(dlg->width(), PaletteWindow::kNarrowWidth);
    EXPECT_EQ(dlg->btnSetting->text(), QStringLiteral("→"));

    // A stored place wins over the one derived from the owner. Top is the y value and Left the x
    // value, hence QPoint(44, 33).
    writeFile(iniPath, "[Colors]\r\nTop=33\r\nLeft=44\r\n");
    start();
    EXPECT_EQ(dlg->pos(), QPoint(44, 33));
}

TEST_F(Palette, TheStandardColoursSetTheEditsOnAChoiceOrAMovedBackgroundMarker)
{
    start();
    open();
    // Choosing the colour that is already chosen is no change, so the edits are not loaded and the
    // preview keeps its initial white.
    clickGrid(Qt::LeftButton, 0); // black is already chosen
    EXPECT_EQ(previewPixel(), QColor(255, 255, 255));

    clickGrid(Qt::LeftButton, 9); // red
    EXPECT_EQ(dlg->colorGrid->foregroundIndex(), 9);
    EXPECT_EQ(dlg->spnR->value(), 255);
    EXPECT_EQ(previewPixel(), QColor(255, 0, 0));

    dlg->spnG->setValue(128);
    EXPECT_EQ(previewPixel(), QColor(255, 128, 0));
    clickGrid(Qt::RightButton, 15); // the first right click, on any cell
    EXPECT_EQ(dlg->colorGrid->backgroundIndex(), 15);
    EXPECT_EQ(dlg->colorGrid->foregroundIndex(), 9);
    // The moved marker reloads the edits from the foreground colour, red, which drops the 128 set
    // by hand. The background colour itself does not reach the edits.
    EXPECT_EQ(dlg->spnG->value(), 0);
    EXPECT_EQ(previewPixel(), QColor(255, 0, 0));

    dlg->spnB->setValue(77);
    // A right click on the marked cell reloads nothing, so the 77 survives; moving the marker to
    // cell 4 then sets blue back to 0.
    clickGrid(Qt::RightButton, 15); // the marker did not move
    EXPECT_EQ(dlg->spnB->value(), 77);
    clickGrid(Qt::RightButton, 4);
    EXPECT_EQ(dlg->spnB->value(), 0);
    EXPECT_EQ(dlg->colorGrid->backgroundIndex(), 4);
}

TEST_F(Palette, ARightClickOnTheSlotsOpensTheMenuAndCopyTakesTheSelectedSlot)
{
    writeFile(iniPath, "[Colors]\r\nColor2=ff8000\r\nColor5=00FF00\r\n");
    start();
    open();
    // Slot 2 is selected while the right click lands on slot 5, which shows that the menu works on
    // the selection and not on the cell under the pointer.
    selectSlot(2);
    QWidget* viewport = dlg->slotGrid->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, {}, slotPoint(5));
    // The platform follows a right click with a context-menu request.
    QContextMenuEvent request(QContextMenuEvent::Mouse, slotPoint(5), viewport->mapToGlobal(slotPoint(5)));
    QApplication::sendEvent(viewport, &request);
    // Waiting runs the event loop, so the menu may also appear a little after the request has been
    // handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg->slotMenu->isVisible(); }));
    dlg->slotMenu->hide();
    EXPECT_EQ(dlg->selectedSlot(), 2);

    dlg->mnCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ff8000"));

    QTest::mouseClick(dlg->slotGrid->viewport(), Qt::LeftButton, {}, slotPoint(5));
    EXPECT_EQ(dlg->selectedSlot(), 5);
    dlg->mnCopy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("00FF00"));

    selectSlot(1);
    dlg->mnCopy->trigger();
    // Copying an empty slot replaces the clipboard with empty text; the 00FF00 from the copy
    // before must not remain.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(Palette, SlotsAndPlaceSurviveClosingAndARestartWithoutLosingOtherSettings)
{
    writeFile(iniPath, "[Editor]\r\nTab=4\r\n");
    start();
    open();
    selectSlot(3);
    mix(255, 128, 0);
    dlg->btnSet->click();
    dlg->btnSetting->click();
    dlg->move(70, 80);
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->isVisible());

    // Within one run: hidden, not rebuilt.
    open();
    EXPECT_EQ(dlg->code(3), QByteArray("FF8000"));
    EXPECT_TRUE(dlg->expanded);
    EXPECT_EQ(dlg->pos(), QPoint(70, 80));
    EXPECT_TRUE(dlg->close());

    const QList<QByteArray> keys = IniFile(iniPath).keys("Colors");
    // The count includes slots that hold nothing: Color1 is present with an empty value, as the
    // next check shows. A new key in this section changes the number.
    EXPECT_EQ(keys.size(), 12);
    EXPECT_EQ(stored("Color1"), QByteArray());
    // Writing the palette's section has to leave the other sections of the shared settings file
    // alone.
    EXPECT_EQ(IniFile(iniPath).readString("Editor", "Tab"), QByteArray("4"));

    start(); // a restart on the same settings file
    EXPECT_EQ(dlg->code(3), QByteArray("FF8000"));
    EXPECT_TRUE(dlg->code(1).isEmpty());
    EXPECT_EQ(dlg->pos(), QPoint(70, 80));
    EXPECT_FALSE(dlg->expanded); // every start is narrow
}

TEST_F(Palette, ASettingsFileThatCannotBeWrittenKeepsThePaletteOpen)
{
    // The folder does not exist, so the file cannot be created. The path is set before start()
    // because the palette receives it there.
    iniPath = dir.filePath("no/such/folder/tagwright.ini");
    start();
    open();
    QSignalSpy closed(dlg, &PaletteWindow::closed);
    mix(1, 2, 3);
    dlg->btnSet->click();
    // close() returns false when the window refuses to close. The palette then stays visible,
    // reports one error, sends no closed signal and still holds the new code.
    EXPECT_FALSE(dlg->close());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(closed.count(), 0);
    ASSERT_EQ(ui.errors.size(), 1);
    EXPECT_EQ(ui.errors.first(), iniPath + QStringLiteral(" に書き込めません"));
    EXPECT_EQ(dlg->code(1), QByteArray("010203"));
}

TEST_F(Palette, SaysItClosedOnceItsSlotsAreWrittenWhicheverWayItCloses)
{
    start();
    open();
    QSignalSpy closed(dlg, &PaletteWindow::closed);
    dlg->closeButton->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(stored("Color1"), QByteArray());

    // Hiding is not closing: nothing is written and nothing is said.
    QFile::remove(iniPath);
    open();
    dlg->hide();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(QFile::exists(iniPath));

    open();
    EXPECT_TRUE(dlg->close());
    // The signal comes once for each completed close, also after the palette has been shown again:
    // the count goes from 1 to 2.
    EXPECT_EQ(closed.count(), 2);
}

// Closing the owner ends the program: the application's event loop runs and
// ends here as it does in the program.
TEST_F(Palette, SlotsStoredWhileOpenAreWrittenWhenTheProgramEnds)
{
    start();
    open();
    mix(1, 2, 3);
    dlg->btnSet->click();
    // The palette is still open here and is never closed by the test itself, so the stored code
    // can only come from the program's ending. A result of 1 would mean that the loop timed out.
    EXPECT_EQ(endProgram(), 0);
    EXPECT_EQ(stored("Color1"), QByteArray("010203"));
    EXPECT_TRUE(ui.errors.isEmpty());
}

} // namespace
