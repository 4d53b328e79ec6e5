/*
 * Tests the TqzMath helpers. RoundExt and RoundToExt are checked in each TFPURoundingMode,
 * including that the thread's floating-point rounding mode is back to nearest afterwards, even
 * after an exception. Further tests cover millimetre and twip conversion, Damerau-Levenshtein
 * distance and accuracy, Cologne phonetic codes, pattern-matching accuracy and the start-up self
 * tests.
 */
#include "foundation/qzMath.h"

#include "platform/rtl/SysUtils.h"

#include <cfenv>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(qzMath, RoundExtInEachMode)
{
    struct Case {
        long double x;
        TFPURoundingMode mode;
        Int64 expected;
    };
    // Nearest rounds halves to even (2.5 gives 2, 3.5 gives 4, -2.5 gives -2). Down goes toward
    // minus infinity, up toward plus infinity, and truncate toward zero.
    const Case cases[] = {
        { 2.5L, rmNearest, 2 }, { 3.5L, rmNearest, 4 }, { -2.5L, rmNearest, -2 }, { -2.5L, rmDown, -3 },
        { -2.5L, rmTruncate, -2 }, { -2.5L, rmUp, -2 }, { 2.1L, rmUp, 3 }, { 2.9L, rmDown, 2 },
        { 2.9L, rmTruncate, 2 },
        { 9007199254740993.0L, rmNearest, 9007199254740993LL }, // beyond double precision
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << double(c.x) << " mode " << c.mode);
        EXPECT_EQ(TqzMath::RoundExt(c.x, c.mode), c.expected);
    }
    // Values outside the Int64 range, and NaN, raise EInvalidOp rather than returning a wrapped
    // number.
    EXPECT_THROW(TqzMath::RoundExt(1e30L, rmNearest), EInvalidOp);
    EXPECT_THROW(TqzMath::RoundExt(NAN, rmNearest), EInvalidOp);
}

TEST(qzMath, RoundingModeIsRestored)
{
    // The checks below only mean something if the test starts in the nearest mode.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    TqzMath::RoundExt(1.5L, rmUp);
    TqzMath::RoundToExt(1.55L, rmDown, -1);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // The mode is restored even when the call ends in an exception.
    EXPECT_THROW(TqzMath::RoundExt(1e30L, rmDown), EInvalidOp);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(qzMath, RoundToExtRoundsToPowersOfTen)
{
    struct Case {
        long double x;
        TFPURoundingMode mode;
        int digit;
        double expected;
    };
    // The digit is the power of ten of the step: -2 rounds to hundredths, 2 to hundreds. 1250 at
    // digit 2 is 12.5 hundreds, which nearest takes to the even 12, giving 1200.
    const Case cases[] = {
        { 1.235L, rmUp, -2, 1.24 },
        { 1.235L, rmDown, -2, 1.23 },
        { -1.235L, rmTruncate, -2, -1.23 },
        { 2.675L, rmNearest, -1, 2.7 },
        { 1234.5L, rmNearest, 2, 1200.0 },
        { 1250.0L, rmNearest, 2, 1200.0 },
        { 1250.0L, rmUp, 2, 1300.0 },
        { 2.5L, rmNearest, 0, 2.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << double(c.x) << " digit " << c.digit << " mode " << c.mode);
        // EXPECT_DOUBLE_EQ allows a few units of last place, since 1.24 has no exact binary form.
        EXPECT_DOUBLE_EQ(TqzMath::RoundToExt(c.x, c.mode, c.digit), c.expected);
    }
}

TEST(qzMath, RoundToExtTakesAnyDigitCount)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        long double x;
        TFPURoundingMode mode;
        int digit;
        double expected;
    };
    // Steps far below the value's precision (INT_MIN, -400, -5000) return the value unchanged. A
    // step of 10^INT_MAX or 10^400 gives 0 for nearest and truncate, and 0 when rounding toward
    // zero. Rounding away from zero gives plus or minus infinity.
    const Case cases[] = {
        { 1.5L, rmNearest, INT_MIN, 1.5 },
        { 0.0L, rmNearest, INT_MIN, 0.0 },
        { -2.25L, rmUp, INT_MIN, -2.25 },
        { 1e300L, rmNearest, -400, 1e300 },
        { 1.5L, rmNearest, -5000, 1.5 },
        { 1.5L, rmNearest, INT_MAX, 0.0 },
        { 1.5L, rmTruncate, INT_MAX, 0.0 },
        { 0.0L, rmUp, INT_MAX, 0.0 },
        { 1.5L, rmUp, INT_MAX, inf }, // the next multiple of 10^INT_MAX
        { -1.5L, rmDown, INT_MAX, -inf },
        { -1.5L, rmUp, INT_MAX, 0.0 },
        { 1e-300L, rmUp, 400, inf },
        { 1234.0L, rmNearest, 400, 0.0 },
        { 1234.0L, rmNearest, 3, 1000.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << double(c.x) << " digit " << c.digit << " mode " << c.mode);
        const double r = TqzMath::RoundToExt(c.x, c.mode, c.digit);
        // No case may produce NaN, even when a huge power of ten overflows.
        EXPECT_FALSE(std::isnan(r));
        EXPECT_EQ(r, c.expected);
    }
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(qzMath, MillimetresAndTwips)
{
    // 10 mm is 10 / 25.4 * 1440 = 566.93 twips, rounded to 567. 1440 twips is one inch, so it
    // gives exactly 25.4 mm.
    EXPECT_EQ(TqzMath::MmToTwips(10), 567);
    EXPECT_EQ(TqzMath::MmToTwips(0), 0);
    EXPECT_EQ(TqzMath::MmToTwips(-10), -567);
    EXPECT_NEAR(TqzMath::TwipsToMm(567), 10.0012, 1e-4);
    EXPECT_DOUBLE_EQ(TqzMath::TwipsToMm(1440), 25.4);
    // A result too large for the integer raises EInvalidOp.
    EXPECT_THROW(TqzMath::MmToTwips(1e10), EInvalidOp);
}

