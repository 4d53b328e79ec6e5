/*
 * Tests TqzParallel::For with 4 workers over 1000 indices, counting each index with an atomic to
 * show every index runs exactly once. An exception thrown by the body reaches the caller. The
 * failing index never counts, so fewer than 100 complete. Threads gives 1 for both inputs shown.
 */
#include "foundation/qzParallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

TEST(TqzParallel, RunsEveryIndexOnceAndPassesTheFirstFailureOn)
{
    std::vector<std::atomic<int>> runs(1000);
    TqzParallel::For(runs.size(), 4, [&](std::size_t I) { ++runs[I]; });
    for (std::size_t i = 0; i < runs.size(); ++i)
        ASSERT_EQ(runs[i].load(), 1) << i;

    std::atomic<int> done { 0 };
    EXPECT_THROW(TqzParallel::For(100, 4,
                     [&](std::size_t I) {
                         if (I == 10)
                             throw std::runtime_error("failed");
                         ++done;
                     }),
        std::runtime_error);
    EXPECT_LT(done.load(), 100);

    EXPECT_EQ(TqzParallel::Threads(0, 100), 1u);
    EXPECT_EQ(TqzParallel::Threads(150, 100), 1u);
}
