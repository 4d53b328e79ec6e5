/*
 * Checks the text-to-float reader and the float-to-text writer against fixed expectations.
 * TryTextToFloat must accept only a plain decimal form with an optional sign and exponent, and
 * must report failure for anything else. FloatToStrF must write the general, exponent and fixed
 * forms, with a decimal separator that can be chosen.
 */
#include "platform/rtl/FloatFormat.h"

#include <gtest/gtest.h>

#include <clocale>

TEST(FloatFormat, ReaderAcceptsOnlyThePlatformNumberForm)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Underflow is accepted and reads as zero ("1e-400" gives 0), while overflow ("1e400") is
    // refused. Leading blanks pass but trailing ones fail, and inf, nan and hex forms are all
    // rejected.
    const Case cases[] = {
        { "1.5", true, 1.5 },
        { "  -2", true, -2 },
        { "+3.", true, 3 },
        { ".25", true, 0.25 },
        { "1.5E3", true, 1500 },
        { "1e-2", true, 0.01 },
        { "1e-400", true, 0 },
        { "2 ", false, 0 },
        { "1,5", false, 0 },
        { "1e", false, 0 },
        { "1e400", false, 0 },
        { "inf", false, 0 },
        { "nan", false, 0 },
        { "0x10", false, 0 },
        { "", false, 0 },
        { "-", false, 0 },
        { "1.2.3", false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Seeded with -99 so that a reader reporting success without storing a value fails the
        // value check. On failure the value is not checked at all.
        double v = -99;
        EXPECT_EQ(TryTextToFloat(QString::fromUtf8(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    double v = 0;
    // The optional third argument swaps the decimal separator, so a comma is accepted here where
    // the default rejected "1,5".
    EXPECT_TRUE(TryTextToFloat(u"1,5", v, u','));
    EXPECT_DOUBLE_EQ(v, 1.5);
}

TEST(FloatFormat, WritesGeneralExponentAndFixedForms)
{
    EXPECT_EQ(FloatToStrF(0.1, ffGeneral, 15, 0), QStringLiteral("0.1"));
    EXPECT_EQ(FloatToStrF(-1234.5, ffGeneral, 15, 0), QStringLiteral("-1234.5"));
    EXPECT_EQ(FloatToStrF(0.00001, ffGeneral, 15, 0), QStringLiteral("0.00001"));
    EXPECT_EQ(FloatToStrF(0.000001, ffGeneral, 15, 0), QStringLiteral("1E-6"));
    EXPECT_EQ(FloatToStrF(1.5, ffExponent, 15, 4), QStringLiteral("1.50000000000000E+0000"));
    EXPECT_EQ(FloatToStrF(-0.001, ffExponent, 15, 4), QStringLiteral("-1.00000000000000E-0003"));
    EXPECT_EQ(FloatToStrF(1.5, ffFixed, 15, 2), QStringLiteral("1.50"));
    EXPECT_EQ(FloatToStrF(1.5, ffFixed, 15, 2, u','), QStringLiteral("1,50"));
    // With only 2 significant digits, 123.456 cannot be written in fixed form, so the expected
    // text falls back to the exponent form 1.2E2.
    EXPECT_EQ(FloatToStrF(123.456, ffFixed, 2, 2), QStringLiteral("1.2E2"));
}
