/*
 * Converts between calendar fields, day-fraction TDateTime values and TTimeStamp pairs, and
 * formats and reads them as text under a TFormatSettings. Encoding counts days from 1 January of
 * year 1 and shifts them by DateDelta. Every decoder goes through DateTimeToTimeStamp, so rounding
 * and out-of-range handling happen in one place. FormatDateTime decodes once into DateParts and
 * hands them to the recursive AppendFormat, which expands the format letters. The readers run
 * ScanDate and ScanTime over a Scanner and succeed only when the whole text is used.
 */
#include "DateUtils.h"

#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Math.h"

#include <cmath>
#include <cstdint>

namespace {

// Days per month, with common years in row 0 and leap years in row 1, so the bool from IsLeapYear
// picks the row.
constexpr int MonthDays[2][12] = { { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 },
    { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 } };

// Day number (1 January of year 1 is day 1) of a valid date.
std::int32_t DayNumber(int year, int month, int day)
{
    const bool leap = IsLeapYear(year);
    std::int32_t days = day;
    for (int m = 1; m < month; ++m)
        days += MonthDays[leap][m - 1];
    // The return adds the days of all earlier years: 365 each plus one per Gregorian leap year.
    // For 1 January 1900, y is 1899 and the result is 1 + 693135 + 474 - 18 + 4 = 693596, two more
    // than DateDelta.
    const int y = year - 1;
    return days + y * 365 + y / 4 - y / 100 + y / 400;
}

void DayNumberToDate(std::int32_t dayNumber, int& year, int& month, int& day)
{
    // Days since 1 January of year 1 (0-based), split into 400-, 100-, 4- and 1-year periods.
    std::int32_t d = dayNumber - 1;
    // Trace for day number 693594: d = 693593 gives 4 cycles (y = 1601, d = 109205), 2 centuries
    // (y = 1801, d = 36157), 24 four-year groups (y = 1897, d = 1093) and 2 years (y = 1899, d =
    // 363). The month loop then leaves 29, so the result is 30 December 1899.
    int y = 1;
    y += 400 * (d / 146097);
    d %= 146097;
    // A century has 36524 days, but the last day of a 146097-day cycle (d = 146096) gives 4;
    // clamping to 3 keeps that leap day in the fourth century.
    int c = d / 36524;
    if (c == 4)
        c = 3;
    y += 100 * c;
    d -= c * 36524;
    y += 4 * (d / 1461);
    d %= 1461;
    int i = d / 365;
    // Likewise the last day of a 1461-day group (d = 1460) gives 4; clamping to 3 keeps it as the
    // leap day of the fourth year.
    if (i == 4)
        i = 3;
    y += i;
    d -= i * 365;
    const bool leap = IsLeapYear(y);
    int m = 1;
    // d is the 0-based day of the year; whole months are taken off until d is smaller than the
    // current month's length, so day is d + 1.
    while (d >= MonthDays[leap][m - 1]) {
        d -= MonthDays[leap][m - 1];
        ++m;
    }
    year = y;
    month = m;
    day = d + 1;
}

} // namespace

