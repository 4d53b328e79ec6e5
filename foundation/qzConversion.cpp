/*
 * Converts between integers, floats, booleans and their text forms in static TqzConversion
 * methods. Integer input goes through the local ReadInt64, which accepts decimal and several hex
 * prefixes and rejects overflow. Float output is built with std::to_chars, falling back to the
 * platform's FloatToStrF and FloatToDigits. Byte results are Latin-1 or ANSI. StrToReal first
 * normalises point and comma separators before handing the text to TryTextToFloat.
 */
#include "qzConversion.h"

#include "foundation/qzStringsCore.h"

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace {

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    // -1 marks a character that is not a hex digit, which makes the reader reject the text.
    return -1;
}

// The run-time library's integer reader: the whole text must be consumed.
std::optional<Int64> ReadInt64(const QString& s)
{
    // Allows leading spaces only; trailing spaces fail the digit checks. A sign or prefix with
    // nothing after it gives no value.
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return std::nullopt;

    std::uint64_t value = 0;
    if (hex) {
        // Up to 64 bits, taken as the two's complement pattern.
        for (; i < n; ++i) {
            const int d = HexDigit(s[i].unicode());
            // A value above UINT64_MAX >> 4 would lose high bits when shifted, so a 17th
            // significant hex digit fails. Leading zeros keep the value at 0 and pass.
            // "$FFFFFFFFFFFFFFFF" reads as -1.
            if (d < 0 || value > (UINT64_MAX >> 4))
                return std::nullopt;
            value = (value << 4) | static_cast<std::uint64_t>(d);
        }
        const auto pattern = static_cast<Int64>(value);
        return negative ? static_cast<Int64>(0 - value) : pattern;
    }
    // The negative side may reach 2^63, so "-9223372036854775808" parses. Negating in unsigned
    // arithmetic and casting then gives INT64_MIN.
    const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - u'0');
        // This tests value*10+d <= limit without overflowing. Example: value 922337203685477580
        // with d = 8 against limit 9223372036854775807 gives (limit−8)/10 = 922337203685477579,
        // which is below value, so the text is rejected.
        if (value > (limit - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return negative ? static_cast<Int64>(0 - value) : static_cast<Int64>(value);
}

QByteArray ToLatin1(const QString& s)
{
    return s.toLatin1();
}

// "d.ddd" then "E" and the exponent with a sign only when negative: "1E-20", "1.5E20".
QString ShortScientific(const TFloatDigits& d)
{
    QString digits = d.Digits;
    // Assumes Digits is not empty. Trailing zeros are trimmed but one digit is kept: "15000" with
    // exponent 20 becomes "1.5E20".
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    QString out = d.Negative ? QStringLiteral("-") : QString();
    out += digits[0];
    if (digits.size() > 1)
        out += u'.' + digits.mid(1);
    out += u'E' + QString::number(d.Exponent);
    return out;
}

} // namespace

Int64 TqzConversion::StrToInt(const QString& Str, int ErrorVal)
{
    // Empty text gives 0, not ErrorVal; any other text that fails to parse gives ErrorVal.
    if (Str.isEmpty())
        return 0;
    return ReadInt64(Str).value_or(static_cast<Int64>(ErrorVal));
}

QString TqzConversion::BoolToStrExt(bool BoolVal, const QString& TrueStr, const QString& FalseStr)
{
    return BoolVal ? TrueStr : FalseStr;
}

QByteArray TqzConversion::IntToStr(Int64 Int)
{
    return QByteArray::number(static_cast<qlonglong>(Int));
}

QByteArray TqzConversion::RealToStr(double RVal, int Dez)
{
    if (std::isnan(RVal))
        return QByteArrayLiteral("Nan");
    if (std::isinf(RVal))
        return RVal > 0 ? QByteArrayLiteral("+Inf") : QByteArrayLiteral("-Inf");
    // Comparing equal to 0.0 also matches -0.0, and assigning 0.0 drops the sign bit.
    if (RVal == 0.0)
        RVal = 0.0; // no "-0"
    if (Dez < 0 || std::fabs(RVal) >= 1e36) {
        const QString text = FloatToStrF(RVal, ffExponent, 15, 4);
        // For a non-negative value, a leading space takes the sign's place.
        return ToLatin1(RVal < 0 ? text : QStringLiteral(" ") + text);
    }
    char buffer[512];
    const auto [end, ec]
        = std::to_chars(buffer, buffer + sizeof buffer, RVal, std::chars_format::fixed, std::min(Dez, 216));
    if (ec != std::errc())
        return ToLatin1(FloatToStrF(RVal, ffExponent, 15, 4));
    return QByteArray(buffer, end - buffer);
}

