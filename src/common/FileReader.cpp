#include "common/FileReader.h"

#include "common/FileBytes.h"
#include "common/FileErrors.h"
#include "common/NativePath.h"

#include <QByteArrayList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

constexpr qint64 kUnlimited = std::numeric_limits<qint64>::max();
// The most one read() asks for: small enough for the hash to find it in the
// cache, large enough that the calls cost nothing beside the copying.
constexpr qint64 kReadPiece = qint64(2) << 20;

long pageSize()
{
    static const long size = std::max(::sysconf(_SC_PAGESIZE), 512L);
    return size;
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString folderReason()
{
    return QStringLiteral("フォルダーはファイルとして開けません。");
}

QString notRegularReason()
{
    return QStringLiteral("通常のファイルではありません (名前付きパイプや装置は読み込めません)。");
}

// A number from a small text file under /proc or /sys; -1 when it is not
// there or says "max".
qint64 readNumberFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    bool ok = false;
    const qint64 value = QByteArray(text, n).trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

// A "Name:   1234 kB" line of /proc/meminfo, in bytes; -1 when absent.
qint64 meminfoBytes(const QByteArray& meminfo, QByteArrayView name)
{
    qsizetype at = meminfo.indexOf(name);
    if (at < 0)
        return -1;
    at += name.size();
    const qsizetype end = meminfo.indexOf('\n', at);
    QByteArray field = meminfo.mid(at, end < 0 ? -1 : end - at).trimmed();
    if (field.endsWith("kB"))
        field.chop(2);
    bool ok = false;
    const qint64 kb = field.trimmed().toLongLong(&ok);
    return ok ? kb * 1024 : -1;
}

QByteArray smallSystemFile(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, n);
    ::close(fd);
    return text;
}

// What the process's control group still allows; kUnlimited when no limit
// can be read. Version 2 (one hierarchy) first, then version 1's memory
// controller; both are looked up at the group's path and at the mount's root,
// which is what a container sees.
qint64 controlGroupRoom()
{
    const QByteArray groups = smallSystemFile("/proc/self/cgroup");
    qint64 room = kUnlimited;
    for (const QByteArray& line : groups.split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() < 3)
            continue;
        const QByteArray group = parts.mid(2).join(':');
        QByteArray base;
        QByteArray limitName;
        QByteArray usageName;
        if (parts[0] == "0" && parts[1].isEmpty()) {
            base = "/sys/fs/cgroup";
            limitName = "memory.max";
            usageName = "memory.current";
        } else if (parts[1].split(',').contains("memory")) {
            base = "/sys/fs/cgroup/memory";
            limitName = "memory.limit_in_bytes";
            usageName = "memory.usage_in_bytes";
        } else {
            continue;
        }
        for (const QByteArray& folder : {base + group, base}) {
            const qint64 limit = readNumberFile((folder + '/' + limitName).constData());
            if (limit < 0)
                continue;
            const qint64 usage = std::max<qint64>(readNumberFile((folder + '/' + usageName).constData()), 0);
            room = std::min(room, std::max<qint64>(limit - usage, 0));
            break;
        }
    }
    return room;
}

// What a resource limit on this process's memory leaves, given what it
// already uses.
qint64 limitRoom(int resource, qint64 used)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnlimited;
    const auto cap = static_cast<qint64>(std::min<rlim_t>(limit.rlim_cur, rlim_t(kUnlimited)));
    return std::max<qint64>(cap - used, 0);
}

} // namespace

qint64 memoryAvailable()
{
    qint64 room = kUnlimited;

    const QByteArray meminfo = smallSystemFile("/proc/meminfo");
    const qint64 available = meminfoBytes(meminfo, "MemAvailable:");
    if (available >= 0)
        room = available + std::max<qint64>(meminfoBytes(meminfo, "SwapFree:"), 0);

    // statm: total program size and data (+ stack) size, in pages.
    const QList<QByteArray> statm = smallSystemFile("/proc/self/statm").split(' ');
    const qint64 page = sysconf(_SC_PAGESIZE);
    const qint64 virtualSize = statm.size() > 0 ? statm[0].toLongLong() * page : 0;
    const qint64 dataSize = statm.size() > 5 ? statm[5].toLongLong() * page : 0;
    room = std::min(room, limitRoom(RLIMIT_AS, virtualSize));
    room = std::min(room, limitRoom(RLIMIT_DATA, dataSize));
    room = std::min(room, controlGroupRoom());
    return room;
}

namespace {

FileError notRegularFile(const QString& path, mode_t mode)
{
    return FileError::cannotOpen(path, S_ISDIR(mode) ? folderReason() : notRegularReason());
}

} // namespace

FileError tooLargeToLoad(const QString& path)
{
    return FileError::cannotOpen(path, QStringLiteral("ファイルが大きすぎて、読み込むためのメモリーが足りません。"));
}

