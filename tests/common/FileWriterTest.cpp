/*
 * Checks how FileWriter puts text on disk: what becomes of the old file's mode, owner, attributes,
 * inode and links, and what is left when a write fails. The tests build real files in a temporary
 * folder, save them, then read back the status, the bytes and a raw folder listing. An unchanged
 * inode shows a write in place, a new one a replacement by rename. Cases that turn on permissions
 * prepare their files as root, drop to a second user for the save alone, and return to root before
 * they check the result.
 */
#include "common/FileWriter.h"

#include "common/FileBytes.h"
#include "common/FileErrors.h"
#include "common/IniFile.h"
#include "common/NativePath.h"
#include "editor/TextDocument.h"
#include "group/GroupFile.h"
#include "options/ExtensionFile.h"
#include "support/TestFiles.h"
#include "tags/CsvFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace tw;
using tw::test::readAll;
using tw::test::writeFile;

namespace {

// Serves as both user id and group id. It must not be 0, or the permission checks would be passed
// over.
constexpr uid_t kOther = 65534;

// While it lives, this process acts as another user with no supplementary
// groups: the root privileges that would hide a permission fault are gone.
class AsOtherUser {
public:
    // Only the effective ids change. The real user id stays root's, which is what lets the
    // destructor switch back.
    AsOtherUser()
    {
        // With size 0, getgroups just returns the count. On failure it returns -1, which max()
        // turns into 0 before the cast could make it a huge size.
        m_groups.resize(size_t(std::max(::getgroups(0, nullptr), 0)));
        if (!m_groups.empty())
            m_groups.resize(size_t(::getgroups(int(m_groups.size()), m_groups.data())));
        // The order matters: setgroups and setegid need root's privilege, so seteuid, which gives
        // it up, comes last.
        m_ok = ::setgroups(0, nullptr) == 0 && ::setegid(kOther) == 0 && ::seteuid(kOther) == 0;
    }
    ~AsOtherUser()
    {
        // The reverse order: the user id first, since the other two calls need the privilege it
        // brings back.
        if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(m_groups.size(), m_groups.data()) != 0)
            std::abort(); // the rest of the run would test the wrong user
    }
    AsOtherUser(const AsOtherUser&) = delete;
    AsOtherUser& operator=(const AsOtherUser&) = delete;
    // False if one of the switches failed. Tests assert it first, as a save still made as root
    // would prove nothing about permissions.
    bool ok() const { return m_ok; }

private:
    std::vector<gid_t> m_groups;
    bool m_ok = false;
};

// Looks at the path itself: lstat does not follow a symbolic link, so a link is reported as a
// link. If there is no such file the test is marked as failed and a zeroed struct comes back.
struct stat statOf(const QString& path)
{
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) != 0)
        ADD_FAILURE() << "no file " << path.toStdString();
    return st;
}

// Writes in two pieces, as the document's gap buffer does.
void save(const QString& path, const QByteArray& bytes)
{
    // A failed write or commit throws out of here, so the writer is then destroyed without a
    // commit. For a one-byte text the first piece is empty (1 / 2 = 0), which the writer has to
    // accept as well.
    FileWriter file(path);
    file.write(QByteArrayView(bytes).first(bytes.size() / 2));
    file.write(QByteArrayView(bytes).sliced(bytes.size() / 2));
    file.commit();
}

// The message of the FileError that `f` throws; std::string, which a failing
// comparison prints readably.
std::string failureOf(const std::function<void()>& f)
{
    // Catches FileError alone; another exception goes on to the test framework and fails the test
    // there.
    try {
        f();
    } catch (const FileError& e) {
        return e.message().toStdString();
    }
    return "no error";
}

