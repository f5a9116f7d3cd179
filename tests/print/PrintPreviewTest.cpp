// The preview on its own, without a main window: its page buttons, zoom box,
// scroll bars and the requests its tool bar sends.

#include "print/PrintPreview.h"
#include "print/MakePages.h"
#include "print/PageSurface.h"
#include "print/TestPrinter.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Lays pages out straight onto the preview's surface, then works the child widgets by object name
// and checks both the surface and the page label.
struct PreviewFixture : ::testing::Test {
    TestPrinter printer{600};
    PrintPreview preview{[this] { return &printer; }};

    // Lines "L0", "L1", ... laid out 40 rows a page, as the main window's
    // default settings with a 1 mm gap do.
    void makeLines(int count)
    {
        QByteArrayList lines;
        for (int i = 0; i < count; ++i)
            lines.append("L" + QByteArray::number(i));
        PageRequest request;
        // Refers to the local list, so the request must not be used after this function returns.
        request.line = [&lines](int i) { return lines.at(i); };
        // Index of the last line, inclusive: 100 lines give 99.
        request.last = count - 1;
        request.layout.lineMargin = 1;
        ASSERT_TRUE(makePages(preview.surface(), request, nullptr));
        // makePages is handed only the surface, so the label has to be refreshed separately.
        preview.updatePageLabel();
    }
    template <class T>
    T* child(const char* name)
    {
        T* found = preview.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString pageLabel() { return child<QLabel>("stPage")->text(); }
};

TEST_F(PreviewFixture, PageButtonsStopAtTheEnds)
{
    makeLines(100);
    child<QPushButton>("btnBefore")->click();
    EXPECT_EQ(preview.surface().pageNumber(), 1);
    EXPECT_EQ(pageLabel(), QStringLiteral("1(3)"));
    // 100 lines at 40 a page make pages of 40, 40 and 20; the third click finds no fourth page.
    for (const char* label : {"2(3)", "3(3)", "3(3)"}) {
        child<QPushButton>("btnNext")->click();
        EXPECT_EQ(pageLabel(), QString::fromLatin1(label));
    }
    // Going back once gives page 2, so the click past the end was not counted.
    child<QPushButton>("btnBefore")->click();
    EXPECT_EQ(pageLabel(), QStringLiteral("2(3)"));
    // New pages start on the first.
    makeLines(1);
    child<QPushButton>("btnNext")->click();
    EXPECT_EQ(pageLabel(), QStringLiteral("1(1)"));
}

TEST_F(PreviewFixture, ZoomBoxSetsTheZoomAndResetsTheScrollBars)
{
    makeLines(10);
    preview.resetZoom();
    EXPECT_EQ(preview.surface().zoomScale(), 100);
    EXPECT_EQ(child<QComboBox>("cbPrevZoom")->currentText(), QStringLiteral("100"));
    struct Case {
        const char* text;
        int zoom;
    };
    // Order matters: "300" is out of range and keeps the 25 set just before it, while text that is
    // no number gives 100. " 75" comes before the empty text so that a return to 100 can be told
    // from no change.
    for (const Case c : {Case{" 25", 25}, Case{"300", 25}, Case{"word", 100}, Case{" 75", 75}, Case{"", 100}}) {
        child<QScrollBar>("scrH")->setValue(40);
        child<QScrollBar>("scrV")->setValue(-30);
        // The surface moves against the bars: 40 and -30 put it at -40, 30.
        EXPECT_EQ(preview.surface().pos(), QPoint(-40, 30));
        child<QComboBox>("cbPrevZoom")->setEditText(QString::fromLatin1(c.text));
        EXPECT_EQ(preview.surface().zoomScale(), c.zoom) << c.text;
        // The bars return to 0 even when the zoom itself stays, as with "300".
        EXPECT_EQ(child<QScrollBar>("scrH")->value(), 0) << c.text;
        EXPECT_EQ(child<QScrollBar>("scrV")->value(), 0) << c.text;
        EXPECT_EQ(preview.surface().pos(), QPoint(0, 0)) << c.text;
    }
}

TEST_F(PreviewFixture, ToolBarActionsAskTheProgram)
{
    struct Case {
        const char* action;
        void (PrintPreview::*signal)();
    };
    const Case cases[] = {
        {"tbnPrint2", &PrintPreview::printRequested},
        {"tbnPrintSet2", &PrintPreview::printerSetupRequested},
        {"tbnPrevClose", &PrintPreview::closeRequested},
    };
    // A QSignalSpy can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const Case& c : cases)
        spies.push_back(std::make_unique<QSignalSpy>(&preview, c.signal));
    for (size_t i = 0; i < std::size(cases); ++i) {
        child<QAction>(cases[i].action)->trigger();
        // Checks every spy after each action: after the second the counts are 1, 1, 0, so an
        // action that also sent another's signal would fail.
        for (size_t j = 0; j < spies.size(); ++j)
            EXPECT_EQ(spies[j]->count(), j <= i ? 1 : 0) << cases[i].action << " then " << cases[j].action;
    }
}

} // namespace
} // namespace tw::test
