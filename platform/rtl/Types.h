#pragma once

#include <cstdint>

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

using Cardinal = std::uint32_t;
using Int64 = std::int64_t;
