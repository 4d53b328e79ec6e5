#pragma once

#include "platform/rtl/Clock.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Types.h"

#include <QString>
#include <QStringView>

#include <cstdint>

using TDate = TDateTime;
using TTime = TDateTime;

// Time: milliseconds since midnight; Date: days since 1 January of year 1, plus 1.
struct TTimeStamp {
    std::int32_t Time = 0;
    std::int32_t Date = 0;
    friend bool operator==(const TTimeStamp&, const TTimeStamp&) = default;
};

constexpr std::int32_t DateDelta = 693594; // day number of 30 December 1899
constexpr std::int32_t MSecsPerDay = 86400000;
constexpr int SecsPerDay = 86400;

bool IsLeapYear(int Year);
int DaysInAMonth(int Year, int Month);

// Years 1 to 9999. The Encode functions raise EConvertError for impossible values.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);
// Combines a date and a time of day the way the platform does for days before 1899-12-30.
TDateTime CombineDateTime(TDateTime Date, TDateTime Time);

// Decoding goes through the time stamp, so a time that rounds to midnight moves to the next day.
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(
    TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec);
int DayOfWeek(TDateTime Value); // 1 Sunday to 7 Saturday

TTimeStamp DateTimeToTimeStamp(TDateTime Value);
// Raises EConvertError for a day number below 1 or negative milliseconds.
TDateTime TimeStampToDateTime(const TTimeStamp& Stamp);

// The time of day now (Now and Date are the clock's).
TDateTime Time();
// Minutes to add to local time to get GMT at this moment (the time-zone bias), from the clock.
int CurrentUtcBiasMinutes();

// Formatting with the platform's letters (see FormatSettings.h); "c" is the short date and, when the
// time is not midnight, the long time; quoted text is copied.
QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings);
QString FormatDateTime(const QString& Format, TDateTime Value); // invariant settings
QString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings);
QString DateToStr(TDateTime Value, const TFormatSettings& Settings);
QString TimeToStr(TDateTime Value, const TFormatSettings& Settings);

// The platform's readers. Dates: up to three numbers separated by DateSeparator in the order of
// ShortDateFormat (two numbers are day and month of this year); a year of one or two digits is placed
// by TwoDigitYearCenturyWindow. Times: hours, minutes, seconds and milliseconds separated by
// TimeSeparator (the last by DecimalSeparator) with an optional AM/PM marker. Date-times: a date,
// optionally followed by blanks and a time, or a time alone. Blanks around the numbers are skipped.
bool TryStrToDate(QStringView Text, TDateTime& Result, const TFormatSettings& Settings);
bool TryStrToTime(QStringView Text, TDateTime& Result, const TFormatSettings& Settings);
bool TryStrToDateTime(QStringView Text, TDateTime& Result, const TFormatSettings& Settings);
// As above, raising EConvertError with "'<text>' is not a valid date" (time, date and time).
TDateTime StrToDate(const QString& Text, const TFormatSettings& Settings);
TDateTime StrToTime(const QString& Text, const TFormatSettings& Settings);
TDateTime StrToDateTime(const QString& Text, const TFormatSettings& Settings);
