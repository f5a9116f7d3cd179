/*
 * Applies 20000 random edits to a partition index and to a vector of lengths, comparing the two at
 * intervals. Each edit draws its index and amount from the vector, so both sides must change
 * together. Expected starts are running sums of the lengths.
 */
#include "common/Partitioning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using namespace tw;

// The partition index against a plain array of lengths, under random edits.
TEST(Partitioning, RandomEditsKeepStartsInStepWithAPlainArray)
{
    std::mt19937 rng(7);
    Partitioning<std::int64_t> part;
    std::vector<std::int64_t> lengths{0}; // one empty partition
    for (int step = 0; step < 20000; ++step) {
        int n = static_cast<int>(lengths.size());
        int op = rng() % 4;
        if (op == 0 || op == 1) {
            int p = rng() % n;
            std::int64_t delta = static_cast<std::int64_t>(rng() % 9) - 3;
            // Deltas run from -3 to 5; a length of 2 limits -3 to -2, so no length goes negative.
            delta = std::max(delta, -lengths[p]);
            part.insertText(p, delta);
            lengths[p] += delta;
        } else if (op == 2) {
            // Split partition p at some point inside it.
            int p = rng() % n;
            std::int64_t cut = lengths[p] ? rng() % (lengths[p] + 1) : 0;
            part.insertPartition(p + 1, part.positionFromPartition(p) + cut);
            // Cutting 5 at 2 leaves 2 and 3; the tail needs the old length, so it goes in first.
            lengths.insert(lengths.begin() + p + 1, lengths[p] - cut);
            lengths[p] = cut;
        } else if (n > 1) {
            // Partition 0 is never picked, as the merge needs a predecessor.
            int p = 1 + rng() % (n - 1);
            part.removePartition(p);
            lengths[p - 1] += lengths[p];
            lengths.erase(lengths.begin() + p);
        }
        if (step % 997 == 0 || step == 19999) {
            ASSERT_EQ(part.partitions(), static_cast<std::int64_t>(lengths.size()));
            std::int64_t pos = 0;
            for (size_t i = 0; i < lengths.size(); ++i) {
                ASSERT_EQ(part.positionFromPartition(static_cast<std::int64_t>(i)), pos) << "step " << step;
                // An empty partition shares its start with what follows, so that position cannot
                // identify it.
                if (lengths[i] > 0) {
                    ASSERT_EQ(part.partitionFromPosition(pos), static_cast<std::int64_t>(i));
                }
                pos += lengths[i];
            }
            ASSERT_EQ(part.total(), pos);
        }
    }
}
