#include "editor/TextDocument.h"

#include "common/EncodingDetection.h"
#include "common/FileErrors.h"
#include "common/FileReader.h"
#include "common/FileWriter.h"
#include "common/Parallel.h"
#include "editor/SpreadLoad.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tw {

Encoding heldEncodingOf(FileEncoding file) noexcept
{
    switch (file) {
    case FileEncoding::EucJp:
    case FileEncoding::Iso2022Jp: return Encoding::EucJp;
    case FileEncoding::Utf8:
    case FileEncoding::Utf16Le:
    case FileEncoding::Utf16Be: return Encoding::Utf8;
    case FileEncoding::ShiftJis: break;
    }
    return Encoding::ShiftJis;
}

namespace {

FileEncoding fileEncodingOf(Encoding held) noexcept
{
    switch (held) {
    case Encoding::EucJp: return FileEncoding::EucJp;
    case Encoding::Utf8: return FileEncoding::Utf8;
    case Encoding::ShiftJis: break;
    }
    return FileEncoding::ShiftJis;
}

// Hashes (for the file's stamp) and writes each piece on another thread
// while the caller prepares the next, so a save takes about the time of the
// write alone. One thread serves the whole save, taking the pieces in order;
// a thread started for each piece cost a large page a tenth of a second of
// thread and heap set-up.
class WriteBehind {
public:
    explicit WriteBehind(FileWriter& file) : m_file(file), m_thread([this] { run(); }) {}
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;
    // On the way out of a failed save too: the write under way ends before
    // its bytes go.
    ~WriteBehind()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // `bytes` must stay as they are until the next put() or finish() returns.
    void put(QByteArrayView bytes)
    {
        std::unique_lock lock(m_mutex);
        waitForWriter(lock);
        m_piece = bytes;
        m_pending = true;
        lock.unlock();
        m_changed.notify_all();
    }
    // Waits for the last write; throws the first FileError of any.
    void finish()
    {
        std::unique_lock lock(m_mutex);
        waitForWriter(lock);
    }

private:
    void waitForWriter(std::unique_lock<std::mutex>& lock)
    {
        m_changed.wait(lock, [this] { return !m_pending; });
        if (m_error)
            std::rethrow_exception(std::exchange(m_error, nullptr));
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_pending || m_stop; });
            if (!m_pending)
                return;
            const QByteArrayView piece = m_piece;
            lock.unlock();
            std::exception_ptr error;
            try {
                m_file.write(piece);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            if (error && !m_error)
                m_error = error;
            m_pending = false;
            m_changed.notify_all();
        }
    }

    FileWriter& m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QByteArrayView m_piece;
    bool m_pending = false;
    bool m_stop = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: it runs on the members above
};

// Copies `n` bytes from `from` to `to` leaving out every CR; returns the
// bytes copied.
Pos copyWithoutCr(const char* from, Pos n, char* to) noexcept
{
    char* const start = to;
    Pos i = 0;
    // The runs between CRs up to `end`, whole.
    auto copyRuns = [&](Pos end) {
        while (i < end) {
            const auto* cr = static_cast<const char*>(std::memchr(from + i, '\r', size_t(end - i)));
            const Pos run = cr ? cr - (from + i) : end - i;
            std::memcpy(to, from + i, size_t(run));
            to += run;
            i += run + (cr ? 1 : 0);
        }
    };
#ifdef __SSE2__
    // Sixteen bytes a step; a step with one CR, most of a page's line ends,
    // is stored as the bytes before it and the fifteen after, overlapping.
    // That reads up to the sixteenth byte past the CR, so the steps stop
    // that far from the end.
    const __m128i crs = _mm_set1_epi8('\r');
    while (i + 32 <= n) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, crs)));
        if (mask != 0 && (mask & (mask - 1)) != 0) {
            copyRuns(i + 16);
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
        if (mask == 0) {
            to += 16;
        } else {
            const int at = std::countr_zero(mask);
            const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + at + 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), after);
            to += 15;
        }
        i += 16;
    }
#endif
    copyRuns(n);
    return to - start;
}

// Room left after a loaded text, so the first edits need no reallocation.
Pos spareRoomFor(Pos size)
{
    return std::min<Pos>(size / 64, 1 << 20) + 4096;
}

Pos countLineEnds(const char* data, Pos len)
{
    Pos n = 0;
    if (len <= 0)
        return 0;
    for (const char *p = data, *end = data + len;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
        ++n;
    return n;
}

} // namespace

namespace {

// Where the first line end that is not CR LF starts, or -1. Line ends are
// rare next to the other bytes, so the scan jumps from one to the next.
qsizetype firstLoneBreak(QByteArrayView bytes)
{
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    for (const char* p = begin; p < end; p += 2) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(end - p)));
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t((cr ? cr : end) - p)));
        if (lf)
            return lf - begin; // an LF before any CR
        if (!cr)
            return -1;
        if (cr + 1 == end || cr[1] != '\n')
            return cr - begin;
        p = cr;
    }
    return -1;
}

} // namespace

QByteArray normalizeLineEnds(QByteArrayView bytes)
{
    qsizetype from = firstLoneBreak(bytes);
    if (from < 0)
        return bytes.toByteArray();
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16);
    out.append(bytes.data(), from);
    const char* p = bytes.data() + from;
    const char* end = bytes.data() + bytes.size();
    while (p < end) {
        // Copy the run up to the next break in one piece.
        const char* run = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        out.append(run, p - run);
        if (p == end)
            break;
        const char c = *p++;
        out.append("\r\n", 2);
        if (c == '\r' && p < end && *p == '\n')
            ++p;
    }
    return out;
}

