/*
 * Exercises the TqzConversion helpers through table-driven gtest cases. It covers integer and
 * hexadecimal reading with a fallback error value, real reading that accepts a point or a comma as
 * the decimal sign, fixed and scientific float writing, Variant writing, boolean words and
 * code-page conversion. The number tables sit in CheckNumberTables, which two tests call: one in
 * the C locale and one while a CommaLocale object is alive, so every expectation must hold
 * whatever decimal sign the process uses. Each row runs under SCOPED_TRACE so a failure names its
 * input.
 */
#include "foundation/qzConversion.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

TEST(qzConversion, StrToIntReadsTheIntegerForms)
{
    // errorVal is what StrToInt returns for unreadable text, so a row whose expected equals its
    // errorVal marks a rejected text.
    struct Case {
        const char* text;
        int errorVal;
        Int64 expected;
    };
    // The rows fix the rules. A leading blank is accepted, but a trailing one is not. One sign may
    // be followed by '$', 'x', 'X', '0x' or '0X' for hexadecimal. Hexadecimal wraps at 64 bits, so
    // sixteen F digits read as -1, while seventeen digits fall back to errorVal. Decimal covers
    // exactly the Int64 range. Empty text gives 0, not errorVal, and "007" is decimal 7.
    const Case cases[] = {
        { "", 7, 0 },
        { " 42", 7, 42 },
        { "42 ", 7, 7 },
        { "+42", 7, 42 },
        { "-42", 7, -42 },
        { "$1F", 0, 31 },
        { "$1f", 0, 31 },
        { "x1F", 0, 31 },
        { "X1F", 0, 31 },
        { "0x1F", 0, 31 },
        { "-0x10", 0, -16 },
        { "0X10", 0, 16 },
        { "$FFFFFFFFFFFFFFFF", 0, -1 },
        { "$10000000000000000", 5, 5 },
        { "9999999999", 0, 9999999999LL },
        { "9223372036854775807", 0, INT64_MAX },
        { "-9223372036854775808", 0, INT64_MIN },
        { "9223372036854775808", -1, -1 },
        { "99999999999999999999", -1, -1 },
        { "1.0", -1, -1 },
        { "$", -1, -1 },
        { "0x", -1, -1 },
        { "-", -1, -1 },
        { "   ", -1, -1 },
        { "\t1", -1, -1 },
        { "+ 1", -1, -1 },
        { "$G", -1, -1 },
        { "1 2", -1, -1 },
        { "007", -1, 7 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzConversion::StrToInt(QString::fromUtf8(c.text), c.errorVal), c.expected);
    }
}

// errorVal is an int but the result is Int64, so negative error values must come back
// sign-extended and not zero-extended.
TEST(qzConversion, StrToIntSignExtendsTheErrorValue)
{
    EXPECT_EQ(TqzConversion::StrToInt(QStringLiteral("x"), -1), Int64(-1));
    EXPECT_EQ(TqzConversion::StrToInt(QStringLiteral("x"), INT32_MIN), Int64(INT32_MIN));
    // Digits outside ASCII are not digits.
    EXPECT_EQ(TqzConversion::StrToInt(QString::fromUtf8("\xD9\xA1"), 3), 3);
}

TEST(qzConversion, BoolToStrExtChoosesText)
{
    EXPECT_EQ(TqzConversion::BoolToStrExt(true, QStringLiteral("s"), QString()), QStringLiteral("s"));
    EXPECT_EQ(TqzConversion::BoolToStrExt(false, QStringLiteral("s"), QString()), QString());
}