// Gives each test its own temporary folder, which the second user can enter and read.
class FileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Another user must reach the files; whether it may add any is up to each test.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Everything in the folder, hidden files too: a temporary left behind shows.
    // The names' bytes, by readdir: QDir drops names that are not valid UTF-8.
    using Names = std::vector<std::string>;
    // Returns the names sorted, so that a test can compare them with a fixed list; readdir
    // promises no order.
    Names listing() const
    {
        Names names;
        if (DIR* d = ::opendir(QFile::encodeName(dir.path()).constData())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Sets the owner before the mode, because chown may clear the set-user-ID and set-group-ID
    // bits: a file meant to have 04755 could end up with 0755. A failed ASSERT leaves just this
    // helper, not the calling test.
    void makeOwned(const QString& name, const QByteArray& bytes, uid_t uid, gid_t gid, mode_t mode)
    {
        writeFile(path(name), bytes);
        ASSERT_EQ(::chown(QFile::encodeName(path(name)).constData(), uid, gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path(name)).constData(), mode), 0);
    }

    QTemporaryDir dir;
};

// Cases that give files away or act as a second user.
class FileWriterAsRoot : public FileWriterTest {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act as a second user and to give files away";
        FileWriterTest::SetUp();
    }
};

TEST_F(FileWriterTest, NewFilesGetTheUmaskModeUnderTheirExactNameBytes)
{
    // A Shift-JIS name ("日本.html") is not UTF-8; it must not turn into U+FFFD.
    const QString name = pathFromNative(QFile::encodeName(dir.path()) + "/\x93\xfa\x96\x7b.html");
    // With this mask a file created with 0666 gets 0666 & ~027 = 0640, the mode expected below.
    const mode_t saved = ::umask(027);
    save(name, "<p>new</p>");
    ::umask(saved);

    // Built from bytes and passed straight to stat, so that the check does not lean on the name
    // conversion it is testing.
    const QByteArray exact = QFile::encodeName(dir.path()) + "/\x93\xfa\x96\x7b.html";
    struct stat st {};
    ASSERT_EQ(::stat(exact.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_size, 10);
    // One entry and no more: a second file under a converted spelling of the name would show here.
    EXPECT_EQ(listing(), Names{"\x93\xfa\x96\x7b.html"});
    ::unlink(exact.constData()); // QTemporaryDir could not remove it
}

TEST_F(FileWriterAsRoot, ReplacingAFileKeepsItsWholeModeAndIsAtomic)
{
    // The list covers a read-only file, set-user-ID, set-group-ID and sticky bits, and a private
    // file. A new file gets none of the special bits by itself, so the writer has to carry them
    // over.
    for (const mode_t mode : {0444, 04755, 02750, 01644, 0600, 06711}) {
        SCOPED_TRACE(mode);
        makeOwned("page.html", "old", 0, 0, mode);
        const ino_t before = statOf(path("page.html")).st_ino;

        save(path("page.html"), "new text");

        const struct stat after = statOf(path("page.html"));
        EXPECT_EQ(after.st_mode & 07777, mode);
        // The new file is made while the old one still exists, so the two cannot share an inode
        // number.
        EXPECT_NE(after.st_ino, before) << "a plain file is replaced by rename";
        EXPECT_EQ(readAll(path("page.html")), "new text");
        EXPECT_EQ(listing(), Names{"page.html"});
        QFile::remove(path("page.html"));
    }
}

TEST_F(FileWriterAsRoot, RootKeepsAnotherUsersOwnerAndGroup)
{
    // Root creates the replacement, so it would belong to root unless the writer gave it the old
    // owner and group.
    makeOwned("page.html", "old", kOther, kOther, 0640);
    save(path("page.html"), "new");
    const struct stat st = statOf(path("page.html"));
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_gid, kOther);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readAll(path("page.html")), "new");
}

