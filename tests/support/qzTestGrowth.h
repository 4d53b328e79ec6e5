#pragma once

// Measures for tests of growth. They time the CPU of the thread that does the work, which a busy
// machine does not stretch as it stretches wall time, and keep freed memory in the process while they
// measure: memory given back to the system comes back through page faults, which on some machines cost
// more than the work itself, and a run warmed by earlier tests would fault less than one that is not.

#include <QtGlobal>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <limits>

namespace qztest {

// The CPU time the calling thread has spent, in nanoseconds.
inline qint64 ThreadCpuNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// While it lives, blocks that are freed stay with the process, large ones too, so that work repeated
// runs in memory that is already there. The sanitizers' allocators ignore it.
class TKeptMemory {
public:
    TKeptMemory()
    {
        ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    }
    ~TKeptMemory()
    {
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
    TKeptMemory(const TKeptMemory&) = delete;
    TKeptMemory& operator=(const TKeptMemory&) = delete;
};

// The least CPU time of the calling thread over Rounds runs of Work, at least 1 ns.
template <typename TWork> qint64 LeastThreadCpuNs(int Rounds, TWork&& Work)
{
    qint64 least = std::numeric_limits<qint64>::max();
    for (int round = 0; round < Rounds; ++round) {
        const qint64 start = ThreadCpuNs();
        Work();
        least = std::min(least, ThreadCpuNs() - start);
    }
    return std::max<qint64>(least, 1);
}

} // namespace qztest
