#pragma once

#include "platform/rtl/Types.h"

#include <cstdint>

// The source of the current time and the tick counter. The system clock is installed by default;
// tests install their own with TClockOverride.
class TClock {
public:
    virtual ~TClock() = default;
    // Local time as days since 1899-12-30.
    virtual TDateTime Now() const = 0;
    virtual TDateTime NowUTC() const = 0;
    // Milliseconds since an arbitrary start, never going backwards.
    virtual std::uint64_t TickCount64() const = 0;
};

class TSystemClock final : public TClock {
public:
    TDateTime Now() const override;
    TDateTime NowUTC() const override;
    std::uint64_t TickCount64() const override;
};

// A clock that stands still until told otherwise; Advance moves all three readings together.
class TFixedClock final : public TClock {
public:
    TFixedClock(TDateTime ANow, TDateTime AUtc, std::uint64_t ATicks)
        : FNow(ANow)
        , FUtc(AUtc)
        , FTicks(ATicks)
    {
    }
    TDateTime Now() const override { return FNow; }
    TDateTime NowUTC() const override { return FUtc; }
    std::uint64_t TickCount64() const override { return FTicks; }
    void SetNow(TDateTime Value) { FNow = Value; }
    void SetNowUTC(TDateTime Value) { FUtc = Value; }
    void SetTicks(std::uint64_t Value) { FTicks = Value; }
    void Advance(std::uint64_t Milliseconds)
    {
        FTicks += Milliseconds;
        FNow += double(Milliseconds) / 86400000.0;
        FUtc += double(Milliseconds) / 86400000.0;
    }

private:
    TDateTime FNow;
    TDateTime FUtc;
    std::uint64_t FTicks;
};

// Installs a clock for its lifetime and puts the previous one back.
class TClockOverride {
public:
    explicit TClockOverride(const TClock& Clock);
    ~TClockOverride();
    TClockOverride(const TClockOverride&) = delete;
    TClockOverride& operator=(const TClockOverride&) = delete;

private:
    const TClock* FPrevious;
};

const TClock& CurrentClock();

TDateTime Now();
TDateTime NowUTC();
TDateTime Date(); // today, local, without the time
std::uint64_t GetTickCount64();
Cardinal GetTickCount(); // wraps after about 49.7 days, as callers expect
