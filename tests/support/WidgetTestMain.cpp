// GoogleTest main for tests that need widgets: a QApplication on the
// offscreen platform (unless the caller picked another) and the program's
// font names mapped as the application maps them.

#include "editor/FontSubstitutes.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    tw::installFontSubstitutes();
    return RUN_ALL_TESTS();
}
