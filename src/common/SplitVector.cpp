#include "common/SplitVector.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace tw {

namespace {

constexpr std::size_t kHugePage = 2u << 20;

// Huge pages for the whole of a large block, its pages rounded outwards. A
// block that big is a mapping of its own, and advice on only part of it
// would split the mapping in two, which mremap (growBlock()) then refuses.
void adviseWholeBlock(void* p, std::size_t bytes) noexcept
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

void* allocateBlock(std::size_t bytes)
{
    void* p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    // A plain malloc rather than aligned_alloc: glibc grows only an unaligned
    // large block by remapping it (growBlock()).
    if (bytes >= 2 * kHugePage)
        adviseWholeBlock(p, bytes);
    return p;
}

void* growBlock(void* p, std::size_t bytes)
{
    void* grown = std::realloc(p, bytes);
    if (!grown)
        throw std::bad_alloc();
    if (bytes >= 2 * kHugePage)
        adviseWholeBlock(grown, bytes);
    return grown;
}

void adviseHugePages(void* p, std::size_t bytes) noexcept
{
    constexpr std::uintptr_t kHuge = kHugePage;
    auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace tw
