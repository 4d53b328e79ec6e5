/*
 * Half-even rounding: RoundHalfEvenF rounds a double, and RoundHalfEven adds the check that the
 * result fits a signed 64-bit integer.
 */
#include "platform/rtl/Math.h"

#include "platform/rtl/SysUtils.h"

#include <cmath>

double RoundHalfEvenF(double Value)
{
    if (!std::isfinite(Value))
        return Value;
    const double floor = std::floor(Value);
    const double diff = Value - floor;
    if (diff > 0.5)
        return floor + 1.0;
    if (diff < 0.5)
        return floor;
    // An exact half picks the even neighbour: -2.5 has floor -3, fmod gives -1, so the result is
    // -2.
    return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}

std::int64_t RoundHalfEven(double Value)
{
    const double r = RoundHalfEvenF(Value);
    // 2^63 is the first double past the range; -2^63 itself still fits.
    if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return static_cast<std::int64_t>(r);
}