TEST_F(FileWriterAsRoot, ExtendedAttributesAreKept)
{
    makeOwned("page.html", "old", 0, 0, 0644);
    const QByteArray file = QFile::encodeName(path("page.html"));
    // Stores four bytes without a closing NUL. Some file systems refuse user attributes, and then
    // there is nothing to test.
    if (::setxattr(file.constData(), "user.tw.note", "kept", 4, 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";

    save(path("page.html"), "new");

    // Zeroed and longer than the value, so that the four bytes read back end in a NUL for the
    // string comparison.
    char value[16] = {};
    EXPECT_EQ(::getxattr(file.constData(), "user.tw.note", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
}

// A user who may write the file but not give a new one its owner or group,
// or not add a file to the folder: the save goes into the file itself.
TEST_F(FileWriterAsRoot, WhereAReplacementWouldChangeTheFileItIsWrittenInPlace)
{
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t owner;
        gid_t group;
        QByteArray text;
    };
    // In the first two rows the user can add files to the folder, but could not give a new one
    // owner 0 or group 0. In the last two the folder belongs to root with mode 0755, so no new
    // name can be made in it. The file's own mode 0666 is what leaves writing in place open. The
    // text "x" is shorter than the 12 old bytes, so it also shows whether the rest is cut off.
    const Case cases[] = {
        {"another user's file in a shared folder", 01777, 0, 0, "longer than the old text"},
        {"own file, a group the user is not in", 01777, kOther, 0, "x"},
        {"folder not writable, file writable", 0755, kOther, kOther, "longer than the old text"},
        {"folder not writable, shorter text", 0755, 0, 0, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeOwned("page.html", "the old text", c.owner, c.group, 0666);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), c.folderMode), 0);
        const ino_t before = statOf(path("page.html")).st_ino;
        {
            // Lives just for the save: the chmod and the cleanup that follow need root again.
            AsOtherUser user;
            ASSERT_TRUE(user.ok());
            EXPECT_EQ(failureOf([&] { save(path("page.html"), c.text); }), "no error");
        }
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        const struct stat after = statOf(path("page.html"));
        // The same inode proves that the file was written in place; its owner, group and mode then
        // have to be the old ones too.
        EXPECT_EQ(after.st_ino, before);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode & 07777, 0666u);
        EXPECT_EQ(readAll(path("page.html")), c.text);
        EXPECT_EQ(listing(), Names{"page.html"});
        QFile::remove(path("page.html"));
    }
}

TEST_F(FileWriterAsRoot, AFileTheUserMayNotWriteIsRefusedEvenWhereTheFolderAllowsANewOne)
{
    // Mode 0644 gives others no write access, while the folder's 01777 lets them create files. A
    // writer that looked at the folder alone could go ahead here.
    makeOwned("page.html", "old", 0, 0, 0644);
    ::chmod(QFile::encodeName(dir.path()).constData(), 01777);
    // Declared outside the inner block, so that it outlives the second user and is compared as
    // root.
    std::string message;
    {
        AsOtherUser user;
        ASSERT_TRUE(user.ok());
        message = failureOf([&] { save(path("page.html"), "new"); });
    }
    // The refusal is reported as a failure to create the file, with the system's text for EACCES,
    // although the file already exists.
    EXPECT_EQ(message, FileError::cannotCreate(path("page.html"), qt_error_string(EACCES)).message().toStdString());
    EXPECT_EQ(readAll(path("page.html")), "old");
    EXPECT_EQ(statOf(path("page.html")).st_uid, 0u);
}

// A full disk, imitated by a file-size limit, whichever way the file is written.
TEST_F(FileWriterAsRoot, ATextThatDoesNotFitLeavesTheOldFileWhole)
{
    const QByteArray old = "the old text\r\n";
    const QByteArray text(64 * 1024, 'x');
    // The file belongs to the second user, who can therefore replace it in the sticky 01777
    // folder. Mode 0555 forbids new names there and forces the write in place, where the old bytes
    // are at risk because no second copy takes the new text.
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "by rename");
        makeOwned("page.html", old, kOther, kOther, 0644);
        ::chmod(QFile::encodeName(dir.path()).constData(), inPlace ? 0555 : 01777);
        std::string message;
        {
            AsOtherUser user;
            ASSERT_TRUE(user.ok());
            // 64 KiB against a limit of 4 KiB: the save has to fail part of the way.
            tw::test::FileSizeLimit limit(4096);
            message = failureOf([&] { save(path("page.html"), text); });
        }
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        // A write past a file-size limit gives EFBIG, where a disk that is really full would give
        // ENOSPC.
        EXPECT_EQ(message, FileError::cannotWrite(path("page.html"), qt_error_string(EFBIG)).message().toStdString());
        EXPECT_EQ(readAll(path("page.html")), old);
        EXPECT_EQ(listing(), Names{"page.html"});
        QFile::remove(path("page.html"));
    }
}