bool holdsLineBreak(QByteArrayView bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

TextDocument::TextDocument() = default;

void TextDocument::setEncoding(Encoding encoding)
{
    const FileEncoding before = m_fileEncoding;
    m_encoding = encoding;
    if (heldEncodingOf(m_fileEncoding) != encoding)
        m_fileEncoding = fileEncodingOf(encoding);
    notifyEncoding(before, false);
}

void TextDocument::setFileEncoding(FileEncoding encoding)
{
    const FileEncoding before = m_fileEncoding;
    m_fileEncoding = encoding;
    m_encoding = heldEncodingOf(encoding);
    notifyEncoding(before, false);
}

void TextDocument::notifyEncoding(FileEncoding before, bool conversion)
{
    if (before == m_fileEncoding && !conversion)
        return;
    for (DocumentListener* l : m_listeners)
        l->fileEncodingChanged(m_fileEncoding, conversion);
}

Pos TextDocument::lineStart(LineIndex line) const noexcept
{
    line = std::clamp(line, 0, lineCount());
    return m_lines.positionFromPartition(line);
}

Pos TextDocument::lineEnd(LineIndex line) const noexcept
{
    if (line >= lineCount() - 1)
        return length();
    return m_lines.positionFromPartition(line + 1) - 2;
}

LineIndex TextDocument::lineOfPosition(Pos pos) const noexcept
{
    return static_cast<LineIndex>(m_lines.partitionFromPosition(pos));
}

QByteArray TextDocument::bytes(Pos start, Pos len) const
{
    start = std::clamp<Pos>(start, 0, length());
    len = std::clamp<Pos>(len, 0, length() - start);
    QByteArray out(static_cast<qsizetype>(len), Qt::Uninitialized);
    m_text.copyOut(start, out.data(), len);
    return out;
}

Pos TextDocument::snapToBoundary(Pos pos) const
{
    pos = std::clamp<Pos>(pos, 0, length());
    LineIndex line = lineOfPosition(pos);
    Pos start = lineStart(line);
    Pos end = lineEnd(line);
    if (pos > end)
        return end; // between CR and LF
    if (pos == start || pos == end)
        return pos;
    // The character holding pos ends at most three bytes after it, so the
    // read need not reach the end of a long line.
    const Pos stop = std::min(end, pos + 4);
    const char* p = rangePointer(start, stop - start);
    return start + withRules(m_encoding, [&](auto rules) {
               return decltype(rules)::boundaryAtOrBefore(p, stop - start, 0, pos - start);
           });
}

Pos TextDocument::insert(Pos pos, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (firstLoneBreak(bytes) < 0)
        return insertRaw(pos, bytes, true);
    QByteArray normalized = normalizeLineEnds(bytes);
    return insertRaw(pos, normalized, true);
}

Pos TextDocument::insertRaw(Pos pos, QByteArrayView bytes, bool record, QByteArrayView endKinds)
{
    pos = std::clamp<Pos>(pos, 0, length());
    LineIndex line = lineOfPosition(pos);
    if (pos > lineEnd(line))
        pos = lineEnd(line); // never between CR and LF
    Pos len = bytes.size();
    m_text.insert(pos, bytes.data(), len);
    m_lines.insertText(line, len);
    int added = 0;
    for (const char *p = bytes.data(), *end = p + len;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p) {
        ++added;
        m_lines.insertPartition(line + added, pos + (p - bytes.data()) + 1);
    }
    if (m_lineEndsMixed && added > 0) {
        // The new ends are those of lines line .. line+added-1; the line's
        // old end now ends the last of them.
        const auto at = m_lineEndKinds.begin() + std::min<Pos>(line, Pos(m_lineEndKinds.size()));
        if (endKinds.size() == added) {
            std::vector<LineEnd> kinds(static_cast<size_t>(added));
            for (int i = 0; i < added; ++i)
                kinds[size_t(i)] = LineEnd(endKinds[i]);
            m_lineEndKinds.insert(at, kinds.begin(), kinds.end());
        } else {
            m_lineEndKinds.insert(at, size_t(added), m_lineEnd);
        }
    }
    if (record)
        m_undo.record(UndoAction{true, pos, QByteArray(bytes.data(), bytes.size()), endKinds.toByteArray(), {}, {}});
    DocumentChange change;
    change.position = pos;
    change.insertedLength = len;
    change.firstLine = line;
    change.linesInserted = added;
    notify(change);
    return len;
}

void TextDocument::remove(Pos pos, Pos len)
{
    removeRaw(pos, len, true);
}

void TextDocument::removeRaw(Pos pos, Pos len, bool record)
{
    pos = std::clamp<Pos>(pos, 0, length());
    Pos end = std::clamp<Pos>(pos + std::max<Pos>(len, 0), pos, length());
    // Never leave half a line end behind.
    if (pos > 0 && pos < length() && byteAt(pos) == '\n' && byteAt(pos - 1) == '\r')
        --pos;
    if (end > 0 && end < length() && byteAt(end) == '\n' && byteAt(end - 1) == '\r')
        ++end;
    len = end - pos;
    if (len <= 0)
        return;
    LineIndex line = lineOfPosition(pos);
    QByteArray removed = bytes(pos, len);
    int ends = static_cast<int>(countLineEnds(removed.constData(), len));
    QByteArray removedKinds;
    if (m_lineEndsMixed && ends > 0) {
        // The joined line keeps the end of the last line the removal reaches.
        const auto first = m_lineEndKinds.begin() + std::min<Pos>(line, Pos(m_lineEndKinds.size()));
        const auto last = first + std::min<Pos>(ends, m_lineEndKinds.end() - first);
        for (auto it = first; it != last; ++it)
            removedKinds.append(char(*it));
        m_lineEndKinds.erase(first, last);
    }
    m_lines.removePartitions(line + 1, ends);
    m_lines.insertText(line, -len);
    m_text.remove(pos, len);
    if (record)
        m_undo.record(UndoAction{false, pos, std::move(removed), std::move(removedKinds), {}, {}});
    DocumentChange change;
    change.position = pos;
    change.removedLength = len;
    change.firstLine = line;
    change.linesRemoved = ends;
    notify(change);
}

namespace {

bool holdsLineBreak(const char* p, Pos len)
{
    return len > 0 && (std::memchr(p, '\r', size_t(len)) != nullptr || std::memchr(p, '\n', size_t(len)) != nullptr);
}

// What spot k of a pass does, in the text before the pass: the pass itself
// puts the replacement in; undone, it puts the spot's old bytes back where
// the replacement stands.
struct SpotEdit {
    Pos position;
    Pos removed;
    const char* inserted;
    Pos insertedLength;
};

SpotEdit spotEdit(const ReplacedSpots& s, Pos k, bool undone) noexcept
{
    const Pos rlen = s.replacement.size();
    if (!undone)
        return {s.starts[size_t(k)], s.removedLength(k), s.replacement.constData(), rlen};
    return {s.starts[size_t(k)] + k * rlen - s.removedBefore(k), rlen, s.removed.constData() + s.removedBefore(k),
            s.removedLength(k)};
}

// How many bytes the text shares with what the pass makes of it, at its
// start, up to `limit`: where the change made as one replaced span would begin.
Pos sharedStart(const SplitVector<char>& text, const ReplacedSpots& s, Pos limit)
{
    const QByteArrayView rep = s.replacement;
    Pos i = s.starts[0];
    for (Pos k = 0; k < s.count() && i < limit; ++k) {
        for (Pos j = 0; j < rep.size(); ++j, ++i) {
            if (i >= limit || text.at(i) != rep[j])
                return std::min(i, limit);
        }
        const Pos to = k + 1 < s.count() ? s.starts[size_t(k + 1)] : text.size();
        for (Pos x = s.starts[size_t(k)] + s.removedLength(k); x < to; ++x, ++i) {
            if (i >= limit || text.at(i) != text.at(x))
                return std::min(i, limit);
        }
    }
    return std::min(i, limit);
}

// The same at the end: how many bytes end both.
Pos sharedEnd(const SplitVector<char>& text, const ReplacedSpots& s, Pos limit)
{
    const QByteArrayView rep = s.replacement;
    const Pos n = text.size();
    const Pos last = s.count() - 1;
    Pos t = n - (s.starts[size_t(last)] + s.removedLength(last));
    for (Pos k = last; k >= 0 && t < limit; --k) {
        for (Pos j = rep.size(); j-- > 0; ++t) {
            if (t >= limit || text.at(n - 1 - t) != rep[j])
                return std::min(t, limit);
        }
        const Pos from = k > 0 ? s.starts[size_t(k - 1)] + s.removedLength(k - 1) : 0;
        for (Pos x = s.starts[size_t(k)]; x-- > from; ++t) {
            if (t >= limit || text.at(n - 1 - t) != text.at(x))
                return std::min(t, limit);
        }
    }
    return std::min(t, limit);
}

} // namespace

std::optional<Pos> TextDocument::replaceSpots(BlockVector<Pos> starts, BlockVector<Pos> lengths, QByteArray replacement)
{
    // With each line's own end kept, a pass would have to keep that list too;
    // such documents are rare enough to take the general path.
    if (m_lineEndsMixed || starts.empty() || starts.size() != lengths.size())
        return std::nullopt;
    auto spots = std::make_shared<ReplacedSpots>();
    Pos sum = 0;
    for (Pos& len : lengths) {
        if (len < 0)
            return std::nullopt;
        sum += len;
        len = sum;
    }
    spots->starts = std::move(starts);
    spots->removedEnds = std::move(lengths);
    spots->replacement = std::move(replacement);
    if (!spotsFit(*spots, false))
        return std::nullopt;
    spots->removed = QByteArray(qsizetype(sum), Qt::Uninitialized);
    for (Pos k = 0; k < spots->count(); ++k)
        m_text.copyOut(spots->starts[size_t(k)], spots->removed.data() + spots->removedBefore(k),
                       spots->removedLength(k));

    // Undo and redo leave the caret where they would after the same change
    // made as one replaced span (the bytes the old and the new text share
    // at either end left out), as a replace-all has always left it.
    const Pos oldLength = length();
    const Pos newLength = oldLength + spots->growth();
    const Pos common = std::min(oldLength, newLength);
    Pos prefix = sharedStart(m_text, *spots, common);
    Pos suffix = sharedEnd(m_text, *spots, common - prefix);
    if (prefix == oldLength && oldLength == newLength)
        return newLength; // every spot held the replacement already
    if (prefix > 0 && byteAt(prefix - 1) == '\r')
        --prefix;
    if (suffix > 0 && byteAt(oldLength - suffix) == '\n')
        --suffix;
    spots->caretFromEnd = suffix;

    const DocumentChange change = applySpots(*spots, false);
    UndoAction action;
    action.position = change.position;
    action.spots = std::move(spots);
    m_undo.record(std::move(action));
    notify(change);
    std::vector<LineIndex>().swap(m_spotLines);
    return newLength - suffix;
}

bool TextDocument::spotsFit(const ReplacedSpots& s, bool undone) const
{
    const Pos n = s.count();
    if (n == 0 || Pos(s.removedEnds.size()) != n || holdsLineBreak(s.replacement))
        return false;
    if (undone && (s.removed.size() != s.removedEnds.back() || holdsLineBreak(s.removed)))
        return false;
    Pos end = 0;
    for (Pos k = 0; k < n; ++k) {
        if (s.removedLength(k) < 0)
            return false;
        const SpotEdit e = spotEdit(s, k, undone);
        if (e.position < end || e.position > length() || e.removed > length() - e.position)
            return false;
        // Nothing may come between a CR and its LF.
        if (e.removed > 0 ? holdsLineBreak(rangePointer(e.position, e.removed), e.removed)
                          : e.position > 0 && e.position < length() && byteAt(e.position) == '\n')
            return false;
        end = e.position + e.removed;
    }
    return true;
}

DocumentChange TextDocument::applySpots(const ReplacedSpots& s, bool undone)
{
    const Pos n = s.count();
    // The gap is the pass's working room. Filled from the front, the written
    // bytes must never overtake the unread ones: the gap must hold the
    // largest growth of any run of spots from the first; filled from the
    // back, of any run up to the last.
    Pos growth = 0, mostFromFront = 0, leastBefore = 0;
    for (Pos k = 0; k < n; ++k) {
        const SpotEdit e = spotEdit(s, k, undone);
        leastBefore = std::min(leastBefore, growth);
        growth += e.insertedLength - e.removed;
        mostFromFront = std::max(mostFromFront, growth);
    }
    const Pos mostFromBack = std::max<Pos>(growth - leastBefore, 0);
    const SpotEdit firstEdit = spotEdit(s, 0, undone);
    const SpotEdit lastEdit = spotEdit(s, n - 1, undone);
    const Pos first = firstEdit.position;
    const Pos lastEnd = lastEdit.position + lastEdit.removed;
    const LineIndex firstLine = lineOfPosition(first);
    const LineIndex lastLine = lineOfPosition(lastEdit.position);

    // Every byte of the span moves once, towards where the gap was; the gap
    // starts on the side that costs the shorter move to reach.
    const Pos gapAt = m_text.part1Length();
    const bool fromBack = gapAt >= lastEnd || (gapAt > first && gapAt - first > lastEnd - gapAt);
    auto segmentEnd = [&](Pos k) { return k + 1 < n ? spotEdit(s, k + 1, undone).position : lastEnd; };
    if (fromBack) {
        char* d = m_text.openGap(lastEnd, mostFromBack);
        Pos w = lastEnd + m_text.gapLength();
        for (Pos k = n; k-- > 0;) {
            const SpotEdit e = spotEdit(s, k, undone);
            const Pos from = e.position + e.removed;
            const Pos len = segmentEnd(k) - from;
            w -= len;
            if (len > 0)
                std::memmove(d + w, d + from, size_t(len));
            w -= e.insertedLength;
            if (e.insertedLength > 0)
                std::memcpy(d + w, e.inserted, size_t(e.insertedLength));
        }
        m_text.setGap(first, w - first);
    } else {
        char* d = m_text.openGap(first, mostFromFront);
        const Pos gap = m_text.gapLength();
        Pos w = first;
        for (Pos k = 0; k < n; ++k) {
            const SpotEdit e = spotEdit(s, k, undone);
            if (e.insertedLength > 0)
                std::memcpy(d + w, e.inserted, size_t(e.insertedLength));
            w += e.insertedLength;
            const Pos from = e.position + e.removed;
            const Pos len = segmentEnd(k) - from;
            if (len > 0)
                std::memmove(d + w, d + from + gap, size_t(len));
            w += len;
        }
        m_text.setGap(w, lastEnd + gap - w);
    }

    // No line starts or ends; the lines holding spots change length. The
    // index's pending step carries each change on to the next spot's line,
    // so this is one walk over the span's lines.
    LineIndex line = firstLine;
    Pos shift = 0; // the growth of the spots done, by which later lines have moved
    m_spotLines.clear();
    for (Pos k = 0; k < n; ++k) {
        const SpotEdit e = spotEdit(s, k, undone);
        while (line < lastLine && m_lines.positionFromPartition(line + 1) <= e.position + shift)
            ++line;
        m_lines.insertText(line, e.insertedLength - e.removed);
        shift += e.insertedLength - e.removed;
        if (m_spotLines.empty() || m_spotLines.back() != line)
            m_spotLines.push_back(line);
    }

    DocumentChange change;
    change.position = first;
    change.removedLength = lastEnd - first;
    change.insertedLength = lastEnd - first + growth;
    change.firstLine = firstLine;
    change.linesRemoved = change.linesInserted = lastLine - firstLine;
    change.spots = &s;
    change.spotsUndone = undone;
    change.spotLines = &m_spotLines;
    return change;
}

void TextDocument::replaySpots(const ReplacedSpots& spots, bool undone)
{
    if (spotsFit(spots, undone)) {
        notify(applySpots(spots, undone));
        std::vector<LineIndex>().swap(m_spotLines);
        return;
    }
    if (spots.starts.empty() || spots.removedEnds.size() != spots.starts.size()
        || (undone && spots.removed.size() < spots.removedEnds.back()))
        return;
    // From the last spot back, so that each lands where the text before it
    // still stands; clamped like any replayed edit.
    for (Pos k = spots.count(); k-- > 0;) {
        const SpotEdit e = spotEdit(spots, k, undone);
        replayRemove(e.position, e.removed);
        replayInsert(e.position, QByteArrayView(e.inserted, e.insertedLength), {});
    }
}

void TextDocument::resetText(QByteArrayView bytes)
{
    m_findings = EncodingFindings{};
    m_findings.detected.encoding = m_fileEncoding;
    m_agreed = false;
    m_lineEnd = LineEnd::CrLf;
    m_lineEndKinds.clear();
    m_lineEndsMixed = false;
    QByteArray normalized = normalizeLineEnds(bytes);
    Pos len = normalized.size();
    Pos capacity = len + spareRoomFor(len);
    Buffer<char> data = allocateBuffer<char>(capacity);
    if (len > 0)
        std::memcpy(data.get(), normalized.constData(), static_cast<size_t>(len));
    adoptBuffer(std::move(data), len, capacity);
}

void TextDocument::convertText(QByteArrayView converted, FileEncoding target)
{
    m_undo.beginGroup();
    const Pos oldLength = length();
    const LineIndex oldLines = lineCount();
    // The kinds of the old line ends, to give each new line its own back.
    QByteArray kinds;
    if (m_lineEndsMixed) {
        for (LineEnd kind : m_lineEndKinds)
            kinds.append(char(kind));
    }
    const FileEncoding from = m_fileEncoding;
    removeRaw(0, oldLength, true);
    // The text is empty here, so no row is laid out by the wrong rules.
    switchEncoding(target);
    m_undo.record(UndoAction{true, 0, {}, {}, EncodingSwitch{from, target}, {}});
    if (!converted.isEmpty()) {
        QByteArray normalized = normalizeLineEnds(converted);
        const bool sameLines = countLineEnds(normalized.constData(), normalized.size()) + 1 == oldLines;
        insertRaw(0, normalized, true, sameLines ? QByteArrayView(kinds) : QByteArrayView());
    }
    m_undo.endGroup();
}

void TextDocument::adoptBuffer(Buffer<char> data, Pos length, Pos capacity, Pos lineEnds, Buffer<Pos> lineStarts)
{
    m_text.adopt(std::move(data), length, capacity);
    if (lineStarts)
        m_lines.adoptStarts(std::move(lineStarts), lineEnds + 2, lineEnds + 2);
    else
        rebuildLineIndex(lineEnds);
    m_undo.clear();
    DocumentChange change;
    change.wholeText = true;
    change.insertedLength = length;
    notify(change);
}

void TextDocument::rebuildLineIndex(Pos lineEnds)
{
    m_lines.reset();
    const char* data = m_text.part1(); // the gap is at the end after adopt()
    Pos len = m_text.part1Length();
    if (len > 0) {
        m_lines.reserve((lineEnds >= 0 ? lineEnds : countLineEnds(data, len)) + 1);
        for (const char *p = data, *end = data + len;
             (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
            m_lines.appendStart(p - data + 1);
    }
    m_lines.setTotal(len);
}

void TextDocument::loadFromFile(const QString& path, FileEncoding defaultEncoding, std::optional<FileEncoding> forced)
{
    std::optional<ReadableFile> opened;
    Buffer<char> data;
    Pos capacity = 0;
    Pos got = 0;
    Pos lineEnds = 0;
    LineEnd style = LineEnd::CrLf;
    std::vector<LineEnd> kinds;
    Buffer<Pos> lineStarts; // the line index, when the widening built it
    EncodingFindings findings;
    std::optional<quint64> readHash; // the file's, where read() did not take it
    std::optional<quint64> heldHash; // the text's, where the load took it on the way
    // A large page is read on every core (SpreadLoad.h); should the file
    // change between that read's two passes, it is read again by one.
    for (bool spreadable = true;; spreadable = false) {
        ReadableFile& file = opened.emplace(path);
        data.reset();
        got = 0;
        lineEnds = 0;
        style = LineEnd::CrLf;
        kinds.clear();
        lineStarts.reset();
        findings = EncodingFindings{};
        readHash.reset();
        bool lineEndsDone = false; // and the line index
        try {
            // Read straight into the buffer that will hold the text: no second copy.
            capacity = file.size() + spareRoomFor(file.size());
            file.requireMemory(capacity);
            data = allocateBuffer<char>(capacity);
            std::optional<SpreadRead> spread;
            if (spreadable && file.size() >= kSpreadLoadFrom && coreCount() > 1) {
                spread.emplace(file, data.get());
                if (spread->whole())
                    got = spread->length();
                else
                    spread.reset();
            }
            while (!spread) {
                if (got == capacity) {
                    // The file grew while we read.
                    Pos bigger = capacity + capacity / 2 + 4096;
                    file.requireMemory(bigger);
                    growBuffer(data, bigger);
                    capacity = bigger;
                }
                const qint64 n = file.read(data.get() + got, capacity - got);
                if (n == 0)
                    break;
                got += n;
            }

            // The file's encoding, from its byte-order mark, its declaration or its
            // bytes; a forced one still has its declaration looked at, so saving
            // can warn about a page that says otherwise.
            findings.detected = detectEncoding(QByteArrayView(data.get(), got), defaultEncoding, LineEndScan::No);
            if (forced) {
                findings.forced = true;
                findings.detected.encoding = *forced;
                findings.detected.declarationAgrees = findings.detected.declaredEncoding == forced;
            }
            const FileEncoding fileEncoding = findings.detected.encoding;
            if (spread)
                readHash = spread->fileHash(); // before anything changes the bytes
            if (spread && spread->crs() == 0 && spread->lfs() > 0 && !isConvertedEncoding(fileEncoding)) {
                // An LF page read a second time, each piece to where it stands
                // with CR LF line ends, its line index filled on the way.
                const Pos lfs = spread->lfs();
                const Pos newLen = got + lfs;
                if (newLen > capacity) {
                    const Pos bigger = newLen + spareRoomFor(newLen);
                    file.requireMemory(bigger + (lfs + 2) * Pos(sizeof(Pos)));
                    growBuffer(data, bigger);
                    capacity = bigger;
                }
                lineStarts = allocateBuffer<Pos>(lfs + 2);
                const std::optional<SpreadRead::Hashes> hashes = spread->widen(data.get(), lineStarts.get());
                if (!hashes)
                    continue; // changed in between
                lineStarts[0] = 0;
                lineStarts[lfs + 1] = newLen;
                lineEnds = lfs;
                style = LineEnd::Lf;
                got = newLen;
                heldHash = hashes->text;
                lineEndsDone = true;
            } else if (spread && spread->crs() == spread->lfs() && spread->lfs() > 0
                       && !isConvertedEncoding(fileEncoding)) {
                // Most likely CR LF throughout: held as read, its line index
                // filled on every core.
                const Pos lfs = spread->lfs();
                file.requireMemory(capacity + (lfs + 2) * Pos(sizeof(Pos)));
                lineStarts = allocateBuffer<Pos>(lfs + 2);
                if (spread->indexCrLf(data.get(), lineStarts.get())) {
                    lineStarts[0] = 0;
                    lineStarts[lfs + 1] = got;
                    lineEnds = lfs;
                    lineEndsDone = true;
                } else {
                    lineStarts.reset();
                }
            }
            if (lineEndsDone) {
                // Held: the line ends and the index are done.
            } else if (isConvertedEncoding(fileEncoding)) {
                // Held converted; the file's bytes go as soon as the text is copied.
                NativeText native = convertToNative(fileEncoding, QByteArrayView(data.get(), got));
                findings.roundTripExact = native.roundTripExact;
                findings.changeSummary = native.changeSummary;
                const Pos size = native.bytes.size();
                data.reset();
                capacity = size + spareRoomFor(size);
                file.requireMemory(capacity + size);
                data = allocateBuffer<char>(capacity);
                if (size > 0)
                    std::memcpy(data.get(), native.bytes.constData(), static_cast<size_t>(size));
                got = size;
            }

            if (!lineEndsDone) {
                // Every byte is kept, a Ctrl-Z too: cutting the text there would lose
                // the rest of the file at the next save.
                // Lone CR or LF line ends become CR LF. Counted first, so the common case
                // (CR LF throughout) costs two memchr passes and no copy.
                Pos crs = 0, lfs = 0, pairs = 0;
                const char* d = data.get();
                for (const char *p = d, *end = d + got;
                     (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)))) != nullptr; ++p)
                    ++crs;
                for (const char *p = d, *end = d + got;
                     (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr;
                     ++p) {
                    ++lfs;
                    if (p != d && p[-1] == '\r')
                        ++pairs;
                }
                Pos lone = (crs - pairs) + (lfs - pairs);
                // The most common kind is the file's style; ties go to CR LF, then LF.
                const Pos loneCrs = crs - pairs, loneLfs = lfs - pairs;
                style = LineEnd::CrLf;
                if (loneLfs > pairs && loneLfs >= loneCrs)
                    style = LineEnd::Lf;
                else if (loneCrs > pairs && loneCrs > loneLfs)
                    style = LineEnd::Cr;
                const bool mixed = (pairs > 0) + (loneCrs > 0) + (loneLfs > 0) > 1;
                if (mixed) {
                    file.requireMemory(capacity + lone + pairs + (pairs + lone) * Pos(sizeof(LineEnd)));
                    kinds.resize(size_t(pairs + lone));
                }
                size_t kind = kinds.size();
                if (lone > 0) {
                    Pos newLen = got + lone;
                    if (newLen > capacity) {
                        // Grown in place: an LF file of 100 MB needs 1.5 MB more, not
                        // a second 100 MB block to copy into.
                        Pos bigger = newLen + spareRoomFor(newLen);
                        file.requireMemory(bigger);
                        growBuffer(data, bigger);
                        capacity = bigger;
                    }
                    // Widened from the back, in place: the runs between line ends
                    // move as blocks, each byte once, and the line index is filled on
                    // the way with each line's start where it ends up.
                    file.requireMemory(capacity + (pairs + lone + 2) * Pos(sizeof(Pos)));
                    const Pos ends = pairs + lone;
                    lineStarts = allocateBuffer<Pos>(ends + 2);
                    lineStarts[ends + 1] = newLen;
                    char* buf = data.get();
                    Pos src = got, dst = newLen;
                    Pos line = ends;
                    auto moveRun = [&](Pos from, Pos to) {
                        dst -= to - from;
                        std::memmove(buf + dst, buf + from, static_cast<size_t>(to - from));
                    };
                    auto putEnd = [&](LineEnd k) {
                        if (kind > 0)
                            kinds[--kind] = k;
                        lineStarts[line--] = dst;
                        buf[--dst] = '\n';
                        buf[--dst] = '\r';
                    };
                    while (src > 0) {
                        const auto* lf = static_cast<const char*>(memrchr(buf, '\n', static_cast<size_t>(src)));
                        const Pos runStart = lf ? lf - buf + 1 : 0;
                        // A CR in the run has no LF after it: a line end of its own.
                        Pos end = src;
                        while (crs > pairs && end > runStart) {
                            const auto* cr = static_cast<const char*>(
                                memrchr(buf + runStart, '\r', static_cast<size_t>(end - runStart)));
                            if (!cr)
                                break;
                            moveRun(cr - buf + 1, end);
                            putEnd(LineEnd::Cr);
                            end = cr - buf;
                        }
                        moveRun(runStart, end);
                        if (!lf)
                            break;
                        const Pos lfAt = runStart - 1;
                        if (lfAt > 0 && buf[lfAt - 1] == '\r') {
                            putEnd(LineEnd::CrLf);
                            src = lfAt - 1;
                        } else {
                            putEnd(LineEnd::Lf);
                            src = lfAt;
                        }
                    }
                    lineStarts[0] = 0;
                    got = newLen;
                }
                lineEnds = pairs + lone;
                // The line index takes a position for every line.
                file.requireMemory(capacity + (lineEnds + 1) * Pos(sizeof(Pos)));
            }
        } catch (const std::bad_alloc&) {
            // Nothing is adopted yet, so the old text stands.
            throw tooLargeToLoad(path);
        }
        break;
    }
    // The rows are laid out when the buffer is adopted, by this encoding's rules.
    // Everything but the bytes is in place before the buffer is adopted, so
    // the listeners told of the new text see its whole format.
    setFileEncoding(findings.detected.encoding);
    m_findings = std::move(findings);
    m_agreed = false;
    m_fileStamp = readHash ? opened->stamp(*readHash) : opened->stamp();
    m_lineEnd = style;
    m_lineEndsMixed = !kinds.empty();
    m_lineEndKinds = std::move(kinds);
    const bool fileBytesHeld = got == m_fileStamp.size && !isConvertedEncoding(m_fileEncoding);
    adoptBuffer(std::move(data), got, capacity, lineEnds, std::move(lineStarts));
    // Held as read: the text's hash is the file's, already taken.
    if (fileBytesHeld)
        m_textHash = m_fileStamp.hash;
    else if (heldHash)
        m_textHash = heldHash;
}

void TextDocument::takeLoadedText(TextDocument& loaded)
{
    // In loadFromFile's order: the format first, so the listeners told of
    // the new text see its whole format.
    setFileEncoding(loaded.m_fileEncoding);
    m_findings = std::move(loaded.m_findings);
    m_agreed = false;
    m_fileStamp = loaded.m_fileStamp;
    m_lineEnd = loaded.m_lineEnd;
    m_lineEndsMixed = loaded.m_lineEndsMixed;
    m_lineEndKinds = std::move(loaded.m_lineEndKinds);
    std::swap(m_text, loaded.m_text);
    std::swap(m_lines, loaded.m_lines);
    const std::optional<quint64> hash = loaded.m_textHash;
    loaded.resetText({});
    m_undo.clear();
    DocumentChange change;
    change.wholeText = true;
    change.insertedLength = length();
    notify(change);
    m_textHash = hash;
}

void TextDocument::saveToFile(const QString& path) const
{
    FileWriter file(path);
    const bool converted = isConvertedEncoding(m_fileEncoding);
    if (m_lineEnd == LineEnd::CrLf && !m_lineEndsMixed && !converted) {
        // The held bytes are the file's: written from where they stand.
        constexpr Pos kSlice = Pos(8) << 20;
        WriteBehind writer(file);
        for (const auto& [data, size] :
             {std::pair(m_text.part1(), m_text.part1Length()), std::pair(m_text.part2(), m_text.part2Length())}) {
            for (Pos at = 0; at < size; at += kSlice)
                writer.put(QByteArrayView(data + at, std::min(kSlice, size - at)));
        }
        writer.finish();
        file.commit();
        m_fileStamp = file.stamp();
        // The file's bytes are the held ones: so is their hash.
        if (!m_textHash)
            m_textHash = m_fileStamp.hash;
        return;
    }
    // Each CR LF is written as its line had it, through a buffer of bounded
    // size, so a large file costs no second copy of the text.
    if (!converted) {
        // Straight from the held pieces: a run up to the next CR is copied as
        // it stands, and each CR LF becomes the line end its line had. One
        // buffer is written while the other fills.
        constexpr Pos kBuffer = Pos(1) << 20;
        Buffer<char> buffers[2] = {allocateBuffer<char>(kBuffer), allocateBuffer<char>(kBuffer)};
        int filling = 0;
        char* out = buffers[0].get();
        Pos used = 0;
        WriteBehind writer(file); // destroyed before the buffers: it waits for its write
        auto handOver = [&] {
            writer.put(QByteArrayView(out, used));
            filling ^= 1;
            out = buffers[filling].get();
            used = 0;
        };
        auto append = [&](const char* p, Pos n) {
            while (n > 0) {
                const Pos k = std::min(kBuffer - used, n);
                std::memcpy(out + used, p, static_cast<size_t>(k));
                used += k;
                p += k;
                n -= k;
                if (used == kBuffer)
                    handOver();
            }
        };
        size_t endIndex = 0;
        bool skipLf = false;
        auto put = [&](const char* p, Pos n) {
            if (skipLf && n > 0) {
                // The LF of a CR LF that the gap cut in two.
                ++p;
                --n;
                skipLf = false;
            }
            while (n > 0) {
                const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(n)));
                const Pos run = cr ? cr - p : n;
                append(p, run);
                if (!cr)
                    break;
                const LineEnd kind = endIndex < m_lineEndKinds.size() ? m_lineEndKinds[endIndex] : m_lineEnd;
                ++endIndex;
                if (kind != LineEnd::Lf)
                    append("\r", 1);
                if (kind != LineEnd::Cr)
                    append("\n", 1);
                p = cr + 1;
                n -= run + 1;
                if (n > 0) {
                    ++p; // its LF
                    --n;
                } else {
                    skipLf = true;
                }
            }
        };
        if (m_lineEndKinds.empty() && m_lineEnd == LineEnd::Lf) {
            // Every line ends in LF: the file is the held text without its
            // CRs, copied a word at a time rather than a line at a time.
            // The held text's own hash, which the edit journal starts from,
            // is taken on the way while the other thread writes.
            constexpr Pos kFull = kBuffer - 4096;
            StampHasher heldHash;
            for (const auto& [data, size] :
                 {std::pair(m_text.part1(), m_text.part1Length()), std::pair(m_text.part2(), m_text.part2Length())}) {
                for (Pos at = 0; at < size;) {
                    const Pos take = std::min(kBuffer - used, size - at);
                    if (!m_textHash)
                        heldHash.add(QByteArrayView(data + at, take));
                    used += copyWithoutCr(data + at, take, out + used);
                    at += take;
                    if (used >= kFull)
                        handOver();
                }
            }
            if (!m_textHash)
                m_textHash = heldHash.digest();
        } else {
            put(m_text.part1(), m_text.part1Length());
            put(m_text.part2(), m_text.part2Length());
        }
        if (used > 0)
            handOver();
        writer.finish();
        file.commit();
        m_fileStamp = file.stamp();
        return;
    }
    constexpr Pos kChunk = Pos(1) << 20;
    QByteArray out;
    out.reserve(kChunk + 2);
    size_t endIndex = 0;
    bool skipLf = false;
    // A converted file is converted piece by piece, each piece ending after
    // a line end: ISO-2022-JP is back in ASCII there (a line end is ASCII),
    // and no character is cut. UTF-16's byte-order mark goes before the first
    // piece only.
    bool firstPiece = true;
    auto flush = [&](bool last) {
        if (!converted) {
            file.write(out);
            out.clear();
            return;
        }
        qsizetype cut = out.size();
        if (!last) {
            const qsizetype lf = out.lastIndexOf('\n');
            const qsizetype cr = out.lastIndexOf('\r');
            cut = std::max(lf, cr) + 1;
            if (cut == 0)
                return; // one long line: wait for its end
        }
        if (cut == 0 && !firstPiece)
            return;
        QByteArray piece = convertFromNative(m_fileEncoding, QByteArrayView(out).first(cut));
        if (!firstPiece && m_fileEncoding != FileEncoding::Iso2022Jp)
            piece.remove(0, 2);
        firstPiece = false;
        file.write(piece);
        out.remove(0, cut);
    };
    auto put = [&](QByteArrayView piece) {
        Pos from = 0;
        if (skipLf && !piece.isEmpty()) {
            from = 1;
            skipLf = false;
        }
        while (from < piece.size()) {
            const Pos cr = piece.indexOf('\r', from);
            const Pos stop = cr < 0 ? piece.size() : cr;
            out.append(piece.sliced(from, stop - from));
            from = stop;
            if (cr >= 0) {
                // A CR of the held text always starts a CR LF line end, but a
                // piece may end between the two: the LF is then the next
                // piece's first byte, and is skipped there.
                const LineEnd kind = endIndex < m_lineEndKinds.size() ? m_lineEndKinds[endIndex] : m_lineEnd;
                ++endIndex;
                if (kind != LineEnd::Lf)
                    out.append('\r');
                if (kind != LineEnd::Cr)
                    out.append('\n');
                from = cr + 1;
                if (from < piece.size())
                    ++from; // its LF
                else
                    skipLf = true;
            }
            if (out.size() >= kChunk)
                flush(false);
        }
    };
    put(QByteArrayView(m_text.part1(), m_text.part1Length()));
    put(QByteArrayView(m_text.part2(), m_text.part2Length()));
    flush(true);
    file.commit();
    m_fileStamp = file.stamp();
}

