#pragma once

// The one way the program writes a file (documents, the tag table, group
// files, the settings, the extension list), so that a save changes the
// contents the user sees and nothing else about the file they had.
//
// Which file: the name is followed through symbolic links to the final
// target, even one that does not exist yet, so a link stays a link and its
// target gets the text. A target that is not a regular file (a folder, a
// device, a named pipe, a socket) is refused and never replaced; nothing is
// opened that could block.
//
// How, in order of preference:
// - Atomic (the normal case, and always for a new file): the bytes go to a
//   hidden temporary file in the target's folder, which gets the old file's
//   owner, group, full mode (set-ID and sticky bits too) and extended
//   attributes (ACLs among them); it is flushed to the disk, renamed over the
//   target, and the folder is flushed. After an error, a full disk or a crash
//   at any moment the target holds either all of the old bytes or all of the
//   new ones; only a crash can leave the temporary ".tagwright-XXXXXX" behind.
// - In place, where the atomic way would change the file the user had: the
//   target has other hard links (a new file would split them), the folder
//   cannot take a new file (a shared folder where only the file is
//   writable), or the temporary copy cannot be given the old owner, group,
//   mode or attributes. The inode, its links, owner, group and attributes
//   stay, and so does the mode where the user owns the file (a write without
//   the privilege clears the set-ID bits; the owner puts them back). The
//   bytes are held until commit(), which first reserves the disk space for
//   all of them, so a full disk or a file-size limit fails before the first
//   old byte is overwritten and leaves the old file whole. Where the file
//   system cannot reserve (NFS before 4.2) the free space and the size limit
//   are only checked, and a writer that takes the space meanwhile can still
//   stop the write part way. After the reservation only an I/O error, or a
//   file system that needs new blocks to overwrite old ones (copy-on-write),
//   can stop the write part way. A crash before commit() returns can leave
//   the new bytes over a part of the old ones, or the old tail after a
//   shorter text. The bytes are flushed to the disk before commit() returns.
//
// A file that exists but that this user may not write is refused, as the
// system would refuse a plain write, even where the folder would let a new
// file replace it.
//
// Errors throw FileError with the name as given and the system's reason:
// cannotCreate when the file cannot be opened or made (a folder among them),
// cannotWrite when the bytes cannot be written or the target is a device,
// pipe or socket. Names reach the system through nativePath(), so names that
// are not valid UTF-8 work.

#include "common/FileStamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tw {

class FileWriter {
public:
    // Decides the way of writing and opens what it needs. Throws FileError.
    explicit FileWriter(const QString& fileName);
    // Without commit() the target is left as it was and the temporary file
    // is removed.
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Appends bytes to the new contents. Throws FileError, and again on every
    // later call once a write has failed.
    void write(QByteArrayView bytes);
    // Makes the new contents the file's. Throws FileError; a second call
    // does nothing.
    void commit();
    // After commit(): the file as written, so that a later look can tell
    // whether another program changed it since.
    const FileStamp& stamp() const noexcept { return m_stamp; }

private:
    bool makeTemporary();
    void discardTemporary() noexcept;
    void commitInPlace();
    void commitAtomic();
    [[noreturn]] void failWrite(int error);

    QString m_fileName;     // as given, for messages
    QByteArray m_target;    // links followed, native bytes
    QByteArray m_temporary; // empty when writing in place
    int m_targetFd = -1;    // the old file, open for writing; -1 for a new file
    int m_tempFd = -1;
    bool m_inPlace = false;
    bool m_done = false;
    int m_error = 0; // the system's reason once a write failed
    long long m_oldSize = 0;
    unsigned m_oldMode = 0;
    QByteArray m_pending;      // in place: the new bytes until commit()
    long long m_written = 0;   // to the temporary file
    long long m_startedTo = 0; // the disk has been asked to write this much of it
    StampHasher m_hasher;
    FileStamp m_stamp;
};

} // namespace tw
