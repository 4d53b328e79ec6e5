/*
 * Tests TqzDateTime's readers and writers. These cover dates and times read against lists of
 * formats, the two-digit year window, stamp text in a decimal "#day#ms" form and a hexadecimal
 * "dayhmsh" form, and the fallback from stamp text to ordinary date-time text. They also cover
 * compact and ISO strings under a fixed clock, durations in clock and word form, day names and
 * per-locale short date formats. Several tests swap the user format settings with a
 * TUserSettingsScope object or the clock with a TClockOverride object, so their expectations hold
 * only while those objects live. The file ends with Model, a direct recursive statement of the
 * stamp rules, and a randomized test that holds the library's one-pass reader to it.
 */
#include "foundation/qzDateTime.h"

#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "qzTestTools.h"

#include <QStringList>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Its stamp day is 736582, as the stamp tables show.
const TDateTime Sept10 = EncodeDate(2017, 9, 10);

} // namespace

TEST(qzDateTime, ListReadersTryTheFormatsInOrder)
{
    const QStringList isoThenGerman { QStringLiteral("yyyy-mm-dd"), QStringLiteral("dd.mm.yyyy") };
    struct Case {
        const char* text;
        QStringList formats;
        TDateTime expected;
    };
    // Formats are tried in order and the first match wins, after surrounding blanks are trimmed.
    // yyyy also takes two digits ("10.09.17"). An impossible date such as 31.02 fails instead of
    // rolling over, and a format without separators is not read. -1 is the error value.
    const Case dates[] = {
        { "10.09.2017", isoThenGerman, Sept10 },
        { "2017-09-10", isoThenGerman, Sept10 },
        { " 2017-09-10 ", isoThenGerman, Sept10 },
        { "10.09.17", { QStringLiteral("dd.mm.yyyy") }, Sept10 },
        { "09/10/2017", { QStringLiteral("mm/dd/yyyy") }, Sept10 },
        { "", isoThenGerman, -1 },
        { "10/09/2017", isoThenGerman, -1 },
        { "31.02.2017", isoThenGerman, -1 },
        { "20170910", { QStringLiteral("yyyymmdd") }, -1 },
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzDateTime::StrToDateExt(QString::fromUtf8(c.text), c.formats, -1), c.expected);
    }
    EXPECT_EQ(TqzDateTime::StrToDateExt(QStringLiteral("10.09.2017"), QList<QByteArray> { "dd.mm.yyyy" }, -1),
        Sept10);

    EXPECT_NEAR(TqzDateTime::StrToTimeExt(QStringLiteral("12:30"), { QStringLiteral("hh:nn") }, -1),
        EncodeTime(12, 30, 0, 0), 1e-12);
    // The separator in the format must match literally.
    EXPECT_EQ(TqzDateTime::StrToTimeExt(QStringLiteral("12:30"), { QStringLiteral("hh.nn") }, -1), -1);
    EXPECT_NEAR(TqzDateTime::StrToTimeExt(
                    QStringLiteral("12.30"), { QStringLiteral("hh:nn"), QStringLiteral("hh.nn") }, -1),
        EncodeTime(12, 30, 0, 0), 1e-12);

    // A blank divides the date from the time, and each part is tried against its own list. Sept10
    // + 0.5 is noon.
    EXPECT_EQ(TqzDateTime::StrToDateTimeExt(QStringLiteral("2017-09-10 12:00:00"),
                  { QStringLiteral("yyyy-mm-dd") }, { QStringLiteral("hh:nn:ss") }, -1),
        Sept10 + 0.5);
    EXPECT_EQ(TqzDateTime::StrToDateTimeExt(QStringLiteral("10.09.2017 12.00.00"),
                  QList<QByteArray> { "yyyy-mm-dd", "dd.mm.yyyy" },
                  QList<QByteArray> { "hh:nn:ss", "hh.nn.ss" }, -1),
        Sept10 + 0.5);
    EXPECT_EQ(TqzDateTime::StrToDateTimeExt(QStringLiteral("tomorrow"), { QStringLiteral("yyyy-mm-dd") },
                  { QStringLiteral("hh:nn:ss") }, -1),
        -1);
}

