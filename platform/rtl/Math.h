#pragma once

#include <cstdint>

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2): the one rounding
// of floating point to integer in the system. Raises EInvalidOp for NaN, infinity and values outside
// the signed 64-bit range.
std::int64_t RoundHalfEven(double Value);

// The same rounding to a double, without the range limit (NaN and infinity pass through).
double RoundHalfEvenF(double Value);
