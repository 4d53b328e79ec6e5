/*
 * Checks how TqzStrings finds date texts and turns them into dates. GetAllDatesW collects the date
 * texts of a content by a country's pattern set, either into a TStringList or into a
 * THashedStringList as name=value pairs. GetCleanDates, the GetClean...List calls and
 * GetNewestDate/GetOldestDate then read such texts into TDateTime values or yyyy-MM-dd texts,
 * filtered by a TFUTURE_TYPE. Tests that depend on the present create FixedNow first, and it stays
 * in force until the test body ends. The expectations pin the reading rules: texts of other than
 * three parts are skipped, and the first entry with an unreadable part ends the whole reading.
 */
#include "foundation/qzStrings.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "qzTestTools.h"

#include <gtest/gtest.h>

namespace {

// Copies the items into a TStringList in the same order, so the found texts reach the clean-up
// calls exactly as written.
TStringList ListOf(const QStringList& items)
{
    TStringList list;
    for (const QString& item : items)
        list.Add(item);
    return list;
}

// Noon of 15 June 2024 is the present in these tests.
struct FixedNow {
    TFixedClock clock { EncodeDateTime(2024, 6, 15, 12, 0, 0, 0), EncodeDateTime(2024, 6, 15, 10, 0, 0, 0),
        0 };
    // Declared after clock, so the clock is built before the override takes it; members are
    // destroyed in reverse order, so the override also ends first.
    TClockOverride use { clock };
};

} // namespace