TEST(qzDateTime, TwoDigitYearsLieInTheSeventyYearWindow)
{
    int thisYear = 0, m = 0, d = 0;
    // Both years come from Now(), so the window check holds on any day the test runs.
    DecodeDate(Now(), thisYear, m, d);
    const TDateTime v
        = TqzDateTime::StrToDateExt(QStringLiteral("10.09.70"), { QStringLiteral("dd.mm.yyyy") }, -1);
    int year = 0;
    DecodeDate(v, year, m, d);
    EXPECT_GE(year, thisYear - 70);
    EXPECT_LE(year, thisYear + 29);
    EXPECT_EQ(year % 100, 70);
}

TEST(qzDateTime, TimeStampFormsBothWays)
{
    struct Case {
        TDateTime value;
        const char* decimal;
        const char* hex;
    };
    // In the decimal form, day 1 is 0001-01-01 and TDateTime 0 is day 693594; ms counts from
    // midnight. The hexadecimal form writes both as eight digits, each ended by 'h'. A negative
    // value takes its fraction as a forward time of day: -1.25 is day 693593 at 21600000 ms,
    // 06:00.
    const Case cases[] = {
        { Sept10 + 0.5, "#736582#43200000", "000B3D46h02932E00h" },
        { 0, "#693594#0", "000A955Ah00000000h" },
        { EncodeDateTime(1, 1, 1, 0, 0, 0, 1), "#1#1", "00000001h00000001h" },
        { EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), "#3652059#86399999", "0037B9DBh05265BFFh" },
        { -1.25, "#693593#21600000", "000A9559h01499700h" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimal);
        EXPECT_EQ(TqzDateTime::DateTimeToTimeStampStr(c.value, true), QByteArray(c.decimal));
        EXPECT_EQ(TqzDateTime::DateTimeToTimeStampStr(c.value, false), QByteArray(c.hex));
        EXPECT_NEAR(TqzDateTime::TimeStampStrToDateTime(QString::fromLatin1(c.decimal)), c.value, 1e-9);
        EXPECT_NEAR(TqzDateTime::TimeStampStrToDateTime(QString::fromLatin1(c.hex)), c.value, 1e-9);
        TTimeStamp stamp;
        EXPECT_TRUE(
            TqzDateTime::StrToTimeStamp(QStringLiteral("  %1 ").arg(QString::fromLatin1(c.hex)), stamp));
        EXPECT_EQ(stamp, DateTimeToTimeStamp(c.value));
    }
}

