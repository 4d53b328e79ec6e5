#include "foundation/qzParallel.h"

#include <QRunnable>
#include <QThreadPool>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The processors this process may run on, which a container or an affinity mask can make fewer
// than the machine has.
std::size_t Processors()
{
    static const std::size_t processors = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
            return std::size_t(CPU_COUNT(&set));
        return std::size_t(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return processors;
}

// Threads kept between calls: starting threads and their stacks for every call costs more than
// the work of a small one.
QThreadPool& Pool()
{
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(int(Processors()));
        threads->setExpiryTimeout(60000);
        return threads;
    }();
    return *pool;
}

} // namespace

std::size_t TqzParallel::Threads(std::size_t Units, std::size_t MinUnits)
{
    return std::clamp<std::size_t>(Units / std::max<std::size_t>(MinUnits, 1), 1, Processors());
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
    std::mutex lock;
    std::condition_variable finished;
    std::size_t pending = threads - 1;
    const auto run = [&] {
        try {
            for (std::size_t i = next++; i < Count && !failed.load(std::memory_order_relaxed); i = next++)
                Work(i);
        } catch (...) {
            const std::lock_guard<std::mutex> guard(lock);
            if (!failure)
                failure = std::current_exception();
            failed = true;
        }
    };
    const auto done = [&] {
        const std::lock_guard<std::mutex> guard(lock);
        if (--pending == 0)
            finished.notify_all();
    };
    std::vector<std::unique_ptr<QRunnable>> helpers;
    helpers.reserve(pending);
    for (std::size_t t = 1; t < threads; ++t) {
        helpers.emplace_back(QRunnable::create([&] {
            run();
            done();
        }));
        helpers.back()->setAutoDelete(false);
        Pool().start(helpers.back().get());
    }
    run();
    // Helpers that have not started find nothing left to do: they are taken back, so that a call
    // from a pool thread never waits for a place in the pool.
    for (const std::unique_ptr<QRunnable>& helper : helpers)
        if (Pool().tryTake(helper.get()))
            done();
    std::unique_lock<std::mutex> guard(lock);
    finished.wait(guard, [&] { return pending == 0; });
    if (failure)
        std::rethrow_exception(failure);
}