namespace {

// The number tables run twice: in the C locale and under a locale whose decimal sign is a comma.
void CheckNumberTables()
{
    struct RealCase {
        const char* text;
        double expected;
    };
    // With both signs present, the later one is the decimal sign: "1.234,56" and "1,234.56" both
    // give 1234.56. A lone sign is always decimal, so "1,234" is 1.234. Repeated separators,
    // overflow and trailing blanks give the error value 7. Underflow reads as 0, and subnormals
    // such as 1e-310 survive.
    const RealCase reals[] = {
        { "1.234,56", 1234.56 },
        { "1,234.56", 1234.56 },
        { "-1,5", -1.5 },
        { "1,5", 1.5 },
        { "1.5", 1.5 },
        { "1,234", 1.234 },
        { "1.5E3", 1500 },
        { "1,5e-3", 0.0015 },
        { " 2", 2 },
        { "2 ", 7 },
        { "", 7 },
        { "1.234.567", 7 },
        { "1,2,3", 7 },
        { "1.234,5,6", 7 },
        { "abc", 7 },
        { "1e400", 7 },
        { "1e-400", 0 },
        { "-1e-400", 0 },
        { "1e-310", 1e-310 },
        { "0.0001e-99999999999999999999", 0 },
        { "1e99999999999999999999", 7 },
    };
    for (const auto& c : reals) {
        SCOPED_TRACE(c.text);
        // false asks for no exception, so unreadable rows return 7.
        EXPECT_DOUBLE_EQ(TqzConversion::StrToReal(QString::fromUtf8(c.text), false, 7), c.expected);
    }
    // Plain decimals beyond the range: too small reads as 0, too large is unreadable.
    struct LongCase {
        QString text;
        double expected;
    };
    // The exponent offsets the digit count, so 1 followed by 400 zeros with e-400 reads as exactly
    // 1, and a 0.1 spelled with 400 extra zeros and e400 gives 0.1.
    const LongCase longReals[] = {
        { "0." + QString(330, u'0') + "1", 0 },
        { "-0," + QString(330, u'0') + "1", 0 },
        { "0." + QString(300, u'0') + "1", 1e-301 },
        { "1" + QString(400, u'0'), 7 },
        { "1" + QString(400, u'0') + "e-400", 1 },
        { "0." + QString(400, u'0') + "1e400", 0.1 },
    };
    for (const auto& c : longReals) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        EXPECT_DOUBLE_EQ(TqzConversion::StrToReal(c.text, false, 7), c.expected);
    }

    struct FloatCase {
        double value;
        int digits;
        const char* text;
    };
    // At most Digits significant digits are written, with rounding: 2/3 at 15 digits ends in 7. A
    // whole value keeps a trailing point ("2.", "100."), except that Digits 0 writes 10 without
    // one. The scientific form uses a capital E with no plus sign or padded exponent.
    const FloatCase floats[] = {
        { 2, 7, "2." },
        { 2.5, 7, "2.5" },
        { -0.125, 7, "-0.125" },
        { 10, 0, "10" },
        { 0.1, 15, "0.1" },
        { 100, 15, "100." },
        { 0, 15, "0." },
        { 1.0 / 3.0, 7, "0.3333333" },
        { 2.0 / 3.0, 15, "0.666666666666667" },
        { 123456.78, 15, "123456.78" },
        { -1234.5, 15, "-1234.5" },
        // A fixed form would drop significant digits: the scientific form keeps them.
        { 1e-20, 15, "1E-20" },
        { 1.23456789012345e-5, 15, "1.23456789012345E-5" },
        { 1.5e-7, 7, "1.5E-7" },
        // The integer part has more digits than Digits.
        { 1e20, 15, "1E20" },
        { 12345678, 7, "1.234568E7" },
        // Fifteen digits of the largest double round past it: the exact digits are written.
        { std::numeric_limits<double>::max(), 15, "1.7976931348623157E308" },
        { std::numeric_limits<double>::lowest(), 15, "-1.7976931348623157E308" },
        { 1.7976931348623e308, 15, "1.7976931348623E308" },
    };
    for (const auto& c : floats) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzConversion::FloatToStr(c.value, c.digits), QByteArray(c.text));
    }

    struct RealToStrCase {
        double value;
        int dez;
        const char* text;
    };
    // dez -1 selects a scientific form: a blank or minus, 15 significant digits and a signed
    // four-digit exponent. Other values write dez fixed decimals. Ties go to the even digit, so
    // 1.5 and 2.5 both give "2". 1e36 still falls back to the scientific form.
    const RealToStrCase realTexts[] = {
        { 1.5, -1, " 1.50000000000000E+0000" },
        { -0.001, -1, "-1.00000000000000E-0003" },
        { 0, -1, " 0.00000000000000E+0000" },
        { 123456789.123456789, -1, " 1.23456789123457E+0008" },
        { 1.5, 2, "1.50" },
        { 1.5, 0, "2" },
        { 2.5, 0, "2" },
        { -1234.5678, 3, "-1234.568" },
        { 1e36, 2, " 1.00000000000000E+0036" },
    };
    for (const auto& c : realTexts) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzConversion::RealToStr(c.value, c.dez), QByteArray(c.text));
    }
    // 300 decimals of 1/3 would need 302 characters, so the length here shows the fixed form is
    // limited.
    EXPECT_EQ(TqzConversion::RealToStr(1.0 / 3.0, 300).size(), 218);

    // Every double written with 15 digits reads back to the same 15 significant digits.
    for (const double v : { 0.1, 1e-20, -3.14159265358979, 6.02214076e23, 1234567.89012345, 1e-300 }) {
        SCOPED_TRACE(v);
        // The round trip is compared through 15-digit text, not exact doubles. Reading back
        // RealToStr's scientific form depends on StrToReal accepting its leading blank, as the "
        // 2" row shows.
        const double back
            = TqzConversion::StrToReal(QString::fromLatin1(TqzConversion::FloatToStr(v, 15)), true, 0);
        EXPECT_EQ(TqzConversion::FloatToStr(back, 15), TqzConversion::FloatToStr(v, 15));
        const double fromSci
            = TqzConversion::StrToReal(QString::fromLatin1(TqzConversion::RealToStr(v, -1)), true, 0);
        EXPECT_NEAR(fromSci, v, std::fabs(v) * 1e-14);
    }
    // The literal is written as minus one because 9223372036854775808 does not fit a long long.
    // IntToStr must handle the one value whose negation overflows.
    EXPECT_EQ(TqzConversion::IntToStr(-9223372036854775807LL - 1), QByteArray("-9223372036854775808"));
}

} // namespace

