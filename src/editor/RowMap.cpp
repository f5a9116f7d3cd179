#include "editor/RowMap.h"

#include "common/Parallel.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

namespace tw {

namespace {

constexpr int kSample = 64;
constexpr Pos kLongLine = 8192;

// How many of the first `limit` bytes at `p` are printable ASCII, one cell
// each in every encoding: most of a page's bytes are tags. Eight at a time:
// a byte below 0x20 borrows into bit 7 when 0x20 is taken from it, and one
// of 0x7F or more has bit 7 set once 1 is added or already; a borrow or
// carry only runs upwards from a byte that is itself not printable, so the
// lowest flagged byte is the first one that is not.
Pos printableAsciiRun(const char* p, Pos limit) noexcept
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    Pos i = 0;
    while (i + 8 <= limit) {
        std::uint64_t x;
        std::memcpy(&x, p + i, sizeof x);
        const std::uint64_t flagged = ((x - 0x20 * kOnes) | (x + kOnes) | x) & (0x80 * kOnes);
        if (flagged != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return i + std::countr_zero(flagged) / 8;
            break;
        }
        i += 8;
    }
    while (i < limit && static_cast<unsigned char>(p[i]) >= 0x20 && static_cast<unsigned char>(p[i]) < 0x7F)
        ++i;
    return i;
}

// Walks the characters of a line and reports every row break (the offset of
// the first byte of each row after the first). Returns the number of rows.
template <class Rules, typename OnBreak>
int breakLine(const char* p, Pos len, int wrap, int tab, OnBreak&& onBreak)
{
    if constexpr (std::is_same_v<Rules, ShiftJisRules>) {
        // In Shift-JIS a character takes as many cells as it has bytes, tabs
        // aside: a row ends `wrap` bytes on, or one byte sooner where that
        // would cut a double-byte character. Only the bytes before each
        // break are read, not every character of a line of Japanese text.
        if (!std::memchr(p, '\t', static_cast<size_t>(len))) {
            int rows = 1;
            Pos start = 0;
            while (len - start > wrap) {
                start = ShiftJisRules::boundaryAtOrBefore(p, len, start, start + wrap);
                ++rows;
                if (!onBreak(start, rows - 1))
                    return rows;
            }
            return rows;
        }
    }
    int rows = 1;
    int col = 0;
    Pos i = 0;
    [[maybe_unused]] const std::uint8_t* bmpCells = nullptr;
    if constexpr (std::is_same_v<Rules, Utf8Rules>)
        bmpCells = detail::bmpCellTable();
    while (i < len) {
        int n = 1;
        int w = 1;
        const auto b = static_cast<unsigned char>(p[i]);
        // Printable ASCII is one byte and one cell in every encoding, and most
        // of a page's bytes: a run of it that fits the row is taken at once.
        // The three-byte UTF-8 characters of Japanese text skip the
        // encoding's rules too (leads E1..EC have no overlong or surrogate
        // forms to rule out).
        if (b >= 0x20 && b < 0x7F && col < wrap) {
            const Pos run = printableAsciiRun(p + i, std::min<Pos>(len - i, wrap - col));
            col += static_cast<int>(run);
            i += run;
            continue;
        }
        if (b < 0x20 || b >= 0x7F) {
            bool done = false;
            if constexpr (std::is_same_v<Rules, Utf8Rules>) {
                if (b >= 0xE1 && b <= 0xEC && i + 2 < len) {
                    const auto second = static_cast<unsigned char>(p[i + 1]);
                    const auto third = static_cast<unsigned char>(p[i + 2]);
                    if (detail::isUtf8Continuation(second) && detail::isUtf8Continuation(third)) {
                        n = 3;
                        w = bmpCells[((b & 0x0FU) << 12) | ((second & 0x3FU) << 6) | (third & 0x3FU)];
                        done = true;
                    }
                }
            }
            if (!done)
                w = cellWidthAt<Rules>(p, len, i, col, tab, &n);
        }
        if (col + w > wrap && col > 0) {
            ++rows;
            if (!onBreak(i, rows - 1))
                return rows;
            col = 0;
            if (p[i] == '\t')
                w = tab;
        }
        col += w;
        i += n;
    }
    return rows;
}

template <typename OnBreak>
int breakLine(Encoding encoding, const char* p, Pos len, int wrap, int tab, OnBreak&& onBreak)
{
    return withRules(encoding, [&](auto rules) {
        return breakLine<decltype(rules)>(p, len, wrap, tab, std::forward<OnBreak>(onBreak));
    });
}

} // namespace

