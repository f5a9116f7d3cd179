#pragma once

// Work over a large text spread on the machine's cores: a 100 MB page is
// read, checked, indexed and laid out in the time one core takes for a
// fraction of it. The calling thread takes a share of the work itself, and
// where no further thread can be had it does all of it, so the work gets
// done either way, only slower.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tw {

// The threads worth running at once for work that keeps a core busy: one
// for each core the program may use, the calling thread among them.
int coreCount() noexcept;

// The threads to share `amount` of work so that each takes at least
// `leastPerThread` (above 0): 1 for a small amount, coreCount() for a large one.
int threadsFor(std::int64_t amount, std::int64_t leastPerThread) noexcept;

// Runs work(piece) for every piece in [0, pieces), on at most `threads`
// threads (the calling one among them), each taking the next piece not yet
// taken. Returns when every piece is done. The first exception a piece
// throws is thrown here once all threads have ended; the pieces not yet
// started then are skipped.
template <typename Work>
void forEachPiece(std::int64_t pieces, int threads, Work&& work)
{
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto run = [&] {
        for (std::int64_t piece; !failed.load(std::memory_order_relaxed)
             && (piece = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
            try {
                work(piece);
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> others;
    const std::int64_t wanted = std::min<std::int64_t>(threads, pieces) - 1;
    try {
        others.reserve(size_t(std::max<std::int64_t>(wanted, 0)));
        for (std::int64_t k = 0; k < wanted; ++k)
            others.emplace_back(run);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share it.
    } catch (const std::bad_alloc&) {
    }
    run();
    for (std::thread& t : others)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tw
