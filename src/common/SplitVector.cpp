#include "common/SplitVector.h"

#include <sys/mman.h>

namespace tw {

void* allocateBlock(std::size_t bytes)
{
    constexpr std::size_t kHugePage = 2u << 20;
    if (bytes >= 2 * kHugePage) {
        std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        if (void* p = std::aligned_alloc(kHugePage, rounded)) {
            madvise(p, rounded, MADV_HUGEPAGE);
            return p;
        }
    }
    if (void* p = std::malloc(bytes))
        return p;
    throw std::bad_alloc();
}

void adviseHugePages(void* p, std::size_t bytes) noexcept
{
    constexpr std::uintptr_t kHugePage = 2u << 20;
    auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace tw
