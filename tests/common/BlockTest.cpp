#include "common/BlockVector.h"
#include "common/SplitVector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace tw {
namespace {

// A block grown past the size where it leaves malloc for a mapping of its
// own, and grown again as a mapping (remapped, maybe moved), keeps every
// byte; each step is freed as the kind of block it is.
TEST(Block, GrowingKeepsTheContentsWhateverTheBlockIsMadeOf)
{
    struct Step {
        std::int64_t from;
        std::int64_t to;
    };
    const std::vector<Step> steps = {
        {1000, 3000},         // malloc to malloc
        {3 << 20, 9 << 20},   // malloc to its own mapping
        {9 << 20, 40 << 20},  // mapping to a larger mapping
        {40 << 20, 41 << 20}, // within the mapping's last page run
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.to);
        Buffer<std::uint32_t> data = allocateBuffer<std::uint32_t>(step.from / 4);
        std::iota(data.get(), data.get() + step.from / 4, 7u);
        growBuffer(data, step.to / 4);
        // The new room is writable to its last element.
        data[step.to / 4 - 1] = 1;
        std::int64_t wrong = 0;
        for (std::int64_t i = 0; i < step.from / 4; ++i)
            wrong += data[i] != std::uint32_t(7 + i);
        EXPECT_EQ(wrong, 0);
    }
}

// Pushed one by one past the same boundary, a vector keeps every element,
// and a copy of it is equal and its own.
TEST(Block, AVectorPushedPastTheMappingSizeKeepsItsElements)
{
    struct Edit {
        std::int64_t at;
        std::int64_t length;
        bool operator==(const Edit&) const = default;
    };
    constexpr std::int64_t kCount = 600000; // 9.6 MB
    BlockVector<Edit> edits;
    for (std::int64_t i = 0; i < kCount; ++i)
        edits.push_back({i * 3, i % 7});
    ASSERT_EQ(edits.size(), std::size_t(kCount));
    std::int64_t wrong = 0;
    for (std::int64_t i = 0; i < kCount; ++i)
        wrong += !(edits[std::size_t(i)] == Edit{i * 3, i % 7});
    EXPECT_EQ(wrong, 0);

    BlockVector<Edit> copy = edits;
    EXPECT_TRUE(copy == edits);
    copy.back().length = 100;
    EXPECT_FALSE(copy == edits);
    EXPECT_EQ(edits.back().length, (kCount - 1) % 7);
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_TRUE(copy == BlockVector<Edit>());
}

} // namespace
} // namespace tw
