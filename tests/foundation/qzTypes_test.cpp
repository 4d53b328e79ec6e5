/*
 * Checks TqzTypes, which writes Variants as text that does not depend on the user's format
 * settings, reads them back by type word, and maps database, platform, thread-priority and service
 * enums to and from display names. The first tests run VarToStrExt and StrToVarExt inside a
 * user-settings scope built by GermanUser. The round-trip test then chains GetVarTypeStr,
 * GetVarTypeFromStr, VarToStrExt and StrToVarExt for each type word. Two tests fix how doubles are
 * written: the point survives a comma process locale, and extreme values read back finite.
 */
#include "foundation/qzTypes.h"

#include "CommaLocale.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "qzTestTools.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <clocale>
#include <string>

namespace {

// Builds German user settings whose time separator is also changed to '.', so any user separator
// that leaks into Variant text shows up in the expected strings.
TFormatSettings GermanUser()
{
    TFormatSettings fs = TFormatSettings::FromLocale(QStringLiteral("de-DE"));
    fs.TimeSeparator = u'.'; // a time separator other than ":" must not reach the variant text
    return fs;
}

} // namespace

// Pins the exact text for each Variant kind. A whole double keeps a trailing point ("2."), tiny
// values switch to exponent form, and dates print as ISO year-month-day with the time only when
// there is a fraction. Empty, null, out-of-range dates and arrays all give an empty string.
TEST(qzTypes, VarToStrExtWritesEachKind)
{
    const qztest::TUserSettingsScope scope(GermanUser());
    struct Case {
        const char* name;
        Variant value;
        const char* text;
    };
    // Worked date cases: -1.25 takes day -1 (1899-12-29) and counts the .25 fraction forward as 6
    // hours. 0.99999999999 is about a microsecond short of day 1, so it prints as 1899-12-31 with
    // no time part.
    const Case cases[] = {
        { "double 2", Variant(2.0), "2." },
        { "double 0", Variant(0.0), "0." },
        { "double 0.1", Variant(0.1), "0.1" },
        { "double -0.25", Variant(-0.25), "-0.25" },
        { "double 1E-20", Variant(1e-20), "1E-20" },
        { "single 1.5", Variant(1.5f), "1.5" },
        { "currency 12.34", Variant(Currency::FromDouble(12.34)), "12.34" },
        { "integer -7", Variant(-7), "-7" },
        { "int64", Variant(-9223372036854775807LL - 1), "-9223372036854775808" },
        { "byte", Variant(std::uint8_t(255)), "255" },
        { "true", Variant(true), "True" },
        { "false", Variant(false), "False" },
        { "empty", Variant(), "" },
        { "null", Variant::Null(), "" },
        { "text", Variant(QStringLiteral("a,b")), "a,b" },
        { "ansi text", Variant(QByteArray("abc")), "abc" },
        { "date", Variant::FromDate(EncodeDate(2017, 9, 10)), "2017-09-10" },
        { "date time", Variant::FromDate(EncodeDateTime(2017, 9, 10, 14, 5, 9, 500)), "2017-09-10 14:05:09" },
        { "time", Variant::FromDate(0.5), "12:00:00" },
        { "day 0", Variant::FromDate(0), "1899-12-30" },
        { "first year", Variant::FromDate(EncodeDateTime(1, 1, 1, 0, 0, 1, 0)), "0001-01-01 00:00:01" },
        { "last second", Variant::FromDate(EncodeDateTime(9999, 12, 31, 23, 59, 59, 0)),
            "9999-12-31 23:59:59" },
        { "before 1899", Variant::FromDate(-1.25), "1899-12-29 06:00:00" },
        { "rounds to midnight", Variant::FromDate(0.99999999999), "1899-12-31" },
        { "out of range", Variant::FromDate(1e9), "" },
        { "array", VarArrayOf({ Variant(1) }), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzTypes::VarToStrExt(c.value), QString::fromUtf8(c.text));
    }
    // A by-reference Variant is followed to its target, so it prints as the integer 5.
    Variant target(5);
    EXPECT_EQ(TqzTypes::VarToStrExt(Variant::ByRef(&target)), QStringLiteral("5"));
}

