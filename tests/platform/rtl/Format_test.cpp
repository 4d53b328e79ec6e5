/*
 * Exercises Format, which fills a pattern's placeholders from a TVarRecs argument list. One table
 * pairs patterns with their expected output. A second pairs bad patterns or arguments with the
 * EConvertError message each must raise. A last check shows that float output does not follow the
 * C locale set for the process. Each table is looped under SCOPED_TRACE with the case name, so a
 * failure points at its row.
 */
#include "platform/rtl/Format.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>

TEST(Format, PlaceholdersWithIndexWidthPrecisionAndAlignment)
{
    struct Case {
        const char* name;
        QString fmt;
        TVarRecs args;
        const char* expected;
    };
    // Only its address is formatted, in the pointer case. Just the length of that output is
    // checked, because the address changes from run to run.
    const int forty = 40;
    // %u of -1 wraps at 32 bits while -1LL gives sixteen hex digits, so the argument's stored
    // width decides the output. %m puts negatives in parentheses. After "%1:s %0:s" a plain %s
    // takes the argument following the last indexed one, index 1, hence "b a b". In "[%*.*f]" the
    // stars take 8 and 1 as width and precision, so 2.26 becomes "2.3" padded to 8 characters.
    const Case cases[] = {
        { "plain text and percent", QStringLiteral("100%% of %s"), { "all" }, "100% of all" },
        { "string precision cuts", QStringLiteral("[%.3s]"), { QStringLiteral("abcdef") }, "[abc]" },
        { "width right aligns", QStringLiteral("[%5s]"), { "ab" }, "[   ab]" },
        { "minus left aligns", QStringLiteral("[%-5s]"), { "ab" }, "[ab   ]" },
        { "width narrower than text", QStringLiteral("[%2s]"), { "abcd" }, "[abcd]" },
        { "char as string", QStringLiteral("%s%s"), { 'a', QChar(0x00DF) }, "aß" },
        { "unicode text", QStringLiteral("%s!"), { QStringLiteral("Grüße 日本") }, "Grüße 日本!" },
        { "integer", QStringLiteral("%d|%d"), { 42, -7 }, "42|-7" },
        { "integer precision pads zeros after sign", QStringLiteral("%.4d"), { -5 }, "-0005" },
        { "integer width and precision", QStringLiteral("[%6.3d]"), { 7 }, "[   007]" },
        { "int64 extremes", QStringLiteral("%d %d"),
            { std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max() },
            "-9223372036854775808 9223372036854775807" },
        { "unsigned of negative integer wraps at 32 bits", QStringLiteral("%u"), { -1 }, "4294967295" },
        { "unsigned 64", QStringLiteral("%u"), { std::uint64_t(18446744073709551615ull) },
            "18446744073709551615" },
        { "hex upper case", QStringLiteral("%x"), { 255 }, "FF" },
        { "hex of negative integer", QStringLiteral("%x"), { -1 }, "FFFFFFFF" },
        { "hex of negative int64", QStringLiteral("%x"), { -1LL }, "FFFFFFFFFFFFFFFF" },
        { "hex precision", QStringLiteral("%.4x"), { 10 }, "000A" },
        { "fixed default two decimals", QStringLiteral("%f"), { 3.14159 }, "3.14" },
        { "fixed precision", QStringLiteral("%.3f"), { -2.5 }, "-2.500" },
        { "fixed rounding to zero drops sign", QStringLiteral("%.1f"), { -0.01 }, "0.0" },
        { "fixed no decimals", QStringLiteral("%.0f"), { 1234.7 }, "1235" },
        { "number grouping", QStringLiteral("%n"), { 1234567.891 }, "1,234,567.89" },
        { "number negative", QStringLiteral("%.0n"), { -1234.0 }, "-1,234" },
        { "money", QStringLiteral("%m"), { 1234.5 }, "¤1,234.50" },
        { "money negative", QStringLiteral("%m"), { -3.0 }, "(¤3.00)" },
        { "scientific default", QStringLiteral("%e"), { 1.5 }, "1.50000000000000E+000" },
        { "scientific precision", QStringLiteral("%.3e"), { -12345.0 }, "-1.23E+004" },
        { "scientific small", QStringLiteral("%.2e"), { 0.00012 }, "1.2E-004" },
        { "general integral", QStringLiteral("%g"), { 100.0 }, "100" },
        { "general fraction", QStringLiteral("%g"), { 0.1 }, "0.1" },
        { "general small uses exponent", QStringLiteral("%g"), { 0.00001 }, "1E-5" },
        { "general large uses exponent", QStringLiteral("%g"), { 1e20 }, "1E20" },
        { "general precision", QStringLiteral("%.3g"), { 3.14159 }, "3.14" },
        { "general zero", QStringLiteral("%g"), { 0.0 }, "0" },
        { "not a number", QStringLiteral("%f|%g"),
            { std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity() },
            "NAN|-INF" },
        { "upper case type letters", QStringLiteral("%D %S %X"), { 1, "s", 31 }, "1 s 1F" },
        { "index reorders", QStringLiteral("%1:s %0:s %s"), { "a", "b" }, "b a b" },
        { "star width and precision", QStringLiteral("[%*.*f]"), { 8, 1, 2.26 }, "[     2.3]" },
        { "star with left alignment", QStringLiteral("[%-*d]"), { 4, 1 }, "[1   ]" },
        { "pointer", QStringLiteral("%p"), { static_cast<const void*>(&forty) }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString result = Format(c.fmt, c.args);
        // A null expected text marks the pointer case. Its result must be two hex digits per byte
        // of a pointer, for example 16 characters on a 64-bit build.
        if (c.expected)
            EXPECT_EQ(result.toStdString(), c.expected);
        else
            EXPECT_EQ(result.size(), qsizetype(sizeof(void*) * 2));
    }
}

TEST(Format, BadPlaceholdersAndArgumentsRaise)
{
    struct Case {
        const char* name;
        QString fmt;
        TVarRecs args;
        const char* message;
    };
    // Type mismatches and malformed patterns give the "invalid or incompatible" message quoting
    // the whole pattern. Running out of arguments, including an index past the end, gives "No
    // argument" instead. A width of 999999999 is refused rather than padded.
    const Case cases[] = {
        { "integer for string", QStringLiteral("%s"), { 1 },
            "Format '%s' invalid or incompatible with argument" },
        { "text for integer", QStringLiteral("%d"), { "x" },
            "Format '%d' invalid or incompatible with argument" },
        { "float for integer", QStringLiteral("%d"), { 1.5 },
            "Format '%d' invalid or incompatible with argument" },
        { "integer for float", QStringLiteral("%f"), { 1 },
            "Format '%f' invalid or incompatible with argument" },
        { "boolean for string", QStringLiteral("%s"), { true },
            "Format '%s' invalid or incompatible with argument" },
        { "unknown type", QStringLiteral("%k"), { 1 }, "Format '%k' invalid or incompatible with argument" },
        { "percent at end", QStringLiteral("abc%"), {},
            "Format 'abc%' invalid or incompatible with argument" },
        { "unterminated width", QStringLiteral("%12"), { 1 },
            "Format '%12' invalid or incompatible with argument" },
        { "missing argument", QStringLiteral("%s %s"), { "a" }, "No argument for format '%s %s'" },
        { "index past the end", QStringLiteral("%3:s"), { "a" }, "No argument for format '%3:s'" },
        { "huge width refused", QStringLiteral("%999999999s"), { "a" },
            "Format '%999999999s' invalid or incompatible with argument" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Format(c.fmt, c.args);
            // Reached only when Format returned normally. An exception of a type other than
            // EConvertError escapes the catch, and gtest reports it as a failure.
            ADD_FAILURE() << "no exception";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message().toStdString(), c.message);
        }
    }
}

TEST(Format, IgnoresProcessLocale)
{
    // A null locale argument only queries the current setting. The name is copied at once because
    // the returned pointer may be overwritten by the next setlocale call.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    // A German locale would swap the decimal point and the grouping comma. If it is not installed,
    // C.UTF-8 is set instead, and the check still runs.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(
        Format(QStringLiteral("%.2f %g %n"), { 1.5, 0.25, 1000.0 }).toStdString(), "1.50 0.25 1,000.00");
    // Restores the locale saved above so later tests run under the setting they started with.
    std::setlocale(LC_ALL, saved.c_str());
}
