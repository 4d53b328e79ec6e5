/*
 * Converts doubles to text in three styles and reads text back, using std::to_chars and
 * std::from_chars so the process locale plays no part. FloatToDigits rounds once, by printing the
 * magnitude in scientific form and keeping only its digits and exponent. FloatToStrF builds the
 * general and exponent forms from those digits, and prints the fixed form directly unless the
 * integer part is too long, in which case it falls back to the general form. TryTextToFloat checks
 * the grammar itself and rewrites the text into ASCII with a '.' point, and DecimalMagnitude tells
 * overflow from underflow when from_chars reports a range error.
 */
#include "FloatFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

TFloatDigits FloatToDigits(double Value, int Precision)
{
    TFloatDigits result;
    // Precision is clamped to 1..19, so a Precision of 0 still yields one digit.
    if (Precision < 1)
        Precision = 1;
    if (Precision > 19)
        Precision = 19;
    // Negative zero is not marked negative, so these digits never produce "-0".
    result.Negative = std::signbit(Value) && Value != 0.0;
    const double magnitude = std::fabs(Value);
    // Zero, infinities and NaN all give Precision zeros with exponent 0; FloatToStrF tests for
    // infinity and NaN before it gets here.
    if (magnitude == 0.0 || !std::isfinite(magnitude)) {
        result.Digits = QString(Precision, u'0');
        return result;
    }
    // Scientific form with Precision - 1 decimals: "d.dddde[+-]xx", correctly rounded.
    char buffer[64];
    // Example: -123.456 with Precision 4 prints "1.235e+02" from the magnitude, which gives Digits
    // "1235" and Exponent 2.
    const auto [end, ec] = std::to_chars(
        buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, Precision - 1);
    const std::string text(buffer, ec == std::errc() ? end : buffer);
    const auto ePos = text.find('e');
    for (std::size_t i = 0; i < ePos; ++i)
        if (text[i] != '.')
            result.Digits.append(QChar(text[i]));
    // std::stoi accepts the sign, so "e+02" gives 2 and "e-07" gives -7.
    result.Exponent = std::stoi(text.substr(ePos + 1));
    return result;
}

namespace {

QString StripTrailingZeros(QString digits)
{
    qsizetype n = digits.size();
    // At least one digit is kept, so "000" becomes "0" and "1200" becomes "12".
    while (n > 1 && digits[n - 1] == u'0')
        --n;
    digits.truncate(n);
    return digits;
}

QString GeneralForm(const TFloatDigits& d, QChar sep)
{
    const QString digits = StripTrailingZeros(d.Digits);
    QString out = d.Negative ? QStringLiteral("-") : QString();
    if (digits == u"0")
        return QStringLiteral("0");
    // The choice uses the unstripped length, which is the precision asked for. So 12345 at
    // precision 4 has exponent 4 and prints "1.235E4". Exponents below -5 also go scientific, so
    // 1.5e-7 prints "1.5E-7" while 0.00001 stays fixed.
    const int precision = int(d.Digits.size());
    if (d.Exponent >= precision || d.Exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += sep;
            out += digits.mid(1);
        }
        out += u'E';
        out += QString::number(d.Exponent);
        return out;
    }
    // Exponent -3 with digits "15" gives "0.", then two zeros, then "15": 0.0015.
    if (d.Exponent < 0) {
        out += u'0';
        out += sep;
        out += QString(-d.Exponent - 1, u'0');
        out += digits;
        return out;
    }
    // For -123.456 at precision 4 this takes three integer digits from "1235" and then ".5",
    // giving "-123.5"; digits "12" with exponent 3 are padded to "1200".
    const qsizetype intDigits = d.Exponent + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out += QString(intDigits - digits.size(), u'0');
    } else {
        out += digits.left(intDigits);
        out += sep;
        out += digits.mid(intDigits);
    }
    return out;
}

} // namespace

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits, QChar DecimalSeparator)
{
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (Precision < 1)
        Precision = 1;
    // Capped at 18 here, although FloatToDigits allows 19.
    if (Precision > 18)
        Precision = 18;
    switch (Format) {
    case ffGeneral:
        return GeneralForm(FloatToDigits(Value, Precision), DecimalSeparator);
    case ffExponent: {
        const TFloatDigits d = FloatToDigits(Value, Precision);
        QString out = d.Negative ? QStringLiteral("-") : QString();
        out += d.Digits[0];
        if (d.Digits.size() > 1) {
            out += DecimalSeparator;
            out += d.Digits.mid(1);
        }
        out += u'E';
        // Example: 1234.5 with Precision 3 and Digits 2 gives "1.23E+03"; Digits only pads the
        // exponent and never cuts it.
        out += d.Exponent < 0 ? u'-' : u'+';
        QString exponent = QString::number(std::abs(d.Exponent));
        if (exponent.size() < Digits)
            exponent.prepend(QString(Digits - exponent.size(), u'0'));
        out += exponent;
        return out;
    }
    case ffFixed: {
        if (Digits < 0)
            Digits = 0;
        const TFloatDigits d = FloatToDigits(Value, Precision);
        // More integer digits than Precision, such as 1e20 at precision 15, goes to the general
        // form "1E20".
        if (d.Exponent >= Precision)
            return GeneralForm(d, DecimalSeparator);
        char buffer[512];
        const auto [end, ec] = std::to_chars(
            buffer, buffer + sizeof buffer, Value == 0.0 ? 0.0 : Value, std::chars_format::fixed, Digits);
        // If Digits asks for more than the buffer holds, to_chars fails and the general form is
        // used instead.
        if (ec != std::errc())
            return GeneralForm(d, DecimalSeparator);
        QString out = QString::fromLatin1(buffer, end - buffer);
        // to_chars always writes '.', so the separator is swapped in afterwards.
        if (DecimalSeparator != u'.')
            out.replace(u'.', DecimalSeparator);
        return out;
    }
    }
    return QString();
}

