#pragma once

// A gap buffer: one allocation with a movable hole, so that a run of edits at
// one place costs the distance the hole moves, not the size of the contents.
//
// Where the gap stands is not part of the value: the elements and their order
// are. So rangePointer() is a const read even though it may move the gap (the
// gap's place is mutable state of the buffer's own, like a cache). What a
// caller must know instead: a pointer from rangePointer() stays valid only
// until the next call that may move the gap, another rangePointer() or any
// edit; take every such pointer after the reads that lead up to it.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

namespace tw {

// Gives back a block from allocateBlock() or growBlock().
void freeBlock(void* p) noexcept;

struct FreeDeleter {
    void operator()(void* p) const noexcept { freeBlock(p); }
};

template <typename T>
using Buffer = std::unique_ptr<T[], FreeDeleter>;

// Room for `n` elements, uninitialised. A block of several megabytes is a
// mapping of its own, in huge pages where the system has them free: a 100 MB
// text then takes fifty faults, not twenty-five thousand, which on a virtual
// machine that traps each one is most of the cost of reading a page. Where
// the system would have to compact memory to find huge pages (THP defrag
// "madvise" stalls the fault for that), the block takes plain pages, as any
// other.
void* allocateBlock(std::size_t bytes);

template <typename T>
Buffer<T> allocateBuffer(std::int64_t n)
{
    return Buffer<T>(
        static_cast<T*>(allocateBlock(static_cast<std::size_t>(std::max<std::int64_t>(n, 1)) * sizeof(T))));
}

// Makes a block from allocateBlock() room for `bytes`, keeping its contents
// up to the old size; on failure throws std::bad_alloc and leaves it as it
// was. A large block grows by remapping its pages, so the old and the new
// size are never held at once and no byte is copied: growing a 100 MB text
// costs no second 100 MB.
void* growBlock(void* p, std::size_t bytes);

template <typename T>
void growBuffer(Buffer<T>& data, std::int64_t n)
{
    void* grown = growBlock(data.get(), static_cast<std::size_t>(std::max<std::int64_t>(n, 1)) * sizeof(T));
    (void)data.release(); // growBlock took the old block
    data.reset(static_cast<T*>(grown));
}

template <typename T>
class SplitVector {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memmove");

public:
    using Index = std::int64_t;

    SplitVector() = default;
    SplitVector(const SplitVector&) = delete;
    SplitVector& operator=(const SplitVector&) = delete;
    SplitVector(SplitVector&&) noexcept = default;
    SplitVector& operator=(SplitVector&&) noexcept = default;

    Index size() const noexcept { return m_capacity - m_gapLength; }
    bool empty() const noexcept { return size() == 0; }
    Index capacity() const noexcept { return m_capacity; }

    T at(Index i) const noexcept
    {
        assert(i >= 0 && i < size());
        return i < m_gapStart ? m_data[i] : m_data[i + m_gapLength];
    }
    T& ref(Index i) noexcept
    {
        assert(i >= 0 && i < size());
        return i < m_gapStart ? m_data[i] : m_data[i + m_gapLength];
    }
    void set(Index i, T v) noexcept { ref(i) = v; }

    void clear() noexcept
    {
        m_data.reset();
        m_capacity = m_gapStart = m_gapLength = 0;
    }

    // Room for `n` elements in all, without moving the contents' order.
    void reserve(Index n)
    {
        if (n <= m_capacity)
            return;
        moveGapTo(size());
        if (m_data)
            growBuffer(m_data, n);
        else
            m_data = allocateBuffer<T>(n);
        m_gapLength += n - m_capacity;
        m_capacity = n;
    }

    void insert(Index pos, const T* values, Index count)
    {
        assert(pos >= 0 && pos <= size() && count >= 0);
        if (count == 0)
            return;
        ensureGap(count);
        moveGapTo(pos);
        std::memcpy(m_data.get() + m_gapStart, values, static_cast<size_t>(count) * sizeof(T));
        m_gapStart += count;
        m_gapLength -= count;
    }
    void insertValue(Index pos, Index count, T value)
    {
        assert(pos >= 0 && pos <= size() && count >= 0);
        if (count == 0)
            return;
        ensureGap(count);
        moveGapTo(pos);
        std::fill_n(m_data.get() + m_gapStart, count, value);
        m_gapStart += count;
        m_gapLength -= count;
    }
    void push_back(T v) { insert(size(), &v, 1); }

