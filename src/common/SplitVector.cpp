#include "common/SplitVector.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace tw {

namespace {

// Every block starts with this, so that freeing and growing know how it was
// made without a table beside the blocks.
struct alignas(16) BlockHeader {
    std::size_t mapped; // length of the block's own mapping; 0 when from malloc
    std::size_t bytes;  // what the caller asked for
};

constexpr std::size_t kHeader = sizeof(BlockHeader);
// Below this, malloc's own pools are the quicker and the leaner.
constexpr std::size_t kMapFrom = std::size_t(4) << 20;

BlockHeader* headerOf(void* p) noexcept
{
    return reinterpret_cast<BlockHeader*>(static_cast<char*>(p) - kHeader);
}

std::size_t hugePageSize()
{
    static const std::size_t size = [] {
        std::size_t n = 0;
        if (FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "re")) {
            unsigned long long v = 0;
            if (std::fscanf(f, "%llu", &v) == 1)
                n = std::size_t(v);
            std::fclose(f);
        }
        return n;
    }();
    return size;
}

// Whether the system's free lists hold `count` blocks of huge-page size, so
// that faulting them in needs neither reclaim nor compaction.
bool hugePagesFree(std::size_t count)
{
    const std::size_t huge = hugePageSize();
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    if (huge == 0 || page == 0 || huge % page != 0)
        return false;
    int order = 0;
    while ((page << order) < huge)
        ++order;
    FILE* f = std::fopen("/proc/buddyinfo", "re");
    if (!f)
        return false;
    std::size_t free = 0;
    char line[512];
    while (free < count && std::fgets(line, sizeof line, f)) {
        // "Node 0, zone   Normal   n0 n1 ... n10": free blocks by order.
        const char* at = std::strstr(line, "zone");
        if (!at)
            continue;
        at += 4;
        while (*at == ' ')
            ++at;
        while (*at && *at != ' ')
            ++at; // the zone's name
        char* end = nullptr;
        for (int o = 0;; ++o) {
            const unsigned long long n = std::strtoull(at, &end, 10);
            if (end == at)
                break;
            at = end;
            if (o >= order)
                free += std::size_t(n) << (o - order);
        }
    }
    std::fclose(f);
    return free >= count;
}

std::size_t mappingFor(std::size_t bytes)
{
    const auto page = std::size_t(sysconf(_SC_PAGESIZE));
    return (bytes + kHeader + page - 1) / page * page;
}

void* mapBlock(std::size_t bytes)
{
    const std::size_t length = mappingFor(bytes);
    const std::size_t huge = hugePageSize();
    // Only a whole aligned huge page's span of the mapping gets one, so the
    // mapping starts on such a boundary. It ends at the page after the last
    // byte asked for: the tail short of a whole huge page takes plain pages,
    // and room asked for but never written stays unused memory.
    const bool wantHuge = huge != 0 && length >= huge && hugePagesFree(length / huge);
    const std::size_t reserved = wantHuge ? length + huge : length;
    void* m = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
        throw std::bad_alloc();
    char* start = static_cast<char*>(m);
    if (wantHuge) {
        const auto at = reinterpret_cast<std::uintptr_t>(m);
        start = reinterpret_cast<char*>((at + huge - 1) / huge * huge);
        if (start != m)
            ::munmap(m, std::size_t(start - static_cast<char*>(m)));
        const std::size_t tail = reserved - length - std::size_t(start - static_cast<char*>(m));
        if (tail != 0)
            ::munmap(start + length, tail);
        // Advice only: where it is refused, the block has plain pages.
        ::madvise(start, length, MADV_HUGEPAGE);
    }
    auto* h = reinterpret_cast<BlockHeader*>(start);
    h->mapped = length;
    h->bytes = bytes;
    return start + kHeader;
}

} // namespace

void* allocateBlock(std::size_t bytes)
{
    if (bytes >= kMapFrom)
        return mapBlock(bytes);
    void* m = std::malloc(bytes + kHeader);
    if (!m)
        throw std::bad_alloc();
    auto* h = static_cast<BlockHeader*>(m);
    h->mapped = 0;
    h->bytes = bytes;
    return static_cast<char*>(m) + kHeader;
}

void* growBlock(void* p, std::size_t bytes)
{
    BlockHeader* h = headerOf(p);
    if (h->mapped != 0) {
        const std::size_t length = mappingFor(bytes);
        if (length > h->mapped) {
            void* m = ::mremap(h, h->mapped, length, MREMAP_MAYMOVE);
            if (m == MAP_FAILED)
                throw std::bad_alloc();
            h = static_cast<BlockHeader*>(m);
            h->mapped = length;
        }
        h->bytes = bytes;
        return reinterpret_cast<char*>(h) + kHeader;
    }
    if (bytes >= kMapFrom) {
        void* grown = mapBlock(bytes);
        std::memcpy(grown, p, std::min(h->bytes, bytes));
        std::free(h);
        return grown;
    }
    void* m = std::realloc(h, bytes + kHeader);
    if (!m)
        throw std::bad_alloc();
    h = static_cast<BlockHeader*>(m);
    h->bytes = bytes;
    return static_cast<char*>(m) + kHeader;
}

void freeBlock(void* p) noexcept
{
    if (!p)
        return;
    BlockHeader* h = headerOf(p);
    if (h->mapped != 0)
        ::munmap(h, h->mapped);
    else
        std::free(h);
}

} // namespace tw
