/*
 * Tests serial day numbers, where whole days count from the epoch and the fraction is the time of
 * day. It also covers millisecond time stamps, formatting with the platform's letters,
 * locale-driven parsing and the two-digit year window. TFormatSettings values carry the
 * separators, formats, names and window that FormatDateTime and the parsers read, and they come
 * from Invariant, FromLocale or the environment through UserFormatSettings.
 */
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(DateUtils, EncodesAndDecodesAcrossTheCalendar)
{
    struct Case {
        int y, m, d;
        double serial;
        int dayOfWeek;
    };
    // Serial 0 is the epoch, 1 January 1900 is day 2, and 1 March 1900 is 61, so 1900 has no 29
    // February. Day of week runs from 1 for Sunday to 7 for Saturday.
    const Case cases[] = {
        { 1899, 12, 30, 0, 7 },
        { 1899, 12, 29, -1, 6 },
        { 1900, 1, 1, 2, 2 },
        { 1900, 3, 1, 61, 5 },
        { 2000, 2, 29, 36585, 3 },
        { 2017, 9, 10, 42988, 1 },
        { 1, 1, 1, -693593, 2 },
        { 9999, 12, 31, 2958465, 6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        int y = 0, m = 0, d = 0;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(DayOfWeek(c.serial), c.dayOfWeek);
    }
    // Invalid days, year 0 and hour 24 throw EConvertError rather than wrapping.
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateUtils, TimeStampsRoundMillisecondsAndCarryIntoTheNextDay)
{
    const TDateTime noon = EncodeDateTime(2017, 9, 10, 12, 0, 0, 0);
    // TTimeStamp holds milliseconds of the day, then a day count. Here 43200000 ms is 12 hours,
    // and 736582 − 42988 = 693594 is DateDelta, so day 1 is 1 January of year 1.
    EXPECT_EQ(DateTimeToTimeStamp(noon), (TTimeStamp { 43200000, 736582 }));
    EXPECT_EQ(DateTimeToTimeStamp(0), (TTimeStamp { 0, DateDelta }));
    // Before day 0 the fraction counts away from zero: -1.25 is 29 December 1899 at 06:00.
    EXPECT_EQ(DateTimeToTimeStamp(-1.25), (TTimeStamp { 21600000, DateDelta - 1 }));
    EXPECT_EQ(TimeStampToDateTime({ 21600000, DateDelta - 1 }), -1.25);
    // Just before midnight rounds to the next day, never to 24:00.
    const TTimeStamp late = DateTimeToTimeStamp(42988.0 + 0.9999999999);
    // About 8.6 microseconds short of midnight rounds to 86400000 ms, which carries into day
    // 736583 with time 0.
    EXPECT_EQ(late, (TTimeStamp { 0, 736583 }));
    int h = 0, n = 0, s = 0, ms = 0;
    // 999 ms survives the round trip without rounding up to the next second.
    DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
    EXPECT_EQ((std::vector<int> { h, n, s, ms }), (std::vector<int> { 23, 59, 59, 999 }));
    // NaN gives an all-zero stamp, and a huge value clamps the day count to INT32_MAX instead of
    // overflowing.
    EXPECT_EQ(DateTimeToTimeStamp(std::nan("")), (TTimeStamp { 0, 0 }));
    EXPECT_EQ(DateTimeToTimeStamp(1e300).Date, INT32_MAX);
    // Day 0 lies before day 1, and negative milliseconds are out of range; both throw.
    EXPECT_THROW(TimeStampToDateTime({ 0, 0 }), EConvertError);
    EXPECT_THROW(TimeStampToDateTime({ -1, 5 }), EConvertError);
}

TEST(DateUtils, FormatsWithThePlatformLetters)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    // '/' and ':' in a format are replaced by these separators, which is why "d/m/yy" prints
    // "3.9.17".
    fs.DateSeparator = u'.';
    fs.TimeSeparator = u':';
    const TDateTime t = EncodeDateTime(2017, 9, 3, 14, 5, 9, 7);
    struct Case {
        const char* format;
        const char* text;
    };
    // "mm" right after an hour means minutes. am/pm and AMPM switch to a 12-hour clock and copy
    // the case of the format. Quoted text is copied literally.
    const Case cases[] = {
        { "yyyymmddhhnnsszzz", "20170903140509007" },
        { "yyyy-mm-dd hh:nn:ss", "2017-09-03 14:05:09" },
        { "d/m/yy", "3.9.17" },
        { "hh:mm", "14:05" },
        { "h:nn am/pm", "2:05 pm" },
        { "hh AMPM", "02 PM" },
        { "ddd dddd mmm mmmm", "Sun Sunday Sep September" },
        { "\"day\" d 'of' m", "day 3 of 9" },
        { "z zzz", "7 007" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), t, fs), QString::fromUtf8(c.text));
    }
    // Short numbers are filled with zeros to their width.
    EXPECT_EQ(
        FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), EncodeDateTime(5, 1, 2, 0, 4, 5, 60), fs),
        QStringLiteral("0005-01-02 00:04:05.060"));
    // DateTimeToStr prints only the short date when the time is zero, and appends the time
    // otherwise.
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2017, 9, 3), fs), QStringLiteral("03.09.2017"));
    EXPECT_EQ(DateTimeToStr(t, fs), QStringLiteral("03.09.2017 14:05:09"));
}