// Reading by type word. Plain words match in any case ("int") and "CDT_"-prefixed words match in
// upper case, while an unknown word ("cdt_INT", "BLOB") returns the text as a string. Integers
// read as 64-bit: "x" gives -1, "" gives 0, and "$1F" gives 31. Doubles accept a comma or a point,
// and "1.234,5" reads as 1234.5 with the point taken as grouping. Unparsable date text gives day
// 0, but "#0#0" gives Null.
TEST(qzTypes, StrToVarExtReadsByTypeWord)
{
    const qztest::TUserSettingsScope scope(GermanUser());
    struct Case {
        const char* text;
        const char* word;
        Variant expected;
    };
    const TDateTime sept10 = EncodeDate(2017, 9, 10);
    const Case cases[] = {
        { "42", "int", Variant(42LL) },
        { "42", "CDT_INT", Variant(42LL) },
        { "42", "SMALLINT", Variant(42LL) },
        { "x", "INT", Variant(-1LL) },
        { "", "INT", Variant(0LL) },
        { "$1F", "WORD", Variant(31LL) },
        { "1,5", "DOUBLE", Variant(1.5) },
        { "1.5", "DOUBLE", Variant(1.5) },
        { "1.234,5", "CURRENCY", Variant(1234.5) },
        { "abc", "DOUBLE", Variant(0.0) },
        { "", "NULL", Variant::Null() },
        { "abc", "NULL", Variant(QStringLiteral("abc")) },
        { "yes", "BOOL", Variant(true) },
        { "no", "BOOL", Variant(false) },
        { "abc", "BLOB", Variant(QStringLiteral("abc")) },
        { "abc", "cdt_INT", Variant(QStringLiteral("abc")) },
        { "2017-09-10 14:05:09", "DATE", Variant::FromDate(sept10 + EncodeTime(14, 5, 9, 0)) },
        { "10.09.2017", "DATE", Variant::FromDate(sept10) },
        { "2017-09-10", "TIME", Variant::FromDate(sept10) },
        { "12:00:00", "DATE", Variant::FromDate(0.5) },
        { "#736582#43200000", "DATE", Variant::FromDate(sept10 + 0.5) },
        { "000B3D46h02932E00h", "DATE", Variant::FromDate(sept10 + 0.5) },
        { "nonsense", "DATE", Variant::FromDate(0) },
        { "#0#0", "DATE", Variant::Null() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.word);
        // The type is compared before the value, so a result with the right number but the wrong
        // Variant kind still fails.
        const Variant v = TqzTypes::StrToVarExt(QString::fromUtf8(c.text), QString::fromUtf8(c.word));
        EXPECT_EQ(VarType(v), VarType(c.expected));
        EXPECT_TRUE(v == c.expected) << VarToStr(v).toStdString();
    }
}

// For each word, the value's type must print as that word and parse back to the same code. The
// value's text, read under that word, must give `back`: integers widen to 64-bit, single and
// currency become double, EMPTY reads as Null, and 8-bit and wide strings come back as Unicode
// strings.
TEST(qzTypes, EveryTypeWordRoundTrips)
{
    struct Case {
        const char* word;
        Variant value;
        Variant back; // what reading the written text gives
    };
    const TDateTime stamp = EncodeDateTime(2017, 9, 10, 14, 5, 9, 0);
    const Case cases[] = {
        { "EMPTY", Variant(), Variant::Null() },
        { "NULL", Variant::Null(), Variant::Null() },
        { "SMALLINT", Variant(std::int16_t(-32768)), Variant(-32768LL) },
        { "INT", Variant(-7), Variant(-7LL) },
        { "SINGLE", Variant(1.25f), Variant(1.25) },
        { "DOUBLE", Variant(-3.14159265358979), Variant(-3.14159265358979) },
        { "CURRENCY", Variant(Currency::FromDouble(123456.78)), Variant(123456.78) },
        { "DATE", Variant::FromDate(stamp), Variant::FromDate(stamp) },
        { "UCS2STR", Variant::FromOleStr(QStringLiteral("wide")), Variant(QStringLiteral("wide")) },
        { "BOOLEAN", Variant(true), Variant(true) },
        { "SHORTINT", Variant(std::int8_t(-128)), Variant(-128LL) },
        { "BYTE", Variant(std::uint8_t(255)), Variant(255LL) },
        { "WORD", Variant(std::uint16_t(65535)), Variant(65535LL) },
        { "LONGWORD", Variant(4294967295u), Variant(4294967295LL) },
        { "INT64", Variant(9223372036854775807LL), Variant(9223372036854775807LL) },
        { "STRING", Variant(QByteArray("8bit")), Variant(QStringLiteral("8bit")) },
        { "UCS4STR", Variant(QStringLiteral("Straße")), Variant(QStringLiteral("Straße")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        const QString word = TqzTypes::GetVarTypeStr(VarType(c.value));
        EXPECT_EQ(word, QString::fromUtf8(c.word));
        // 999 is the fallback for an unknown word, so it can only appear here if a listed word
        // fails to parse.
        EXPECT_EQ(TqzTypes::GetVarTypeFromStr(word, 999), VarType(c.value));
        const Variant back = TqzTypes::StrToVarExt(TqzTypes::VarToStrExt(c.value), word);
        EXPECT_TRUE(back == c.back) << TqzTypes::VarToStrExt(back).toStdString();
    }
    // The words without a value of their own map to their codes and back.
    for (const TVarType code : { varDispatch, varError, varVariant, varUnknown, varStrArg, varUStrArg, varAny,
             varTypeMask, varArray, varByRef }) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TqzTypes::GetVarTypeFromStr(TqzTypes::GetVarTypeStr(code), 999), code);
    }
    // Unused codes such as 14, 15 and 21, and mask bits combined with a base type, have no word
    // and print as UNKNOWN.
    for (const TVarType code : { TVarType(14), TVarType(15), TVarType(21), TVarType(varArray | varInteger),
             TVarType(varByRef | varVariant) })
        EXPECT_EQ(TqzTypes::GetVarTypeStr(code), QStringLiteral("UNKNOWN")) << code;
    // Type words are trimmed and case-insensitive, "float" is accepted as DOUBLE, and a word with
    // no code ("blob") returns the supplied default.
    EXPECT_EQ(TqzTypes::GetVarTypeFromStr(QStringLiteral(" bool "), 0), varBoolean);
    EXPECT_EQ(TqzTypes::GetVarTypeFromStr(QStringLiteral("float"), 0), varDouble);
    EXPECT_EQ(TqzTypes::GetVarTypeFromStr(QStringLiteral("blob"), 256), 256);
}

