#pragma once

// The edit journal: every change of a document, written to a file of its own
// in the journal folder (journalFolder()) within a second of the edit, so
// that a crash, a power cut or a killed session gives the text back byte for
// byte as it was a second before.
//
// What is written. The journal follows the document's one mutation path: the
// removals and insertions listeners are told of (typing, replace-all, undo and
// redo all come through it) and the switches of the file encoding (a
// conversion and its undo). An edit record holds the position, the removed
// length and the inserted bytes, and, in a document that keeps each line's
// own line end, the kinds of the inserted ones. A replace-all made in place
// (its undo and redo too) is one record of its spots and its replacement
// once; only its undo's holds the bytes the spots had, which it puts back.
// A named document starts with only its identity (JournalIdentity: the
// file's size and hash, the held text's length and hash, the encoding and
// line ends as loaded); recovery loads the file again and replays. An
// unnamed document starts with a snapshot of its text. A whole-text change (a load, a new text) is recorded
// as a snapshot too, which holds the whole text: the owner starts a new
// journal for a newly loaded file instead (discarding the old one first). A
// conversion records the converted text whole, as it changes every byte.
//
// The file: a header (magic, version, the process id and start time, the
// identity, with a checksum), then records, each framed by its length and
// followed by an XXH3 checksum of length and body, so that a torn tail (the
// crash came mid-write) is told from a damaged middle: recovery restores
// every complete record up to the first bad one and reports the bytes after
// it. Nothing here deletes a journal but discard() and deleteJournal().
//
// Typing never waits on the disk: the listener (on the GUI thread, where
// alone the document is read) copies what changed into memory; a writer
// thread writes and fdatasyncs it 200 ms after the first unwritten record,
// so every edit is on the disk within a second. flush() does it at once.
//
// Size: when the records since the last snapshot (or the start) pass the
// larger of the compaction floor (64 MB) and twice the document's size, the
// journal is rewritten through FileWriter (atomic) as its header and a
// snapshot of the document, and goes on there. (Twice: one edit over the
// whole text, a replace-all or a conversion, should not cost a second copy
// of the text at once.)
//
// Two running instances never share a journal: the file is flock()ed while
// its EditJournal lives; findOrphanJournals() offers only files whose lock is
// free. (A compaction replaces the file and locks the new one right after the
// rename; a second instance scanning in that instant could take it for an
// orphan.)
//
// Recovery gives the text, its encoding and line ends back, not its undo
// history: the recovered document starts with an empty undo list.

#include "editor/TextDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace tw {

// What the journal's document was based on.
struct JournalIdentity {
    QString path;                                   // the file; empty for an unnamed document
    FileEncoding encoding = FileEncoding::ShiftJis; // the file encoding as loaded
    bool forced = false;                            // the user chose that encoding
    LineEnd lineEnd = LineEnd::CrLf;                // the line-end style as loaded
    bool lineEndsMixed = false;                     // each line keeps its own end
    FileStamp file;                                 // the loaded file's stamp; no file for unnamed
    // The held text the journal begins on: loading the file must give it
    // back (a converted file's text is checked, not only the file's bytes).
    Pos textLength = 0;
    quint64 textHash = 0;
};

// The identity of `doc` now, standing for `path` (empty: unnamed). Hashes the
// held text (a few milliseconds for 100 MB).
JournalIdentity journalIdentity(const TextDocument& doc, const QString& path);

class EditJournal : public DocumentListener {
public:
    // The larger of this and twice the document's size is the compaction limit.
    static constexpr qint64 kCompactionFloor = qint64(64) << 20;

    // Starts a new journal file for `doc` in `folder` (made if missing),
    // locked while the object lives. An unnamed document (identity.path
    // empty) starts with a snapshot of its text. Throws FileError when the
    // file cannot be made. The journal must not outlive `doc`.
    EditJournal(const QString& folder, TextDocument& doc, const JournalIdentity& identity);
    // Continues the journal at `journalPath` after recoverJournal() put it
    // into `doc`: a named journal whose file matched and that was whole goes
    // on in place (a torn tail cut off); any other (a snapshot's, a changed
    // file's, a damaged one) is first rewritten as a snapshot of `doc`. Null
    // when another process holds it or it cannot be read or written.
    static std::unique_ptr<EditJournal> resume(const QString& journalPath, TextDocument& doc);
    // Writes what is buffered, stops the writer thread, keeps the file.
    ~EditJournal() override;
    EditJournal(const EditJournal&) = delete;
    EditJournal& operator=(const EditJournal&) = delete;

    // Everything appended is written and fdatasync'ed when this returns.
    void flush();
    // Deletes the file (saved, New, closed without saving); the object then
    // records nothing.
    void discard();
    QString filePath() const { return m_path; }
    // Why the journal stopped recording (the disk full, the folder gone);
    // empty while it works.
    QString failure() const;
    // Tests set a lower floor to see compaction without 64 MB of edits.
    void setCompactionFloor(qint64 bytes) noexcept { m_compactionFloor = bytes; }

    void documentChanged(const DocumentChange& change) override;
    void fileEncodingChanged(FileEncoding to, bool conversion) override;

private:
    struct Writer;
    EditJournal(TextDocument& doc, const QString& path, int fd, const JournalIdentity& identity);
    // Hands bytes to the writer: a record joins the last small chunk, a new
    // file's start travels alone. False once the writer has stopped.
    bool enqueue(QByteArray bytes, bool newFile);
    // A snapshot starts the count towards compaction afresh.
    void append(QByteArray record, bool snapshot = false);
    void compact();
    QByteArray startOfFile(bool withSnapshot) const;

    TextDocument& m_doc;
    QString m_path;
    JournalIdentity m_identity;
    qint64 m_started = 0; // ms since the epoch
    qint64 m_sinceSnapshot = 0;
    qint64 m_compactionFloor = kCompactionFloor;
    bool m_discarded = false;
    std::unique_ptr<Writer> m_writer;
};

struct JournalSummary {
    QString journalPath;
    QString documentPath; // empty: unnamed
    qint64 pid = 0;       // of the process that began it
    QDateTime started;
    QDateTime lastEdit;          // of the last complete record
    qint64 changeBytes = 0;      // bytes inserted and removed
    qint64 snapshotBytes = 0;    // the text of the last snapshot (an unnamed document's)
    int records = 0;             // complete records
    qint64 droppedTailBytes = 0; // after the last complete record
    bool damaged = false;        // unreadable header, or a bad record before the end
    QString problem;
};

// Journals in `folder` whose process is gone (their lock is free), oldest
// first. Never deletes anything.
QList<JournalSummary> findOrphanJournals(const QString& folder);

struct RecoveryResult {
    bool ok = false;
    // The base file no longer matches: restored onto what is there now, as
    // an unnamed text.
    bool fileChanged = false;
    bool damaged = false;
    qint64 droppedTailBytes = 0;
    int records = 0; // replayed
    QString problem;
};

// Rebuilds the document. A named journal loads the file as it was when the
// journal began (size and hash must match) and replays the edits; when the
// file changed since, what is there now is loaded as an unnamed text and the
// edits are replayed where they still fit (clamped), with fileChanged set. A
// journal that holds a snapshot starts from it (a named one is unnamed when
// its file changed since). The caller marks the document modified.
RecoveryResult recoverJournal(const QString& journalPath, TextDocument& doc);

void deleteJournal(const QString& journalPath);

} // namespace tw