int cellWidthAt(const char* row, Pos len, Pos i, int col, int tabWidth, int* bytes) noexcept
{
    return cellWidthAt<ShiftJisRules>(row, len, i, col, tabWidth, bytes);
}

int cellWidthAt(Encoding encoding, const char* row, Pos len, Pos i, int col, int tabWidth, int* bytes) noexcept
{
    return withRules(encoding,
                     [&](auto rules) { return cellWidthAt<decltype(rules)>(row, len, i, col, tabWidth, bytes); });
}

int cellOfOffset(Encoding encoding, const char* row, Pos len, Pos offset, int tabWidth) noexcept
{
    return withRules(encoding, [&](auto rules) {
        int col = 0;
        Pos i = 0;
        while (i < len && i < offset) {
            int n;
            col += cellWidthAt<decltype(rules)>(row, len, i, col, tabWidth, &n);
            i += n;
        }
        if (offset > len)
            col += static_cast<int>(offset - len);
        return col;
    });
}

Pos offsetOfCell(Encoding encoding, const char* row, Pos len, int cell, int tabWidth, int* pastEnd) noexcept
{
    return withRules(encoding, [&](auto rules) {
        int col = 0;
        Pos i = 0;
        while (i < len) {
            int n;
            int w = cellWidthAt<decltype(rules)>(row, len, i, col, tabWidth, &n);
            if (col + w > cell)
                break;
            col += w;
            i += n;
        }
        if (pastEnd)
            *pastEnd = i == len && cell > col ? cell - col : 0;
        return i;
    });
}

Pos columnOfOffset(Encoding encoding, const char* row, Pos len, Pos offset) noexcept
{
    const Pos within = std::min(offset, len);
    return withRules(encoding, [&](auto rules) -> Pos {
        using Rules = decltype(rules);
        Pos col = within;
        if constexpr (!std::is_same_v<Rules, ShiftJisRules>) {
            col = 0;
            for (Pos i = 0; i < within; i += Rules::charLength(row, len, i))
                col += Rules::cells(row, len, i);
        }
        return col + std::max<Pos>(offset - len, 0);
    });
}

Pos offsetOfColumn(Encoding encoding, const char* row, Pos len, Pos column) noexcept
{
    return withRules(encoding, [&](auto rules) -> Pos {
        using Rules = decltype(rules);
        Pos col = 0;
        Pos i = 0;
        while (i < len) {
            const Pos w = Rules::cells(row, len, i);
            if (col + w > column)
                break;
            col += w;
            i += Rules::charLength(row, len, i);
        }
        return i;
    });
}

RowMap::RowMap(TextDocument& doc) : m_doc(doc)
{
    m_doc.addListener(this);
    rebuild();
}

RowMap::~RowMap()
{
    m_doc.removeListener(this);
}

void RowMap::setLayout(bool wordWrap, int wrapColumns, int tabWidth)
{
    if (wordWrap == m_wrap && wrapColumns == m_wrapColumns && tabWidth == m_tabWidth)
        return;
    m_wrap = wordWrap;
    m_wrapColumns = std::max(wrapColumns, 2);
    m_tabWidth = std::max(tabWidth, 1);
    rebuild();
}

