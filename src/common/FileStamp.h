#pragma once

// What a file was when the program last read or wrote it: enough to tell,
// later, whether another program has changed it since (a `git checkout`, an
// upload tool, a second editor). Size, modification time and identity are
// cheap to ask again; the hash of the bytes settles the cases they cannot
// (a file rewritten within the same clock tick, or touched but unchanged).

#include <QByteArrayView>
#include <QString>

#include <memory>

struct stat;

namespace tw {

struct FileStamp {
    qint64 size = -1; // -1: there is no file (a new document)
    qint64 modifiedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;
    quint64 hash = 0; // XXH3-64 of the bytes; 0 when not known

    bool exists() const noexcept { return size >= 0; }
    // Same size, time and identity: the file almost surely holds what it did.
    bool sameMetadata(const FileStamp& other) const noexcept
    {
        return size == other.size && modifiedNs == other.modifiedNs && device == other.device && inode == other.inode;
    }
    bool operator==(const FileStamp&) const = default;
};

// The metadata of a stat() result; the hash stays 0.
FileStamp stampFromStat(const struct stat& st);

// The metadata of the file `path` names now (links followed), without reading
// it; a stamp that does not exist() when nothing is there.
FileStamp statStamp(const QString& path);

// The whole stamp of the file `path` names now, its bytes read and hashed; a
// stamp that does not exist() when it cannot be read.
FileStamp readStamp(const QString& path);

// The hash of bytes given piece by piece, the same as the hash of them whole.
class StampHasher {
public:
    StampHasher();
    ~StampHasher();
    StampHasher(const StampHasher&) = delete;
    StampHasher& operator=(const StampHasher&) = delete;

    void add(QByteArrayView bytes);
    quint64 digest() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

quint64 hashBytes(QByteArrayView bytes);

} // namespace tw
