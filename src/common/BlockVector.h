/*
 * Keeps the elements in the first m_size places of a block with room for m_capacity, both counted
 * in elements, not bytes. Growth goes through reserve(), the one place that obtains or enlarges
 * the block: push_back() asks it for doubled room, resize() and copying for just the count they
 * need. Growing may move the block, so pointers, references and iterators taken earlier must not
 * be used afterwards.
 */
#pragma once

// A vector of plain elements held in one block from allocateBlock(). Grown
// past a few megabytes it is a mapping of its own, so a million elements
// take a few huge-page faults rather than thousands of small ones, and a
// doubling remaps the pages instead of copying them.

#include "common/SplitVector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace tw {

template <typename T>
class BlockVector {
    static_assert(std::is_trivially_copyable_v<T>, "elements are copied as bytes");

public:
    BlockVector() = default;
    BlockVector(std::initializer_list<T> items)
    {
        reserve(std::int64_t(items.size()));
        for (const T& item : items)
            push_back(item);
    }
    BlockVector(const BlockVector& other)
    {
        reserve(other.m_size);
        // An empty source may have no block at all, and memcpy must not be given a null pointer
        // even for zero bytes.
        if (other.m_size > 0)
            std::memcpy(m_data.get(), other.m_data.get(), std::size_t(other.m_size) * sizeof(T));
        m_size = other.m_size;
    }
    BlockVector& operator=(const BlockVector& other)
    {
        // The copy is finished before the old block is let go, so a failed allocation leaves this
        // vector as it was.
        if (this != &other)
            *this = BlockVector(other);
        return *this;
    }
    BlockVector(BlockVector&& other) noexcept
        : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    BlockVector& operator=(BlockVector&& other) noexcept
    {
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        return *this;
    }

    void push_back(const T& item)
    {
        // Doubling alone could never leave a capacity of zero, hence the minimum: the first push
        // makes room for 64, the 65th for 128.
        if (m_size == m_capacity)
            reserve(std::max<std::int64_t>(64, m_capacity * 2));
        m_data[m_size++] = item;
    }
    void reserve(std::int64_t n)
    {
        if (n <= m_capacity)
            return;
        if (m_data)
            growBuffer(m_data, n);
        else
            m_data = allocateBuffer<T>(n);
        m_capacity = n;
    }
    // New elements are zero.
    void resize(std::int64_t n)
    {
        reserve(n);
        // Shrinking keeps the block, and its old bytes are cleared on regrowth: going from 10 to 4
        // to 8 zeroes elements 4 to 7.
        if (n > m_size)
            std::memset(static_cast<void*>(m_data.get() + m_size), 0, std::size_t(n - m_size) * sizeof(T));
        m_size = n;
    }
    // Gives the block back.
    void clear() noexcept
    {
        m_data.reset();
        m_size = m_capacity = 0;
    }

    std::size_t size() const noexcept { return std::size_t(m_size); }
    bool empty() const noexcept { return m_size == 0; }
    T& operator[](std::size_t i) noexcept { return m_data[i]; }
    const T& operator[](std::size_t i) const noexcept { return m_data[i]; }
    T& back() noexcept { return m_data[m_size - 1]; }
    const T& back() const noexcept { return m_data[m_size - 1]; }
    T* data() noexcept { return m_data.get(); }
    const T* data() const noexcept { return m_data.get(); }
    T* begin() noexcept { return m_data.get(); }
    T* end() noexcept { return m_data.get() + m_size; }
    const T* begin() const noexcept { return m_data.get(); }
    const T* end() const noexcept { return m_data.get() + m_size; }

    friend bool operator==(const BlockVector& a, const BlockVector& b)
    {
        // Passing both ends makes vectors of different lengths unequal; capacity plays no part.
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    Buffer<T> m_data;
    std::int64_t m_size = 0;
    std::int64_t m_capacity = 0;
};

} // namespace tw