int RowMap::plainRowsOf(const char* p, Pos len) const
{
    if (!m_wrap || len == 0)
        return 1;
    // Without tabs no character takes more cells than bytes, in any of the
    // encodings, so a short line fits.
    if (len <= m_wrapColumns && !std::memchr(p, '\t', static_cast<size_t>(len)))
        return 1;
    return breakLine(m_doc.encoding(), p, len, m_wrapColumns, m_tabWidth, [](Pos, int) { return true; });
}

int RowMap::rowsOf(const char* p, Pos len, LineIndex line) const
{
    if (!m_wrap || len < kLongLine)
        return plainRowsOf(p, len);
    // A long line: keep its sampled row starts while we are at it.
    m_sampledLine = line;
    m_samples.assign(1, 0);
    return breakLine(m_doc.encoding(), p, len, m_wrapColumns, m_tabWidth, [this](Pos at, int row) {
        if (row % kSample == 0)
            m_samples.push_back(at);
        return true;
    });
}

int RowMap::computeRows(LineIndex line) const
{
    if (!m_wrap)
        return 1;
    Pos len = m_doc.lineLength(line);
    return rowsOf(len ? m_doc.linePointer(line) : nullptr, len, line);
}

void RowMap::rebuild()
{
    m_sampledLine = -1;
    m_rows.reset();
    const LineIndex lines = m_doc.lineCount();
    // One pass over the text in order: line starts come from the index, bytes
    // from one contiguous view. Without wrapping there is no view of the
    // text: every line is one row.
    const Pos length = m_doc.length();
    const char* text = m_wrap && length > 0 ? m_doc.rangePointer(0, length) : nullptr;
    // Each line's first row, in a block the rows adopt: 0, the first row of
    // every line after the first, then the total.
    Buffer<int> starts = allocateBuffer<int>(Pos(lines) + 1);
    // The lines of a large text are cut into parts laid out at once on the
    // machine's cores; each part counts its rows from 0, and the rows before
    // it are added once every part's count is known. Only reads: the text's
    // gap stands at the end from here on, and nothing moves the line index's
    // gap while the lines are counted.
    constexpr LineIndex kLinesPerThread = 100000;
    const int threads = text ? threadsFor(lines, kLinesPerThread) : 1;
    const int parts = threads > 1 ? threads * 4 : 1; // some lines wrap more: smaller parts even out
    auto firstLineOf = [&](int part) { return LineIndex(std::int64_t(lines) * part / parts); };
    std::vector<int> partRows(size_t(parts), 0);
    auto layOut = [&](std::int64_t part) {
        const LineIndex first = firstLineOf(int(part)), last = firstLineOf(int(part) + 1);
        int rows = 0;
        if (!text) {
            for (LineIndex line = first; line < last; ++line)
                starts[line] = rows++;
        } else {
            Pos start = first < lines ? m_doc.lineStart(first) : 0;
            for (LineIndex line = first; line < last; ++line) {
                const Pos next = line + 1 < lines ? m_doc.lineStart(line + 1) : length + 2;
                starts[line] = rows;
                rows += plainRowsOf(text + start, next - 2 - start);
                start = next;
            }
        }
        partRows[size_t(part)] = rows;
    };
    forEachPiece(parts, threads, layOut);
    std::vector<int> rowsBefore(size_t(parts) + 1, 0);
    for (int part = 0; part < parts; ++part)
        rowsBefore[size_t(part) + 1] = rowsBefore[size_t(part)] + partRows[size_t(part)];
    if (parts > 1) {
        forEachPiece(parts - 1, threads, [&](std::int64_t k) {
            const int part = int(k) + 1, add = rowsBefore[size_t(part)];
            for (LineIndex line = firstLineOf(part), last = firstLineOf(part + 1); line < last; ++line)
                starts[line] += add;
        });
    }
    starts[lines] = rowsBefore.back();
    m_rows.adoptStarts(std::move(starts), Pos(lines) + 1, Pos(lines) + 1);
}

LineIndex RowMap::lineOfRow(RowIndex row) const noexcept
{
    return static_cast<LineIndex>(m_rows.partitionFromPosition(row));
}