Pos TextDocument::undo()
{
    const UndoStep* step = m_undo.stepToUndo();
    if (!step)
        return -1;
    // Copy: applying the actions notifies listeners, which may record nothing,
    // but the step must stay valid while we walk it.
    std::vector<UndoAction> actions = step->actions;
    m_undo.stepUndone();
    Pos caret = -1;
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        if (it->encodingSwitch) {
            switchEncoding(it->encodingSwitch->from);
        } else if (it->spots) {
            notify(applySpots(*it->spots, true));
            std::vector<LineIndex>().swap(m_spotLines);
            caret = length() - it->spots->caretFromEnd;
        } else if (it->insertion) {
            removeRaw(it->position, it->bytes.size(), false);
            caret = it->position;
        } else {
            insertRaw(it->position, it->bytes, false, it->lineEndKinds);
            caret = it->position + it->bytes.size();
        }
    }
    return caret;
}

Pos TextDocument::redo()
{
    const UndoStep* step = m_undo.stepToRedo();
    if (!step)
        return -1;
    std::vector<UndoAction> actions = step->actions;
    m_undo.stepRedone();
    Pos caret = -1;
    for (const UndoAction& a : actions) {
        if (a.encodingSwitch) {
            switchEncoding(a.encodingSwitch->to);
        } else if (a.spots) {
            notify(applySpots(*a.spots, false));
            std::vector<LineIndex>().swap(m_spotLines);
            caret = length() - a.spots->caretFromEnd;
        } else if (a.insertion) {
            insertRaw(a.position, a.bytes, false, a.lineEndKinds);
            caret = a.position + a.bytes.size();
        } else {
            removeRaw(a.position, a.bytes.size(), false);
            caret = a.position;
        }
    }
    return caret;
}