TEST(qzStringsDates, AllDatesByCountry)
{
    struct Case {
        const char* name;
        QString content, country;
        bool withoutNames;
        QStringList expected;
    };
    // withoutNames true turns a month name into its number in the country's own layout, such as
    // 5.03.2021 for de or 12-05.-2021 for en. False keeps the found text in lower case. The "DE "
    // case still gets the German set, and the Spanish abbreviation stays unconverted.
    const Case cases[] = {
        { "German numeric", "Rechnung vom 5.3.2021 und 12.11.20", "de", false, { "5.3.2021", "12.11.20" } },
        { "German month name", "am 5. März 2021", "de", true, { "5.03.2021" } },
        { "German name as found", "am 5. März 2021", "DE ", false, { "5. märz 2021" } },
        { "German abbreviation of the French list", "le 3 fév 2022", "de", true, { "3fév2022" } },
        { "English abbreviation", "due 12-may-2021", "en", true, { "12-05.-2021" } },
        { "English name", "on 5-january-2021", "en", true, { "5-01.-2021" } },
        { "French name without point", "le 14-juillet-1789", "fr", true, { "14-07-1789" } },
        { "Italian name", "il 2-marzo-2020", "it", true, { "2-03-2020" } },
        { "Spanish name", "el 9-diciembre-2019", "es", true, { "9-12-2019" } },
        { "Spanish abbreviation", "el 9-dic-2019", "es", true, { "9-dic-2019" } },
        { "US year first", "on 2021-03-05", "us", false, { "2021-03-05" } },
        { "US names as written", "on 4-juli-1976 or 4-july-1976", "us", true, { "4-07.-1976" } },
        // Every pattern of the unknown country runs, so one date is found more than once.
        { "unknown country", "5-may-2021", "xx", false,
            { "5-may-2021", "5-may-2021", "5-may-2021", "5-may-2021" } },
        { "nothing", "no dates here 12", "de", false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        TqzStrings::GetAllDatesW(c.content, c.country, c.withoutNames, list);
        EXPECT_EQ(qztest::ToList(list), c.expected);
    }

    // The hashed form stores the text as found as the name and its converted form as the value.
    THashedStringList hashed;
    TqzStrings::GetAllDatesW(QStringLiteral("am 5. März 2021"), QStringLiteral("de"), true, hashed);
    EXPECT_EQ(qztest::ToList(hashed), QStringList({ "5. märz 2021=5.03.2021" }));
}

TEST(qzStringsDates, CleanDatesReadTheFoundTexts)
{
    FixedNow now;
    // Traced under OLD_AND_FUTURE, 5.03.2021 gives 2021-03-05, 1.1.70 gives 2070 and 1.1.71 gives
    // 1971, and 3/4/2030 reads day first as 3 April 2030. NOT_IN_FUTURE drops the two future dates
    // but keeps the zeros, while IN_FUTURE drops the zeros as well. 1.1.2000 is never read.
    const TStringList found = ListOf({ "5.03.2021", "12-05.-2021", "1.1.70", "1.1.71", "2021-03-05",
        "3/4/2030", "31.02.2020", "1.2", "7.7.x1", "1.1.2000" });
    struct Case {
        TFUTURE_TYPE type;
        TDateTimes expected;
    };
    // "12-05.-2021" and "1.2" are skipped; "2021-03-05" (day 2021) and 31 February are date 0; the
    // reading stops at "7.7.x1".
    const Case cases[] = {
        { NOT_IN_FUTURE, { EncodeDate(2021, 3, 5), EncodeDate(1971, 1, 1), 0, 0 } },
        { IN_FUTURE, { EncodeDate(2070, 1, 1), EncodeDate(2030, 4, 3) } },
        { OLD_AND_FUTURE,
            { EncodeDate(2021, 3, 5), EncodeDate(2070, 1, 1), EncodeDate(1971, 1, 1), 0,
                EncodeDate(2030, 4, 3), 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(TqzStrings::GetCleanDates(c.type, found), c.expected);
    }

    // Equal dates collapse into one entry and the output is sorted ascending, so 5.3.2021 and
    // 05.03.2021 become a single 2021-03-05 after 1971-01-01.
    TStringList clean;
    TqzStrings::GetCleanDateWideStringList(
        NOT_IN_FUTURE, ListOf({ "5.3.2021", "05.03.2021", "1.1.71" }), clean);
    EXPECT_EQ(qztest::ToList(clean), QStringList({ "1971-01-01", "2021-03-05" }));

    TStringList future;
    TqzStrings::GetCleanDateWideStringList(IN_FUTURE, found, future);
    EXPECT_EQ(qztest::ToList(future), QStringList({ "2030-04-03", "2070-01-01" }));

    // The present day itself is not "not in future" at noon for the list clean-up when it is now.
    TStringList today;
    TqzStrings::GetCleanDateWideStringList(NOT_IN_FUTURE, ListOf({ "15.6.2024", "16.6.2024" }), today);
    EXPECT_EQ(qztest::ToList(today), QStringList({ "2024-06-15" }));

    // Names stay and only the values are converted. skipped=1.2 is passed over, and bad=7.7.x1
    // ends the reading, so after=1.1.2031 never appears.
    THashedStringList hashed;
    hashed.Add(QStringLiteral("am 5. märz 2021=5.03.2021"));
    hashed.Add(QStringLiteral("skipped=1.2"));
    hashed.Add(QStringLiteral("next=1.1.2030"));
    hashed.Add(QStringLiteral("bad=7.7.x1"));
    hashed.Add(QStringLiteral("after=1.1.2031"));
    THashedStringList cleanHashed;
    TqzStrings::GetCleanDateHashedStringList(OLD_AND_FUTURE, hashed, cleanHashed);
    EXPECT_EQ(qztest::ToList(cleanHashed), QStringList({ "am 5. märz 2021=2021-03-05", "next=2030-01-01" }));
}

TEST(qzStringsDates, CleanUpsStopAtTheFirstEntryThatCannotBeRead)
{
    FixedNow now;
    // A two-character year that is no number ends the reading; a text of other than three parts is
    // only skipped.
    const TStringList found = ListOf({ "5.3.2021", "1.2", "1.2.ab", "7.8.2020" });
    // Reading stops at "1.2.ab", so 7.8.2020 is never seen: OLD_AND_FUTURE keeps only the 2021
    // date and IN_FUTURE finds nothing.
    EXPECT_EQ(TqzStrings::GetCleanDates(OLD_AND_FUTURE, found), TDateTimes({ EncodeDate(2021, 3, 5) }));
    EXPECT_EQ(TqzStrings::GetCleanDates(IN_FUTURE, found), TDateTimes());

    TStringList clean;
    TqzStrings::GetCleanDateWideStringList(OLD_AND_FUTURE, found, clean);
    EXPECT_EQ(qztest::ToList(clean), QStringList({ "2021-03-05" }));
    // For the same reason the oldest date is 2021-03-05 rather than 2020-08-07.
    EXPECT_EQ(TqzStrings::GetOldestDate(NOT_IN_FUTURE, found), EncodeDate(2021, 3, 5));

    THashedStringList hashed;
    hashed.Add(QStringLiteral("a=5.3.2021"));
    hashed.Add(QStringLiteral("b=1.2.ab"));
    hashed.Add(QStringLiteral("c=7.8.2020"));
    THashedStringList cleanHashed;
    TqzStrings::GetCleanDateHashedStringList(OLD_AND_FUTURE, hashed, cleanHashed);
    EXPECT_EQ(qztest::ToList(cleanHashed), QStringList({ "a=2021-03-05" }));
}

TEST(qzStringsDates, NewestAndOldest)
{
    FixedNow now;
    // 12.11.20 reads as 12 November 2020. 7.7.x1 comes last, so ending the reading there loses
    // nothing.
    const TStringList found = ListOf({ "5.3.2021", "1.1.2030", "12.11.20", "7.7.x1" });
    EXPECT_EQ(TqzStrings::GetNewestDate(NOT_IN_FUTURE, found), EncodeDate(2021, 3, 5));
    EXPECT_EQ(TqzStrings::GetOldestDate(NOT_IN_FUTURE, found), EncodeDate(2020, 11, 12));
    EXPECT_EQ(TqzStrings::GetNewestDate(OLD_AND_FUTURE, found), EncodeDate(2030, 1, 1));
    EXPECT_EQ(TqzStrings::GetOldestDate(IN_FUTURE, found), EncodeDate(2030, 1, 1));
    // With no readable date in the chosen range the result is 0, both for an empty list and for a
    // past-only list under IN_FUTURE.
    EXPECT_EQ(TqzStrings::GetNewestDate(NOT_IN_FUTURE, TStringList()), 0);
    EXPECT_EQ(TqzStrings::GetOldestDate(IN_FUTURE, ListOf({ "1.1.2000" })), 0);

    THashedStringList raw;
    raw.Add(QStringLiteral("a=5.3.2021"));
    raw.Add(QStringLiteral("b=1.1.2030"));
    EXPECT_EQ(TqzStrings::GetNewestDate(NOT_IN_FUTURE, false, raw), EncodeDate(2021, 3, 5));
    EXPECT_EQ(TqzStrings::GetNewestDate(OLD_AND_FUTURE, false, raw), EncodeDate(2030, 1, 1));

    // With the flag true the values are read as yyyy-MM-dd. bad=2021-xx-05 is only skipped here,
    // not a stop, since c behind it is still the newest date that is not in the future.
    THashedStringList clean;
    clean.Add(QStringLiteral("a=2021-03-05"));
    clean.Add(QStringLiteral("bad=2021-xx-05"));
    clean.Add(QStringLiteral("b=2030-01-01"));
    clean.Add(QStringLiteral("c=2022-12-31"));
    EXPECT_EQ(TqzStrings::GetNewestDate(NOT_IN_FUTURE, true, clean), EncodeDate(2022, 12, 31));
    EXPECT_EQ(TqzStrings::GetNewestDate(IN_FUTURE, true, clean), EncodeDate(2030, 1, 1));
    EXPECT_EQ(TqzStrings::GetNewestDate(NOT_IN_FUTURE, true, THashedStringList()), 0);
}

// The date patterns run through a megabyte of text in every country's set.
TEST(qzStringsDates, LargeInput)
{
    QString text;
    // Each repeat is 73 characters long and holds four dates. About 14,400 repeats fill the
    // megabyte, so even one hit per repeat clears the 10000 bound.
    while (text.size() < (1 << 20))
        text += QStringLiteral("Rechnung 5.3.2021, am 5. März 2021, due 12-may-2021 and 2021-03-05 paid. ");
    for (const char* country : { "de", "us", "xx" }) {
        SCOPED_TRACE(country);
        TStringList list;
        TqzStrings::GetAllDatesW(text, QString::fromLatin1(country), true, list);
        EXPECT_GT(list.Count(), 10000);
    }
}
