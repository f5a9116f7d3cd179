#pragma once

// A sequence of partitions over 0..total, stored as the start of each one
// (plus the end of the last) in a gap buffer. A length change inside one
// partition shifts every later start; instead of rewriting them at once, the
// shift is kept as one pending "step" that is applied as the edits move on,
// so typing in the middle of a million lines costs O(1) amortised and every
// lookup stays O(log n).

#include "common/SplitVector.h"

namespace tw {

template <typename T>
class Partitioning {
public:
    using Index = std::int64_t;

    Partitioning() { reset(); }

    // One empty partition.
    void reset()
    {
        m_body.clear();
        T zero = 0;
        m_body.push_back(zero);
        m_body.push_back(zero);
        m_stepPartition = 0;
        m_stepLength = 0;
    }

    void reserve(Index partitions) { m_body.reserve(partitions + 1); }

    Index partitions() const noexcept { return m_body.size() - 1; }

    T positionFromPartition(Index partition) const noexcept
    {
        assert(partition >= 0 && partition < m_body.size());
        T pos = m_body.at(partition);
        if (partition > m_stepPartition)
            pos += m_stepLength;
        return pos;
    }
    T total() const noexcept { return positionFromPartition(partitions()); }
    T lengthOf(Index partition) const noexcept
    {
        return positionFromPartition(partition + 1) - positionFromPartition(partition);
    }

    // The partition that holds `pos`; a position on a boundary belongs to the
    // partition it starts. Positions at or past the end give the last one.
    Index partitionFromPosition(T pos) const noexcept
    {
        Index last = partitions() - 1;
        if (pos <= 0 || last <= 0)
            return 0;
        if (pos >= positionFromPartition(last))
            return last;
        Index lo = 0, hi = last;
        while (lo < hi) {
            Index mid = (lo + hi + 1) / 2;
            if (positionFromPartition(mid) <= pos)
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }

    // The length of `partition` grows by `delta` (negative shrinks).
    void insertText(Index partition, T delta)
    {
        if (delta == 0)
            return;
        if (m_stepLength != 0) {
            if (partition >= m_stepPartition) {
                applyStep(partition);
                m_stepLength += delta;
            } else if (partition >= m_stepPartition - partitions() / 10) {
                // Close behind the step: take the few starts back out of it.
                backStep(partition);
                m_stepLength += delta;
            } else {
                applyStep(partitions());
                m_stepPartition = partition;
                m_stepLength = delta;
            }
        } else {
            m_stepPartition = partition;
            m_stepLength = delta;
        }
    }

    // Splits: a new partition starts at absolute `pos`, after partition `partition - 1`.
    void insertPartition(Index partition, T pos)
    {
        if (m_stepPartition >= partition)
            m_stepPartition++;
        else
            applyStep(partition - 1);
        // Stored values after the step partition exclude the pending step.
        T stored = partition > m_stepPartition ? pos - m_stepLength : pos;
        m_body.insert(partition, &stored, 1);
    }

    // Inserts `count` partitions at `partition` with the given absolute starts.
    void insertPartitions(Index partition, const T* starts, Index count)
    {
        for (Index i = 0; i < count; ++i)
            insertPartition(partition + i, starts[i]);
    }

    // Joins partition `partition` into the one before it.
    void removePartition(Index partition)
    {
        assert(partition > 0 && partition < partitions());
        if (partition > m_stepPartition)
            applyStep(partition);
        m_body.remove(partition, 1);
        if (partition <= m_stepPartition)
            m_stepPartition--;
    }
    void removePartitions(Index partition, Index count)
    {
        if (count <= 0)
            return;
        if (partition + count - 1 > m_stepPartition)
            applyStep(partition + count - 1);
        m_body.remove(partition, count);
        if (m_stepPartition >= partition + count)
            m_stepPartition -= count;
        else if (m_stepPartition >= partition)
            m_stepPartition = partition - 1;
    }

    // Fast bulk building: append a partition that starts at `pos` (>= the last start).
    void appendStart(T pos)
    {
        applyStep(partitions());
        T end = m_body.at(m_body.size() - 1);
        m_body.insert(m_body.size() - 1, &pos, 1);
        m_body.set(m_body.size() - 1, std::max(end, pos));
    }
    // Takes the starts built elsewhere: 0, the start of every partition after
    // the first in order, then the total; `count` of them in a block with
    // room for `capacity`.
    void adoptStarts(Buffer<T> starts, Index count, Index capacity) noexcept
    {
        m_body.adopt(std::move(starts), count, capacity);
        m_stepPartition = 0;
        m_stepLength = 0;
    }
    void setTotal(T total)
    {
        applyStep(partitions());
        m_body.set(m_body.size() - 1, total);
    }

    bool check() const
    {
        if (positionFromPartition(0) != 0)
            return false;
        for (Index i = 0; i < partitions(); ++i)
            if (positionFromPartition(i) > positionFromPartition(i + 1))
                return false;
        return true;
    }

private:
    void applyStep(Index partitionUpTo)
    {
        if (m_stepLength != 0)
            m_body.rangeAdd(m_stepPartition + 1, partitionUpTo + 1, m_stepLength);
        m_stepPartition = partitionUpTo;
        if (m_stepPartition >= partitions()) {
            m_stepPartition = partitions();
            m_stepLength = 0;
        }
    }
    void backStep(Index partitionDownTo)
    {
        if (m_stepLength != 0)
            m_body.rangeAdd(partitionDownTo + 1, m_stepPartition + 1, -m_stepLength);
        m_stepPartition = partitionDownTo;
    }

    SplitVector<T> m_body;
    Index m_stepPartition = 0;
    T m_stepLength = 0;
};

} // namespace tw