TEST(qzDateTime, StampReadersFallBackOnDateTimeText)
{
    // German settings make "10.09.2017" readable through the user short date format.
    const qztest::TUserSettingsScope scope(TFormatSettings::FromLocale(QStringLiteral("de-DE")));
    struct Case {
        const char* text;
        bool ok;
        TTimeStamp stamp;
    };
    // Text that is no stamp is read as a date-time. An unreadable word or empty text still
    // succeeds with a zero time and day DateDelta. "xh#0#0" contains '#', so the decimal form
    // wins: day "0" and ms "0" give {0, 0}.
    const Case cases[] = {
        { "word", true, { 0, DateDelta } },
        { "", true, { 0, DateDelta } },
        { "2017-09-10 12:00:00", true, { 43200000, 736582 } },
        { "10.09.2017", true, { 0, 736582 } },
        // The day part is no number: the rest behind it is read again, here as a hexadecimal stamp.
        { "#x#000B3D46h02932E00h", true, { 43200000, 736582 } },
        // A stamp with day 0 cannot become a date-time: the fallback fails.
        { "#x##0#0", false, { 0, 0 } },
        { "xh#0#0", true, { 0, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Presetting {5, 5} proves each row overwrites the stamp, even on failure, where it
        // becomes {0, 0}.
        TTimeStamp stamp { 5, 5 };
        EXPECT_EQ(TqzDateTime::StrToTimeStamp(QString::fromUtf8(c.text), stamp), c.ok);
        EXPECT_EQ(stamp, c.stamp);
    }
    EXPECT_EQ(TqzDateTime::TimeStampStrToDateTime(QStringLiteral("2017-09-10 12:00:00")), Sept10 + 0.5);
    EXPECT_EQ(TqzDateTime::TimeStampStrToDateTime(QStringLiteral("word")), 0);
    // Day 0 and a negative ms cannot become a TDateTime, so these throw instead of returning 0 as
    // "word" does.
    EXPECT_THROW(TqzDateTime::TimeStampStrToDateTime(QStringLiteral("#0#0")), EConvertError);
    EXPECT_THROW(TqzDateTime::TimeStampStrToDateTime(QStringLiteral("#5#-1")), EConvertError);
    EXPECT_THROW(TqzDateTime::TimeStampStrToDateTime(QStringLiteral("#x##0#0")), EConvertError);
}

TEST(qzDateTime, LongCraftedStampTextsAreReadWithoutRecursion)
{
    // Each of these would once have nested one reading per few characters.
    const QString texts[] = {
        QString(200000, u'h'),
        QStringLiteral("#1").repeated(100000),
        QStringLiteral("1h").repeated(100000) + QStringLiteral("000B3D46h02932E00h"),
        QStringLiteral("#x") + QStringLiteral("zh").repeated(100000) + QStringLiteral("000B3D46h02932E00h"),
        QString(100000, u'0') + QStringLiteral("h#"),
    };
    // For most texts, only that the calls return is checked: a reader that recursed per piece
    // could exhaust the stack.
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        TTimeStamp stamp;
        TqzDateTime::StrToTimeStamp(text, stamp);
        TqzDateTime::StrToDateVariant(text);
    }
    TTimeStamp stamp;
    // Each failed "zh" piece hands the text after it back to the reader, until the trailing
    // hexadecimal stamp is reached and read.
    EXPECT_TRUE(TqzDateTime::StrToTimeStamp(texts[3], stamp));
    EXPECT_EQ(stamp, (TTimeStamp { 43200000, 736582 }));
}

TEST(qzDateTime, CompactFormatsAndTimeZones)
{
    EXPECT_EQ(TqzDateTime::StrToDateTime_YYYYMMDDHHNNSS(QStringLiteral("20170910140509")),
        EncodeDateTime(2017, 9, 10, 14, 5, 9, 0));
    // Exactly fourteen digits forming a valid date and time are required. Anything else throws.
    for (const char* bad : { "201709101405", "201709101405xx", "20170230000000", "20170910250000", "" })
        EXPECT_THROW(TqzDateTime::StrToDateTime_YYYYMMDDHHNNSS(QString::fromLatin1(bad)), EConvertError)
            << bad;

    const TDateTime local = EncodeDateTime(2017, 9, 10, 14, 5, 9, 7);
    // The fixed local time is 14:05:09.007 and the GMT time two hours earlier, so the GMT stamp
    // reads 12.
    const TFixedClock clock(local, local - 2.0 / 24.0, 0); // two hours east of GMT
    const TClockOverride useClock(clock);
    // The stamp is yyyymmddhhnnss plus three millisecond digits, so 7 ms is written as 007.
    EXPECT_EQ(TqzDateTime::CreateTimeStampStr(), QStringLiteral("20170910140509007"));
    EXPECT_EQ(TqzDateTime::CreateGMTTimeStampStr(), QStringLiteral("20170910120509007"));
    EXPECT_EQ(TqzDateTime::DateTimeToISOStr(local), QStringLiteral("2017-09-10 14:05:09"));
    EXPECT_NEAR(TqzDateTime::LocaleDateTimeToGMT(Sept10), Sept10 - 2.0 / 24.0, 1e-9);
    EXPECT_NEAR(TqzDateTime::GMTToLocaleDateTime(Sept10), Sept10 + 2.0 / 24.0, 1e-9);
    // September falls in quarter 3, and 2017-09-10 is a Sunday, so the German prefix "sonn"
    // matches while "Mon" does not.
    EXPECT_EQ(TqzDateTime::GetQuarter(), 3);
    EXPECT_TRUE(TqzDateTime::StrIsToday("sonn"));
    EXPECT_FALSE(TqzDateTime::StrIsToday("Mon"));
}

TEST(qzDateTime, DurationsAndDayNames)
{
    struct Case {
        int seconds;
        const char* clock;
        const char* words;
    };
    // The clock form adds a "N day" or "N days" prefix from one day up. The word form lists only
    // non-zero units, with singular or plural, joined by commas and a final "and"; 3700 s is 1
    // hour, 1 minute and 40 seconds. Zero gives empty text.
    const Case cases[] = {
        { 0, "00:00:00", "" },
        { 1, "00:00:01", "1 second" },
        { 120, "00:02:00", "2 minutes" },
        { 3700, "01:01:40", "1 hour, 1 minute and 40 seconds" },
        { 86399, "23:59:59", "23 hours, 59 minutes and 59 seconds" },
        { 86400, "1 day 00:00:00", "1 day" },
        { 86401, "1 day 00:00:01", "1 day and 1 second" },
        { 90061, "1 day 01:01:01", "1 day, 1 hour, 1 minute and 1 second" },
        { 172800, "2 days 00:00:00", "2 days" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TqzDateTime::SecToTimeExt(c.seconds), QByteArray(c.clock));
        EXPECT_EQ(TqzDateTime::SecToLangTime(Cardinal(c.seconds)), QByteArray(c.words));
    }
    // A negative count is written as a minus sign before the clock of its absolute value.
    EXPECT_EQ(TqzDateTime::SecToTimeExt(-61), QByteArray("-00:01:01"));

    // Sunday is 1 and Saturday 7. German and English names and prefixes match ignoring case. "S"
    // fits both Sunday and Saturday and gives Sunday. Unknown names, and text longer than a name
    // ("Mittwochs"), give 0.
    const std::pair<const char*, int> days[] = { { "sonntag", 1 }, { "Fri", 6 }, { "lundi", 0 }, { "MO", 2 },
        { "DON", 5 }, { "S", 1 }, { "sa", 7 }, { "", 0 }, { "Mittwochs", 0 } };
    for (const auto& [name, number] : days)
        EXPECT_EQ(TqzDateTime::GetDayNumberFromStr(name), number) << name;
}

TEST(qzDateTime, ShortDateFormatsOfLocales)
{
    // Two-letter, three-letter and tag codes are accepted. "EN" and "enu" give different formats.
    EXPECT_EQ(TqzDateTime::ShortDateFormat(QStringLiteral("DE")), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(TqzDateTime::ShortDateFormat(QStringLiteral("ger")), QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(TqzDateTime::ShortDateFormat(QStringLiteral("EN")), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(TqzDateTime::ShortDateFormat(QStringLiteral("enu")), QStringLiteral("m/d/yyyy"));
    EXPECT_EQ(TqzDateTime::ShortDateFormat(QStringLiteral("de-DE")), QStringLiteral("dd.mm.yyyy"));
    for (const char* bad : { "XX", " de" }) {
        try {
            TqzDateTime::ShortDateFormat(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            // The code is upper-cased in the message but not trimmed, so " de" also fails.
            EXPECT_EQ(e.Message(),
                QStringLiteral("LCID for locale %1 not found!").arg(QString::fromLatin1(bad).toUpper()));
        }
    }
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.DateSeparator = u'-';
    // The settings overload puts DateSeparator in place of the '/' of ShortDateFormat.
    EXPECT_EQ(TqzDateTime::ShortDateFormat(fs), QStringLiteral("dd-mm-yyyy"));
    const qztest::TUserSettingsScope scope(TFormatSettings::FromLocale(QStringLiteral("en-US")));
    EXPECT_EQ(TqzDateTime::ShortDateFormat(), QStringLiteral("m/d/yyyy"));
}

TEST(qzDateTime, DateVariantsFollowAChangeOfTheUserShortDateFormat)
{
    TFormatSettings fs = TFormatSettings::FromLocale(QStringLiteral("en-US"));
    {
        const qztest::TUserSettingsScope scope(fs);
        // Each call reads the current user format, so the second call, made in a new scope, sees
        // the changed order.
        EXPECT_EQ(TqzDateTime::StrToDateVariant(QStringLiteral("9/10/2017")).ToDate(), Sept10);
    }
    fs.ShortDateFormat = QStringLiteral("d/m/yyyy");
    const qztest::TUserSettingsScope scope(fs);
    EXPECT_EQ(TqzDateTime::StrToDateVariant(QStringLiteral("10/9/2017")).ToDate(), Sept10);
}

namespace {

// A direct, recursive model of the stamp readers, to hold the one-pass reading to the same results on
// short texts.
struct Model {
    // Takes leading blanks, one optional '+' or '-', then digits only, within int32. Empty text,
    // trailing blanks and any non-digit give nullopt.
    static std::optional<std::int32_t> Decimal(QString s)
    {
        qsizetype i = 0;
        while (i < s.size() && s[i] == u' ')
            ++i;
        s = s.mid(i);
        if (s.startsWith(u'+'))
            s = s.mid(1);
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok, 10);
        if (!ok || s.isEmpty() || !s[s.size() - 1].isDigit() || !(s[0].isDigit() || s[0] == u'-')
            || v < INT32_MIN || v > INT32_MAX)
            return std::nullopt;
        for (qsizetype k = s[0] == u'-' ? 1 : 0; k < s.size(); ++k)
            if (!s[k].isDigit())
                return std::nullopt;
        return std::int32_t(v);
    }
    // Takes non-empty text of hexadecimal digits up to 0xFFFFFFFF. The per-digit check keeps the
    // uint64 from overflowing on long text. The cast wraps, so FFFFFFFF becomes -1.
    static std::optional<std::int32_t> Hex(const QString& s)
    {
        if (s.isEmpty())
            return std::nullopt;
        std::uint64_t v = 0;
        for (const QChar c : s) {
            const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
            if (d < 0)
                return std::nullopt;
            v = v * 16 + std::uint64_t(d);
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return std::int32_t(std::uint32_t(v));
    }
    // Strips characters at or below 0x20 from both ends, tabs included.
    static QString Trim(const QString& s)
    {
        qsizetype b = 0, e = s.size();
        while (b < e && s[b].unicode() <= 0x20)
            ++b;
        while (e > b && s[e - 1].unicode() <= 0x20)
            --e;
        return s.mid(b, e - b);
    }
    // Reads dates as ISO, then the user short format, then dd.mm.yyyy, and times as hh:nn:ss, then
    // the user long format, with 0 on failure.
    static TDateTime Plain(const QString& text)
    {
        const TFormatSettings user = UserFormatSettings();
        return TqzDateTime::StrToDateTimeExt(text,
            QStringList { QStringLiteral("yyyy-mm-dd"), user.ShortDateFormat, QStringLiteral("dd.mm.yyyy") },
            QStringList { QStringLiteral("hh:nn:ss"), user.LongTimeFormat }, 0);
    }
    // The date variant: nullopt for a null variant.
    static std::optional<TDateTime> R(const QString& text)
    {
        // Only text with '#' or 'h' is tried as a stamp. A zero result falls through to Plain, and
        // EConvertError makes the variant null.
        if (text.contains(u'#') || text.contains(u'h')) {
            try {
                const TDateTime d = TSDT(text);
                if (d != 0)
                    return d;
            } catch (const EConvertError&) {
                return std::nullopt;
            }
        }
        return Plain(text);
    }
    static TDateTime TSDT(const QString& text)
    {
        TTimeStamp stamp;
        // TS's success flag is ignored. TimeStampToDateTime throws EConvertError for a day-0 stamp
        // such as the {0, 0} that failure leaves.
        TS(Trim(text), stamp);
        return TimeStampToDateTime(stamp);
    }
    static bool TS(const QString& text, TTimeStamp& stamp)
    {
        QString rest;
        std::optional<std::int32_t> ms, day;
        // '#' takes precedence over 'h'. Text before the first '#' is ignored, and ms is read
        // before day.
        if (text.contains(u'#')) {
            rest = text.mid(text.indexOf(u'#') + 1);
            const qsizetype j = rest.indexOf(u'#');
            const QString dayPart = j >= 0 ? rest.left(j) : QString();
            if (j >= 0)
                rest = rest.mid(j + 1);
            ms = Decimal(rest);
            if (ms)
                day = Decimal(dayPart);
        } else {
            // The day comes before the first 'h' and ms lies between the first and second 'h'.
            // Without a second 'h', ms is empty and fails.
            const qsizetype i = text.indexOf(u'h');
            const QString dayPart = i >= 0 ? text.left(i) : QString();
            rest = i >= 0 ? text.mid(i + 1) : text;
            const qsizetype j = rest.indexOf(u'h');
            ms = Hex(j >= 0 ? rest.left(j) : QString());
            if (ms)
                day = Hex(dayPart);
        }
        if (ms && day) {
            stamp = { *ms, *day };
            return true;
        }
        // If either part fails, the text behind the separators is read again through R. This is
        // the recursion the library's one-pass reader must reproduce.
        const auto v = R(rest);
        if (!v) {
            // Failure leaves a zeroed stamp, matching the {0, 0} rows above.
            stamp = {};
            return false;
        }
        stamp = DateTimeToTimeStamp(*v);
        return true;
    }
};

} // namespace

TEST(qzDateTime, OnePassStampReadingAgreesWithTheRecursiveRules)
{
    const QString pieces[] = { QStringLiteral("#"), QStringLiteral("h"), QStringLiteral("0"),
        QStringLiteral("1"), QStringLiteral("F"), QStringLiteral(" "), QStringLiteral("x"),
        QStringLiteral("-"), QStringLiteral(":"), QStringLiteral("."), QStringLiteral("000B3D46h"),
        QStringLiteral("#736582#"), QStringLiteral("12:00:00"), QStringLiteral("2017-09-10"),
        QStringLiteral("#0"), QStringLiteral("FFFFFFFFh") };
    // The fixed seed makes the 3000 texts the same on every run, so a failing trace can be
    // replayed.
    std::uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int count = int(next() % 7);
        for (int k = 0; k < count; ++k)
            text += pieces[next() % std::size(pieces)];
        SCOPED_TRACE(text.toStdString());

        TTimeStamp expectedStamp, stamp;
        // The model gets trimmed text because the library trims its input itself.
        const bool expectedOk = Model::TS(Model::Trim(text), expectedStamp);
        EXPECT_EQ(TqzDateTime::StrToTimeStamp(text, stamp), expectedOk);
        EXPECT_EQ(stamp, expectedStamp);

        std::optional<TDateTime> expectedValue;
        try {
            expectedValue = Model::TSDT(text);
        } catch (const EConvertError&) {
        }
        try {
            const TDateTime value = TqzDateTime::TimeStampStrToDateTime(text);
            // A value where the model threw ends the test at once.
            ASSERT_TRUE(expectedValue.has_value());
            EXPECT_EQ(value, *expectedValue);
        } catch (const EConvertError&) {
            EXPECT_FALSE(expectedValue.has_value());
        }

        const std::optional<TDateTime> expectedDate = Model::R(text);
        const Variant date = TqzDateTime::StrToDateVariant(text);
        EXPECT_EQ(VarIsNull(date), !expectedDate.has_value());
        // Values are compared only when both sides are non-null. The null check above has already
        // reported any mismatch.
        if (expectedDate && !VarIsNull(date)) {
            EXPECT_EQ(date.ToDate(), *expectedDate);
        }
    }
}
