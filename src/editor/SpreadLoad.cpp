/*
 * Reads a file on several threads, piece by piece, while counting its line ends and hashing it,
 * then indexes its lines. The SpreadRead constructor fills the buffer and notes each piece's
 * length, hash and line-end counts. After that, widen reads the pieces again with room to turn
 * each LF into CR LF, or indexCrLf indexes text that already has CR LF. OrderedHash runs beside
 * both reads: workers mark pieces done in whatever order they finish, and its thread hashes them
 * in file order. A piece that will never be done has to be given up, or that thread waits forever.
 */
#include "editor/SpreadLoad.h"

#include "common/FileReader.h"
#include "common/FileStamp.h"
#include "common/Parallel.h"

#include <atomic>
#include <cstring>
#include <system_error>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tw {

LineEndCount countLineEndBytes(const char* p, Pos n) noexcept
{
    LineEndCount count;
    Pos i = 0;
#ifdef __SSE2__
    // Sixteen byte counters a kind, summed before one could pass 255.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    auto sum = [&](__m128i counters) {
        const __m128i halves = _mm_sad_epu8(counters, zero);
        return Pos(_mm_cvtsi128_si64(halves) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
    };
    while (i + 16 <= n) {
        __m128i crs = zero, lfs = zero;
        // A round stops after 255 blocks, since each block adds at most one to a byte counter.
        // With n = 5000 the first round takes 4080 bytes, the second 57 blocks (912 bytes), and
        // the plain loop below the last 8.
        for (const Pos end = i + 16 * std::min<Pos>((n - i) / 16, 255); i < end; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // A matching byte compares to 0xFF, which is -1, so subtracting it adds one.
            crs = _mm_sub_epi8(crs, _mm_cmpeq_epi8(v, cr));
            lfs = _mm_sub_epi8(lfs, _mm_cmpeq_epi8(v, lf));
        }
        count.crs += sum(crs);
        count.lfs += sum(lfs);
    }
#endif
    for (; i < n; ++i) {
        count.crs += p[i] == '\r';
        count.lfs += p[i] == '\n';
    }
    return count;
}

namespace {

// PieceWaiting must stay zero: the state array is value-initialised, and that is how every piece
// starts out.
enum PieceState : int { PieceWaiting, PieceDone, PieceGone };

} // namespace

OrderedHash::OrderedHash(std::vector<QByteArrayView> pieces)
    : m_pieces(std::move(pieces)), m_state(std::make_unique<std::atomic<int>[]>(m_pieces.size()))
{
    try {
        m_thread = std::thread([this] { hashInOrder(); });
    } catch (const std::system_error&) {
        // No thread to be had: result() takes the hash itself.
    }
}

OrderedHash::~OrderedHash()
{
    giveUp();
    if (m_thread.joinable())
        m_thread.join();
}

void OrderedHash::done(Pos piece) noexcept
{
    // The release store pairs with the acquire loads of the hashing side, so the piece's bytes are
    // visible there before its state is. The bytes must not change from here until the hash has
    // ended.
    m_state[size_t(piece)].store(PieceDone, std::memory_order_release);
    m_state[size_t(piece)].notify_all();
}

// Changes only pieces still waiting, so a finished one stays done, and with all of them done the
// hash still completes.
void OrderedHash::giveUp() noexcept
{
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        int waiting = PieceWaiting;
        if (m_state[k].compare_exchange_strong(waiting, PieceGone))
            m_state[k].notify_all();
    }
}

void OrderedHash::hashInOrder() noexcept
{
    StampHasher hasher;
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        int state;
        while ((state = m_state[k].load(std::memory_order_acquire)) == PieceWaiting)
            m_state[k].wait(PieceWaiting, std::memory_order_acquire);
        if (state != PieceDone)
            return;
        hasher.add(m_pieces[k]);
    }
    m_result = hasher.digest();
}

// With a thread, this blocks until every piece is done or one is given up. Without one it never
// waits: a piece not yet done means an empty result, and that answer is kept for later calls.
std::optional<quint64> OrderedHash::result()
{
    if (m_ended)
        return m_result;
    m_ended = true;
    if (m_thread.joinable()) {
        m_thread.join();
    } else {
        for (size_t k = 0; k < m_pieces.size(); ++k) {
            if (m_state[k].load(std::memory_order_acquire) != PieceDone)
                return m_result;
        }
        StampHasher hasher;
        for (const QByteArrayView piece : m_pieces)
            hasher.add(piece);
        m_result = hasher.digest();
    }
    return m_result;
}

