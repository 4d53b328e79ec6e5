#pragma once

#include <cstdint>

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

using Cardinal = std::uint32_t;
using Int64 = std::int64_t;

// An open file as the system hands it around; INVALID_HANDLE_VALUE when there is none.
using THandle = std::intptr_t;
inline constexpr THandle INVALID_HANDLE_VALUE = -1;