TEST(DateUtils, ReadsDatesAndTimesInTheOrderOfTheSettings)
{
    TFormatSettings dmy = TFormatSettings::Invariant();
    dmy.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    dmy.DateSeparator = u'.';
    // Two-digit years resolve within a 70-year window around today.
    dmy.TwoDigitYearCenturyWindow = 70;
    TFormatSettings ymd = dmy;
    ymd.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    ymd.DateSeparator = u'-';
    TFormatSettings mdy = TFormatSettings::Invariant();

    struct Case {
        const char* text;
        const TFormatSettings* fs;
        bool ok;
        TDateTime expected;
    };
    const TDateTime sept10 = EncodeDate(2017, 9, 10);
    // Spaces around parts are skipped. The mdy settings take the invariant month-first order. PM
    // adds 12 hours, and a time alone gives just a fraction. Impossible days, trailing text, the
    // wrong order, empty text, hour 25 and 13 PM all fail.
    const Case cases[] = {
        { "10.09.2017", &dmy, true, sept10 },
        { " 10 . 9 . 2017 ", &dmy, true, sept10 },
        { "10.09.17", &dmy, true, sept10 },
        { "2017-09-10", &ymd, true, sept10 },
        { "09/10/2017", &mdy, true, sept10 },
        { "2017-09-10 12:00:00", &ymd, true, sept10 + 0.5 },
        { "10.09.2017 2:30 PM", &dmy, true, sept10 + EncodeTime(14, 30, 0, 0) },
        { "12:00", &dmy, true, 0.5 },
        { "31.02.2017", &dmy, false, 0 },
        { "10.09.2017x", &dmy, false, 0 },
        { "2017-09-10", &dmy, false, 0 },
        { "", &dmy, false, 0 },
        { "25:00", &dmy, false, 0 },
        { "13:00 PM", &dmy, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The value is checked only on success.
        TDateTime value = -1;
        EXPECT_EQ(TryStrToDateTime(QString::fromUtf8(c.text), value, *c.fs), c.ok);
        if (c.ok) {
            EXPECT_NEAR(value, c.expected, 1e-9);
        }
    }
    TDateTime t = 0;
    EXPECT_TRUE(TryStrToTime(u"12:30:15.250", t, dmy));
    EXPECT_NEAR(t, EncodeTime(12, 30, 15, 250), 1e-12);
    // A lone hour is not a time, and a date parser rejects any trailing time.
    EXPECT_FALSE(TryStrToTime(u"12", t, dmy));
    EXPECT_FALSE(TryStrToDate(u"10.09.2017 12:00", t, dmy));
    EXPECT_THROW(StrToDate(QStringLiteral("x"), dmy), EConvertError);
}

TEST(DateUtils, TwoDigitYearsFollowTheWindow)
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.ShortDateFormat = QStringLiteral("dd.mm.yy");
    fs.DateSeparator = u'.';
    fs.TwoDigitYearCenturyWindow = 70;
    int thisYear = 0, m = 0, d = 0;
    // The window is relative to the current year, so the expectations are derived from it.
    DecodeDate(Date(), thisYear, m, d);
    for (int yy : { 0, 17, 56, 70, 99 }) {
        SCOPED_TRACE(yy);
        TDateTime value = 0;
        ASSERT_TRUE(TryStrToDate(QStringLiteral("01.01.%1").arg(yy, 2, 10, QChar(u'0')), value, fs));
        int y = 0;
        DecodeDate(value, y, m, d);
        EXPECT_EQ(y % 100, yy);
        // For example, a window of 70 puts each two-digit year at most 70 years back and less than
        // 30 years ahead.
        EXPECT_GE(y, thisYear - 70);
        EXPECT_LT(y, thisYear + 30);
    }
}

