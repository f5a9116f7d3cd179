#include "common/Parallel.h"

#include <sched.h>

namespace tw {

int coreCount() noexcept
{
    // The cores this process may run on (a container or taskset may allow
    // fewer than the machine has), counted once.
    static const int count = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0)
            return std::max(CPU_COUNT(&set), 1);
        return std::max(int(std::thread::hardware_concurrency()), 1);
    }();
    return count;
}

int threadsFor(std::int64_t amount, std::int64_t leastPerThread) noexcept
{
    return int(std::clamp<std::int64_t>(amount / leastPerThread, 1, coreCount()));
}

} // namespace tw
