/*
 * Supplies the readings behind Now, NowUTC, Date and the tick counters. Each free function reads
 * the clock pointer in gClock, which starts at the system clock and is swapped by TClockOverride
 * objects. The system clock builds local time by splitting std::chrono time into calendar fields,
 * counting days from 1970 and shifting by kUnixEpochDays.
 */
#include "platform/rtl/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as months 13 and 14 of the previous year so the leap day ends a
    // year. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097
    // + 135080 - 719468 gives 0.
    y -= m <= 2;
    // Rounds the era toward negative infinity so years before 0 still get a yoe in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::int64_t kUnixEpochDays = 25569; // 1970-01-01 as a day number

TDateTime FromTm(const std::tm& t, int ms)
{
    const std::int64_t days
        = DaysFromCivil(t.tm_year + 1900, unsigned(t.tm_mon + 1), unsigned(t.tm_mday)) + kUnixEpochDays;
    // Seconds become a fraction of the 86400-second day; 06:00:00.000 adds 0.25.
    const double secs = t.tm_hour * 3600.0 + t.tm_min * 60.0 + t.tm_sec + ms / 1000.0;
    return double(days) + secs / 86400.0;
}

const TSystemClock gSystemClock;
// Holds the clock every free function below reads. It is never null, since TClockOverride only
// installs the address of a reference.
std::atomic<const TClock*> gClock { &gSystemClock };

} // namespace

TDateTime TSystemClock::Now() const
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const int ms
        = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local {};
    localtime_r(&secs, &local);
    // The millisecond remainder is negative before 1970, so 1000 is added back.
    return FromTm(local, ms < 0 ? ms + 1000 : ms);
}

TDateTime TSystemClock::NowUTC() const
{
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // UTC needs no calendar split: half a day past the epoch gives 25569.5.
    return double(kUnixEpochDays) + double(ms) / 86400000.0;
}

std::uint64_t TSystemClock::TickCount64() const
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The monotonic clock ignores wall-clock changes, which keeps the counter from going
    // backwards.
    return std::uint64_t(ts.tv_sec) * 1000u + std::uint64_t(ts.tv_nsec) / 1000000u;
}

// Each override restores the pointer it saw, so nested overrides must be destroyed in reverse
// order of creation.
TClockOverride::TClockOverride(const TClock& Clock)
    : FPrevious(gClock.exchange(&Clock))
{
}

TClockOverride::~TClockOverride()
{
    gClock.store(FPrevious);
}

const TClock& CurrentClock()
{
    return *gClock.load();
}

TDateTime Now()
{
    return CurrentClock().Now();
}
TDateTime NowUTC()
{
    return CurrentClock().NowUTC();
}
TDateTime Date()
{
    return std::floor(CurrentClock().Now());
}
std::uint64_t GetTickCount64()
{
    return CurrentClock().TickCount64();
}
Cardinal GetTickCount()
{
    // Keeps only the low bits of the 64-bit count, which is where the wrap comes from.
    return static_cast<Cardinal>(CurrentClock().TickCount64());
}