void TextDocument::switchEncoding(FileEncoding to)
{
    const FileEncoding before = m_fileEncoding;
    m_fileEncoding = to;
    m_encoding = heldEncodingOf(to);
    // The user chose the new bytes; what the old file's conversion would
    // have changed no longer applies.
    m_agreed = true;
    notifyEncoding(before, true);
}

void TextDocument::restoreLineEnds(LineEnd style, bool mixed, std::vector<LineEnd> kinds)
{
    m_lineEnd = style;
    m_lineEndsMixed = mixed;
    if (!mixed) {
        m_lineEndKinds.clear();
        return;
    }
    kinds.resize(size_t(lineCount() - 1), style);
    m_lineEndKinds = std::move(kinds);
}

void TextDocument::restoreFindings(EncodingFindings findings, bool agreed)
{
    m_findings = std::move(findings);
    m_agreed = agreed;
}

Pos TextDocument::replayInsert(Pos pos, QByteArrayView bytes, QByteArrayView endKinds)
{
    if (bytes.isEmpty())
        return 0;
    if (firstLoneBreak(bytes) < 0)
        return insertRaw(pos, bytes, false, endKinds);
    const QByteArray normalized = normalizeLineEnds(bytes);
    return insertRaw(pos, normalized, false, endKinds);
}