    void remove(Index pos, Index count)
    {
        assert(pos >= 0 && count >= 0 && pos + count <= size());
        if (count == 0)
            return;
        if (pos == 0 && count == size()) {
            // Keep the allocation: a select-all and retype should not reallocate.
            m_gapStart = 0;
            m_gapLength = m_capacity;
            return;
        }
        moveGapTo(pos);
        m_gapLength += count;
    }

    // Copies [pos, pos+count) out, across the gap if need be.
    void copyOut(Index pos, T* out, Index count) const noexcept
    {
        assert(pos >= 0 && count >= 0 && pos + count <= size());
        Index first = std::clamp<Index>(m_gapStart - pos, 0, count);
        if (first > 0)
            std::memcpy(out, m_data.get() + pos, static_cast<size_t>(first) * sizeof(T));
        if (count > first)
            std::memcpy(out + first, m_data.get() + pos + first + m_gapLength,
                        static_cast<size_t>(count - first) * sizeof(T));
    }

    // A pointer through which [pos, pos+count) can be read contiguously; moves
    // the gap out of the way when the range straddles it.
    const T* rangePointer(Index pos, Index count) const noexcept
    {
        assert(pos >= 0 && count >= 0 && pos + count <= size());
        if (pos < m_gapStart && pos + count > m_gapStart)
            moveGapTo(pos + count);
        return pos < m_gapStart ? m_data.get() + pos : m_data.get() + pos + m_gapLength;
    }

    // The two contiguous parts, before and after the gap.
    const T* part1() const noexcept { return m_data.get(); }
    Index part1Length() const noexcept { return m_gapStart; }
    const T* part2() const noexcept { return m_data.get() + m_gapStart + m_gapLength; }
    Index part2Length() const noexcept { return m_capacity - m_gapStart - m_gapLength; }

    // For a pass that rewrites many places at once, using the gap as its
    // working room: the gap is moved to `pos` with room for at least `room`
    // elements, and the block is handed out. The pass then says where the gap
    // stands and how long it is (setGap); the capacity stays.
    T* openGap(Index pos, Index room)
    {
        assert(pos >= 0 && pos <= size() && room >= 0);
        ensureGap(room);
        moveGapTo(pos);
        return m_data.get();
    }
    Index gapLength() const noexcept { return m_gapLength; }
    void setGap(Index start, Index length) noexcept
    {
        assert(start >= 0 && length >= 0 && start + length <= m_capacity);
        m_gapStart = start;
        m_gapLength = length;
    }

    // Takes over a filled array of `length` elements with `capacity` room in all.
    void adopt(Buffer<T> data, Index length, Index capacity) noexcept
    {
        m_data = std::move(data);
        m_capacity = capacity;
        m_gapStart = length;
        m_gapLength = capacity - length;
    }

    // Adds `delta` to every element in [start, end).
    void rangeAdd(Index start, Index end, T delta) noexcept
    {
        Index i = start;
        Index beforeGap = std::min(end, m_gapStart);
        for (; i < beforeGap; ++i)
            m_data[i] += delta;
        for (T *p = m_data.get() + i + m_gapLength, *stop = m_data.get() + end + m_gapLength; p < stop; ++p)
            *p += delta;
    }

private:
    void moveGapTo(Index pos) const noexcept
    {
        if (pos == m_gapStart)
            return;
        T* d = m_data.get();
        if (pos < m_gapStart)
            std::memmove(d + pos + m_gapLength, d + pos, static_cast<size_t>(m_gapStart - pos) * sizeof(T));
        else
            std::memmove(d + m_gapStart, d + m_gapStart + m_gapLength,
                         static_cast<size_t>(pos - m_gapStart) * sizeof(T));
        m_gapStart = pos;
    }

    void ensureGap(Index needed)
    {
        if (m_gapLength >= needed)
            return;
        // Grow by a share of the size so that appending stays amortised O(1).
        Index growth = std::max<Index>(needed - m_gapLength + 8, m_capacity / 6 + 16);
        reserve(m_capacity + growth);
    }

    Buffer<T> m_data; // a const buffer still moves its elements through this
    Index m_capacity = 0;
    mutable Index m_gapStart = 0;
    Index m_gapLength = 0;
};

} // namespace tw
