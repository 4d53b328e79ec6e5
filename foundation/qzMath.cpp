#include "foundation/qzMath.h"

#include "platform/rtl/Math.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

namespace {

int FenvMode(TFPURoundingMode mode)
{
    switch (mode) {
    case rmDown:
        return FE_DOWNWARD;
    case rmUp:
        return FE_UPWARD;
    case rmTruncate:
        return FE_TOWARDZERO;
    case rmNearest:
        break;
    }
    return FE_TONEAREST;
}

// Sets the calling thread's rounding mode for one scope and restores the previous one.
class TRoundingScope {
public:
    explicit TRoundingScope(TFPURoundingMode mode)
        : FPrevious(std::fegetround())
    {
        std::fesetround(FenvMode(mode));
    }
    ~TRoundingScope() { std::fesetround(FPrevious); }
    TRoundingScope(const TRoundingScope&) = delete;
    TRoundingScope& operator=(const TRoundingScope&) = delete;

private:
    int FPrevious;
};

// Rounds in the current mode; the caller has set it.
long double RoundInMode(long double x)
{
    // nearbyintl follows the current rounding mode and is not folded at compile time.
    volatile long double v = x;
    return std::nearbyintl(v);
}

Int64 ToInt64(long double r)
{
    // 2^63 is exact in long double; anything at or beyond it does not fit.
    constexpr long double limit = 9223372036854775808.0L;
    if (std::isnan(r) || r >= limit || r < -limit)
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return static_cast<Int64>(r);
}

char CologneDigit(QChar prev, QChar ch, QChar next)
{
    auto in = [](QChar c, const char* set) {
        for (; *set; ++set)
            if (c == QLatin1Char(*set))
                return true;
        return false;
    };
    switch (ch.unicode()) {
    case 'A':
    case 'E':
    case 'I':
    case 'J':
    case 'O':
    case 'U':
    case 'Y':
    case 'H':
        return '0';
    case 'B':
        return '1';
    case 'P':
        return next == u'H' ? '3' : '1';
    case 'D':
    case 'T':
        return in(next, "CSZ") ? '8' : '2';
    case 'F':
    case 'V':
    case 'W':
        return '3';
    case 'G':
    case 'K':
    case 'Q':
        return '4';
    case 'C':
        if (prev.isNull())
            return in(next, "AHKLOQRUX") ? '4' : '8';
        if (!in(prev, "SZ") && in(next, "AHKOQUX"))
            return '4';
        return '8';
    case 'X':
        return in(prev, "CKQ") ? '8' : '4';
    case 'L':
        return '5';
    case 'M':
    case 'N':
        return '6';
    case 'R':
        return '7';
    default: // S, Z
        return '8';
    }
}

bool IsPatternSeparator(QChar c)
{
    static const QString separators = QStringLiteral("-_.,;:/\\&+*");
    return separators.contains(c);
}

} // namespace

Int64 TqzMath::RoundExt(long double X, TFPURoundingMode RoundMode)
{
    long double r;
    {
        TRoundingScope scope(RoundMode);
        r = RoundInMode(X);
    }
    return ToInt64(r);
}

double TqzMath::RoundToExt(long double X, TFPURoundingMode RoundMode, int Digit)
{
    if (std::isnan(X) || std::isinf(X))
        return static_cast<double>(X);
    long double r;
    {
        TRoundingScope scope(RoundMode);
        // For decimals the value is scaled up by an exact power of ten rather than divided by an
        // inexact fraction such as 0.01. The exponent is taken as a float so that no Digit overflows;
        // a factor beyond the range of the type is infinite and handled below.
        const long double factor = std::pow(10.0L, std::fabs(static_cast<long double>(Digit)));
        if (Digit < 0) {
            volatile long double scaled = X * factor;
            // At 2^64 and beyond the scaled value has no fraction left: X is already on the grid.
            if (!std::isfinite(scaled) || std::fabs(scaled) >= 0x1p64L)
                return static_cast<double>(X);
            const long double rounded = RoundInMode(scaled);
            volatile long double back = rounded / factor;
            r = back;
        } else {
            volatile long double scaled = X / factor;
            // A quotient lost below the smallest value still rounds by its sign (up to one step).
            if (scaled == 0 && X != 0)
                scaled = std::copysign(std::numeric_limits<long double>::denorm_min(), X);
            const long double rounded = RoundInMode(scaled);
            volatile long double back = rounded == 0 ? rounded : rounded * factor;
            r = back;
        }
    }
    return static_cast<double>(r);
}

int TqzMath::MmToTwips(double mm)
{
    const Int64 twips = RoundHalfEven(mm / 10.0 * 1440.0 / 2.54);
    if (twips > std::numeric_limits<int>::max() || twips < std::numeric_limits<int>::min())
        throw EInvalidOp(QStringLiteral("Invalid floating point operation"));
    return static_cast<int>(twips);
}

double TqzMath::TwipsToMm(Cardinal Twips)
{
    return static_cast<double>(Twips) * 25.4 / 1440.0;
}

