#include "common/AppPaths.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

TEST(AppPaths, BesideTheExecutableWhenItsFolderIsWritable)
{
    QTemporaryDir dir;
    EXPECT_EQ(programFilePathFor(dir.filePath("tagwright"), ".ini", "/config/Tagwright"),
              dir.filePath("tagwright.ini"));
    EXPECT_EQ(programFilePathFor(dir.filePath("tagwright.bin"), ".ext", "/config/Tagwright"),
              dir.filePath("tagwright.ext"));
}

TEST(AppPaths, InTheConfigurationFolderOtherwise)
{
    QTemporaryDir dir;
    // A folder that does not exist cannot be written, whoever runs the test.
    EXPECT_EQ(programFilePathFor(dir.filePath("gone/tagwright"), ".ini", dir.filePath("config")),
              QDir(dir.filePath("config")).filePath("tagwright.ini"));
}