TEST_F(FileWriterTest, HardLinksStayOneFile)
{
    writeFile(path("page.html"), "old");
    ASSERT_EQ(
        ::link(QFile::encodeName(path("page.html")).constData(), QFile::encodeName(path("other.html")).constData()), 0);
    // A rename would put a new inode under page.html alone and leave other.html with the old text,
    // so a file with several names has to be written in place.
    save(path("page.html"), "new text");
    EXPECT_EQ(readAll(path("other.html")), "new text");
    EXPECT_EQ(statOf(path("page.html")).st_nlink, 2u);
}

TEST_F(FileWriterTest, SymbolicLinksStayAndTheirTargetGetsTheText)
{
    QDir(dir.path()).mkdir("site");
    writeFile(path("site/page.html"), "old");
    struct Case {
        const char* link;
        QByteArray target;
        const char* changed;
    };
    const QByteArray absolute = QFile::encodeName(path("site/page.html"));
    // A relative target counts from the link's own folder: site/chain leads through ../relative to
    // site/page.html, two links in a row. That row needs the "relative" link made by the first, so
    // the order of the rows matters. The dangling link has no target yet, and the save has to
    // create it.
    const Case cases[] = {
        {"relative", "site/page.html", "site/page.html"},
        {"absolute", absolute, "site/page.html"},
        {"site/chain", "../relative", "site/page.html"},
        {"dangling", "site/new.html", "site/new.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const QByteArray link = QFile::encodeName(path(c.link));
        ASSERT_EQ(::symlink(c.target.constData(), link.constData()), 0);
        // The link's name is the text, so each round writes something else and cannot pass on what
        // an earlier round left.
        save(path(c.link), c.link);

        EXPECT_TRUE(S_ISLNK(statOf(path(c.link)).st_mode));
        char buf[4096];
        // readlink adds no closing NUL, so the array is built from the returned length, or from 0
        // after a failure.
        const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
        EXPECT_EQ(QByteArray(buf, n > 0 ? n : 0), c.target);
        EXPECT_EQ(readAll(path(c.changed)), c.link);
    }
}

TEST_F(FileWriterTest, DevicesAndPipesAreRefusedAndNeverReplaced)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0644), 0);
    ASSERT_EQ(::symlink("fifo", QFile::encodeName(path("to-fifo")).constData()), 0);
    QDir(dir.path()).mkdir("folder");
    // A copy of /dev/null's node: harmless to keep or lose in a test folder.
    const bool haveDevice = ::mknod(QFile::encodeName(path("null")).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;

    // The type is that of the name itself: to-fifo has to stay a link, not turn into a file.
    struct Case {
        const char* name;
        mode_t type;
    };
    for (const Case& c :
         {Case{"fifo", S_IFIFO}, Case{"to-fifo", S_IFLNK}, Case{"folder", S_IFDIR}, Case{"null", S_IFCHR}}) {
        // mknod for a device needs privileges, so without them this row is left out.
        if (c.type == S_IFCHR && !haveDevice)
            continue;
        SCOPED_TRACE(c.name);
        EXPECT_THROW(save(path(c.name), "text"), FileError);
        EXPECT_EQ(statOf(path(c.name)).st_mode & S_IFMT, c.type);
    }
    // The loop saw just the link for to-fifo; this checks that the pipe behind it is still a pipe.
    EXPECT_TRUE(S_ISFIFO(statOf(path("fifo")).st_mode));
    // fifo, to-fifo and folder make three, the device node a fourth. A temporary left by a refused
    // save would raise the count.
    EXPECT_EQ(listing().size(), haveDevice ? 4 : 3);
}

