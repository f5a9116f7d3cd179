/*
 * Turns a file's metadata and bytes into a FileStamp. Metadata comes from stat(), and the content
 * hash from XXH3, fed piece by piece through StampHasher or in one call by hashBytes().
 */
#include "common/FileStamp.h"

#include "common/FileErrors.h"
#include "common/FileReader.h"
#include "common/NativePath.h"

#include <sys/stat.h>
#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
#include <xxh_x86dispatch.h>
#endif

namespace tw {

namespace {

// The same hash whatever the processor; where the library can, it takes
// the widest vector unit the processor has (AVX2, AVX-512), not only SSE2.
#if defined(__x86_64__) || defined(__i386__)
constexpr auto kUpdate = XXH3_64bits_update_dispatch;
constexpr auto kOneShot = XXH3_64bits_dispatch;
#else
constexpr auto kUpdate = XXH3_64bits_update;
constexpr auto kOneShot = XXH3_64bits;
#endif

} // namespace

struct StampHasher::State {
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

StampHasher::StampHasher() : m_state(std::make_unique<State>())
{
    // XXH3_createState() only allocates, so the state must be reset before the first update.
    XXH3_64bits_reset(m_state->xxh);
}

// Defined here because unique_ptr needs the complete State to delete it.
StampHasher::~StampHasher() = default;

void StampHasher::add(QByteArrayView bytes)
{
    kUpdate(m_state->xxh, bytes.data(), size_t(bytes.size()));
}

quint64 StampHasher::digest() const
{
    return XXH3_64bits_digest(m_state->xxh);
}

quint64 hashBytes(QByteArrayView bytes)
{
    return kOneShot(bytes.data(), size_t(bytes.size()));
}

FileStamp stampFromStat(const struct stat& st)
{
    FileStamp stamp;
    stamp.size = st.st_size;
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    return stamp;
}

FileStamp statStamp(const QString& path)
{
    struct stat st {};
    // A folder or device gets size -1, just like a missing name.
    if (::stat(nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return stampFromStat(st);
}

FileStamp readStamp(const QString& path)
{
    try {
        ReadableFile file(path);
        constexpr qint64 kPiece = qint64(1) << 20;
        QByteArray buffer(kPiece, Qt::Uninitialized);
        // read() hashes each piece itself, so one reused 1 MiB buffer serves a file of any length.
        while (file.read(buffer.data(), kPiece) > 0) {}
        // Size and time date from the opening, not from the end of the read.
        return file.stamp();
    } catch (const FileError&) {
        return {};
    }
}

} // namespace tw
