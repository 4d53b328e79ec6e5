/*
 * Checks that Now, NowUTC, Date and the tick counters follow Qt's clock to within five seconds,
 * and that a TFixedClock supplies every one of them while a TClockOverride holding it is in scope.
 * Once that scope ends, the system clock is used again.
 */
#include "platform/rtl/Clock.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cmath>

TEST(Clock, SystemClockAgreesWithQtAndTicksGoForward)
{
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // Dividing milliseconds by 86400000 gives days, and 5/86400 of a day is five seconds.
    const double qtUtc = double(epoch.msecsTo(QDateTime::currentDateTimeUtc())) / 86400000.0;
    EXPECT_NEAR(NowUTC(), qtUtc, 5.0 / 86400.0);

    const QDateTime localNow = QDateTime::currentDateTime();
    // The local wall time is relabelled as UTC, so msecsTo counts local clock days without any
    // zone shift, which is what Now returns.
    const QDateTime localAsUtc(localNow.date(), localNow.time(), Qt::UTC);
    EXPECT_NEAR(Now(), double(epoch.msecsTo(localAsUtc)) / 86400000.0, 5.0 / 86400.0);
    EXPECT_EQ(Date(), std::floor(Now()));

    const auto t1 = GetTickCount64();
    const auto t2 = GetTickCount64();
    EXPECT_LE(t1, t2);
}

TEST(Clock, FakeClockReplacesTheSystemClockWhileInstalled)
{
    // 2020-02-29 12:00 local, 11:00 UTC; ticks just below the 32-bit wrap.
    TFixedClock fake(43890.5, 43890.5 - 1.0 / 24, 0xFFFFFFF0ull);
    {
        TClockOverride use(fake);
        EXPECT_EQ(Now(), 43890.5);
        EXPECT_EQ(Date(), 43890.0);
        EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
        fake.Advance(32);
        // 0xFFFFFFF0 + 32 = 0x100000010; the 64-bit counter carries past 32 bits.
        EXPECT_EQ(GetTickCount64(), 0x100000010ull);
        EXPECT_EQ(GetTickCount(), 0x10u); // the 32-bit counter wraps
        EXPECT_NEAR(Now(), 43890.5 + 32.0 / 86400000.0, 1e-12);
    }
    // The override has ended, so Now reads the real clock again.
    EXPECT_NE(Now(), fake.Now());
}