TEST_F(FileWriterTest, AWriterLeftWithoutCommitChangesNothing)
{
    writeFile(path("page.html"), "old");
    {
        // Each writer goes out of scope with its text written but not committed, once over an
        // existing file and once for a new name. Neither may leave a trace.
        FileWriter file(path("page.html"));
        file.write("new");
    }
    {
        FileWriter file(path("new.html"));
        file.write("new");
    }
    EXPECT_EQ(readAll(path("page.html")), "old");
    EXPECT_EQ(listing(), Names{"page.html"});
}

TEST_F(FileWriterTest, ACallerThatGoesOnAfterAFailedWriteCannotCommit)
{
    writeFile(path("page.html"), "old");
    tw::test::FileSizeLimit limit(4096);
    FileWriter file(path("page.html"));
    // 8192 bytes against a limit of 4096. After this failure the writer has to refuse even the
    // short text that follows; otherwise a commit could put a file with a gap in place of the old
    // one.
    EXPECT_THROW(file.write(QByteArray(8192, 'x')), FileError);
    EXPECT_THROW(file.write("more"), FileError);
    EXPECT_THROW(file.commit(), FileError);
    EXPECT_EQ(readAll(path("page.html")), "old");
    // The writer is still alive here, so a temporary must be gone from the folder by now, not just
    // after the destructor.
    EXPECT_EQ(listing(), Names{"page.html"});
}

// Every file the program writes goes through the writer: a save through each
// leaves a hard link and a symbolic link sharing the new contents.
TEST_F(FileWriterTest, EveryKindOfFileTheProgramWritesKeepsItsLinks)
{
    struct Kind {
        const char* what;
        std::function<void(const QString&)> save;
    };
    // Each entry saves through the public call of its own module. The tag table and the settings
    // also load the path first, so they read "old" through the link before they write.
    const Kind kinds[] = {
        {"document",
         [](const QString& p) {
             TextDocument doc;
             doc.insert(0, "<p>new</p>");
             doc.saveToFile(p);
         }},
        {"tag table",
         [](const QString& p) {
             CsvFile table;
             table.loadFromFile(p);
             table.addRow({"B"});
             table.saveToFile(p);
         }},
        {"group file",
         [](const QString& p) {
             GroupTree tree;
             tree.addChild(-1, "site", 0);
             saveGroupFile(tree, p);
         }},
        {"settings",
         [](const QString& p) {
             IniFile ini(p);
             ini.writeString("Editor", "FontName", "new");
             ini.save();
         }},
        {"extension list", [](const QString& p) { saveExtensionFile({".new"}, p); }},
        {"bytes", [](const QString& p) { saveBytes(p, "new"); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        // Starts each kind from an empty folder. removeRecursively deletes the folder itself too,
        // hence the mkpath after it.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeFile(path("file"), "old");
        ASSERT_EQ(::link(QFile::encodeName(path("file")).constData(), QFile::encodeName(path("hard")).constData()), 0);
        ASSERT_EQ(::symlink("file", QFile::encodeName(path("soft")).constData()), 0);

        // Saves by way of the symbolic link, so that one call puts both kinds of link to the test.
        k.save(path("soft"));

        EXPECT_TRUE(S_ISLNK(statOf(path("soft")).st_mode));
        const QByteArray now = readAll(path("file"));
        // The bytes differ from kind to kind, so it is enough that the old text is gone and that
        // the hard link shows the same new contents.
        EXPECT_NE(now, "old");
        EXPECT_EQ(readAll(path("hard")), now);
    }
}

} // namespace
