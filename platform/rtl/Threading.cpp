#include "platform/rtl/Threading.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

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

class TWorkers;
TWorkers& Workers();

// Threads kept for the life of the process: starting threads and their stacks for every call
// costs more than the work of a small one. They wait for tasks in one queue.
class TWorkers {
public:
    // A child made by fork has none of the threads: it starts afresh, with the lock that the
    // fork held for it and without the tasks of the parent's calls.
    TWorkers()
    {
        pthread_atfork([] { Workers().FLock.lock(); }, [] { Workers().FLock.unlock(); },
            [] {
                TWorkers& workers = Workers();
                workers.FTasks.clear();
                workers.FThreads = 0;
                workers.FIdle = 0;
                workers.FLock.unlock();
            });
    }

    void Post(std::function<void()> Task)
    {
        {
            const std::lock_guard<std::mutex> guard(FLock);
            FTasks.push_back(std::move(Task));
            if (FThreads + 1 < Processors() && FTasks.size() > FIdle)
                try {
                    std::thread([this] { Serve(); }).detach();
                    ++FThreads;
                } catch (...) {
                    // The caller does the work itself when no thread can be started.
                }
        }
        FWake.notify_one();
    }

private:
    void Serve()
    {
        std::unique_lock<std::mutex> guard(FLock);
        for (;;) {
            ++FIdle;
            FWake.wait(guard, [&] { return !FTasks.empty(); });
            --FIdle;
            std::function<void()> task = std::move(FTasks.front());
            FTasks.pop_front();
            guard.unlock();
            task();
            guard.lock();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FTasks;
    std::size_t FThreads = 0;
    std::size_t FIdle = 0;
};

TWorkers& Workers()
{
    // Never destroyed: its threads may still wait on it while the process ends.
    static TWorkers* const workers = new TWorkers;
    return *workers;
}

// One call of For, shared with the tasks that help it. A task that begins after the caller has
// finished the work finds it closed and leaves, so the caller waits only for tasks that began.
struct TShare {
    const std::function<void(std::size_t)>* Work = nullptr;
    std::size_t Count = 0;
    std::atomic<std::size_t> Next { 0 };
    std::atomic<bool> Failed { false };
    std::mutex Lock;
    std::condition_variable Done;
    std::exception_ptr Failure;
    bool Closed = false;
    std::size_t Running = 0;

    void Run()
    {
        try {
            for (std::size_t i = Next++; i < Count && !Failed.load(std::memory_order_relaxed); i = Next++)
                (*Work)(i);
        } catch (...) {
            const std::lock_guard<std::mutex> guard(Lock);
            if (!Failure)
                Failure = std::current_exception();
            Failed = true;
        }
    }

    void Help()
    {
        {
            const std::lock_guard<std::mutex> guard(Lock);
            if (Closed)
                return;
            ++Running;
        }
        Run();
        const std::lock_guard<std::mutex> guard(Lock);
        if (--Running == 0)
            Done.notify_all();
    }
};

} // namespace

std::size_t TParallel::Threads(std::size_t Units, std::size_t MinUnits)
{
    return std::clamp<std::size_t>(Units / std::max<std::size_t>(MinUnits, 1), 1, Processors());
}

void TParallel::For(std::size_t Count, std::size_t Threads, const std::function<void(std::size_t)>& Work)
{
    const std::size_t threads = std::min({ Threads, Count, Processors() });
    if (threads <= 1) {
        for (std::size_t i = 0; i < Count; ++i)
            Work(i);
        return;
    }
    const auto share = std::make_shared<TShare>();
    share->Work = &Work;
    share->Count = Count;
    for (std::size_t t = 1; t < threads; ++t)
        Workers().Post([share] { share->Help(); });
    share->Run();
    std::unique_lock<std::mutex> guard(share->Lock);
    share->Closed = true;
    share->Done.wait(guard, [&] { return share->Running == 0; });
    if (share->Failure)
        std::rethrow_exception(share->Failure);
}