TEST(FormatSettings, LocaleSettingsComeFromIcu)
{
    // A POSIX name with an encoding and a dashed BCP 47 name are both accepted, and ICU's minute
    // letters come out as "nn".
    const TFormatSettings de = TFormatSettings::FromLocale(QStringLiteral("de_DE.UTF-8"));
    EXPECT_EQ(de.DecimalSeparator, u',');
    EXPECT_EQ(de.ThousandSeparator, u'.');
    EXPECT_EQ(de.DateSeparator, u'.');
    EXPECT_EQ(de.ShortDateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(de.LongTimeFormat, QStringLiteral("hh:nn:ss"));
    // Name arrays are zero-based: index 2 is the third month, and day 0 is Sunday.
    EXPECT_EQ(de.LongMonthNames[2], QStringLiteral("März"));
    EXPECT_EQ(de.LongDayNames[0], QStringLiteral("Sonntag"));

    const TFormatSettings us = TFormatSettings::FromLocale(QStringLiteral("en-US"));
    EXPECT_EQ(us.DecimalSeparator, u'.');
    EXPECT_EQ(us.DateSeparator, u'/');
    EXPECT_EQ(us.ShortDateFormat, QStringLiteral("m/d/yyyy"));
    TDateTime value = 0;
    // The US order reads month first and takes PM.
    EXPECT_TRUE(TryStrToDateTime(u"9/10/2017 2:05:09 PM", value, us));
    EXPECT_EQ(FormatDateTime(us.LongTimeFormat, value, us), QStringLiteral("2:05:09 PM"));

    const TFormatSettings inv = TFormatSettings::Invariant();
    EXPECT_EQ(inv.DecimalSeparator, u'.');
    EXPECT_EQ(inv.LongMonthNames[11], QStringLiteral("December"));
}

TEST(FormatSettings, OddLocaleNamesFallBackToTheInvariantSettings)
{
    const TFormatSettings inv = TFormatSettings::Invariant();
    for (const char* name : { "o-nt", "o_NT", "aaaaaaaaaaaa", "123456789012", "x", "@@@", "de_DE@" }) {
        SCOPED_TRACE(name);
        const TFormatSettings fs = TFormatSettings::FromLocale(QString::fromLatin1(name));
        // Whatever ICU makes of the name, the settings stay usable for writing and reading dates.
        const TDateTime when = EncodeDate(2017, 9, 10) + EncodeTime(14, 5, 9, 0);
        const QString text = DateTimeToStr(when, fs);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(fs.ShortDateFormat.isEmpty());
        EXPECT_FALSE(fs.DecimalSeparator.isNull());
    }
    // This name yields exactly the invariant short date format.
    EXPECT_EQ(TFormatSettings::FromLocale(QStringLiteral("o_NT")).ShortDateFormat, inv.ShortDateFormat);

    // The same name through the environment.
    const QByteArray saved = qgetenv("LC_ALL");
    // Settings are reset after the variable is set and again after it is restored, so later tests
    // never see settings built from the odd name.
    qputenv("LC_ALL", "o_NT");
    ResetUserFormatSettings();
    EXPECT_FALSE(DateTimeToStr(EncodeDate(2017, 9, 10), UserFormatSettings()).isEmpty());
    if (saved.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", saved);
    ResetUserFormatSettings();
}