namespace {

// Decimal exponent of the first non-zero digit of a number read by the parser below
// ("[-]digits[.digits][e[+-]digits]"): 0 for "1.5", -3 for "0.001", 2 for "1e2"; saturates instead of
// overflowing on absurd exponents.
long long DecimalMagnitude(const std::string& number)
{
    const std::size_t ePos = number.find('e');
    const std::string mantissa = number.substr(0, ePos);
    long long exponent = 0;
    if (ePos != std::string::npos) {
        std::size_t i = ePos + 1;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            ++i;
        for (; i < number.size(); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1000000000LL);
        if (negative)
            exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t intEnd = point == std::string::npos ? mantissa.size() : point;
    long long position = 0;
    bool found = false;
    for (std::size_t i = 0; i < mantissa.size() && !found; ++i) {
        if (mantissa[i] < '1' || mantissa[i] > '9')
            continue;
        found = true;
        // In "0.001" the point is at 1 and the first nonzero digit is at 4, giving -(4 - 1) = -3;
        // in "12.5" the leading "1" gives 1.
        position = i < intEnd ? (long long)(intEnd - i) - 1 : -(long long)(i - intEnd);
    }
    return position + exponent;
}

} // namespace

bool TryTextToFloat(QStringView Text, double& Value, QChar DecimalSeparator)
{
    qsizetype i = 0;
    const qsizetype n = Text.size();
    // Only spaces are skipped, not tabs or other blanks. A '+' is dropped because from_chars does
    // not accept a leading plus sign.
    while (i < n && Text[i] == u' ')
        ++i;
    std::string ascii;
    ascii.reserve(std::size_t(n - i));
    if (i < n && (Text[i] == u'+' || Text[i] == u'-')) {
        if (Text[i] == u'-')
            ascii.push_back('-');
        ++i;
    }
    // Mantissa: digits, at most one separator, at least one digit.
    bool anyDigit = false;
    bool seenSeparator = false;
    for (; i < n; ++i) {
        const QChar c = Text[i];
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            ascii.push_back(char(c.unicode()));
        } else if (c == DecimalSeparator && !seenSeparator) {
            seenSeparator = true;
            ascii.push_back('.');
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;
    if (i < n && (Text[i] == u'E' || Text[i] == u'e')) {
        ascii.push_back('e');
        ++i;
        if (i < n && (Text[i] == u'+' || Text[i] == u'-'))
            ascii.push_back(char(Text[i++].unicode()));
        bool expDigit = false;
        for (; i < n && Text[i] >= u'0' && Text[i] <= u'9'; ++i) {
            expDigit = true;
            ascii.push_back(char(Text[i].unicode()));
        }
        // An "E" with no digits after it, as in "1E" or "1E+", is refused.
        if (!expDigit)
            return false;
    }
    if (i != n)
        return false;
    double parsed = 0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), parsed);
    // from_chars must consume all of the rebuilt text; anything it stops short of is refused.
    if (ptr != ascii.data() + ascii.size())
        return false;
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is unreadable. Which one it is follows from the decimal
        // exponent of the first significant digit, so "0.000...1" underflows like "1e-400".
        if (DecimalMagnitude(ascii) >= 0)
            return false;
        parsed = ascii[0] == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || !std::isfinite(parsed)) {
        return false;
    }
    Value = parsed;
    return true;
}