SpreadRead::SpreadRead(const ReadableFile& file, char* buffer, Pos pieceSize) : m_file(file), m_pieceSize(pieceSize)
{
    const Pos size = file.size();
    // Rounds up: 10 bytes in pieces of 4 make three pieces, of 4, 4 and 2. An empty file has none.
    const Pos count = (size + pieceSize - 1) / pieceSize;
    m_pieces.resize(size_t(count));
    std::vector<QByteArrayView> views;
    views.reserve(size_t(count));
    for (Pos k = 0; k < count; ++k)
        views.emplace_back(buffer + k * pieceSize, std::min(pieceSize, size - k * pieceSize));
    m_fileHash = std::make_unique<OrderedHash>(views);
    forEachPiece(count, coreCount(), [&](Pos k) {
        SpreadPiece& piece = m_pieces[size_t(k)];
        const QByteArrayView wanted = views[size_t(k)];
        piece.length = file.readAt(buffer + k * pieceSize, wanted.size(), k * pieceSize);
        if (piece.length != wanted.size())
            return; // it shrank: read again the usual way
        const LineEndCount ends = countLineEndBytes(wanted.data(), piece.length);
        piece.crs = ends.crs;
        piece.lfs = ends.lfs;
        piece.hash = hashBytes(wanted);
        m_fileHash->done(k);
    });
    m_whole = true;
    for (size_t k = 0; k < m_pieces.size(); ++k) {
        SpreadPiece& piece = m_pieces[k];
        m_whole = m_whole && piece.length == views[k].size();
        // The LFs before this piece. With 3 and 2 LFs in the first two pieces, the third gets 5,
        // so workers can later fill their own stretches of the line index without sharing a
        // counter.
        piece.firstLine = m_lfs;
        m_length += piece.length;
        m_crs += piece.crs;
        m_lfs += piece.lfs;
    }
    char past = 0;
    if (m_whole && file.readAt(&past, 1, size) > 0)
        m_whole = false; // it grew
    if (!m_whole)
        m_fileHash->giveUp();
}

quint64 SpreadRead::fileHash()
{
    return m_fileHash->result().value_or(0);
}

// Needs room in the buffer for the file's length plus one byte for each LF, and accepts no file
// containing a CR. When it returns nothing, the buffer and the line starts may be partly
// overwritten.
std::optional<SpreadRead::Hashes> SpreadRead::widen(char* buffer, Pos* lineStarts)
{
    Hashes hashes;
    hashes.file = fileHash(); // done with the first pass's bytes
    const auto count = Pos(m_pieces.size());
    // Where each piece ends up.
    std::vector<Pos> to(size_t(count) + 1, 0);
    std::vector<QByteArrayView> held;
    held.reserve(size_t(count));
    for (size_t k = 0; k < size_t(count); ++k) {
        to[k + 1] = to[k] + m_pieces[k].length + m_pieces[k].lfs;
        held.emplace_back(buffer + to[k], to[k + 1] - to[k]);
    }
    OrderedHash textHash(std::move(held));
    std::atomic<bool> changed{false};
    // Each piece is read to the end of the room it ends up in, then widened
    // from its front: the bytes written stay behind the bytes still to be
    // read, and no piece touches another's room.
    auto widenPiece = [&](Pos k) {
        if (changed)
            return;
        const SpreadPiece& piece = m_pieces[size_t(k)];
        char* raw = buffer + to[size_t(k) + 1] - piece.length;
        const Pos got = m_file.readAt(raw, piece.length, k * m_pieceSize);
        // The bytes the first pass read, or the file changed in between. The
        // line ends are checked before a CR LF is written, so a piece with
        // more LFs than its room holds never reaches the next one's.
        const LineEndCount ends = got == piece.length ? countLineEndBytes(raw, got) : LineEndCount{-1, -1};
        // A short read has counts of -1 and so fails on the first test.
        if (ends.crs != 0 || ends.lfs != piece.lfs || hashBytes(QByteArrayView(raw, got)) != piece.hash) {
            changed = true;
            return;
        }
        char* out = buffer + to[size_t(k)];
        const char* from = raw;
        const char* const end = raw + piece.length;
        Pos next = piece.firstLine + 1;
        for (;;) {
            const auto* lf = static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)));
            const Pos run = (lf ? lf : end) - from;
            // Source and target may overlap, hence memmove. For "a\nb\n" the room is 6 bytes and
            // the raw bytes begin at 2; the gap of 2 shrinks by one at each LF and closes at the
            // last, giving line starts 3 and 6.
            std::memmove(out, from, size_t(run));
            out += run;
            if (!lf)
                break;
            *out++ = '\r';
            *out++ = '\n';
            lineStarts[next++] = out - buffer;
            from = lf + 1;
        }
        textHash.done(k);
    };
    forEachPiece(count, coreCount(), widenPiece);
    if (changed)
        return std::nullopt;
    const std::optional<quint64> text = textHash.result();
    if (!text)
        return std::nullopt;
    hashes.text = *text;
    return hashes;
}

bool SpreadRead::indexCrLf(const char* buffer, Pos* lineStarts) const
{
    std::atomic<bool> lone{false};
    forEachPiece(Pos(m_pieces.size()), coreCount(), [&](Pos k) {
        const SpreadPiece& piece = m_pieces[size_t(k)];
        const char* p = buffer + k * m_pieceSize;
        const char* const end = p + piece.length;
        Pos next = piece.firstLine + 1;
        // The byte before an LF may belong to the previous piece, which is fine as the buffer is
        // contiguous and only read here. Entry 0 of the line starts is left to the caller.
        for (; (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))) != nullptr; ++p) {
            // As many CRs as LFs, and a CR before every LF: no CR stands alone either.
            if (p == buffer || p[-1] != '\r') {
                lone = true;
                return;
            }
            lineStarts[next++] = p + 1 - buffer;
        }
    });
    return !lone;
}

} // namespace tw
