/*
 * Checks RoundHalfEven, which rounds a double to an int64 with ties going to the even neighbour.
 * NaN, the infinities and values outside the int64 range must raise EInvalidOp. RoundHalfEvenF
 * returns a double, so it takes 1e300.
 */
#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(Math, RoundHalfEvenRoundsHalvesToTheEvenNeighbour)
{
    struct Case {
        double in;
        std::int64_t out;
    };
    // 1e15 + 0.5 is an exact tie that must go to the even 1e15. 4503599627370497 is 2^52 + 1, an
    // odd integer that must pass through unchanged. -2^63 is the lowest int64 and is exactly
    // representable.
    const Case cases[] = {
        { 0.5, 0 },
        { 1.5, 2 },
        { 2.5, 2 },
        { 3.5, 4 },
        { -0.5, 0 },
        { -1.5, -2 },
        { -2.5, -2 },
        { 2.4999999, 2 },
        { 2.5000001, 3 },
        { -2.5000001, -3 },
        { 1e15 + 0.5, 1000000000000000 },
        { 4503599627370497.0, 4503599627370497 },
        { -9223372036854775808.0, std::numeric_limits<std::int64_t>::min() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(RoundHalfEven(c.in), c.out);
    }
}

TEST(Math, RoundHalfEvenRaisesOutsideTheRange)
{
    // 9223372036854775808.0 is 2^63, one past the int64 maximum, so it raises although -2^63 above
    // did not.
    for (double v : { std::nan(""), double(INFINITY), -double(INFINITY), 9223372036854775808.0, -1e19 }) {
        SCOPED_TRACE(v);
        EXPECT_THROW(RoundHalfEven(v), EInvalidOp);
    }
    EXPECT_EQ(RoundHalfEvenF(1e300), 1e300);
}