QByteArray TqzConversion::FloatToStr(double Value, int Digits)
{
    if (std::isnan(Value))
        return QByteArrayLiteral("Nan");
    if (std::isinf(Value))
        return Value > 0 ? QByteArrayLiteral("+Inf") : QByteArrayLiteral("-Inf");
    // 18 digits fit the 24-byte digits buffer and the 48-byte fixed-text buffer.
    if (Digits > 18)
        Digits = 18;
    if (Value == 0.0)
        return Digits > 0 ? QByteArrayLiteral("0.") : QByteArrayLiteral("0");
    // With no digits asked for, the value is written in fixed notation rounded to a whole number.
    if (Digits < 1) {
        char buffer[400];
        const auto [end, ec]
            = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, 0);
        return ec == std::errc() ? QByteArray(buffer, end - buffer)
                                 : ToLatin1(FloatToStrF(Value, ffGeneral, 15, 0));
    }
    // The digits as FloatToDigits gives them, taken from the scientific form in place.
    char scientific[64];
    const auto [sciEnd, sciError] = std::to_chars(scientific, scientific + sizeof scientific,
        std::fabs(Value), std::chars_format::scientific, Digits - 1);
    char digits[24];
    int count = 0;
    const char* p = scientific;
    for (; p < sciEnd && *p != 'e' && count < int(sizeof digits); ++p)
        if (*p != '.')
            digits[count++] = *p;
    int exponent = 0;
    // The int maximum as exponent forces the scientific branch whenever the digits could not be
    // taken. The '+' is skipped because from_chars does not accept it.
    if (sciError != std::errc() || p == sciEnd || count != Digits
        || std::from_chars(p + (p[1] == '+' ? 2 : 1), sciEnd, exponent).ec != std::errc())
        exponent = std::numeric_limits<int>::max();
    int significant = count;
    while (significant > 1 && digits[significant - 1] == '0')
        --significant;
    // Fixed notation holds digits from 10^Exponent down to 10^-Digits; a value whose significant digits
    // reach further down is written in scientific form so that nothing is lost.
    if (exponent >= Digits || exponent - significant + 1 < -Digits) {
        const TFloatDigits d = FloatToDigits(Value, Digits);
        const QString text = ShortScientific(d);
        double back = 0;
        if (TryTextToFloat(text, back))
            return ToLatin1(text);
        // Rounded up past the largest double the text would not read back: such a value is written
        // with the shortest digits that read back exactly.
        char buffer[64];
        const auto [end, ec]
            = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::scientific);
        // If to_chars fails, exact is empty, no 'e' is found, and the unchecked text is returned.
        const std::string exact(buffer, ec == std::errc() ? end : buffer);
        const std::size_t e = exact.find('e');
        if (e == std::string::npos)
            return ToLatin1(text);
        // stoi drops the '+' and leading zeros, so "1.7976931348623157e+308" becomes
        // "1.7976931348623157E308".
        return QByteArray::fromStdString(exact.substr(0, e)) + 'E'
            + QByteArray::number(std::stoi(exact.substr(e + 1)));
    }
    // At most 18 zeros and 18 digits besides the sign and the point.
    char text[48];
    char* out = text;
    if (std::signbit(Value))
        *out++ = '-';
    if (exponent < 0) {
        *out++ = '0';
        *out++ = '.';
        // Example 0.05: exponent −2 gives "0." plus one zero plus "5", that is "0.05".
        out = std::fill_n(out, -exponent - 1, '0');
        out = std::copy_n(digits, significant, out);
    } else {
        const int intDigits = exponent + 1;
        // Whole values keep a trailing point: 1200 has digits "12" and 4 integer digits, giving
        // "1200.".
        if (significant <= intDigits) {
            out = std::copy_n(digits, significant, out);
            out = std::fill_n(out, intDigits - significant, '0');
            *out++ = '.';
        } else {
            out = std::copy_n(digits, intDigits, out);
            *out++ = '.';
            out = std::copy_n(digits + intDigits, significant - intDigits, out);
        }
    }
    return QByteArray(text, out - text);
}