// Under a process locale whose decimal sign is a comma, the written text must keep the point.
// Reading it back and writing again must reproduce the same text, and values of up to 15
// significant digits must return within a relative error of 1e-14.
TEST(qzTypes, DoublesOfFifteenDigitsRoundTripUnderACommaLocale)
{
    const CommaLocale locale;
    // Skipping instead of failing keeps the suite usable on systems without such a locale.
    if (!locale.Available())
        GTEST_SKIP() << "no locale with a comma decimal sign is installed and none could be compiled";
    for (const double v :
        { 0.1, 1e-20, 1.23456789012345e-5, 6.02214076e23, -98765.4321, 1e15, 123456789012345.0 }) {
        SCOPED_TRACE(v);
        const QString text = TqzTypes::VarToStrExt(Variant(v));
        EXPECT_FALSE(text.contains(u','));
        const Variant back = TqzTypes::StrToVarExt(text, QStringLiteral("DOUBLE"));
        EXPECT_EQ(TqzTypes::VarToStrExt(back), text);
        EXPECT_NEAR(back.ToDouble(), v, std::fabs(v) * 1e-14);
    }
}

TEST(qzTypes, DoublesBeyondFixedNotationReadBackFinite)
{
    // Values within fixed notation keep their text; the extremes read back as finite doubles, never 0.
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        { 2.0, "2." },
        { 0.1, "0.1" },
        { 1e20, "1E20" },
        { std::numeric_limits<double>::max(), nullptr },
        { std::numeric_limits<double>::lowest(), nullptr },
        { std::numeric_limits<double>::min(), nullptr },
        { std::numeric_limits<double>::denorm_min(), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const QString text = TqzTypes::VarToStrExt(Variant(c.value));
        if (c.text) {
            EXPECT_EQ(text, QString::fromUtf8(c.text));
        }
        const double back = TqzTypes::StrToVarExt(text, QStringLiteral("DOUBLE")).ToDouble();
        EXPECT_TRUE(std::isfinite(back)) << text.toStdString();
        EXPECT_NE(back, 0.0) << text.toStdString();
        EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-14);
    }
    // Beyond the tolerance check, the text of the largest double must read back as exactly that
    // value.
    EXPECT_EQ(TqzTypes::StrToVarExt(TqzTypes::VarToStrExt(Variant(std::numeric_limits<double>::max())),
                  QStringLiteral("DOUBLE"))
                  .ToDouble(),
        std::numeric_limits<double>::max());
}

