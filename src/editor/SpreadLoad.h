#pragma once

// A large page read on every core at once. One core reading 100 MB into
// fresh memory spends most of its time waiting on the memory itself (each
// fresh page is zeroed, and on a virtual machine backed by the host first),
// and widening an LF page to the CR LF the document holds moves every byte
// again. Here the pieces of the file are read at once, and an LF page is
// read a second time straight to where each piece ends up once its line
// ends are CR LF, filing its line starts on the way: no byte is moved twice
// and no second copy of the text is held. The hashes of the file and of the
// text held are taken in order, each on a thread of its own, while the
// pieces are read and widened.

#include "editor/TextDocument.h"

#include <QByteArrayView>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace tw {

class ReadableFile;

// Below this a page is read the usual way, by one thread.
constexpr Pos kSpreadLoadFrom = Pos(8) << 20;
// The piece each thread reads at a time: a whole huge page.
constexpr Pos kSpreadPiece = Pos(2) << 20;

// The CRs and LFs in `n` bytes.
struct LineEndCount {
    Pos crs = 0;
    Pos lfs = 0;
};
LineEndCount countLineEndBytes(const char* p, Pos n) noexcept;

// The hash of a buffer's pieces, taken in their order on a thread of its
// own while other threads finish the pieces in any order.
class OrderedHash {
public:
    // Where each piece lies; none is read before it is done().
    explicit OrderedHash(std::vector<QByteArrayView> pieces);
    ~OrderedHash();
    OrderedHash(const OrderedHash&) = delete;
    OrderedHash& operator=(const OrderedHash&) = delete;

    void done(Pos piece) noexcept;
    // No further piece will be done: there is no hash to take.
    void giveUp() noexcept;
    // Waits for the hash of every piece; nothing when given up.
    std::optional<quint64> result();

private:
    void hashInOrder() noexcept;

    std::vector<QByteArrayView> m_pieces;
    std::unique_ptr<std::atomic<int>[]> m_state;
    std::optional<quint64> m_result;
    std::thread m_thread;
    bool m_ended = false;
};

struct SpreadPiece {
    Pos length = 0; // bytes read
    Pos crs = 0;
    Pos lfs = 0;
    quint64 hash = 0;  // of the piece alone, to tell the second pass read the same bytes
    Pos firstLine = 0; // the line its first byte is on
};

// The first pass: the file's bytes as it was opened read into `buffer` (room
// for file.size() at least), in pieces of `pieceSize` read on every core,
// the line ends of each counted. Throws FileError.
class SpreadRead {
public:
    SpreadRead(const ReadableFile& file, char* buffer, Pos pieceSize = kSpreadPiece);

    const std::vector<SpreadPiece>& pieces() const noexcept { return m_pieces; }
    Pos length() const noexcept { return m_length; }
    Pos crs() const noexcept { return m_crs; }
    Pos lfs() const noexcept { return m_lfs; }
    // Every byte the file had when it was opened, and not one more: a file
    // that shrank or grew meanwhile is read again the usual way.
    bool whole() const noexcept { return m_whole; }
    // The hash of the file's bytes, taken while the caller looks at them;
    // waits for it. Taken before anything changes or moves the buffer.
    quint64 fileHash();

    struct Hashes {
        quint64 file = 0;
        quint64 text = 0; // of the text held
    };
    // The second pass for a page whose every line end is a lone LF (crs()
    // is 0), after fileHash(): each piece read again straight to where it
    // ends up with CR LF line ends, into `buffer` (room for length() + lfs()),
    // lineStarts[1 .. lfs()] filled with the start of every line after the
    // first. Nothing when the file no longer holds what the first pass read:
    // the caller then reads it afresh. Throws FileError.
    std::optional<Hashes> widen(char* buffer, Pos* lineStarts);
    // For a page whose line ends may all be CR LF (crs() == lfs()), as read
    // into `buffer`: lineStarts[1 .. lfs()] filled with the start of every
    // line after the first, and true; false when a line end is no CR LF.
    bool indexCrLf(const char* buffer, Pos* lineStarts) const;

private:
    const ReadableFile& m_file;
    Pos m_pieceSize;
    std::vector<SpreadPiece> m_pieces;
    Pos m_length = 0;
    Pos m_crs = 0;
    Pos m_lfs = 0;
    bool m_whole = false;
    std::unique_ptr<OrderedHash> m_fileHash;
};

} // namespace tw
