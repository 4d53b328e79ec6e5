#pragma once

#include <chrono>
#include <thread>

// How long tests wait for what should happen. Such a wait bounds only how long a failing test takes,
// so it is long: a busy machine running the sanitizers' build stalls a step for seconds.

namespace qztest {

inline constexpr int LongWaitMs = 120000;
inline constexpr std::chrono::milliseconds LongWait { LongWaitMs };

// Polls Done until it holds or Limit has passed; gives whether it held.
template <typename F> bool WaitUntil(F&& Done, std::chrono::milliseconds Limit = LongWait)
{
    const auto until = std::chrono::steady_clock::now() + Limit;
    while (!Done()) {
        if (std::chrono::steady_clock::now() >= until)
            return Done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace qztest