bool IsLeapYear(int Year)
{
    // Every fourth year is a leap year, except century years not divisible by 400: 1900 is not a
    // leap year, 1600 is.
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int DaysInAMonth(int Year, int Month)
{
    // Returns 0 for a month outside 1..12 instead of indexing outside the table.
    if (Month < 1 || Month > 12)
        return 0;
    return MonthDays[IsLeapYear(Year)][Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result)
{
    // DaysInAMonth is reached only after Month is known to be in 1..12.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInAMonth(Year, Month))
        return false;
    // Days since 30 December 1899: that date encodes as 0.0 and 1 January 1900 as 2.0.
    Result = double(DayNumber(Year, Month, Day) - DateDelta);
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result)
{
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    // A fraction of a day: 12:00 gives 43200000 / 86400000 = 0.5. The largest input, 23:59:59.999,
    // is 86399999 ms and fits an int.
    Result = double(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / double(MSecsPerDay);
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(Year, Month, Day, result))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return result;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, result))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return result;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec)
{
    // Either part raises EConvertError when it is invalid, so a bad time fails even with a good
    // date.
    return CombineDateTime(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

TDateTime CombineDateTime(TDateTime Date, TDateTime Time)
{
    // Before day 0 the time of day counts away from zero: -1.25 is 29 December 1899, 06:00.
    return Date < 0 ? Date - Time : Date + Time;
}

TTimeStamp DateTimeToTimeStamp(TDateTime Value)
{
    // The zero stamp has Date 0, which DecodeDate reports as all zeros.
    if (!std::isfinite(Value))
        return TTimeStamp {}; // no day: converting it back raises
    double day = std::trunc(Value);
    // The fraction is taken without its sign, because before day 0 the time counts away from zero.
    // It is rounded half to even to whole milliseconds.
    double ms = RoundHalfEvenF(std::fabs(Value - day) * double(MSecsPerDay));
    // A fraction that rounds up to a full day carries one day away from zero: 2.9999999999 gives
    // day 2 and 86400000 ms, stored as day 3 at 0 ms. For -1.25, day is -1 with 21600000 ms,
    // giving day number 693593.
    if (ms >= double(MSecsPerDay)) {
        ms -= double(MSecsPerDay);
        day += Value < 0 ? -1.0 : 1.0;
    }
    TTimeStamp stamp;
    stamp.Time = std::int32_t(ms);
    // Day numbers outside the int32 range are clamped, because converting an out-of-range double
    // to an integer is undefined.
    const double dayNumber = day + double(DateDelta);
    stamp.Date = dayNumber < double(INT32_MIN) ? INT32_MIN
        : dayNumber > double(INT32_MAX)        ? INT32_MAX
                                               : std::int32_t(dayNumber);
    return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& Stamp)
{
    // Date below 1 covers the zero stamp of non-finite values and stamps clamped from far-negative
    // values.
    if (Stamp.Date < 1 || Stamp.Time < 0)
        throw EConvertError(
            QStringLiteral("'%1.%2' is not a valid timestamp").arg(Stamp.Date).arg(Stamp.Time));
    // Going back through CombineDateTime restores the away-from-zero form: day number 693593 with
    // 21600000 ms gives -1 - 0.25 = -1.25.
    return CombineDateTime(double(Stamp.Date - DateDelta), double(Stamp.Time) / double(MSecsPerDay));
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day)
{
    const TTimeStamp stamp = DateTimeToTimeStamp(Value);
    // Non-finite values and days before year 1 are reported as all zeros; FormatDateTime uses
    // month 0 to spot this.
    if (stamp.Date < 1) {
        Year = Month = Day = 0;
        return;
    }
    DayNumberToDate(stamp.Date, Year, Month, Day);
}

void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec)
{
    // After the carry in DateDelta's stamp the milliseconds lie in 0..86399999, so Hour is 0..23.
    // For example, 0.75 gives 64800000 ms, which is 18:00:00.000. A non-finite value reads as
    // midnight.
    const std::int32_t ms = DateTimeToTimeStamp(Value).Time;
    Hour = ms / 3600000;
    Min = ms / 60000 % 60;
    Sec = ms / 1000 % 60;
    MSec = ms % 1000;
}

void DecodeDateTime(
    TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec)
{
    DecodeDate(Value, Year, Month, Day);
    DecodeTime(Value, Hour, Min, Sec, MSec);
}

int DayOfWeek(TDateTime Value)
{
    const std::int32_t d = DateTimeToTimeStamp(Value).Date;
    // Day 1 (1 January of year 1) was a Monday.
    return int(((d % 7) + 7) % 7) + 1;
}

TDateTime Time()
{
    const TDateTime now = Now();
    // trunc removes the whole days and leaves the fraction, the time of day.
    return now - std::trunc(now);
}

int CurrentUtcBiasMinutes()
{
    const TClock& clock = CurrentClock();
    // The difference is in days; multiplying by 1440 gives minutes. A clock two hours ahead of UTC
    // gives -2/24 days, which is -120.
    return int(RoundHalfEven((clock.NowUTC() - clock.Now()) * 1440.0));
}

// ---------------------------------------------------------------------------------------------------
// Formatting

namespace {

QString Pad(int value, int width)
{
    // Negative values, and widths beyond the 10-slot buffer, go through QString::arg with zero
    // fill; all other cases are built by hand.
    if (value < 0 || width > 10)
        return QStringLiteral("%1").arg(value, width, 10, QChar(u'0'));
    // Digits from the right, then zeros up to the width.
    char16_t digits[10];
    int n = 0;
    // Pad(7, 2) writes 7 and then one zero to the left, giving "07". Pad(123, 2) gives "123"
    // because values are never cut. The buffer holds the 10 digits of INT_MAX.
    do {
        digits[9 - n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < width)
        digits[9 - n++] = u'0';
    return QString(reinterpret_cast<const QChar*>(digits + 10 - n), n);
}

struct DateParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0, dayOfWeek = 1;
};

bool StartsWithCI(const QString& s, qsizetype pos, QStringView what)
{
    // mid stops at the end of s, so a shorter remainder fails to match instead of reading past the
    // end.
    return s.mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

void AppendFormat(
    QString& out, const QString& format, const DateParts& p, const TFormatSettings& fs, int depth)
{
    // c, ddddd, dddddd, t and tt expand other settings formats recursively. Stopping past depth 2
    // bounds a settings format that names itself, such as a ShortDateFormat containing "c".
    if (depth > 2)
        return;
    const qsizetype n = format.size();
    // Set by an h run and cleared by the date and other time letters, but not by separators,
    // quotes, AM/PM markers or other literals, so "hh:mm" and "h mm" both read m as minutes.
    bool lastWasHour = false;
    auto runOf = [&](qsizetype i) {
        qsizetype r = 1;
        // The run is case-insensitive, so "dDd" is a run of 3.
        while (i + r < n && format[i + r].toLower() == format[i].toLower())
            ++r;
        return r;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = format[i];
        const char16_t lc = c.toLower().unicode();
        if (c == u'"' || c == u'\'') {
            // An unterminated quote copies the rest of the format, and a doubled quote copies
            // nothing.
            const qsizetype end = format.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        if (c == u'/') {
            out += fs.DateSeparator;
            ++i;
            continue;
        }
        if (c == u':') {
            out += fs.TimeSeparator;
            ++i;
            continue;
        }
        if (lc == u'a') {
            const bool pm = p.hour >= 12;
            // "AMPM" writes the settings strings. "am/pm" and "a/p" copy the format's own letters
            // and keep their case: at 15:00, "am/pm" copies the two characters at i + 3, "pm".
            if (StartsWithCI(format, i, u"AMPM")) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else if (StartsWithCI(format, i, u"am/pm")) {
                const QString text = format.mid(i + (pm ? 3 : 0), 2);
                out += text;
                i += 5;
            } else if (StartsWithCI(format, i, u"a/p")) {
                out += format[i + (pm ? 2 : 0)];
                i += 3;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        const qsizetype run = runOf(i);
        switch (lc) {
        case u'c':
            AppendFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
            // The time part is added only when the value is not exactly midnight to the
            // millisecond.
            if (p.hour || p.minute || p.second || p.msec) {
                out += u' ';
                AppendFormat(out, fs.LongTimeFormat, p, fs, depth + 1);
            }
            // Only one letter is taken, so "cc" expands twice.
            i += 1;
            break;
        case u'd':
            if (run == 1)
                out += QString::number(p.day);
            else if (run == 2)
                out += Pad(p.day, 2);
            else if (run == 3)
                out += fs.ShortDayNames[p.dayOfWeek - 1];
            else if (run == 4)
                out += fs.LongDayNames[p.dayOfWeek - 1];
            else if (run == 5)
                AppendFormat(out, fs.ShortDateFormat, p, fs, depth + 1);
            else
                AppendFormat(out, fs.LongDateFormat, p, fs, depth + 1);
            // Runs longer than 6 take 6 letters and the rest is read again: seven d's give the
            // long date and then the day number.
            i += std::min<qsizetype>(run, 6);
            lastWasHour = false;
            break;
        case u'm': {
            const qsizetype take = std::min<qsizetype>(run, 4);
            // Directly after an hour, one or two m's are minutes; three or four m's still give
            // month names. "mmmmm" gives the long month name and then the month number.
            if (lastWasHour && take <= 2) {
                out += take == 1 ? QString::number(p.minute) : Pad(p.minute, 2);
            } else if (take == 1) {
                out += QString::number(p.month);
            } else if (take == 2) {
                out += Pad(p.month, 2);
            } else if (take == 3) {
                out += fs.ShortMonthNames[p.month - 1];
            } else {
                out += fs.LongMonthNames[p.month - 1];
            }
            i += take;
            lastWasHour = false;
            break;
        }
        case u'y':
            if (run <= 2) {
                // One or two y's give the last two digits. Longer runs are consumed whole and
                // padded to four, so the year 0 of an out-of-range value prints "0000".
                out += Pad(p.year % 100, 2);
            } else {
                out += Pad(p.year, 4);
            }
            i += run;
            lastWasHour = false;
            break;
        case u'h': {
            const qsizetype take = std::min<qsizetype>(run, 2);
            // A 12-hour clock when an AM/PM marker follows somewhere in the format.
            int hour = p.hour;
            // Any marker later in the format switches the hour, case-insensitively. 13 becomes 1
            // and 0 becomes 12.
            const QString rest = format.mid(i).toLower();
            if (rest.contains(u"ampm") || rest.contains(u"am/pm") || rest.contains(u"a/p")) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += take == 1 ? QString::number(hour) : Pad(hour, 2);
            i += take;
            lastWasHour = true;
            continue;
        }
        case u'n': {
            const qsizetype take = std::min<qsizetype>(run, 2);
            out += take == 1 ? QString::number(p.minute) : Pad(p.minute, 2);
            i += take;
            lastWasHour = false;
            break;
        }
        case u's': {
            const qsizetype take = std::min<qsizetype>(run, 2);
            out += take == 1 ? QString::number(p.second) : Pad(p.second, 2);
            i += take;
            lastWasHour = false;
            break;
        }
        case u'z': {
            // One or two z's take one letter, unpadded; three or more take three, padded, and any
            // extra letters are read again.
            const qsizetype take = run >= 3 ? 3 : 1;
            out += take == 1 ? QString::number(p.msec) : Pad(p.msec, 3);
            i += take;
            lastWasHour = false;
            break;
        }
        case u't':
            // "t" is the short time and "tt" the long time.
            AppendFormat(out, run >= 2 ? fs.LongTimeFormat : fs.ShortTimeFormat, p, fs, depth + 1);
            i += std::min<qsizetype>(run, 2);
            lastWasHour = false;
            break;
        default:
            // Any other character, including unknown letters, is copied as it is.
            out += c;
            ++i;
            break;
        }
    }
}

} // namespace

QString FormatDateTime(const QString& Format, TDateTime Value, const TFormatSettings& Settings)
{
    DateParts p;
    DecodeDateTime(Value, p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec);
    // The month is below 1 only when DecodeDate reported zeros. Month 1 keeps the month-name
    // lookups in range, and the time fields still come from DecodeTime.
    if (p.month < 1) {
        // Outside the years 1 to 9999: nothing meaningful to write.
        p.year = 0;
        p.month = 1;
        p.day = 1;
    }
    p.dayOfWeek = DayOfWeek(Value);
    QString out;
    // An empty format means "c".
    AppendFormat(out, Format.isEmpty() ? QStringLiteral("c") : Format, p, Settings, 0);
    return out;
}

QString FormatDateTime(const QString& Format, TDateTime Value)
{
    // Built once, on the first call, and shared by later calls.
    static const TFormatSettings invariant = TFormatSettings::Invariant();
    return FormatDateTime(Format, Value, invariant);
}

QString DateTimeToStr(TDateTime Value, const TFormatSettings& Settings)
{
    return FormatDateTime(QStringLiteral("c"), Value, Settings);
}

QString DateToStr(TDateTime Value, const TFormatSettings& Settings)
{
    // "ddddd" expands to ShortDateFormat, and "tt" in TimeToStr expands to LongTimeFormat.
    return FormatDateTime(QStringLiteral("ddddd"), Value, Settings);
}

QString TimeToStr(TDateTime Value, const TFormatSettings& Settings)
{
    return FormatDateTime(QStringLiteral("tt"), Value, Settings);
}

// ---------------------------------------------------------------------------------------------------
// Reading

namespace {

class Scanner {
public:
    Scanner(QStringView text)
        : s(text)
    {
    }

    void SkipBlanks()
    {
        // Only the space U+0020 counts as a blank.
        while (pos < s.size() && s[pos] == u' ')
            ++pos;
    }
    bool AtEnd()
    {
        SkipBlanks();
        return pos >= s.size();
    }
    // Digits after optional blanks; at most 9 are taken as a value.
    bool Number(int& value, int& digits)
    {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
            // A tenth digit fails the whole number, so value stays at most 999999999 and never
            // overflows an int.
            if (digits >= 9)
                return false;
            value = value * 10 + (s[pos].unicode() - u'0');
            ++digits;
            ++pos;
        }
        return digits > 0;
    }
    bool Char(QChar c)
    {
        SkipBlanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool Text(const QString& what)
    {
        SkipBlanks();
        // An empty string never matches, so an empty TimeAMString cannot match at every position.
        if (what.isEmpty())
            return false;
        if (s.mid(pos).startsWith(what, Qt::CaseInsensitive)) {
            pos += what.size();
            return true;
        }
        return false;
    }

    QStringView s;
    qsizetype pos = 0;
};

enum class DateOrder { DMY, MDY, YMD };

DateOrder OrderOf(const QString& format)
{
    // The first y (or e, g), m or d decides: "dd/mm/yyyy" is DMY and "yyyy-mm-dd" is YMD. A format
    // without these letters counts as MDY.
    for (const QChar c : format) {
        const char16_t l = c.toLower().unicode();
        if (l == u'y' || l == u'e' || l == u'g')
            return DateOrder::YMD;
        if (l == u'm')
            return DateOrder::MDY;
        if (l == u'd')
            return DateOrder::DMY;
    }
    return DateOrder::MDY;
}

int CurrentYear()
{
    int y = 0, m = 0, d = 0;
    DecodeDate(Date(), y, m, d);
    return y;
}

bool ScanDate(Scanner& sc, TDateTime& result, const TFormatSettings& fs)
{
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    // At least two numbers joined by DateSeparator are required.
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2))
        return false;
    const DateOrder order = OrderOf(fs.ShortDateFormat);
    int year = 0, month = 0, day = 0, yearDigits = 0;
    // When the third number is missing, pos goes back to before the separator so the
    // trailing-separator step can still take it, as in "10.09.".
    const qsizetype save = sc.pos;
    if (sc.Char(fs.DateSeparator) && sc.Number(n3, l3)) {
        switch (order) {
        case DateOrder::MDY:
            month = n1, day = n2, year = n3, yearDigits = l3;
            break;
        case DateOrder::DMY:
            day = n1, month = n2, year = n3, yearDigits = l3;
            break;
        case DateOrder::YMD:
            // In YMD order the first number is the year, so its digit count decides the windowing.
            year = n1, month = n2, day = n3, yearDigits = l1;
            break;
        }
    } else {
        // Two numbers: day and month of the current year.
        sc.pos = save;
        year = CurrentYear();
        // A four-digit count keeps the current year out of the two-digit window.
        yearDigits = 4;
        // With two numbers, YMD reads month then day, as MDY does.
        if (order == DateOrder::DMY) {
            day = n1, month = n2;
        } else {
            month = n1, day = n2;
        }
    }
    // The century is chosen from pivot = current year minus the window. With a pivot of 1975 the
    // century is 1900, so 30 (below 75) becomes 2030 and 80 becomes 1980. With a window of 0 every
    // year stays in the pivot's century. A three-digit "099" stays year 99.
    if (yearDigits <= 2 && year <= 99) {
        const int pivot = CurrentYear() - fs.TwoDigitYearCenturyWindow;
        int century = pivot / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && year < pivot % 100)
            century += 100;
        year += century;
    }
    // An optional trailing separator, as in "10.09.2017."
    sc.Char(fs.DateSeparator);
    // TryEncodeDate rejects impossible fields, such as 31 April.
    return TryEncodeDate(year, month, day, result);
}

// -1 no marker, 0 AM, 1 PM.
int ScanAmPm(Scanner& sc, const TFormatSettings& fs)
{
    // The settings strings are tried before the literal "AM" and "PM", all case-insensitively, and
    // AM is checked before PM.
    if (sc.Text(fs.TimeAMString) || sc.Text(QStringLiteral("AM")))
        return 0;
    if (sc.Text(fs.TimePMString) || sc.Text(QStringLiteral("PM")))
        return 1;
    return -1;
}

bool ScanTime(Scanner& sc, TDateTime& result, const TFormatSettings& fs)
{
    // The marker may come before the hour or, when missing there, after the time.
    int ampm = ScanAmPm(sc, fs);
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    if (!sc.Number(hour, digits))
        return false;
    bool separated = false;
    if (sc.Char(fs.TimeSeparator)) {
        separated = true;
        if (!sc.Number(minute, digits))
            return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(second, digits))
                return false;
            if (sc.Char(fs.DecimalSeparator)) {
                if (!sc.Number(msec, digits))
                    return false;
            }
        }
    }
    if (ampm < 0)
        ampm = ScanAmPm(sc, fs);
    // A plain number with neither a separator nor a marker is rejected, so "12" alone is not a
    // time.
    if (!separated && ampm < 0)
        return false;
    if (ampm >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        // 12 AM becomes 0, 12 PM stays 12 and 3 PM becomes 15; hours of 0 or above 12 with a
        // marker fail.
        hour = hour % 12 + (ampm == 1 ? 12 : 0);
    }
    return TryEncodeTime(hour, minute, second, msec, result);
}

} // namespace

