#include "editor/EditJournal.h"

#include "common/FileErrors.h"
#include "common/FileWriter.h"
#include "common/NativePath.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tw {

namespace {

// The file's layout. Numbers are little-endian; a string is its length
// (u32) and its bytes.
//   header: magic, u32 version, u64 body length, body, u64 XXH3 of all before
//   record: u64 body length, body, u64 XXH3 of length and body
// The bodies are in HeaderFields and the write*Record functions below.
constexpr char kMagic[8] = {'T', 'W', 'J', 'O', 'U', 'R', 'N', 'L'};
// Version 2 added the replace-all record; version 1 journals read as before.
constexpr quint32 kVersion = 2;
constexpr quint32 kOldestVersion = 1;
constexpr qsizetype kFrame = 16; // a record's length and checksum
const QString kSuffix = QStringLiteral(".journal");

enum RecordType : quint8 { EditRecord = 1, EncodingRecord = 2, SnapshotRecord = 3, SpotsRecord = 4 };

// The writer waits this long after the first unwritten record, so that a
// burst of typing is one write and one sync.
constexpr auto kBatchDelay = std::chrono::milliseconds(200);
constexpr qsizetype kWriteAtOnce = qsizetype(1) << 20;
// Small records join the last queued chunk; larger ones travel alone, so
// that a big insertion is not copied twice.
constexpr qsizetype kJoinLimit = qsizetype(1) << 20;

void putU8(QByteArray& out, quint8 v)
{
    out.append(char(v));
}

template <typename T>
void putInt(QByteArray& out, T v)
{
    char b[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        b[i] = char((quint64(v) >> (8 * i)) & 0xff);
    out.append(b, qsizetype(sizeof(T)));
}

void putString(QByteArray& out, QByteArrayView s)
{
    putInt<quint32>(out, quint32(s.size()));
    out.append(s);
}

// Reads what the writers above wrote; every read is checked against the end,
// since a journal may hold anything after a crash.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    bool ok() const noexcept { return m_ok; }
    qsizetype left() const noexcept { return m_bytes.size() - m_at; }
    QByteArrayView take(qint64 n)
    {
        if (!m_ok || n < 0 || n > left()) {
            m_ok = false;
            return {};
        }
        QByteArrayView v = m_bytes.sliced(m_at, qsizetype(n));
        m_at += qsizetype(n);
        return v;
    }
    quint8 u8()
    {
        QByteArrayView v = take(1);
        return v.isEmpty() ? 0 : quint8(v[0]);
    }
    template <typename T>
    T integer()
    {
        QByteArrayView v = take(qsizetype(sizeof(T)));
        quint64 x = 0;
        for (qsizetype i = 0; i < v.size(); ++i)
            x |= quint64(quint8(v[i])) << (8 * i);
        return T(x);
    }
    QByteArrayView string() { return take(integer<quint32>()); }
    // A stored enumerator, refused beyond its last value.
    template <typename E>
    E enumerator(int last)
    {
        const quint8 v = u8();
        if (v > last)
            m_ok = false;
        return E(std::min<int>(v, last));
    }
    QByteArrayView rest() { return take(left()); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
    bool m_ok = true;
};

constexpr int kLastEncoding = int(FileEncoding::Utf16Be);
constexpr int kLastLineEnd = int(LineEnd::Cr);

bool validKinds(QByteArrayView kinds)
{
    return std::all_of(kinds.begin(), kinds.end(), [](char k) { return quint8(k) <= kLastLineEnd; });
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// ---- Header ----

QByteArray headerBytes(qint64 pid, qint64 started, const JournalIdentity& id)
{
    QByteArray body;
    putInt<qint64>(body, pid);
    putInt<qint64>(body, started);
    putString(body, nativePath(id.path));
    putU8(body, quint8(id.encoding));
    putU8(body, id.forced);
    putU8(body, quint8(id.lineEnd));
    putU8(body, id.lineEndsMixed);
    putInt<qint64>(body, id.file.size);
    putInt<qint64>(body, id.file.modifiedNs);
    putInt<quint64>(body, id.file.device);
    putInt<quint64>(body, id.file.inode);
    putInt<quint64>(body, id.file.hash);
    putInt<qint64>(body, id.textLength);
    putInt<quint64>(body, id.textHash);

    QByteArray out(kMagic, sizeof kMagic);
    putInt<quint32>(out, kVersion);
    putInt<quint64>(out, quint64(body.size()));
    out.append(body);
    putInt<quint64>(out, hashBytes(out));
    return out;
}

// ---- Records ----

// A record is built in place: its body after room for the length, then the
// length and the checksum, so a large insertion is copied once.
QByteArray startRecord(RecordType type, qsizetype bodySize)
{
    QByteArray out;
    out.reserve(kFrame + 9 + bodySize);
    putInt<quint64>(out, 0);
    putU8(out, type);
    putInt<qint64>(out, nowMs());
    return out;
}

QByteArray finishRecord(QByteArray out)
{
    const quint64 length = quint64(out.size() - 8);
    for (int i = 0; i < 8; ++i)
        out[i] = char((length >> (8 * i)) & 0xff);
    putInt<quint64>(out, hashBytes(out));
    return out;
}

// Bytes of the text appended straight from its two pieces; the gap stays
// where it is.
void appendText(QByteArray& out, const TextDocument& doc, Pos pos, Pos len)
{
    const TextDocument::Pieces pieces = doc.pieces();
    const Pos first = pieces.first.size();
    if (pos < first)
        out.append(pieces.first.sliced(pos, std::min(len, first - pos)));
    if (pos + len > first) {
        const Pos from = std::max<Pos>(pos, first) - first;
        out.append(pieces.second.sliced(from, pos + len - first - from));
    }
}

QByteArray editRecord(const TextDocument& doc, Pos pos, Pos removed, QByteArrayView kinds, Pos inserted)
{
    QByteArray out = startRecord(EditRecord, 8 * 2 + 4 + kinds.size() + inserted);
    putInt<qint64>(out, pos);
    putInt<qint64>(out, removed);
    putString(out, kinds);
    if (inserted > 0)
        appendText(out, doc, pos, inserted);
    return finishRecord(std::move(out));
}

// A replace-all, its undo or its redo: the spots as the text before the
// replace-all had them, the replacement once, and the removed bytes only
// for an undo, which puts them back.
QByteArray spotsRecord(const ReplacedSpots& spots, bool undone)
{
    const qsizetype count = qsizetype(spots.count());
    const QByteArrayView removed = undone ? QByteArrayView(spots.removed) : QByteArrayView();
    QByteArray out = startRecord(SpotsRecord, 1 + 8 + 4 + spots.replacement.size() + 16 * count + removed.size());
    putU8(out, undone);
    putInt<quint64>(out, quint64(count));
    putString(out, spots.replacement);
    for (std::int64_t start : spots.starts)
        putInt<qint64>(out, start);
    for (std::int64_t end : spots.removedEnds)
        putInt<qint64>(out, end);
    out.append(removed);
    return finishRecord(std::move(out));
}

QByteArray encodingRecord(FileEncoding to, bool conversion)
{
    QByteArray out = startRecord(EncodingRecord, 2);
    putU8(out, quint8(to));
    putU8(out, conversion);
    return finishRecord(std::move(out));
}

QByteArray snapshotRecord(const TextDocument& doc)
{
    const EncodingFindings& f = doc.findings();
    const std::vector<LineEnd>& kinds = doc.lineEndKinds();
    QByteArray summary = f.changeSummary.toUtf8();
    QByteArray out = startRecord(SnapshotRecord, 7 + 4 + summary.size() + 8 + qsizetype(kinds.size()) + doc.length());
    putU8(out, quint8(doc.fileEncoding()));
    putU8(out, quint8(doc.lineEndStyle()));
    putU8(out, doc.lineEndsMixed());
    putU8(out, quint8(f.detected.encoding));
    putU8(out, f.forced);
    putU8(out, f.roundTripExact);
    putU8(out, doc.changesAgreed());
    putString(out, summary);
    putInt<quint64>(out, quint64(kinds.size()));
    for (LineEnd kind : kinds)
        putU8(out, quint8(kind));
    appendText(out, doc, 0, doc.length());
    return finishRecord(std::move(out));
}

// ---- Parsing ----

struct Edit {
    Pos position = 0;
    Pos removed = 0;
    QByteArrayView kinds;
    QByteArrayView inserted;
};

struct Spots {
    ReplacedSpots spots;
    bool undone = false;
};

struct EncodingChange {
    FileEncoding to = FileEncoding::ShiftJis;
    bool conversion = false;
};

struct Snapshot {
    FileEncoding encoding = FileEncoding::ShiftJis;
    LineEnd lineEnd = LineEnd::CrLf;
    bool mixed = false;
    EncodingFindings findings;
    bool agreed = false;
    std::vector<LineEnd> kinds;
    QByteArrayView text;
};

struct Record {
    RecordType type = EditRecord;
    qint64 time = 0;
    QByteArrayView body; // after the type and time
};

struct ParsedJournal {
    bool headerOk = false;
    quint32 version = 0;
    QString problem;
    qint64 pid = 0;
    qint64 started = 0;
    JournalIdentity identity;
    qsizetype headerEnd = 0;
    std::vector<Record> records;
    qsizetype validEnd = 0; // after the last complete record
    bool damaged = false;
};

bool decodeEdit(QByteArrayView body, Edit& edit)
{
    Reader r(body);
    edit.position = r.integer<qint64>();
    edit.removed = r.integer<qint64>();
    edit.kinds = r.string();
    edit.inserted = r.rest();
    return r.ok() && edit.position >= 0 && edit.removed >= 0 && validKinds(edit.kinds);
}

// Positions and lengths past this are damage, whatever the checksum says.
constexpr qint64 kMaxOffset = qint64(1) << 48;

bool decodeSpots(QByteArrayView body, Spots& out)
{
    Reader r(body);
    out.undone = r.u8() != 0;
    const quint64 count = r.integer<quint64>();
    const QByteArrayView replacement = r.string();
    if (!r.ok() || count == 0 || count > quint64(r.left()) / 16)
        return false;
    ReplacedSpots& s = out.spots;
    s.replacement = replacement.toByteArray();
    s.starts.resize(std::int64_t(count));
    s.removedEnds.resize(std::int64_t(count));
    for (std::int64_t& start : s.starts)
        start = r.integer<qint64>();
    for (std::int64_t& end : s.removedEnds)
        end = r.integer<qint64>();
    const QByteArrayView removed = r.rest();
    if (!r.ok())
        return false;
    // In order and apart, in the text before the replace-all.
    qint64 end = 0;
    qint64 removedEnd = 0;
    for (size_t k = 0; k < size_t(count); ++k) {
        const qint64 start = s.starts[k];
        const qint64 nextRemovedEnd = s.removedEnds[k];
        if (start < end || start > kMaxOffset || nextRemovedEnd < removedEnd || nextRemovedEnd > kMaxOffset)
            return false;
        end = start + (nextRemovedEnd - removedEnd);
        removedEnd = nextRemovedEnd;
    }
    if (removed.size() != (out.undone ? removedEnd : 0))
        return false;
    s.removed = removed.toByteArray();
    return true;
}

bool decodeEncoding(QByteArrayView body, EncodingChange& change)
{
    Reader r(body);
    change.to = r.enumerator<FileEncoding>(kLastEncoding);
    change.conversion = r.u8() != 0;
    return r.ok() && r.left() == 0;
}

bool decodeSnapshot(QByteArrayView body, Snapshot& s)
{
    Reader r(body);
    s.encoding = r.enumerator<FileEncoding>(kLastEncoding);
    s.lineEnd = r.enumerator<LineEnd>(kLastLineEnd);
    s.mixed = r.u8() != 0;
    s.findings.detected.encoding = r.enumerator<FileEncoding>(kLastEncoding);
    s.findings.forced = r.u8() != 0;
    s.findings.roundTripExact = r.u8() != 0;
    s.agreed = r.u8() != 0;
    s.findings.changeSummary = QString::fromUtf8(r.string());
    const QByteArrayView kinds = r.take(qint64(r.integer<quint64>()));
    s.text = r.rest();
    if (!r.ok() || !validKinds(kinds))
        return false;
    s.kinds.assign(reinterpret_cast<const LineEnd*>(kinds.data()),
                   reinterpret_cast<const LineEnd*>(kinds.data() + kinds.size()));
    return true;
}

bool decodeRecord(QByteArrayView body, Record& record)
{
    Reader r(body);
    const quint8 type = r.u8();
    record.time = r.integer<qint64>();
    record.body = r.rest();
    if (!r.ok() || type < EditRecord || type > SpotsRecord)
        return false;
    record.type = RecordType(type);
    // Checked whole here, so that a summary and a recovery agree on where a
    // journal ends.
    Edit e;
    EncodingChange c;
    Snapshot s;
    Spots spots;
    switch (record.type) {
    case EditRecord: return decodeEdit(record.body, e);
    case EncodingRecord: return decodeEncoding(record.body, c);
    case SnapshotRecord: return decodeSnapshot(record.body, s);
    case SpotsRecord: return decodeSpots(record.body, spots);
    }
    return false;
}

bool allZero(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

ParsedJournal parseJournal(QByteArrayView bytes)
{
    ParsedJournal p;
    Reader h(bytes);
    const QByteArrayView magic = h.take(sizeof kMagic);
    const quint32 version = h.integer<quint32>();
    const QByteArrayView body = h.take(qint64(h.integer<quint64>()));
    const qsizetype bodyEnd = bytes.size() - h.left();
    const quint64 sum = h.integer<quint64>();
    if (!h.ok() || magic != QByteArrayView(kMagic, sizeof kMagic)) {
        p.problem = QStringLiteral("no journal header");
        return p;
    }
    if (version < kOldestVersion || version > kVersion) {
        p.problem = QStringLiteral("journal version %1 is not known").arg(version);
        return p;
    }
    if (sum != hashBytes(bytes.first(bodyEnd))) {
        p.problem = QStringLiteral("the journal header is damaged");
        return p;
    }
    Reader b(body);
    JournalIdentity& id = p.identity;
    p.pid = b.integer<qint64>();
    p.started = b.integer<qint64>();
    id.path = pathFromNative(b.string().toByteArray());
    id.encoding = b.enumerator<FileEncoding>(kLastEncoding);
    id.forced = b.u8() != 0;
    id.lineEnd = b.enumerator<LineEnd>(kLastLineEnd);
    id.lineEndsMixed = b.u8() != 0;
    id.file.size = b.integer<qint64>();
    id.file.modifiedNs = b.integer<qint64>();
    id.file.device = b.integer<quint64>();
    id.file.inode = b.integer<quint64>();
    id.file.hash = b.integer<quint64>();
    id.textLength = b.integer<qint64>();
    id.textHash = b.integer<quint64>();
    if (!b.ok()) {
        p.problem = QStringLiteral("the journal header is damaged");
        return p;
    }
    p.headerOk = true;
    p.version = version;
    p.headerEnd = bytes.size() - h.left();

    qsizetype at = p.headerEnd;
    while (at < bytes.size()) {
        const qsizetype left = bytes.size() - at;
        Reader r(bytes.sliced(at));
        const quint64 length = r.integer<quint64>();
        if (!r.ok() || left < kFrame || length > quint64(left - kFrame)) {
            // The record reaches past the end: the crash came while it was
            // being written.
            break;
        }
        const QByteArrayView recordBody = r.take(qint64(length));
        const quint64 recordSum = r.integer<quint64>();
        const qsizetype end = at + kFrame + qsizetype(length);
        Record record;
        if (recordSum != hashBytes(bytes.sliced(at, 8 + qsizetype(length))) || !decodeRecord(recordBody, record)) {
            // A bad last record, or zeros the file system left after a
            // crash, is a torn tail; a bad record with more after it is damage.
            if (end < bytes.size() && !allZero(bytes.sliced(at))) {
                p.damaged = true;
                p.problem = QStringLiteral("a damaged record at byte %1").arg(at);
            }
            break;
        }
        p.records.push_back(record);
        at = end;
    }
    p.validEnd = at;
    return p;
}

// The whole file behind `fd`, read from its start.
bool readAll(int fd, QByteArray& out)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    out.resize(qsizetype(st.st_size));
    qsizetype got = 0;
    while (got < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + got, size_t(out.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    out.truncate(got);
    return true;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

int openLocked(const QString& path, int flags)
{
    const int fd = ::open(nativePath(path).constData(), flags | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

JournalIdentity journalIdentity(const TextDocument& doc, const QString& path)
{
    JournalIdentity id;
    id.path = path;
    id.encoding = doc.fileEncoding();
    id.forced = doc.findings().forced;
    id.lineEnd = doc.lineEndStyle();
    id.lineEndsMixed = doc.lineEndsMixed();
    if (!path.isEmpty())
        id.file = doc.fileStamp();
    id.textLength = doc.length();
    id.textHash = doc.textHash();
    return id;
}

// ---- The writer thread ----

struct EditJournal::Writer {
    struct Chunk {
        QByteArray bytes;
        bool newFile = false; // replaces the file (a compaction)
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable written;
    std::deque<Chunk> queue;
    std::chrono::steady_clock::time_point firstPending;
    qint64 enqueued = 0; // records handed in
    qint64 durable = 0;  // of them, written and synced
    bool stop = false;
    bool flushWanted = false;
    bool writeNow = false; // a large record waits for no batch
    bool failed = false;
    QString failure;
    // The writer thread's own from here on.
    QString path;
    int fd = -1;
    std::thread thread;

    void run();
    QString writeBatch(std::deque<Chunk>& batch);
};

void EditJournal::Writer::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stop || flushWanted || !queue.empty(); });
        if (!queue.empty() && !stop && !flushWanted && !writeNow)
            wake.wait_until(lock, firstPending + kBatchDelay, [&] { return stop || flushWanted || writeNow; });
        std::deque<Chunk> batch;
        batch.swap(queue);
        const qint64 target = enqueued;
        const bool last = stop;
        flushWanted = false;
        writeNow = false;
        lock.unlock();
        QString error;
        if (!batch.empty())
            error = writeBatch(batch);
        lock.lock();
        if (!error.isEmpty() && !failed) {
            failed = true;
            failure = error;
            queue.clear();
        }
        durable = target;
        written.notify_all();
        if (last)
            return;
    }
}

QString EditJournal::Writer::writeBatch(std::deque<Chunk>& batch)
{
    bool unsynced = false;
    for (Chunk& chunk : batch) {
        if (chunk.newFile) {
            try {
                FileWriter out(path);
                out.write(chunk.bytes);
                out.commit();
            } catch (const FileError& e) {
                return e.message();
            }
            // The old file is gone; the new one is ours from now on. (Written
            // in place, it is still the file we hold.)
            const int next = ::open(nativePath(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (next < 0)
                return systemReason();
            struct stat was {
            }, now{};
            ::fstat(fd, &was);
            ::fstat(next, &now);
            if (was.st_dev == now.st_dev && was.st_ino == now.st_ino) {
                ::close(next);
                continue;
            }
            ::flock(next, LOCK_EX);
            ::close(fd);
            fd = next;
            unsynced = false;
            continue;
        }
        if (!writeAll(fd, chunk.bytes))
            return systemReason();
        unsynced = true;
        chunk.bytes = QByteArray(); // a large insertion's copy goes at once
    }
    if (unsynced && ::fdatasync(fd) != 0)
        return systemReason();
    return {};
}

// ---- The journal ----

EditJournal::EditJournal(TextDocument& doc, const QString& path, int fd, const JournalIdentity& identity)
    : m_doc(doc), m_path(path), m_identity(identity), m_started(nowMs()), m_writer(std::make_unique<Writer>())
{
    m_writer->path = path;
    m_writer->fd = fd;
    m_writer->thread = std::thread([w = m_writer.get()] { w->run(); });
    m_doc.addListener(this);
}

EditJournal::EditJournal(const QString& folder, TextDocument& doc, const JournalIdentity& identity)
    : m_doc(doc), m_identity(identity), m_started(nowMs()), m_writer(std::make_unique<Writer>())
{
    if (!QDir().mkpath(folder))
        throw FileError::cannotCreate(folder, QStringLiteral("the folder cannot be made"));
    int fd = -1;
    for (int n = 0; fd < 0; ++n) {
        m_path = QDir(folder).filePath(QStringLiteral("%1-%2-%3%4").arg(m_started).arg(::getpid()).arg(n).arg(kSuffix));
        fd = openLocked(m_path, O_RDWR | O_CREAT | O_EXCL | O_APPEND);
        if (fd < 0 && (errno != EEXIST || n > 100))
            throw FileError::cannotCreate(m_path, systemReason());
    }
    // The header goes at once (a few bytes to the page cache), so a journal
    // on the disk always names its document.
    if (!writeAll(fd, headerBytes(::getpid(), m_started, m_identity))) {
        const QString reason = systemReason();
        ::unlink(nativePath(m_path).constData());
        ::close(fd);
        throw FileError::cannotWrite(m_path, reason);
    }
    m_writer->path = m_path;
    m_writer->fd = fd;
    m_writer->thread = std::thread([w = m_writer.get()] { w->run(); });
    if (m_identity.path.isEmpty())
        append(snapshotRecord(m_doc), true);
    m_doc.addListener(this);
}

std::unique_ptr<EditJournal> EditJournal::resume(const QString& journalPath, TextDocument& doc)
{
    const int fd = openLocked(journalPath, O_RDWR | O_APPEND);
    if (fd < 0)
        return nullptr;
    QByteArray bytes;
    const ParsedJournal p = readAll(fd, bytes) ? parseJournal(bytes) : ParsedJournal{};
    if (!p.headerOk) {
        ::close(fd);
        return nullptr;
    }
    const FileStamp& now = doc.fileStamp();
    const bool fileKept = now.exists() && now.size == p.identity.file.size && now.hash == p.identity.file.hash;
    // An older version's file is rewritten in this one before it takes
    // records that version never knew.
    if (!p.damaged && p.version == kVersion && (p.identity.path.isEmpty() || fileKept)) {
        // What recovery rebuilt is what these records give: go on after them.
        if (::ftruncate(fd, p.validEnd) != 0) {
            ::close(fd);
            return nullptr;
        }
        std::unique_ptr<EditJournal> journal(new EditJournal(doc, journalPath, fd, p.identity));
        journal->m_started = p.started;
        qsizetype base = p.headerEnd;
        qsizetype at = p.headerEnd;
        for (const Record& r : p.records) {
            at += kFrame + 9 + r.body.size();
            if (r.type == SnapshotRecord)
                base = at;
        }
        journal->m_sinceSnapshot = p.validEnd - base;
        return journal;
    }
    // Anything else starts again from the document as recovered; a damaged
    // journal's unreadable part goes with it (the user chose to restore).
    const JournalIdentity identity = journalIdentity(doc, fileKept ? p.identity.path : QString());
    std::unique_ptr<EditJournal> journal(new EditJournal(doc, journalPath, fd, identity));
    journal->m_started = p.started;
    journal->compact();
    journal->flush();
    if (!journal->failure().isEmpty())
        return nullptr;
    return journal;
}

EditJournal::~EditJournal()
{
    if (m_discarded)
        return;
    m_doc.removeListener(this);
    {
        std::lock_guard lock(m_writer->mutex);
        m_writer->stop = true;
    }
    m_writer->wake.notify_one();
    m_writer->thread.join();
    ::close(m_writer->fd);
}

void EditJournal::flush()
{
    std::unique_lock lock(m_writer->mutex);
    if (m_discarded)
        return;
    const qint64 target = m_writer->enqueued;
    m_writer->flushWanted = true;
    m_writer->wake.notify_one();
    m_writer->written.wait(lock, [&] { return m_writer->durable >= target || m_writer->failed; });
}

void EditJournal::discard()
{
    if (m_discarded)
        return;
    m_discarded = true;
    m_doc.removeListener(this);
    {
        std::lock_guard lock(m_writer->mutex);
        m_writer->queue.clear();
        m_writer->stop = true;
    }
    m_writer->wake.notify_one();
    m_writer->thread.join();
    // Removed while still locked, so no other instance finds it unlocked.
    ::unlink(nativePath(m_path).constData());
    ::close(m_writer->fd);
}

QString EditJournal::failure() const
{
    std::lock_guard lock(m_writer->mutex);
    return m_writer->failure;
}

bool EditJournal::enqueue(QByteArray bytes, bool newFile)
{
    bool wasEmpty = false;
    // A large record (a replace-all's spots, a snapshot) goes at once:
    // batching gains nothing there, and waiting would only leave the work of
    // writing it for later, after the command seems done.
    const bool now = bytes.size() >= kWriteAtOnce || newFile;
    {
        std::lock_guard lock(m_writer->mutex);
        if (m_writer->failed || m_writer->stop)
            return false;
        wasEmpty = m_writer->queue.empty();
        if (wasEmpty)
            m_writer->firstPending = std::chrono::steady_clock::now();
        Writer::Chunk* last = wasEmpty ? nullptr : &m_writer->queue.back();
        if (!newFile && last && !last->newFile && bytes.size() < kJoinLimit && last->bytes.size() < kJoinLimit)
            last->bytes.append(bytes);
        else
            m_writer->queue.push_back({std::move(bytes), newFile});
        ++m_writer->enqueued;
        if (now)
            m_writer->writeNow = true;
    }
    // Only the first record of a batch wakes the writer; it then waits out
    // the batch delay by itself, unless a large record cuts it short.
    if (wasEmpty || now)
        m_writer->wake.notify_one();
    return true;
}

void EditJournal::append(QByteArray record, bool snapshot)
{
    const qsizetype size = record.size();
    if (!enqueue(std::move(record), false))
        return;
    if (snapshot) {
        m_sinceSnapshot = 0;
        return;
    }
    m_sinceSnapshot += size;
    if (m_sinceSnapshot > std::max<qint64>(m_compactionFloor, 2 * m_doc.length()))
        compact();
}

QByteArray EditJournal::startOfFile(bool withSnapshot) const
{
    QByteArray out = headerBytes(::getpid(), m_started, m_identity);
    if (withSnapshot)
        out.append(snapshotRecord(m_doc));
    return out;
}

void EditJournal::compact()
{
    if (enqueue(startOfFile(true), true))
        m_sinceSnapshot = 0;
}

void EditJournal::documentChanged(const DocumentChange& change)
{
    if (m_discarded)
        return;
    try {
        if (change.wholeText) {
            append(snapshotRecord(m_doc), true);
            return;
        }
        if (change.spots) {
            append(spotsRecord(*change.spots, change.spotsUndone));
            return;
        }
        if (change.removedLength > 0)
            append(editRecord(m_doc, change.position, change.removedLength, {}, 0));
        if (change.insertedLength > 0) {
            QByteArray kinds;
            if (m_doc.lineEndsMixed() && change.linesInserted > 0) {
                // The inserted line ends are those of the lines the change begins in.
                const std::vector<LineEnd>& all = m_doc.lineEndKinds();
                for (int i = 0; i < change.linesInserted; ++i) {
                    const size_t at = size_t(change.firstLine + i);
                    kinds.append(char(at < all.size() ? all[at] : m_doc.lineEndStyle()));
                }
            }
            append(editRecord(m_doc, change.position, 0, kinds, change.insertedLength));
        }
    } catch (const std::bad_alloc&) {
        // No memory for the copy: the journal stops rather than the editor.
        std::lock_guard lock(m_writer->mutex);
        m_writer->failed = true;
        m_writer->failure = QStringLiteral("out of memory");
    }
}

void EditJournal::fileEncodingChanged(FileEncoding to, bool conversion)
{
    if (!m_discarded)
        append(encodingRecord(to, conversion));
}

// ---- Finding and recovering ----

QList<JournalSummary> findOrphanJournals(const QString& folder)
{
    QList<JournalSummary> found;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files);
    for (const QFileInfo& info : files) {
        const QString path = info.absoluteFilePath();
        const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Read while holding the lock, so a process starting to resume it
        // meanwhile does not change it under us.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue; // its process is alive
        }
        QByteArray bytes;
        const bool read = readAll(fd, bytes);
        ::close(fd);
        JournalSummary s;
        s.journalPath = path;
        s.lastEdit = info.lastModified();
        if (!read) {
            s.damaged = true;
            s.problem = QStringLiteral("the journal cannot be read");
            found.append(s);
            continue;
        }
        const ParsedJournal p = parseJournal(bytes);
        s.damaged = !p.headerOk || p.damaged;
        s.problem = p.problem;
        if (p.headerOk) {
            s.documentPath = p.identity.path;
            s.pid = p.pid;
            s.started = QDateTime::fromMSecsSinceEpoch(p.started);
            s.lastEdit = s.started;
            s.droppedTailBytes = bytes.size() - p.validEnd;
            s.records = int(p.records.size());
            for (const Record& r : p.records) {
                s.lastEdit = QDateTime::fromMSecsSinceEpoch(r.time);
                Edit e;
                Snapshot snapshot;
                Spots spots;
                if (r.type == EditRecord && decodeEdit(r.body, e))
                    s.changeBytes += e.removed + e.inserted.size();
                else if (r.type == SpotsRecord && decodeSpots(r.body, spots))
                    s.changeBytes +=
                        spots.spots.removedEnds.back() + spots.spots.count() * spots.spots.replacement.size();
                else if (r.type == SnapshotRecord && decodeSnapshot(r.body, snapshot))
                    s.snapshotBytes = snapshot.text.size();
            }
        } else {
            s.started = info.lastModified();
        }
        found.append(s);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const JournalSummary& a, const JournalSummary& b) { return a.started < b.started; });
    return found;
}

namespace {

void restoreSnapshot(TextDocument& doc, const Snapshot& s)
{
    doc.setFileEncoding(s.encoding);
    doc.resetText(s.text);
    doc.restoreFindings(s.findings, s.agreed);
    doc.restoreLineEnds(s.lineEnd, s.mixed, s.kinds);
}

// The text being rebuilt by a recovery, as pieces of the loaded text and of
// the journal's inserted bytes: an edit at a far position costs no move of a
// 100 MB gap, and the text is put together once at the end. Pieces are kept
// in blocks of a few hundred, so finding a position is two short scans. In a
// document that keeps each line's own end, each piece also knows where the
// kinds of its line ends are: the loaded text's in the document's list (its
// line index says from which line on), an insertion's in its record.
class PieceText {
public:
    PieceText(const TextDocument& doc, bool withKinds) : m_doc(doc), m_blocks(1), m_blockLength(1, 0)
    {
        const TextDocument::Pieces text = doc.pieces();
        m_base = text;
        if (withKinds) {
            for (LineEnd kind : doc.lineEndKinds())
                m_baseKinds.append(char(kind));
            m_baseKinds.append(QByteArray(doc.lineCount() - 1 - m_baseKinds.size(), char(doc.lineEndStyle())));
        }
        for (QByteArrayView part : {text.first, text.second}) {
            if (!part.isEmpty()) {
                m_blocks[0].push_back({part, withKinds ? m_baseKinds.constData() + baseOrdinal(part.data()) : nullptr});
                m_blockLength[0] += part.size();
            }
        }
        m_length = m_blockLength[0];
    }

    Pos length() const noexcept { return m_length; }

    char byteAt(Pos pos) const
    {
        const Place p = find(pos);
        return m_blocks[p.block][p.index].bytes[p.offset];
    }

    // `kinds`: one a line end of `bytes`, or null (the document's style).
    void insert(Pos pos, QByteArrayView bytes, const char* kinds)
    {
        const Place p = splitAt(pos);
        std::vector<Piece>& block = m_blocks[p.block];
        block.insert(block.begin() + qsizetype(p.index), Piece{bytes, kinds});
        m_blockLength[p.block] += bytes.size();
        m_length += bytes.size();
        rebalance(p.block);
    }

    void remove(Pos pos, Pos len)
    {
        splitAt(pos + len);
        Place p = splitAt(pos);
        m_length -= len;
        while (len > 0) {
            if (p.index >= m_blocks[p.block].size()) {
                ++p.block;
                p.index = 0;
                continue;
            }
            std::vector<Piece>& block = m_blocks[p.block];
            const Pos n = block[p.index].bytes.size();
            block.erase(block.begin() + qsizetype(p.index));
            m_blockLength[p.block] -= n;
            len -= n;
        }
        for (size_t b = m_blocks.size(); b-- > 0 && m_blocks.size() > 1;) {
            if (m_blocks[b].empty()) {
                m_blocks.erase(m_blocks.begin() + qsizetype(b));
                m_blockLength.erase(m_blockLength.begin() + qsizetype(b));
            }
        }
    }

    // The whole text into `out`, which has room for length() bytes.
    void copyTo(char* out) const
    {
        for (const std::vector<Piece>& block : m_blocks) {
            for (const Piece& piece : block) {
                std::memcpy(out, piece.bytes.data(), size_t(piece.bytes.size()));
                out += piece.bytes.size();
            }
        }
    }

    // The kind of every line end of the text, in order.
    std::vector<LineEnd> kinds(LineEnd style) const
    {
        std::vector<LineEnd> out;
        for (const std::vector<Piece>& block : m_blocks) {
            for (const Piece& piece : block) {
                const Pos n = std::count(piece.bytes.begin(), piece.bytes.end(), '\n');
                for (Pos i = 0; i < n; ++i)
                    out.push_back(piece.kinds ? LineEnd(piece.kinds[i]) : style);
            }
        }
        return out;
    }

private:
    static constexpr size_t kBlock = 256;

    struct Piece {
        QByteArrayView bytes;
        const char* kinds = nullptr;
    };

    struct Place {
        size_t block = 0;
        size_t index = 0; // the piece holding the position; the block's size at the end
        Pos offset = 0;
    };

    bool inBase(const char* p) const
    {
        auto inside = [p](QByteArrayView v) { return !v.isEmpty() && p >= v.data() && p < v.data() + v.size(); };
        return inside(m_base.first) || inside(m_base.second);
    }

    // The number of line ends of the loaded text before `p`, one of its bytes.
    Pos baseOrdinal(const char* p) const
    {
        const bool first =
            !m_base.first.isEmpty() && p >= m_base.first.data() && p < m_base.first.data() + m_base.first.size();
        const Pos pos = first ? p - m_base.first.data() : m_base.first.size() + (p - m_base.second.data());
        return m_doc.lineOfPosition(pos);
    }

    Place find(Pos pos) const
    {
        for (size_t b = 0; b < m_blocks.size(); ++b) {
            if (pos >= m_blockLength[b] && b + 1 < m_blocks.size()) {
                pos -= m_blockLength[b];
                continue;
            }
            const std::vector<Piece>& block = m_blocks[b];
            for (size_t i = 0; i < block.size(); ++i) {
                if (pos < block[i].bytes.size())
                    return {b, i, pos};
                pos -= block[i].bytes.size();
            }
            return {b, block.size(), 0};
        }
        return {};
    }

    // Makes a piece start at `pos`; where that piece is.
    Place splitAt(Pos pos)
    {
        Place p = find(pos);
        if (p.offset == 0)
            return p;
        std::vector<Piece>& block = m_blocks[p.block];
        const Piece whole = block[p.index];
        Piece right{whole.bytes.sliced(p.offset), nullptr};
        if (whole.kinds) {
            // The loaded text's line index counts without a scan of what may
            // be most of 100 MB; an insertion's bytes are counted.
            right.kinds = inBase(right.bytes.data())
                ? m_baseKinds.constData() + baseOrdinal(right.bytes.data())
                : whole.kinds + std::count(whole.bytes.begin(), whole.bytes.begin() + p.offset, '\n');
        }
        block[p.index].bytes = whole.bytes.first(p.offset);
        block.insert(block.begin() + qsizetype(p.index) + 1, right);
        return {p.block, p.index + 1, 0};
    }

    void rebalance(size_t b)
    {
        if (m_blocks[b].size() <= 2 * kBlock)
            return;
        std::vector<Piece> upper(m_blocks[b].begin() + kBlock, m_blocks[b].end());
        m_blocks[b].resize(kBlock);
        Pos upperLength = 0;
        for (const Piece& piece : upper)
            upperLength += piece.bytes.size();
        m_blockLength[b] -= upperLength;
        m_blocks.insert(m_blocks.begin() + qsizetype(b) + 1, std::move(upper));
        m_blockLength.insert(m_blockLength.begin() + qsizetype(b) + 1, upperLength);
    }

    const TextDocument& m_doc;
    TextDocument::Pieces m_base;
    QByteArray m_baseKinds; // one LineEnd a line end of the loaded text
    std::vector<std::vector<Piece>> m_blocks;
    std::vector<Pos> m_blockLength;
    Pos m_length = 0;
};

// Every CR of the bytes starts a CR LF, and every LF ends one.
bool inLineEndForm(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
        if (p == bytes.data() || p[-1] != '\r')
            return false;
        ++p;
    }
    return std::count(bytes.begin(), bytes.end(), '\r') == std::count(bytes.begin(), bytes.end(), '\n');
}

// The records [first, end) (edits and encoding changes) applied as the
// document applies them, clamped to the text.
void replayOneByOne(TextDocument& doc, const std::vector<Record>& records, size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i) {
        const Record& r = records[i];
        if (r.type == EditRecord) {
            Edit e;
            decodeEdit(r.body, e);
            if (e.removed > 0)
                doc.replayRemove(e.position, e.removed);
            if (!e.inserted.isEmpty())
                doc.replayInsert(e.position, e.inserted, e.kinds);
        } else if (r.type == EncodingRecord) {
            EncodingChange c;
            decodeEncoding(r.body, c);
            doc.replayEncodingChange(c.to, c.conversion);
        }
    }
}

// Replays the records [first, end) (no replace-all among them) as pieces,
// then puts the text in place at once. False, with `doc` as it was, when an
// edit is not one the document would apply as it stands (out of range,
// between a CR and its LF, bytes not in CR LF form): the records are then
// replayed one by one.
bool replayAsPieces(TextDocument& doc, const std::vector<Record>& records, size_t first, size_t end)
{
    const bool mixed = doc.lineEndsMixed();
    PieceText text(doc, mixed);
    auto splitsLineEnd = [&](Pos pos) { return pos > 0 && pos < text.length() && text.byteAt(pos) == '\n'; };
    std::vector<EncodingChange> encodings;
    for (size_t i = first; i < end; ++i) {
        const Record& r = records[i];
        if (r.type == EncodingRecord) {
            EncodingChange c;
            decodeEncoding(r.body, c);
            encodings.push_back(c);
            continue;
        }
        Edit e;
        decodeEdit(r.body, e);
        if (e.position > text.length() || e.removed > text.length() - e.position)
            return false;
        if (e.removed > 0) {
            if (splitsLineEnd(e.position) || splitsLineEnd(e.position + e.removed))
                return false;
            text.remove(e.position, e.removed);
        }
        if (!e.inserted.isEmpty()) {
            if (splitsLineEnd(e.position) || !inLineEndForm(e.inserted))
                return false;
            // As the document does: the recorded kinds when they fit, else
            // the style for each new line end.
            const bool fits = e.kinds.size() == std::count(e.inserted.begin(), e.inserted.end(), '\n');
            text.insert(e.position, e.inserted, mixed && fits ? e.kinds.data() : nullptr);
        }
    }
    const LineEnd style = doc.lineEndStyle();
    std::vector<LineEnd> kinds;
    if (mixed)
        kinds = text.kinds(style);
    // Straight into the document's new buffer: one copy of the text.
    doc.replayWholeText(text.length(), [&](char* out) { text.copyTo(out); });
    if (mixed)
        doc.restoreLineEnds(style, true, std::move(kinds));
    for (const EncodingChange& c : encodings)
        doc.replayEncodingChange(c.to, c.conversion);
    return true;
}

enum class Base { Exact, Changed, Missing };

// Loads the journal's file as it was when the journal began. Changed: what
// is there now is loaded, but it is not that; Missing: nothing could be.
Base loadBase(TextDocument& doc, const JournalIdentity& id)
{
    auto matches = [&] {
        const FileStamp& s = doc.fileStamp();
        return s.size == id.file.size && s.hash == id.file.hash;
    };
    try {
        doc.loadFromFile(id.path, id.encoding, id.forced ? std::optional(id.encoding) : std::nullopt);
        if (!matches())
            return Base::Changed;
        // Detection may decide otherwise than the user did before a save.
        if (doc.fileEncoding() != id.encoding)
            doc.loadFromFile(id.path, id.encoding, id.encoding);
    } catch (const FileError&) {
        return Base::Missing;
    }
    if (!matches())
        return Base::Changed;
    if (doc.lineEndStyle() != id.lineEnd || doc.lineEndsMixed() != id.lineEndsMixed) {
        // A saved text read back can look otherwise (no line end left to
        // tell the style, every mixed end of one kind): the journal's
        // convention decides how new line ends are written.
        std::vector<LineEnd> kinds = doc.lineEndKinds();
        if (!doc.lineEndsMixed())
            kinds.assign(size_t(doc.lineCount() - 1), doc.lineEndStyle());
        doc.restoreLineEnds(id.lineEnd, id.lineEndsMixed, std::move(kinds));
    }
    return doc.length() == id.textLength && doc.textHash() == id.textHash ? Base::Exact : Base::Changed;
}

} // namespace

RecoveryResult recoverJournal(const QString& journalPath, TextDocument& doc)
{
    RecoveryResult result;
    QByteArray bytes;
    const int fd = ::open(nativePath(journalPath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.problem = systemReason();
        return result;
    }
    const bool read = readAll(fd, bytes);
    ::close(fd);
    if (!read) {
        result.problem = QStringLiteral("the journal cannot be read");
        return result;
    }
    const ParsedJournal p = parseJournal(bytes);
    result.problem = p.problem;
    result.damaged = !p.headerOk || p.damaged;
    if (!p.headerOk)
        return result;
    result.droppedTailBytes = bytes.size() - p.validEnd;
    const JournalIdentity& id = p.identity;

    size_t first = 0;
    Snapshot snapshot;
    for (size_t i = p.records.size(); i-- > 0;) {
        if (p.records[i].type == SnapshotRecord) {
            decodeSnapshot(p.records[i].body, snapshot);
            first = i + 1;
            break;
        }
    }
    if (first > 0) {
        restoreSnapshot(doc, snapshot);
        if (id.path.isEmpty()) {
            doc.forgetFile();
        } else {
            const FileStamp now = readStamp(id.path);
            if (now.size == id.file.size && now.hash == id.file.hash) {
                doc.setFileStamp(now);
            } else {
                result.fileChanged = true;
                doc.forgetFile();
            }
        }
    } else if (id.path.isEmpty()) {
        // The first snapshot never reached the disk: the text was new.
        doc.setFileEncoding(id.encoding);
        doc.resetText({});
        doc.forgetFile();
    } else if (const Base base = loadBase(doc, id); base != Base::Exact) {
        result.fileChanged = true;
        if (base == Base::Missing)
            doc.resetText({});
        doc.forgetFile();
    }

    // Edits on the text they were made on take the fast way, a run between
    // two replace-alls at a time (a replace-all is made in place, in one
    // pass); edits clamped onto a changed file are applied as the document
    // would apply them.
    const bool exactBase = first > 0 || !result.fileChanged;
    for (size_t i = first; i < p.records.size();) {
        size_t end = i;
        while (end < p.records.size() && p.records[end].type != SpotsRecord)
            ++end;
        if (end > i && !(exactBase && replayAsPieces(doc, p.records, i, end)))
            replayOneByOne(doc, p.records, i, end);
        if (end < p.records.size()) {
            Spots spots;
            decodeSpots(p.records[end].body, spots);
            doc.replaySpots(spots.spots, spots.undone);
            ++end;
        }
        i = end;
    }
    result.records = int(p.records.size() - first);
    result.ok = true;
    return result;
}

void deleteJournal(const QString& journalPath)
{
    ::unlink(nativePath(journalPath).constData());
}

} // namespace tw