void TextDocument::replayRemove(Pos pos, Pos len)
{
    removeRaw(pos, len, false);
}

void TextDocument::replayWholeText(Pos length, const std::function<void(char*)>& fill)
{
    const Pos capacity = length + spareRoomFor(length);
    Buffer<char> data = allocateBuffer<char>(capacity);
    fill(data.get());
    adoptBuffer(std::move(data), length, capacity);
}

void TextDocument::replayEncodingChange(FileEncoding to, bool conversion)
{
    if (conversion)
        switchEncoding(to);
    else
        setFileEncoding(to);
}

void TextDocument::removeListener(DocumentListener* l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

quint64 TextDocument::textHash() const
{
    if (!m_textHash) {
        StampHasher hasher;
        hasher.add(QByteArrayView(m_text.part1(), m_text.part1Length()));
        hasher.add(QByteArrayView(m_text.part2(), m_text.part2Length()));
        m_textHash = hasher.digest();
    }
    return *m_textHash;
}

void TextDocument::notify(const DocumentChange& change)
{
    // Every change of the bytes is told here.
    m_textHash.reset();
    for (DocumentListener* l : m_listeners)
        l->documentChanged(change);
}

bool TextDocument::checkInvariants() const
{
    if (!m_lines.check() || m_lines.total() != length())
        return false;
    Pos ends = 0;
    for (Pos i = 0; i < length(); ++i) {
        char c = byteAt(i);
        if (c == '\r' && (i + 1 >= length() || byteAt(i + 1) != '\n'))
            return false;
        if (c == '\n') {
            if (i == 0 || byteAt(i - 1) != '\r')
                return false;
            ++ends;
            if (m_lines.positionFromPartition(ends) != i + 1)
                return false;
        }
    }
    if (m_lineEndsMixed && Pos(m_lineEndKinds.size()) != ends)
        return false;
    return ends + 1 == lineCount();
}

} // namespace tw