ReadableFile::ReadableFile(const QString& path) : m_path(path)
{
    const QByteArray native = nativePath(path);
    // Opening some devices does something (a tape rewinds, a serial line
    // raises its signals): refuse what is plainly no regular file unopened.
    // The check on the opened descriptor below is the one that holds.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        throw notRegularFile(path, st.st_mode);
    // O_NONBLOCK: a FIFO with no writer would otherwise hold open() forever.
    // O_NOCTTY: a terminal named as a file must not become ours.
    m_fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        const int error = errno;
        throw FileError::cannotOpen(path, error == EISDIR ? folderReason() : systemReason(error));
    }
    if (::fstat(m_fd, &st) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw FileError::cannotOpen(path, systemReason(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(m_fd);
        throw notRegularFile(path, st.st_mode);
    }
    // A regular file never blocks, but a file system may still honour the
    // flag with EAGAIN (a locked file on some network mounts); read plainly.
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
    m_size = st.st_size;
    m_opened = stampFromStat(st);
    m_budget = memoryAvailable();
}

ReadableFile::~ReadableFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// Fresh pages are faulted in from here before a read fills them. A fault the
// kernel takes itself, copying into a page read() found missing, holds the
// lock of the whole address space: any other thread mapping memory meanwhile
// (the GUI thread building the windows while a page loads) waits out each
// one, milliseconds for a huge page. Taken here, a fault locks only its own
// mapping. Not past where the file ended when opened: room beyond that may
// never be written, and need not be memory yet.
void faultIn(char* buffer, qint64 n)
{
    const auto page = static_cast<qint64>(pageSize());
    for (qint64 at = 0; at < n; at += page)
        reinterpret_cast<volatile char*>(buffer)[at] = 0;
}

} // namespace

qint64 ReadableFile::readAt(char* buffer, qint64 n, qint64 offset) const
{
    faultIn(buffer, std::min(n, m_size - offset));
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::pread(m_fd, buffer + done, static_cast<size_t>(n - done), offset + done);
        if (got > 0) {
            done += got;
            continue;
        }
        if (got == 0)
            break;
        if (errno != EINTR)
            throw FileError::cannotOpen(m_path, systemReason(errno));
    }
    return done;
}

qint64 ReadableFile::read(char* buffer, qint64 n)
{
    // A piece at a time, hashed while it is still in the cache.
    n = std::min<qint64>(n, kReadPiece);
    faultIn(buffer, std::min(n, m_size - m_offset));
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, static_cast<size_t>(n));
        if (got >= 0) {
            m_offset += got;
            m_hasher.add(QByteArrayView(buffer, got));
            return got;
        }
        if (errno != EINTR)
            throw FileError::cannotOpen(m_path, systemReason(errno));
    }
}

FileStamp ReadableFile::stamp() const
{
    return stamp(m_hasher.digest());
}

FileStamp ReadableFile::stamp(quint64 hash) const
{
    FileStamp stamp = m_opened;
    stamp.hash = hash;
    return stamp;
}

void ReadableFile::requireMemory(qint64 bytes) const
{
    if (bytes > m_budget)
        throw tooLargeToLoad(m_path);
}

QByteArray readWholeFile(const QString& path)
{
    ReadableFile file(path);
    file.requireMemory(file.size());
    try {
        QByteArray bytes;
        bytes.reserve(file.size());
        char chunk[64 * 1024];
        for (;;) {
            const qint64 n = file.read(chunk, sizeof chunk);
            if (n == 0)
                break;
            // The file may grow while it is read.
            file.requireMemory(bytes.size() + n);
            bytes.append(chunk, n);
        }
        return bytes;
    } catch (const std::bad_alloc&) {
        throw tooLargeToLoad(path);
    }
}

QByteArray readUpToNul(const QString& fileName)
{
    ReadableFile file(fileName);
    try {
        QByteArray text;
        QByteArray chunk(64 * 1024, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(chunk.data(), chunk.size());
            if (n == 0)
                break;
            const void* nul = std::memchr(chunk.constData(), 0, size_t(n));
            const qint64 keep = nul ? static_cast<const char*>(nul) - chunk.constData() : n;
            // Checked as the text grows: bytes after a NUL cost nothing, so
            // only what is kept has to fit.
            file.requireMemory(text.size() + keep);
            text.append(chunk.constData(), keep);
            if (nul)
                break;
        }
        return text;
    } catch (const std::bad_alloc&) {
        throw tooLargeToLoad(fileName);
    }
}

PathKind pathKindOf(const QString& path)
{
    struct stat st {};
    if (::stat(nativePath(path).constData(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::RegularFile;
    return S_ISDIR(st.st_mode) ? PathKind::Folder : PathKind::Other;
}

bool pathExists(const QString& path)
{
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) == 0;
}

QString notLoadableMessage(const QString& path)
{
    if (!path.isEmpty() && pathKindOf(path) == PathKind::RegularFile)
        return {};
    if (path.contains(QChar(QChar::ReplacementCharacter)) && !pathExists(path)) {
        return QStringLiteral("ファイル名 %1 は UTF-8 ではないため、ダイアログからは開けません。\n"
                              "このファイルはコマンドラインで名前を指定して開いてください。")
            .arg(path);
    }
    return QStringLiteral("ﾌｧｲﾙが存在しません。");
}

} // namespace tw
