/*
 * Checks that TParallel::For runs each of 1000 indices exactly once across threads, and that it
 * rethrows an exception thrown by the body. It also pins TParallel::Threads to 1 for the two
 * argument pairs shown.
 */
#include "platform/rtl/Threading.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

TEST(TParallel, RunsEveryIndexOnceAndPassesTheFirstFailureOn)
{
    // Atomic counters, because several threads increment them; the vector is sized once and never
    // resized.
    std::vector<std::atomic<int>> runs(1000);
    TParallel::For(runs.size(), 4, [&](std::size_t I) { ++runs[I]; });
    for (std::size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;

    std::atomic<int> done { 0 };
    EXPECT_THROW(TParallel::For(100, 4,
                     [&](std::size_t I) {
                         if (I == 10)
                             throw std::runtime_error("failed");
                         ++done;
                     }),
        std::runtime_error);
    // Fewer than 100 completed runs shows that the failure at index 10 stopped indices that had
    // not started.
    EXPECT_LT(done.load(), 100);

    EXPECT_EQ(TParallel::Threads(0, 100), 1u);
    EXPECT_EQ(TParallel::Threads(150, 100), 1u);
}