long double TqzMath::GetDamerauLevenshteinDistance(const QString& Source1, const QString& Source2)
{
    if (Source1.isEmpty() || Source2.isEmpty())
        return std::numeric_limits<long double>::infinity();
    // The distance is that of both texts without their last character, so "a" and "b" are 0
    // apart; the self test and the similarity searches built on it rely on this.
    const qsizetype n = Source1.size() - 1;
    const qsizetype m = Source2.size() - 1;
    const qsizetype w = m + 1;
    // Three rows suffice: the transposition looks two rows back.
    std::vector<qsizetype> back2(w), back1(w), row(w);
    for (qsizetype j = 0; j <= m; ++j)
        back1[j] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        row[0] = i;
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype cost = Source1.at(i - 1) == Source2.at(j - 1) ? 0 : 1;
            qsizetype v = std::min({ back1[j - 1] + cost, row[j - 1] + 1, back1[j] + 1 });
            if (i > 1 && j > 1 && Source1.at(i - 1) == Source2.at(j - 2)
                && Source1.at(i - 2) == Source2.at(j - 1))
                v = std::min(v, back2[j - 2] + cost);
            row[j] = v;
        }
        std::swap(back2, back1);
        std::swap(back1, row);
    }
    return static_cast<long double>(back1[m]);
}

double TqzMath::GetDamerauLevenshteinAccuracy(const QString& Source1, const QString& Source2)
{
    if (Source1.isEmpty())
        return Source2.isEmpty() ? 100.0 : 0.0;
    const long double distance = GetDamerauLevenshteinDistance(Source1, Source2);
    const long double result = 100.0L - distance / static_cast<long double>(Source1.size()) * 100.0L;
    return result < 0 ? 0.0 : static_cast<double>(result);
}

bool TqzMath::DamerauLevenshteinSelftest()
{
    return GetDamerauLevenshteinDistance(QStringLiteral("ABCDEXX"), QStringLiteral("EDCBAY")) == 5.0L;
}

QString TqzMath::GetColognePhoneticsEquivalent(const QString& Source)
{
    QString letters;
    letters.reserve(Source.size() * 2);
    for (QChar c : Source) {
        // Only a to z are upper-cased: a lower-case umlaut is dropped with the other characters.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
        switch (c.unicode()) {
        case u'Ä':
            letters += QStringLiteral("AE");
            break;
        case u'Ö':
            letters += QStringLiteral("OE");
            break;
        case u'Ü':
            letters += QStringLiteral("UE");
            break;
        case u'ß':
            letters += u'S';
            break;
        default:
            if (c >= u'A' && c <= u'Z')
                letters += c;
        }
    }
    QString digits;
    digits.reserve(letters.size());
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QChar prev = i > 0 ? letters.at(i - 1) : QChar();
        const QChar next = i + 1 < letters.size() ? letters.at(i + 1) : QChar();
        const char d = CologneDigit(prev, letters.at(i), next);
        // Zeros go before runs collapse, so a vowel never separates two equal codes.
        if (d != '0')
            digits += QLatin1Char(d);
    }
    QString result;
    result.reserve(digits.size());
    for (QChar d : digits)
        if (result.isEmpty() || result.back() != d)
            result += d;
    return result;
}

double TqzMath::GetColognePhoneticsCompareAccuracy(
    const QString& Source1, const QString& Source2, const QString& PES1)
{
    const QString code1 = PES1.isEmpty() ? GetColognePhoneticsEquivalent(Source1) : PES1;
    return GetDamerauLevenshteinAccuracy(code1, GetColognePhoneticsEquivalent(Source2));
}

bool TqzMath::ColognePhoneticsSelftest()
{
    return GetColognePhoneticsEquivalent(QStringLiteral("CABCDEFGHIJKLMNOPQRSTUVWXYZSCSZCAACPHDCDSDZCXCKCQ"))
        == QStringLiteral("4182345614782348384");
}

double TqzMath::GetPatternMatchingAccuracy(const QString& Find, const QString& Source)
{
    if (Find.isEmpty())
        return Source.isEmpty() ? 100.0 : 0.0;
    const double share = 100.0 / static_cast<double>(Find.size());
    const qsizetype count = std::min(Find.size(), Source.size());
    double result = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const QChar f = Find.at(i);
        const QChar s = Source.at(i);
        if (s == f) {
            result += share;
        } else if (s == f.toUpper() || s == f.toLower()) {
            result += share / 2;
        } else {
            const QChar fs = IsPatternSeparator(f) ? QChar(u' ') : f;
            const QChar ss = IsPatternSeparator(s) ? QChar(u' ') : s;
            if (fs == ss)
                result += share / 2;
        }
    }
    return result;
}

bool TqzMath::Selftest()
{
    return DamerauLevenshteinSelftest() && ColognePhoneticsSelftest() && MmToTwips(10) == 567
        && RoundExt(TwipsToMm(567), rmNearest) == 10;
}

bool qzMathInitialization(QString& Message)
{
    if (TqzMath::Selftest())
        return true;
    Message = QStringLiteral("TqzMath.Selftest failed!");
    return false;
}