TEST(qzMath, DamerauLevenshteinDistanceLeavesOutTheLastCharacters)
{
    struct Case {
        const char* a;
        const char* b;
        long double expected;
    };
    // The last character of each text is dropped before measuring. "kitten"/"sitting" becomes
    // "kitte"/"sittin", distance 3. "a"/"bcd" becomes ""/"bc", distance 2. "CA"/"ABC" gives 3
    // because no substring is edited twice.
    const Case cases[] = {
        { "a", "b", 0 }, // both shortened to empty texts
        { "a", "a", 0 },
        { "abX", "baX", 1 },
        { "abX", "baY", 1 },
        { "ab", "ba", 1 },
        { "Meier", "Maier", 1 },
        { "kitten", "sitting", 3 },
        { "abc", "abcd", 1 },
        { "a", "bcd", 2 },
        // Optimal string alignment: no substring is edited twice.
        { "CAx", "ABCx", 3 },
        { "ABCDEXX", "EDCBAY", 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(TqzMath::GetDamerauLevenshteinDistance(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
            c.expected);
        // Each pair is measured both ways; the distance must be symmetric.
        EXPECT_EQ(TqzMath::GetDamerauLevenshteinDistance(QString::fromUtf8(c.b), QString::fromUtf8(c.a)),
            c.expected);
    }
    // An empty text has no last character to drop and gives infinity.
    EXPECT_TRUE(std::isinf(TqzMath::GetDamerauLevenshteinDistance(QString(), QStringLiteral("x"))));
    EXPECT_TRUE(std::isinf(TqzMath::GetDamerauLevenshteinDistance(QStringLiteral("x"), QString())));
}

TEST(qzMath, DamerauLevenshteinAccuracy)
{
    struct Case {
        const char* a;
        const char* b;
        double expected;
    };
    // "abcd"/"abxd" differ by 1 after shortening, in four characters, giving 75. "Meier"/"Maier"
    // differ by 1 in five, giving 80. "ab"/"xyz" gives 0 and not a negative value. An empty text
    // against a non-empty one gives 0, two empty texts give 100.
    const Case cases[] = {
        { "same", "same", 100 },
        { "", "", 100 },
        { "", "x", 0 },
        { "x", "", 0 },
        { "Meier", "Maier", 80 },
        { "ab", "xyz", 0 },
        { "abcd", "abce", 100 }, // only the last characters differ
        { "abcd", "abxd", 75 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_DOUBLE_EQ(
            TqzMath::GetDamerauLevenshteinAccuracy(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
            c.expected);
    }
}

TEST(qzMath, ColognePhonetics)
{
    struct Case {
        const char* word;
        const char* code;
    };
    // Characters that are not letters are dropped, so "123 !" and the empty text give an empty
    // code.
    const Case cases[] = {
        { "Wikipedia", "3412" },
        { "Breschnew", "17863" },
        { "MÜLLER-LÜDENSCHEIDT", "65752682" },
        { "Müller", "657" }, // the lower-case umlaut is not upper-cased and is dropped
        { "Maßstab", "6821" },
        { "Xaver", "437" },
        { "Hexe", "4" },
        { "Cäsar", "87" },
        { "Carl", "475" },
        { "Schach", "84" },
        { "Philipp", "351" },
        { "", "" },
        { "123 !", "" },
        { "CABCDEFGHIJKLMNOPQRSTUVWXYZSCSZCAACPHDCDSDZCXCKCQ", "4182345614782348384" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(
            TqzMath::GetColognePhoneticsEquivalent(QString::fromUtf8(c.word)), QString::fromUtf8(c.code));
    }
    // "Meier" and "Mayr" have the same code, so the accuracy is 100.
    EXPECT_DOUBLE_EQ(
        TqzMath::GetColognePhoneticsCompareAccuracy(QStringLiteral("Meier"), QStringLiteral("Mayr")), 100);
    // A code given for the first text is used in place of the text.
    EXPECT_DOUBLE_EQ(TqzMath::GetColognePhoneticsCompareAccuracy(
                         QStringLiteral("ignored"), QStringLiteral("Mayr"), QStringLiteral("67")),
        100);
}

TEST(qzMath, PatternMatchingAccuracy)
{
    struct Case {
        const char* find;
        const char* source;
        double expected;
    };
    // Each character of the searched text is worth 100 divided by its length. A case-only
    // difference earns half. "Abc" against "abc" gives 100/3 * 0.5 + 100/3 + 100/3, about 83.3.
    // Extra characters in the source cost nothing ("ab" in "abcd" is 100). Missing ones earn
    // nothing ("abcd" in "ab" is 50).
    const Case cases[] = {
        { "Abc", "abc", 100.0 / 3 * 0.5 + 100.0 / 3 + 100.0 / 3 },
        { "abc", "ABC", 50 },
        { "", "", 100 },
        { "", "x", 0 },
        { "abcd", "ab", 50 },
        { "ab", "abcd", 100 },
        { "a-b", "a/b", 100.0 / 3 * 2 + 100.0 / 3 * 0.5 }, // both separators become a blank
        { "a b", "a.b", 100.0 / 3 * 2 + 100.0 / 3 * 0.5 },
        { "xyz", "abc", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.find << " / " << c.source);
        EXPECT_NEAR(
            TqzMath::GetPatternMatchingAccuracy(QString::fromUtf8(c.find), QString::fromUtf8(c.source)),
            c.expected, 1e-9);
    }
}

TEST(qzMath, StartUpCheckPasses)
{
    QString message;
    // Each self test must pass on its own, and the combined initialization must return true with
    // no message.
    EXPECT_TRUE(TqzMath::DamerauLevenshteinSelftest());
    EXPECT_TRUE(TqzMath::ColognePhoneticsSelftest());
    EXPECT_TRUE(TqzMath::Selftest());
    EXPECT_TRUE(qzMathInitialization(message));
    EXPECT_TRUE(message.isEmpty());
}
