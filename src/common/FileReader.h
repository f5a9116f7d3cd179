#pragma once

// Reading the files the program loads: documents, previews, group files, the
// tag table, the extension list and the settings.
//
// Only a regular file is read. A name can stand for a named pipe or a device
// (a group item linked to /dev/zero, a settings entry naming a FIFO): opening
// a FIFO waits for a writer, so the file is opened without blocking and its
// type is checked on the opened descriptor (a check by name before opening
// could be raced), and anything but a regular file is refused. A file larger
// than the memory the program can still take is refused too, and running out
// of memory part way through a load turns into the same message: the program
// must not abort and take the user's unsaved text with it.
//
// Names go to the system through nativePath(), so a name that is not valid
// UTF-8 opens by its own bytes. Failures throw FileError::cannotOpen with a
// reason the user can act on.

#include "common/FileErrors.h"
#include "common/FileStamp.h"

#include <QByteArray>
#include <QString>

namespace tw {

// An open regular file, read from the start. Throws FileError.
class ReadableFile {
public:
    explicit ReadableFile(const QString& path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    const QString& path() const noexcept { return m_path; }
    // The size when the file was opened; it may still grow or shrink.
    qint64 size() const noexcept { return m_size; }
    // Up to `n` bytes into `buffer`; 0 at the end of the file.
    qint64 read(char* buffer, qint64 n);
    // `n` bytes from `offset` into `buffer`, fewer only where the file ends
    // sooner. Neither moves where read() stands nor adds to the stamp's
    // hash, so that several threads may read pieces of the file at once.
    qint64 readAt(char* buffer, qint64 n, qint64 offset) const;
    // What the program may still allocate (see memoryAvailable()), taken
    // once when the file was opened.
    qint64 memoryBudget() const noexcept { return m_budget; }
    // Throws the "too large" error unless `bytes` fit in the budget.
    void requireMemory(qint64 bytes) const;
    // The file as it was opened, with the hash of every byte read so far:
    // once read to the end, the stamp of exactly what the caller holds.
    FileStamp stamp() const;
    // The same with the hash of bytes taken by readAt(), hashed by the caller.
    FileStamp stamp(quint64 hash) const;

private:
    QString m_path;
    FileStamp m_opened;
    StampHasher m_hasher;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_offset = 0; // bytes read so far
    qint64 m_budget = 0;
};

// The whole file. Throws FileError.
QByteArray readWholeFile(const QString& path);

// The error for a file that does not fit in memory.
FileError tooLargeToLoad(const QString& path);

// Bytes the program can still allocate: the least of the system's available
// memory (with free swap), what the address-space and data limits leave this
// process, and what its control group allows.
qint64 memoryAvailable();

// What a name stands for, asked of the system by the name's own bytes.
enum class PathKind { Missing, RegularFile, Folder, Other };
// Follows symbolic links; a link whose target is missing is Missing.
PathKind pathKindOf(const QString& path);
// Whether anything at all stands under the name, a broken link included.
bool pathExists(const QString& path);

// For the checks before a load: the message to show when `path` is not a
// regular file, or an empty string when it is one. A name that a dialog
// decoded lossily (it holds U+FFFD and names nothing) gets a message that
// says so instead of the plain "not found".
QString notLoadableMessage(const QString& path);

} // namespace tw