bool RowMap::isLastRowOfLine(RowIndex row) const noexcept
{
    LineIndex line = lineOfRow(row);
    return row >= firstRowOfLine(line) + rowsOfLine(line) - 1;
}

const std::vector<Pos>& RowMap::samplesFor(LineIndex line) const
{
    if (m_sampledLine != line)
        computeRows(line);
    return m_samples;
}

Pos RowMap::rowStartOffset(RowIndex row) const
{
    row = std::clamp(row, 0, std::max(rowCount() - 1, 0));
    LineIndex line = lineOfRow(row);
    int k = row - firstRowOfLine(line);
    if (k == 0)
        return 0;
    Pos len = m_doc.lineLength(line);
    const char* p = m_doc.linePointer(line);
    Pos from = 0;
    int fromRow = 0;
    if (len >= kLongLine) {
        const std::vector<Pos>& s = samplesFor(line);
        size_t idx = std::min<size_t>(static_cast<size_t>(k / kSample), s.size() - 1);
        from = s[idx];
        fromRow = static_cast<int>(idx) * kSample;
        if (fromRow == k)
            return from;
    }
    Pos found = len;
    breakLine(m_doc.encoding(), p + from, len - from, m_wrapColumns, m_tabWidth, [&](Pos at, int r) {
        if (fromRow + r == k) {
            found = from + at;
            return false;
        }
        return true;
    });
    return found;
}

Pos RowMap::rowEndOffset(RowIndex row) const
{
    if (isLastRowOfLine(row))
        return m_doc.lineLength(lineOfRow(row));
    return rowStartOffset(row + 1);
}

RowCol RowMap::toRowCol(LineOffset pos) const
{
    LineIndex line = std::clamp(pos.line, 0, m_doc.lineCount() - 1);
    RowIndex first = firstRowOfLine(line);
    int rows = rowsOfLine(line);
    if (rows <= 1)
        return {first, pos.offset};
    // Binary search over the line's rows; each probe is cheap for short lines
    // and uses the samples for long ones.
    int lo = 0, hi = rows - 1;
    while (lo < hi) {
        int mid = (lo + hi + 1) / 2;
        if (rowStartOffset(first + mid) <= pos.offset)
            lo = mid;
        else
            hi = mid - 1;
    }
    return {first + lo, pos.offset - rowStartOffset(first + lo)};
}

LineOffset RowMap::toLineOffset(RowCol rc) const
{
    RowIndex row = std::clamp(rc.row, 0, std::max(rowCount() - 1, 0));
    LineIndex line = lineOfRow(row);
    Pos start = rowStartOffset(row);
    Pos end = rowEndOffset(row);
    Pos col = std::clamp<Pos>(rc.col, 0, end - start);
    return {line, start + col};
}

void RowMap::documentChanged(const DocumentChange& change)
{
    m_sampledLine = -1;
    if (change.wholeText) {
        rebuild();
        return;
    }
    if (change.spotLines) {
        // A replace-all made in place: only the lines holding its spots changed.
        for (LineIndex l : *change.spotLines)
            m_rows.insertText(l, computeRows(l) - m_rows.lengthOf(l));
        return;
    }
    LineIndex line = change.firstLine;
    if (change.linesRemoved > 0)
        m_rows.removePartitions(line + 1, change.linesRemoved);
    for (int i = 1; i <= change.linesInserted; ++i)
        m_rows.insertPartition(line + i, m_rows.positionFromPartition(line + i));
    for (LineIndex l = line; l <= line + change.linesInserted; ++l) {
        int delta = computeRows(l) - m_rows.lengthOf(l);
        m_rows.insertText(l, delta);
    }
}

bool RowMap::checkInvariants() const
{
    if (m_rows.partitions() != m_doc.lineCount() || !m_rows.check())
        return false;
    for (LineIndex l = 0; l < m_doc.lineCount(); ++l)
        if (m_rows.lengthOf(l) != computeRows(l) || m_rows.lengthOf(l) < 1)
            return false;
    return true;
}

} // namespace tw
