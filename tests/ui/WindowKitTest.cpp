// The window plumbing the program's windows share.

#include "ui/WindowKit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// A window that would have closed by itself: the question must stand in
// front of it, and once it agrees the window's own close goes on.
class Counting : public QWidget {
public:
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeEvents;
        QWidget::closeEvent(event);
    }
};

TEST(WindowKit, AWindowClosesOnlyWhenItsQuestionAgrees)
{
    Counting window;
    bool agree = false;
    int asked = 0;
    askBeforeClose(&window, [&] {
        ++asked;
        return agree;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(window.closeEvents, 0);

    agree = true;
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(window.closeEvents, 1);

    // A child's close is the child's own business.
    auto* child = new QWidget(&window);
    window.show();
    agree = false;
    EXPECT_TRUE(child->close());
    EXPECT_EQ(asked, 2);
}

TEST(WindowKit, ShowInFrontBringsAHiddenWindowForwardAndActive)
{
    QWidget tool;
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    showInFront(&tool);
    EXPECT_TRUE(tool.isVisible());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&tool));

    // Already shown but behind: brought forward again.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    showInFront(&tool);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&tool));
}

TEST(WindowKit, ALabelsMnemonicFocusesItsField)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    QLabel* label = labelFor(&window, QStringLiteral("名前(&N):"), field);
    EXPECT_EQ(label->text(), QStringLiteral("名前(&N):"));
    EXPECT_EQ(label->buddy(), field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTest::keyClick(&window, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
}

} // namespace
