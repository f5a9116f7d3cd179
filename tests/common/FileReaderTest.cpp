#include "common/FileReader.h"

#include "common/CommandLine.h"
#include "common/FileBytes.h"
#include "common/IniFile.h"
#include "common/NativePath.h"
#include "editor/TextDocument.h"
#include "group/GroupFile.h"
#include "support/PipesAndDevices.h"
#include "support/TestFiles.h"
#include "tags/CsvFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

// Every way the program loads a file, each as one call that throws FileError.
struct Loader {
    const char* name;
    std::function<void(const QString&)> load;
};

const Loader kLoaders[] = {
    {"document", [](const QString& p) { TextDocument().loadFromFile(p); }},
    {"readUpToNul", [](const QString& p) { readUpToNul(p); }},
    {"readWholeFile", [](const QString& p) { readWholeFile(p); }},
    {"groupFile", [](const QString& p) { loadGroupFile(p, {}); }},
    {"extensionList", [](const QString& p) { loadExtensionList(p); }},
    {"tagTable", [](const QString& p) { CsvFile().loadFromFile(p); }},
};

QString loadError(const Loader& loader, const QString& path)
{
    try {
        loader.load(path);
    } catch (const FileError& e) {
        return e.message();
    }
    return QStringLiteral("<loaded>");
}

} // namespace

// A FIFO without a writer used to hold open() for ever, and /dev/zero was
// read until memory ran out; a folder is refused as before.
TEST(Loads, OnlyARegularFileIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    tw::test::makeFifo(fifo);
    const QString zero = dir.filePath("zero.txt");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const QString pipeLink = dir.filePath("pipe.txt");
    ASSERT_TRUE(QFile::link(fifo, pipeLink));

    struct Case {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, "通常のファイルではありません"},
        {pipeLink, "通常のファイルではありません"},
        {zero, "通常のファイルではありません"},
        {dir.path(), "フォルダーはファイルとして開けません。"},
    };
    tw::test::FifoRescue rescue(fifo);
    tw::test::AddressSpaceLimit limit(256 << 20);
    for (const Loader& loader : kLoaders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(loader.name) + " " + c.path.toStdString());
            const QString error = loadError(loader, c.path);
            EXPECT_TRUE(error.startsWith(QStringLiteral("ファイル %1 を開けません。").arg(c.path)))
                << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        }
    }
    EXPECT_FALSE(rescue.rescued()) << "a load waited in open() on the FIFO";
}

TEST(Loads, AFileLargerThanTheMemoryLeftIsRefusedAndTheOldTextStays)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.txt");
    tw::test::makeSparseFile(big, qint64(1) << 30);

    TextDocument doc;
    doc.insert(0, "kept");
    tw::test::AddressSpaceLimit limit(256 << 20);
    EXPECT_LT(memoryAvailable(), qint64(1) << 30);
    for (const std::function<void()>& load :
         {std::function<void()>([&] { doc.loadFromFile(big); }), std::function<void()>([&] { readWholeFile(big); })}) {
        try {
            load();
            ADD_FAILURE() << "loaded";
        } catch (const FileError& e) {
            EXPECT_EQ(e.message(), tooLargeToLoad(big).message());
        }
    }
    EXPECT_EQ(doc.text(), "kept");
    EXPECT_TRUE(doc.checkInvariants());
}

// Shift-JIS names from archives made elsewhere: the QString carries the
// bytes, and the load opens exactly that file.
TEST(Loads, NamesThatAreNotUtf8OpenByTheirBytes)
{
    QTemporaryDir dir;
    const tw::test::FileByBytes file(dir.path(), "\x83\x67\x83\x62\x83\x76.html", "<B>top</B>\r\n"); // トップ
    const QString path = file.path();
    ASSERT_TRUE(pathHasRawBytes(path));
    TextDocument doc;
    doc.loadFromFile(path);
    EXPECT_EQ(doc.text(), "<B>top</B>\r\n");
    EXPECT_EQ(readUpToNul(path), "<B>top</B>\r\n");
    EXPECT_EQ(pathKindOf(path), PathKind::RegularFile);
    EXPECT_TRUE(notLoadableMessage(path).isEmpty());
}

