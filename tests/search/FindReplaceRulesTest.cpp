#include "search/FindReplaceRules.h"

#include <gtest/gtest.h>

using namespace tw;

TEST(FindReplaceRules, TheReplaceQuestionStandsNextToTheCaret)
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
        EXPECT_EQ(replaceQuestionPos(c.caret, QSize(200, 100), 16, 1000), c.expected) << c.caret.x();
}
