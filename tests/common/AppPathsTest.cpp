#include "common/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

TEST(AppPaths, NeverBesideAnExecutableInASystemFolder)
{
    // Root can write /usr/bin; settings there would be every user's.
    EXPECT_EQ(programFilePathFor("/usr/bin/tagwright", ".ini", "/config/Tagwright"), "/config/Tagwright/tagwright.ini");
    EXPECT_EQ(programFilePathFor("/opt/tagwright/bin/tagwright", ".ext", "/c"), "/c/tagwright.ext");
    for (const char* folder : {"/usr", "/usr/local/bin", "/bin", "/opt/x", "/etc"})
        EXPECT_TRUE(isSystemFolder(folder)) << folder;
    for (const char* folder : {"/home/user/bin", "/usrlocal", "/tmp/usr", "/optical"})
        EXPECT_FALSE(isSystemFolder(folder)) << folder;
}

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(AppPaths, DataFilesAreFoundWhereTheNameSaysThenInTheDataFoldersInOrder)
{
    QTemporaryDir dir;
    const QString user = dir.filePath("home/tagwright");
    const QString shipped = dir.filePath("share/tagwright");
    const QStringList folders{user, dir.filePath("bin"), shipped};
    writeFile(shipped + "/Html.Tag", "shipped");
    writeFile(dir.filePath("bin/tagwright.ext"), "beside");

    const QString saved = QDir::currentPath();
    QDir::setCurrent(dir.filePath("bin"));
    // Relative names are looked up in the working folder first.
    EXPECT_EQ(locateDataFile("tagwright.ext", folders), "tagwright.ext");
    QDir::setCurrent(dir.path());
    EXPECT_EQ(locateDataFile("tagwright.ext", folders), dir.filePath("bin/tagwright.ext"));
    EXPECT_EQ(locateDataFile("Html.Tag", folders), shipped + "/Html.Tag");
    // Nowhere: the name as the user set it, for the warning to name.
    EXPECT_EQ(locateDataFile("Other.Tag", folders), "Other.Tag");
    EXPECT_EQ(locateDataFile(dir.filePath("gone.Tag"), folders), dir.filePath("gone.Tag"));

    // A shipped copy is never written over: changes go to the user's folder,
    // which the next look-up finds first.
    const QString found = locateDataFile("Html.Tag", folders);
    EXPECT_EQ(dataFileSaveTarget("Html.Tag", found, folders, user), user + "/Html.Tag");
    writeFile(user + "/Html.Tag", "mine");
    EXPECT_EQ(locateDataFile("Html.Tag", folders), user + "/Html.Tag");
    EXPECT_EQ(dataFileSaveTarget("Html.Tag", user + "/Html.Tag", folders, user), user + "/Html.Tag");
    // A file the name itself found is the user's and is saved in place.
    EXPECT_EQ(dataFileSaveTarget("tagwright.ext", "tagwright.ext", folders, user), "tagwright.ext");
    EXPECT_EQ(dataFileSaveTarget(dir.filePath("a.Tag"), dir.filePath("a.Tag"), folders, user), dir.filePath("a.Tag"));
    QDir::setCurrent(saved);
}