// A Ctrl-Z used to end the text, and the next save dropped the rest.
TEST(Loads, CtrlZBytesSurviveLoadAndSave)
{
    QTemporaryDir dir;
    for (const QByteArray& bytes : {QByteArray("<P>a\x1a"
                                               "b</P>\r\nmore\r\n"),
                                    QByteArray("last line\r\n\x1a")}) {
        const QString path = dir.filePath("z.html");
        writeFile(path, bytes);
        TextDocument doc;
        doc.loadFromFile(path);
        doc.saveToFile(path);
        EXPECT_EQ(readAll(path), bytes);
    }
}

// The settings reader never throws: a FIFO reads as no settings, at once.
TEST(Loads, ASettingsFifoGivesTheDefaults)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("tagwright.ini");
    tw::test::makeFifo(fifo);
    tw::test::FifoRescue rescue(fifo);
    const IniFile ini(fifo);
    EXPECT_EQ(ini.readString("Tag", "FileName", "Html.Tag"), "Html.Tag");
    EXPECT_FALSE(rescue.rescued());
}

// Before a load the commands ask what a name stands for; a name a dialog
// decoded lossily is told apart from a missing file.
TEST(Loads, TheCheckBeforeALoadSaysWhyNot)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    tw::test::makeFifo(fifo);
    const QString file = dir.filePath("a.txt");
    writeFile(file, "a");
    const QString notFound = QStringLiteral("ﾌｧｲﾙが存在しません。");
    const QString replaced = dir.filePath(QStringLiteral("\uFFFD\uFFFD.html"));

    EXPECT_EQ(notLoadableMessage(file), QString());
    EXPECT_EQ(notLoadableMessage(dir.filePath("gone.txt")), notFound);
    EXPECT_EQ(notLoadableMessage(fifo), notFound);
    EXPECT_EQ(notLoadableMessage(dir.path()), notFound);
    EXPECT_EQ(notLoadableMessage(QString()), notFound);
    const QString unnamed = notLoadableMessage(replaced);
    EXPECT_TRUE(unnamed.contains(replaced) && unnamed.contains(QStringLiteral("UTF-8"))) << unnamed.toStdString();
    // A real file whose name holds U+FFFD is simply there.
    writeFile(replaced, "x");
    EXPECT_EQ(notLoadableMessage(replaced), QString());
}

// ---- The command line ----

TEST(CommandLine, ExistingNamesAndEverythingAfterDoubleDashAreFiles)
{
    QTemporaryDir dir;
    const QString savedCwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    writeFile(dir.filePath("-draft.html"), "d");
    writeFile(dir.filePath("--version"), "v");
    const QByteArray sjis = "\x83\x67\x83\x62\x83\x76.html";

    struct Case {
        QList<QByteArray> arguments;
        QStringList files;
        QStringList options;
    } cases[] = {
        {{"page.html"}, {"page.html"}, {}},
        {{"-draft.html"}, {"-draft.html"}, {}}, // exists
        {{"-gone.html"}, {}, {"-gone.html"}},   // an unknown option, as the parser will say
        {{"--", "-gone.html"}, {"-gone.html"}, {}},
        {{"--help", "a", "b"}, {"a", "b"}, {"--help"}},
        {{"--version"}, {"--version"}, {}},   // a file by that name is here
        {{"--", "--", "-"}, {"--", "-"}, {}}, // only the first "--" ends the options
        {{"-"}, {"-"}, {}},
        {{sjis}, {pathFromNative(sjis)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QByteArrayList(c.arguments).join(' ').toStdString());
        const tw::CommandLine line = splitCommandLine(c.arguments);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.options, c.options);
    }
    EXPECT_EQ(nativePath(splitCommandLine({sjis}).files.value(0)), sjis);
    QDir::setCurrent(savedCwd);
}
