#pragma once

// Measures for tests of growth. They time the CPU of the thread that does the work, which a busy
// machine does not stretch as it stretches wall time, and let the work run in memory that is already
// there: memory taken from the system comes in through page faults, which on some machines cost more
// than the work itself, and a run warmed by earlier tests would fault less than one that is not.

#include <QtGlobal>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace qztest {

// Whether the sanitizers' allocator and checks run: they fault in every large block they hand out and
// cost more per byte on large data than on small, so that only coarse growth shows through them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool Sanitized = true;
#else
inline constexpr bool Sanitized = false;
#endif

// The CPU time the calling thread has spent, in nanoseconds.
inline qint64 ThreadCpuNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// While it lives, the heap holds Bytes (at most 48 MiB) that are faulted in and free, so that work of that
// much memory runs in memory that is there whatever ran before. It changes no setting of the allocator: it
// takes blocks of 64 KiB, which glibc takes from the heap (its mmap threshold starts at 128 KiB and only
// grows), and keeps the highest of them until it ends, so that the others, freed below it, stay in the heap.
// A larger block of the work is mapped afresh while glibc maps blocks of its size, until the work frees one
// and glibc raises its threshold by its own rule, as in any program: time the least of several rounds.
// When it ends, the heap's free memory goes back to the system. The sanitizers' allocators keep their own
// rules.
class TWarmHeap {
public:
    static constexpr qsizetype MaxBytes = 48 * 1024 * 1024;

    explicit TWarmHeap(qsizetype Bytes = MaxBytes)
    {
        // The list is taken first, so that nothing of it lies among the blocks and keeps them from the top of
        // the heap when they are freed.
        std::vector<char*> blocks;
        blocks.reserve(std::size_t((std::min(Bytes, MaxBytes) + Block - 1) / Block));
        for (qsizetype taken = 0; taken < std::min(Bytes, MaxBytes); taken += Block) {
            char* block = static_cast<char*>(std::malloc(Block));
            // Through a volatile pointer: the compiler would take a block written and freed for none.
            volatile char* page = block;
            for (qsizetype at = 0; at < Block; at += 4096)
                page[at] = 1;
            blocks.push_back(block);
        }
        if (blocks.empty())
            return;
        const auto highest = std::max_element(blocks.begin(), blocks.end(), std::less<char*>());
        FPin = *highest;
        blocks.erase(highest);
        for (char* block : blocks)
            std::free(block);
    }
    ~TWarmHeap()
    {
        std::free(FPin);
        ::malloc_trim(0);
    }
    TWarmHeap(const TWarmHeap&) = delete;
    TWarmHeap& operator=(const TWarmHeap&) = delete;

private:
    static constexpr qsizetype Block = 64 * 1024;
    char* FPin = nullptr;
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

// The least of Turns measures of each of several sizes, taken in turn so that a load coming and going weighs
// on all alike; each measure returns the CPU time it counts.
template <typename... TMeasures>
std::array<qint64, sizeof...(TMeasures)> LeastOfEachInTurns(int Turns, TMeasures&&... Measures)
{
    std::array<qint64, sizeof...(TMeasures)> least;
    least.fill(std::numeric_limits<qint64>::max());
    for (int turn = 0; turn < Turns; ++turn) {
        std::size_t measure = 0;
        ((least[measure] = std::min(least[measure], Measures()), ++measure), ...);
    }
    for (qint64& ns : least)
        ns = std::max<qint64>(ns, 1);
    return least;
}

// The least of Turns measures of each of two sizes, taken in turn.
template <typename TSmall, typename TLarge>
std::pair<qint64, qint64> LeastInTurns(int Turns, TSmall&& Small, TLarge&& Large)
{
    const auto least = LeastOfEachInTurns(Turns, std::forward<TSmall>(Small), std::forward<TLarge>(Large));
    return { least[0], least[1] };
}

} // namespace qztest
