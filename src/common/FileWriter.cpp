#include "common/FileWriter.h"

#include "common/FileErrors.h"
#include "common/NativePath.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tw {

namespace {

QString notRegularReason()
{
    return QStringLiteral("通常のファイルではありません。");
}

// Follows symbolic links to the name that really holds the text. A link to a
// file that does not exist yet resolves to that name, so the save creates it
// there and the link starts to work.
QByteArray followLinks(QByteArray path, int* error)
{
    for (int hops = 0; hops < 40; ++hops) {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
        if (n < 0)
            return path; // not a link (EINVAL) or not there (ENOENT)
        if (size_t(n) >= sizeof buf) {
            *error = ENAMETOOLONG;
            return path;
        }
        QByteArray target(buf, n);
        if (!target.startsWith('/')) {
            const qsizetype slash = path.lastIndexOf('/');
            if (slash >= 0)
                target.prepend(path.left(slash + 1));
        }
        path = target;
    }
    *error = ELOOP;
    return path;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

bool writeAll(int fd, const char* p, qsizetype n, long long offset, int* error)
{
    while (n > 0) {
        const ssize_t w = offset < 0 ? ::write(fd, p, size_t(n)) : ::pwrite(fd, p, size_t(n), off_t(offset));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (w == 0) {
            *error = ENOSPC;
            return false;
        }
        p += w;
        n -= w;
        if (offset >= 0)
            offset += w;
    }
    return true;
}

void closeInBackground(int fd) noexcept
{
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (...) {
        ::close(fd); // no thread to be had
    }
}

// Gives `to` every extended attribute of `from` (ACLs are stored as such)
// that it does not already carry with the same value.
bool copyAttributes(int from, int to)
{
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    if (size == 0)
        return true;
    std::vector<char> names(size_t(size) + 1);
    size = ::flistxattr(from, names.data(), names.size());
    if (size < 0)
        return false;
    for (ssize_t at = 0; at < size;) {
        const char* name = names.data() + at;
        at += ssize_t(std::strlen(name)) + 1;
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0)
            return false;
        QByteArray value(length, Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(from, name, value.data(), size_t(value.size()));
        if (got < 0)
            return false;
        value.truncate(got);
        // The temporary already has what its folder gives every new file
        // (a security label, a default ACL); setting an equal value could
        // need a privilege the user does not have.
        QByteArray current(value.size() + 1, Qt::Uninitialized);
        const ssize_t has = ::fgetxattr(to, name, current.data(), size_t(current.size()));
        if (has == got && std::memcmp(current.constData(), value.constData(), size_t(got)) == 0)
            continue;
        if (::fsetxattr(to, name, value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    return true;
}

} // namespace

FileWriter::FileWriter(const QString& fileName) : m_fileName(fileName)
{
    int error = 0;
    m_target = followLinks(nativePath(fileName), &error);
    if (error != 0 || m_target.isEmpty())
        throw FileError::cannotCreate(m_fileName, qt_error_string(error != 0 ? error : ENOENT));

    struct stat old {};
    if (::lstat(m_target.constData(), &old) != 0) {
        if (errno != ENOENT)
            throw FileError::cannotCreate(m_fileName, qt_error_string(errno));
        // A new file: nothing of an old one to keep.
        if (!makeTemporary())
            throw FileError::cannotCreate(m_fileName, qt_error_string(errno));
        return;
    }
    if (S_ISDIR(old.st_mode))
        throw FileError::cannotCreate(m_fileName, qt_error_string(EISDIR));
    if (!S_ISREG(old.st_mode))
        throw FileError::cannotWrite(m_fileName, notRegularReason());

    // Opening the old file for writing asks the system the same question a
    // plain write would: the file's own permissions decide, not the folder's.
    // Non-blocking, and the type checked on the handle, in case the name was
    // swapped for a pipe since.
    m_targetFd = ::open(m_target.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_targetFd < 0)
        throw FileError::cannotCreate(m_fileName, qt_error_string(errno));
    if (::fstat(m_targetFd, &old) != 0 || !S_ISREG(old.st_mode)) {
        ::close(m_targetFd);
        m_targetFd = -1;
        throw FileError::cannotWrite(m_fileName, notRegularReason());
    }
    m_oldSize = old.st_size;
    m_oldMode = old.st_mode & 07777;

    if (old.st_nlink == 1 && makeTemporary()) {
        struct stat made {};
        // Owner and group first: a change of owner clears the set-ID bits.
        const bool kept = ::fstat(m_tempFd, &made) == 0
            && ((made.st_uid == old.st_uid && made.st_gid == old.st_gid)
                || ::fchown(m_tempFd, old.st_uid, old.st_gid) == 0)
            && copyAttributes(m_targetFd, m_tempFd)
            && ::fchmod(m_tempFd, m_oldMode) == 0
            // The system may drop a bit silently (set-group-ID for a group
            // the user is not in).
            && ::fstat(m_tempFd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid
            && (made.st_mode & 07777) == m_oldMode;
        if (kept)
            return;
        discardTemporary();
    }
    m_inPlace = true;
}

FileWriter::~FileWriter()
{
    if (!m_done)
        discardTemporary();
    if (m_targetFd >= 0)
        ::close(m_targetFd);
}

bool FileWriter::makeTemporary()
{
    // A new file gets what the system gives any new file (the umask, the
    // folder's default ACL); a copy of an old one is private until it has
    // the old file's owner and mode.
    const mode_t mode = m_targetFd < 0 ? 0666 : 0600;
    const QByteArray folder = folderOf(m_target);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = folder + "/.tagwright-";
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_tempFd = fd;
            m_temporary = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

void FileWriter::discardTemporary() noexcept
{
    if (m_tempFd >= 0) {
        ::close(m_tempFd);
        m_tempFd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

void FileWriter::failWrite(int error)
{
    discardTemporary();
    m_error = error;
    throw FileError::cannotWrite(m_fileName, qt_error_string(error));
}

void FileWriter::write(QByteArrayView bytes)
{
    // Once a write failed, nothing may look like a finished save.
    if (m_error != 0)
        failWrite(m_error);
    if (m_done)
        return;
    m_hasher.add(bytes);
    if (m_inPlace) {
        m_pending.append(bytes);
        return;
    }
    int error = 0;
    if (!writeAll(m_tempFd, bytes.data(), bytes.size(), -1, &error))
        failWrite(error);
    m_written += bytes.size();
#ifdef __linux__
    // The disk starts on what is written while the rest is still being
    // written, so commit()'s flush waits only for the last of it rather
    // than for the whole file. Advice only: the flush reports any failure.
    constexpr long long kStartWriting = 4 << 20;
    if (m_written - m_startedTo >= kStartWriting) {
        ::sync_file_range(m_tempFd, off_t(m_startedTo), off_t(m_written - m_startedTo), SYNC_FILE_RANGE_WRITE);
        m_startedTo = m_written;
    }
#endif
}

void FileWriter::commit()
{
    if (m_error != 0)
        failWrite(m_error);
    if (m_done)
        return;
    if (m_inPlace)
        commitInPlace();
    else
        commitAtomic();
    m_stamp.hash = m_hasher.digest();
    m_done = true;
}

void FileWriter::commitAtomic()
{
    if (::fsync(m_tempFd) != 0)
        failWrite(errno);
    struct stat st {};
    if (::fstat(m_tempFd, &st) == 0)
        m_stamp = stampFromStat(st);
    const int fd = m_tempFd;
    m_tempFd = -1;
    if (::close(fd) != 0)
        failWrite(errno);
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        failWrite(errno);
    m_temporary.clear();
    // The file replaced is freed when its last descriptor closes: for a large
    // one, tens of milliseconds of the file system's work that the save need
    // not wait for.
    if (m_targetFd >= 0)
        closeInBackground(std::exchange(m_targetFd, -1));
    // The rename lasts a crash only once the folder is on the disk too. A
    // folder that cannot be opened or flushed leaves that to the system.
    const int folder = ::open(folderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void FileWriter::commitInPlace()
{
    const long long newSize = m_pending.size();
    if (newSize > m_oldSize) {
        // Claim every block before the first old byte is overwritten. Not
        // posix_fallocate(): where the file system cannot reserve (NFS before
        // 4.2) it emulates by reading, which the write-only handle cannot.
        if (::fallocate(m_targetFd, 0, 0, off_t(newSize)) != 0) {
            const int error = errno;
            if (error != EOPNOTSUPP && error != ENOSYS) {
                // A partial reservation may have grown the file: give the
                // growth back. The old bytes are all still there either way.
                [[maybe_unused]] const int ignored = ::ftruncate(m_targetFd, off_t(m_oldSize));
                failWrite(error);
            }
            // No reservation here: check what would stop the write instead.
            rlimit limit{};
            if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                && (unsigned long long)newSize > limit.rlim_cur)
                failWrite(EFBIG);
            struct statvfs fs {};
            struct stat st {};
            if (::fstatvfs(m_targetFd, &fs) == 0 && ::fstat(m_targetFd, &st) == 0) {
                const long long needed = newSize - (long long)st.st_blocks * 512;
                if (needed > 0 && (long long)fs.f_bavail * (long long)fs.f_frsize < needed)
                    failWrite(ENOSPC);
            }
        }
    }
    int error = 0;
    if (!writeAll(m_targetFd, m_pending.constData(), m_pending.size(), 0, &error))
        failWrite(error);
    if (newSize != m_oldSize && ::ftruncate(m_targetFd, off_t(newSize)) != 0)
        failWrite(errno);
    if (::fsync(m_targetFd) != 0)
        failWrite(errno);
    // A write by anyone without the privilege clears the set-ID bits; the
    // owner may put them back.
    struct stat st {};
    if (::fstat(m_targetFd, &st) == 0 && (st.st_mode & 07777) != m_oldMode)
        ::fchmod(m_targetFd, m_oldMode);
    if (::fstat(m_targetFd, &st) == 0)
        m_stamp = stampFromStat(st);
    m_pending.clear();
}

} // namespace tw
