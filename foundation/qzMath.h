#pragma once

#include "platform/rtl/Types.h"

#include <QString>

// The processor's rounding modes.
enum TFPURoundingMode : int { rmNearest, rmDown, rmUp, rmTruncate };

// Rounding in an explicit mode, millimetres and twips, string distance and similarity, the Cologne
// phonetic code and a position-wise matching score.
class TqzMath final {
public:
    TqzMath() = delete;

    // X rounded to an integer in RoundMode; raises for NaN and values outside 64 bits.
    static Int64 RoundExt(long double X, TFPURoundingMode RoundMode);
    // X rounded to a multiple of 10 to the power Digit (-2: two decimals) in RoundMode.
    static double RoundToExt(long double X, TFPURoundingMode RoundMode, int Digit);
    static int MmToTwips(double mm);
    static double TwipsToMm(Cardinal Twips);

    // Optimal-string-alignment distance of both texts without their last character; positive
    // infinity when either text is empty.
    static long double GetDamerauLevenshteinDistance(const QString& Source1, const QString& Source2);
    // 100 - distance / length(Source1) * 100, never below 0.
    static double GetDamerauLevenshteinAccuracy(const QString& Source1, const QString& Source2);
    static bool DamerauLevenshteinSelftest();

    static QString GetColognePhoneticsEquivalent(const QString& Source);
    // PES1, when not empty, is the code of Source1 computed before.
    static double GetColognePhoneticsCompareAccuracy(
        const QString& Source1, const QString& Source2, const QString& PES1 = QString());
    static bool ColognePhoneticsSelftest();

    static double GetPatternMatchingAccuracy(const QString& Find, const QString& Source);

    static bool Selftest();
};

// Start-up check of the unit: false with the message to stop the program with.
bool qzMathInitialization(QString& Message);