QByteArray TqzConversion::FloatToStr(const Variant& Value)
{
    // References are resolved first so the switch sees the held type.
    const Variant& v = Value.Deref();
    switch (v.VarType()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
        // Integer types are written as integers, with no point or exponent.
        return IntToStr(v.RawInt());
    case varUInt64:
        // Written whole rather than through a 7-digit float, which would lose digits.
        return QByteArray::number(static_cast<qulonglong>(v.RawInt()));
    case varSingle:
        return FloatToStr(v.RawDouble(), 7);
    case varDouble:
        return FloatToStr(v.RawDouble(), 15);
    case varCurrency: {
        // Currency keeps its four fixed decimals exactly; rounding it to four significant digits
        // would turn 12345.67 into 12350.
        QByteArray text = CurrencyToStr(Currency { v.RawInt() }).toLatin1();
        // A whole amount written without a point gets one, matching the trailing point of the
        // float forms.
        if (!text.contains('.'))
            text += '.';
        return text;
    }
    default:
        // Any other type is converted to double and written with 7 significant digits.
        return FloatToStr(v.ToDouble(), 7);
    }
}

double TqzConversion::StrToReal(const QString& Str, bool RaiseException, double Default)
{
    QString s = Str;
    const qsizetype points = s.count(u'.');
    const qsizetype commas = s.count(u',');
    const qsizetype lastPoint = s.lastIndexOf(u'.');
    const qsizetype lastComma = s.lastIndexOf(u',');
    // When both separators occur, the one appearing last is taken as decimal if it occurs once.
    // "1.234,5" and "1,234.5" both become "1234.5". "1,5" becomes "1.5". Other mixes are passed on
    // unchanged.
    if (points > 0 && commas > 0) {
        if (lastComma > lastPoint && commas == 1) {
            s.remove(u'.');
            s.replace(u',', u'.');
        } else if (lastPoint > lastComma && points == 1) {
            s.remove(u',');
        }
    } else if (commas > 0) {
        s.replace(u',', u'.');
    }
    // Empty text returns Default even when RaiseException is set.
    if (s.isEmpty())
        return Default;
    double value = 0;
    if (TryTextToFloat(s, value))
        return value;
    if (RaiseException)
        throw EConvertError(QStringLiteral("float string conversion exception for value \"%1\"").arg(s));
    return Default;
}

QString TqzConversion::BoolToStr(bool BoolVal)
{
    return BoolVal ? QStringLiteral("True") : QStringLiteral("False");
}

bool TqzConversion::StrToBool(const QString& BoolStr)
{
    // Trimmed, ASCII-uppercased text must match one word exactly; anything else, including empty
    // text, is false.
    static const char16_t* const yesWords[]
        = { u"JA", u"YES", u"OK", u"1", u"X", u"TRUE", u"WAHR", u"RICHTIG", u"KORREKT", u"RIGHT", u"YAP",
              u"OUI", u"CORRECT", u"JAU", u"YO", u"JO", u"YEP", u"YEPP", u"YAPP", u"YUP", u"Y" };
    const QString word = AsciiUpperCase(Trim(BoolStr));
    for (const char16_t* yes : yesWords)
        if (word == QStringView(yes))
            return true;
    return false;
}

bool TqzConversion::StrToBoolExt(const QString& BoolStr, const QString& TrueStr, const QString& FalseStr)
{
    const QString t = UpperCaseW(Trim(TrueStr));
    const QString f = UpperCaseW(Trim(FalseStr));
    // When the two words are equal after trimming and upper-casing, they cannot tell true from
    // false, so the generic word list decides. Otherwise only a match with TrueStr is true.
    if (t == f)
        return StrToBool(BoolStr);
    return UpperCaseW(Trim(BoolStr)) == t;
}

QByteArray TqzConversion::BoolToSingleByteStr(bool BoolVal)
{
    return BoolVal ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

QByteArray TqzConversion::BoolToSingleByteStrX(bool BoolVal)
{
    return BoolVal ? QByteArrayLiteral("X") : QByteArray();
}

bool TqzConversion::SingleByteStrToBool(const QString& BoolVal)
{
    // Exact match only, with no trimming: " 1" is false.
    return BoolVal == u"1" || BoolVal == u"X" || BoolVal == u"x";
}

int TqzConversion::BoolToInt(bool BoolVal)
{
    return BoolVal ? 1 : 0;
}

bool TqzConversion::IntToBool(int BoolInt)
{
    return BoolInt != 0;
}

QString TqzConversion::IntBoolToStr(int BoolInt)
{
    return BoolToStr(BoolInt != 0);
}

Int64 TqzConversion::HexToInt(const QString& Str, int ErrorVal)
{
    if (Str.isEmpty())
        return 0;
    // Empty text gives 0. The "$" prefix makes the reader parse hex, so "FF" gives 255.
    return StrToInt(QStringLiteral("$") + Str, ErrorVal);
}

QByteArray TqzConversion::AsciiToAnsi(const QString& AText)
{
    return UnicodeToAnsi(OemToUnicode(UnicodeToAnsi(AText)));
}

QByteArray TqzConversion::AnsiToAscii(const QString& AText)
{
    return UnicodeToOem(AText);
}
