#include "common/SplitVector.h"

#include <cstdlib>
#include <new>

namespace tw {

void* allocateBlock(std::size_t bytes)
{
    void* p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* growBlock(void* p, std::size_t bytes)
{
    void* grown = std::realloc(p, bytes);
    if (!grown)
        throw std::bad_alloc();
    return grown;
}

} // namespace tw