TEST(qzConversion, NumberTablesInTheCLocale)
{
    CheckNumberTables();
}

TEST(qzConversion, NumberTablesUnderACommaDecimalLocale)
{
    const CommaLocale locale;
    // Without such a locale, the test is skipped rather than repeating the C-locale run.
    if (!locale.Available())
        GTEST_SKIP() << "no locale with a comma decimal sign is installed and none could be compiled";
    SCOPED_TRACE(locale.Name());
    CheckNumberTables();
}

TEST(qzConversion, StrToRealRaisesOnlyWhenAsked)
{
    // Empty text returns the error value even when raising is requested. Only unreadable text
    // throws.
    EXPECT_DOUBLE_EQ(TqzConversion::StrToReal(QString(), true, 7), 7);
    try {
        TqzConversion::StrToReal(QStringLiteral("abc"), true, 7);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("float string conversion exception for value \"abc\""));
    }
    try {
        TqzConversion::StrToReal(QStringLiteral("1,2,3"), true, 7);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The message quotes "1.2.3", so commas are turned into points before the text is judged
        // and quoted.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\"1.2.3\"")));
    }
}

TEST(qzConversion, FloatToStrOfVariantsChoosesDigitsByType)
{
    struct Case {
        const char* name;
        Variant value;
        const char* text;
    };
    // Integer types are written whole. A single 0.1f prints as "0.1" rather than its double
    // expansion. Currency holds a scaled integer, so Currency { 20000 } is 2 and prints as "2.".
    // An empty Variant counts as 0, while Null and non-numeric text throw EVariantError.
    const Case cases[] = {
        { "integer", Variant(-7), "-7" },
        { "int64", Variant(9999999999LL), "9999999999" },
        { "byte", Variant(std::uint8_t(200)), "200" },
        { "uint64", Variant(18446744073709551615ULL), "18446744073709551615" },
        { "single", Variant(0.1f), "0.1" },
        { "double", Variant(0.1), "0.1" },
        { "currency", Variant(Currency::FromDouble(12.34)), "12.34" },
        { "currency large", Variant(Currency::FromDouble(123456.78)), "123456.78" },
        { "currency whole", Variant(Currency { 20000 }), "2." },
        { "text", Variant(QStringLiteral("2.5")), "2.5" },
        { "empty", Variant(), "0." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzConversion::FloatToStr(c.value), QByteArray(c.text));
    }
    EXPECT_THROW(TqzConversion::FloatToStr(Variant(QStringLiteral("abc"))), EVariantError);
    EXPECT_THROW(TqzConversion::FloatToStr(Variant::Null()), EVariantError);
}

