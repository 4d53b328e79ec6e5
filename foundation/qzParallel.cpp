#include "foundation/qzParallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

std::size_t TqzParallel::Threads(std::size_t Units, std::size_t MinUnits)
{
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(Units / std::max<std::size_t>(MinUnits, 1), 1, processors);
}

void TqzParallel::For(std::size_t Count, std::size_t Threads, const std::function<void(std::size_t)>& Work)
{
    const std::size_t threads = std::min(Threads, Count);
    if (threads <= 1) {
        for (std::size_t i = 0; i < Count; ++i)
            Work(i);
        return;
    }
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> failed { false };
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto run = [&] {
        try {
            for (std::size_t i = next++; i < Count && !failed.load(std::memory_order_relaxed); i = next++)
                Work(i);
        } catch (...) {
            const std::lock_guard<std::mutex> guard(failureLock);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    try {
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(run);
    } catch (...) {
        // Fewer threads than asked for do the same work.
    }
    run();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}