bool TryStrToDate(QStringView Text, TDateTime& Result, const TFormatSettings& Settings)
{
    Scanner sc(Text);
    TDateTime value = 0;
    // AtEnd also skips trailing blanks; Result is written only on success.
    if (!ScanDate(sc, value, Settings) || !sc.AtEnd())
        return false;
    Result = value;
    return true;
}

bool TryStrToTime(QStringView Text, TDateTime& Result, const TFormatSettings& Settings)
{
    Scanner sc(Text);
    TDateTime value = 0;
    if (!ScanTime(sc, value, Settings) || !sc.AtEnd())
        return false;
    Result = value;
    return true;
}

bool TryStrToDateTime(QStringView Text, TDateTime& Result, const TFormatSettings& Settings)
{
    Scanner sc(Text);
    TDateTime date = 0;
    if (ScanDate(sc, date, Settings)) {
        TDateTime time = 0;
        // A date alone yields midnight of that day.
        if (sc.AtEnd()) {
            Result = date;
            return true;
        }
        if (ScanTime(sc, time, Settings) && sc.AtEnd()) {
            Result = CombineDateTime(date, time);
            return true;
        }
    }
    // Anything else is read again from the start as a time alone.
    return TryStrToTime(Text, Result, Settings);
}

TDateTime StrToDate(const QString& Text, const TFormatSettings& Settings)
{
    TDateTime result = 0;
    if (!TryStrToDate(Text, result, Settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(Text));
    return result;
}

TDateTime StrToTime(const QString& Text, const TFormatSettings& Settings)
{
    TDateTime result = 0;
    if (!TryStrToTime(Text, result, Settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(Text));
    return result;
}

TDateTime StrToDateTime(const QString& Text, const TFormatSettings& Settings)
{
    TDateTime result = 0;
    if (!TryStrToDateTime(Text, result, Settings))
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
    return result;
}
