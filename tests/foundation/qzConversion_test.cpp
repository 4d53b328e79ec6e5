#include "foundation/qzConversion.h"

#include <gtest/gtest.h>

TEST(qzConversion, StrToIntReadsTheIntegerForms)
{
    struct Case {
        const char* text;
        int errorVal;
        Int64 expected;
    };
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