TEST(qzConversion, BooleansFromYesWordsAndChosenWords)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // StrToBool trims blanks and tabs, ignores case and accepts a fixed set of yes words in
    // several languages. Any other word is false without an error.
    const Case cases[] = {
        { " yes ", true },
        { "Oui", true },
        { "ja\t", true },
        { "1", true },
        { "x", true },
        { "wahr", true },
        { "Yupp", false },
        { "no", false },
        { "0", false },
        { "FALSE", false },
        { "", false },
        { "y es", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzConversion::StrToBool(QString::fromUtf8(c.text)), c.expected);
    }
    const QString on = QStringLiteral("on"), off = QStringLiteral("off");
    // The text is trimmed and compared to the true word ignoring case. Anything else is false,
    // including the false word and the default yes words.
    EXPECT_TRUE(TqzConversion::StrToBoolExt(QStringLiteral("ON"), on, off));
    EXPECT_TRUE(TqzConversion::StrToBoolExt(QStringLiteral(" on "), on, off));
    EXPECT_FALSE(TqzConversion::StrToBoolExt(QStringLiteral("off"), on, off));
    EXPECT_FALSE(TqzConversion::StrToBoolExt(QStringLiteral("maybe"), on, off));
    EXPECT_FALSE(TqzConversion::StrToBoolExt(QStringLiteral("yes"), on, off));
    // With empty words the default yes words apply. They also apply in the next case, where the
    // two words differ only by case and a blank.
    EXPECT_TRUE(TqzConversion::StrToBoolExt(QStringLiteral("yes"), QString(), QString()));
    EXPECT_TRUE(
        TqzConversion::StrToBoolExt(QStringLiteral("yes"), QStringLiteral("A"), QStringLiteral(" a")));

    // SingleByteStrToBool accepts exactly "1", "X" or "x", with no trimming, so " 1" is false.
    for (const char* text : { "1", "X", "x" })
        EXPECT_TRUE(TqzConversion::SingleByteStrToBool(QString::fromLatin1(text))) << text;
    for (const char* text : { " 1", "yes", "" })
        EXPECT_FALSE(TqzConversion::SingleByteStrToBool(QString::fromLatin1(text))) << text;
    EXPECT_EQ(TqzConversion::BoolToStr(true), QStringLiteral("True"));
    EXPECT_EQ(TqzConversion::IntBoolToStr(-1), QStringLiteral("True"));
    EXPECT_EQ(TqzConversion::IntBoolToStr(0), QStringLiteral("False"));
    EXPECT_TRUE(TqzConversion::IntToBool(-1));
    EXPECT_EQ(TqzConversion::BoolToInt(true), 1);
    EXPECT_EQ(TqzConversion::BoolToSingleByteStr(false), QByteArray("0"));
    // The X form writes nothing for false, unlike the "0" of BoolToSingleByteStr.
    EXPECT_EQ(TqzConversion::BoolToSingleByteStrX(false), QByteArray());
    EXPECT_EQ(TqzConversion::BoolToSingleByteStrX(true), QByteArray("X"));
}

TEST(qzConversion, HexToIntReadsBareDigits)
{
    struct Case {
        const char* text;
        Int64 expected;
    };
    // HexToInt takes bare digits only. A '$' or '0x' prefix, a blank or a non-hex character gives
    // the error value 5, and empty text gives 0. Sixteen digits wrap at 64 bits, and seventeen
    // overflow to 5.
    const Case cases[] = {
        { "1F", 31 },
        { "ff", 255 },
        { "", 0 },
        { "G1", 5 },
        { "$1F", 5 },
        { "0x1F", 5 },
        { " 1F", 5 },
        { "FFFFFFFFFFFFFFFF", -1 },
        { "7FFFFFFFFFFFFFFF", INT64_MAX },
        { "10000000000000000", 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TqzConversion::HexToInt(QString::fromUtf8(c.text), 5), c.expected);
    }
}

TEST(qzConversion, CodePageConversionsBetweenAnsiAndOem)
{
    // "Ä" is 0x8E in code page 850 and 0xC4 in 1252; "Ž" is 0x8E in 1252.
    EXPECT_EQ(TqzConversion::AnsiToAscii(QStringLiteral("Ä")), QByteArray("\x8E"));
    EXPECT_EQ(TqzConversion::AsciiToAnsi(QString::fromUtf8("\xC5\xBD")), QByteArray("\xC4"));
    // Plain ASCII passes through unchanged.
    EXPECT_EQ(TqzConversion::AsciiToAnsi(QStringLiteral("abc")), QByteArray("abc"));
}