// Out-of-range database types print as "Unknown". Name lookup trims and ignores case, but
// "mssql2012" gives qzDBT_Unknown, so the versioned names do not parse back. The enum positions of
// qzDBT_SQLite and qzLog_Unknown are pinned, so reordering those enums fails here.
TEST(qzTypes, DisplayNames)
{
    const std::pair<TqzDatabaseType, const char*> databases[] = { { qzDBT_Unknown, "Unknown" },
        { qzDBT_MSSQL, "MSSQL" }, { qzDBT_MSSQL2000, "MSSQL2000" }, { qzDBT_MSSQL2005, "MSSQL2005" },
        { qzDBT_MSSQL2008, "MSSQL2008" }, { qzDBT_MSSQL2012, "MSSQL2012" }, { qzDBT_MSSQL2014, "MSSQL2014" },
        { qzDBT_MSSQL2016, "MSSQL2016" }, { qzDBT_MySQL, "MySQL" }, { qzDBT_Oracle, "Oracle" },
        { qzDBT_DB2, "DB2" }, { qzDBT_Informix, "Informix" }, { qzDBT_SQLite, "SQLite" },
        { qzDBT_PostgreSQL, "PostgreSQL" }, { TqzDatabaseType(99), "Unknown" } };
    for (const auto& [type, name] : databases)
        EXPECT_EQ(TqzTypes::GetDatabaseTypeStr(type), QString::fromLatin1(name)) << name;
    EXPECT_EQ(TqzTypes::GetDatabaseType(QStringLiteral(" mysql ")), qzDBT_MySQL);
    EXPECT_EQ(TqzTypes::GetDatabaseType(QStringLiteral("mssql2012")), qzDBT_Unknown);
    EXPECT_EQ(TqzTypes::GetDatabaseType(QStringLiteral("postgresql")), qzDBT_PostgreSQL);
    EXPECT_EQ(int(qzDBT_SQLite), 12);

    // qzOSP_None prints as empty text, and "none" parses to the caller's default. Win32 implies
    // x86, while Common has no CPU.
    EXPECT_EQ(TqzTypes::GetOSPlatformStr(qzOSP_None), QString());
    EXPECT_EQ(TqzTypes::GetOSPlatformStr(qzOSP_Unknown), QStringLiteral("Unknown"));
    EXPECT_EQ(TqzTypes::GetOSPlatformFromStr(QStringLiteral("none"), qzOSP_Common), qzOSP_Common);
    EXPECT_EQ(TqzTypes::GetOSPlatformFromStr(QStringLiteral("win64"), qzOSP_Unknown), qzOSP_Win64);
    EXPECT_EQ(TqzTypes::GetCPUPlatformFromOSPlatform(qzOSP_Win32), qzCPU_x86);
    EXPECT_EQ(TqzTypes::GetCPUPlatformFromOSPlatform(qzOSP_Common), qzCPU_Unknown);
    EXPECT_EQ(TqzTypes::GetCPUPlatformStr(qzCPU_Unknown), QStringLiteral("Unknown"));
    // The scheme-field value 42 prints as Editbox, and the unknown word "grid" also reads as
    // Editbox.
    EXPECT_EQ(TqzTypes::GetSchemeFieldTypeStr(TqzSchemeFieldType(42)), QStringLiteral("Editbox"));
    EXPECT_EQ(TqzTypes::GetSchemeFieldTypeFromStr(QStringLiteral("datebox ")), qzSFT_Datebox);
    EXPECT_EQ(TqzTypes::GetSchemeFieldTypeFromStr(QStringLiteral("grid")), qzSFT_Editbox);
    EXPECT_EQ(TqzTypes::GetThreadPriorityStr(tpTimeCritical), QStringLiteral("Timecritical"));
    // Thread priorities outside their range, both as the enum 9 and as the numbers 7 and -1, fall
    // to tpLower, while 0 is tpIdle.
    EXPECT_EQ(TqzTypes::GetThreadPriorityStr(TThreadPriority(9)), QStringLiteral("Lower"));
    EXPECT_EQ(TqzTypes::GetThreadPriority(0), tpIdle);
    EXPECT_EQ(TqzTypes::GetThreadPriority(7), tpLower);
    EXPECT_EQ(TqzTypes::GetThreadPriority(-1), tpLower);

    QStringList services;
    // Every service from qzES_ExportService up to qzES_None must have a distinct, non-empty name,
    // while qzES_None itself prints as empty text.
    for (int s = qzES_ExportService; s < qzES_None; ++s) {
        const QString name = TqzTypes::GetEnterpriseServiceStr(TqzEnterpriseService(s));
        EXPECT_FALSE(name.isEmpty());
        EXPECT_FALSE(services.contains(name));
        services << name;
    }
    EXPECT_EQ(TqzTypes::GetEnterpriseServiceStr(qzES_None), QString());
    EXPECT_EQ(int(qzLog_Unknown), 23);
}
