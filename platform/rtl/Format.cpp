/*
 * Expands a format text with placeholders of the form "%[index:][-][width][.precision]type"
 * against a span of TVarRec values, and throws EConvertError on a malformed placeholder, an
 * unknown type or a mismatched argument. TFormatter copies literal runs and turns "%%" into "%".
 * For each placeholder it reads the fields, takes an argument at the running index FArgIndex,
 * converts it and pads it to the width. An explicit index moves FArgIndex, so later placeholders
 * continue from there, and a "*" in the width or precision also consumes an argument. Numbers are
 * written with std::to_chars, independent of the process locale.
 */
#include "platform/rtl/Format.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Widths and precisions beyond this are refused, so a format text cannot ask for gigabytes.
constexpr int MaxWidth = 65535;
// Digits a double can carry in the platform's float formats.
constexpr int MaxFloatPrecision = 18;

// U+00A4, the generic currency sign, which the 'm' type uses as the symbol.
const QChar CurrencySymbol(0x00A4);

class TFormatter {
public:
    // Fmt is held by reference, so the formatter must not outlive it; Format builds and runs it
    // within one expression.
    TFormatter(const QString& Fmt, std::span<const TVarRec> Args)
        : FFmt(Fmt)
        , FArgs(Args)
    {
    }

    QString Run()
    {
        QString out;
        // Reserves the text's length plus roughly 16 characters per argument to limit
        // reallocation.
        out.reserve(FFmt.size() + 16 * qsizetype(FArgs.size()));
        const qsizetype len = FFmt.size();
        qsizetype i = 0;
        while (i < len) {
            const qsizetype percent = FFmt.indexOf(QLatin1Char('%'), i);
            if (percent < 0) {
                out += QStringView(FFmt).mid(i);
                break;
            }
            out += QStringView(FFmt).mid(i, percent - i);
            // A '%' at the very end reaches Placeholder with nothing left and is refused there.
            i = percent + 1;
            if (i < len && FFmt[i] == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
            out += Placeholder(i);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const
    {
        throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(FFmt));
    }

    const TVarRec& NextArg()
    {
        // An explicit index such as "%9:d" can move FArgIndex past the end; the bound is checked
        // only here, when a value is taken.
        if (FArgIndex < 0 || std::size_t(FArgIndex) >= FArgs.size())
            throw EConvertError(QStringLiteral("No argument for format '%1'").arg(FFmt));
        return FArgs[std::size_t(FArgIndex++)];
    }

    // A number, "*" for the next value, or -1 when there is neither.
    int ReadNumber(qsizetype& I)
    {
        // A "*" consumes an integer argument before the placeholder's own value, so "%*d" with 5
        // and 42 gives "   42".
        if (I < FFmt.size() && FFmt[I] == QLatin1Char('*')) {
            ++I;
            const TVarRec& arg = NextArg();
            if (arg.Kind() != TVarRec::vkInteger)
                Invalid();
            const std::int64_t v = arg.AsInt64();
            if (v > MaxWidth)
                Invalid();
            return int(v);
        }
        int value = -1;
        // Only ASCII digits count, because isDigit also accepts other scripts' digits, whose code
        // minus '0' is not their value. The MaxWidth check stops overflow part way through a long
        // run of digits.
        while (I < FFmt.size() && FFmt[I].isDigit() && FFmt[I].unicode() < 128) {
            value = (value < 0 ? 0 : value * 10) + (FFmt[I].unicode() - '0');
            if (value > MaxWidth)
                Invalid();
            ++I;
        }
        return value;
    }

    QString Placeholder(qsizetype& I)
    {
        const qsizetype len = FFmt.size();
        int first = ReadNumber(I);
        // A number followed by ':' is an argument index, not a width: "%1:s" takes the second
        // argument, and later placeholders continue from it.
        if (I < len && FFmt[I] == QLatin1Char(':')) {
            FArgIndex = first < 0 ? 0 : first;
            ++I;
            first = -1;
        }
        bool left = false;
        // '-' is accepted only when no width came before it: "%0:-8s" is left-aligned in 8
        // columns, while "%5-d" stops at the '-' and is refused as a type.
        if (first < 0 && I < len && FFmt[I] == QLatin1Char('-')) {
            left = true;
            ++I;
        }
        const int width = first >= 0 ? first : ReadNumber(I);
        int precision = -1;
        if (I < len && FFmt[I] == QLatin1Char('.')) {
            ++I;
            precision = ReadNumber(I);
            // A bare "." with no number means precision 0.
            if (precision < 0)
                precision = 0;
        }
        if (I >= len)
            Invalid();
        // Types match in either case, so "%D" acts as "%d".
        const char16_t type = FFmt[I].toLower().unicode();
        if (!QStringView(u"duefgnmpsx").contains(QChar(type)))
            Invalid();
        ++I;
        const TVarRec& arg = NextArg();
        QString text = Convert(type, arg, precision);
        // Width never truncates; "%-5d" of 42 pads on the right to "42   ".
        if (width > text.size()) {
            const QString pad(width - text.size(), QLatin1Char(' '));
            text = left ? text + pad : pad + text;
        }
        return text;
    }

    QString Convert(char16_t Type, const TVarRec& Arg, int Precision)
    {
        switch (Type) {
        case 'd':
            if (!Arg.IsInteger())
                Invalid();
            // Unsigned 64-bit values take their own path, so values above the signed range print
            // in full.
            if (Arg.Kind() == TVarRec::vkUInt64)
                return ZeroPad(Unsigned(Arg.AsUInt64(), 10), Precision);
            {
                const std::int64_t v = Arg.AsInt64();
                // Negating in unsigned arithmetic also gives the magnitude of the most negative
                // value, 9223372036854775808. The sign goes before the zero padding, so -5 with
                // precision 3 is "-005".
                const std::uint64_t magnitude
                    = v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
                const QString digits = ZeroPad(Unsigned(magnitude, 10), Precision);
                return v < 0 ? QLatin1Char('-') + digits : digits;
            }
        case 'u':
        case 'x': {
            if (!Arg.IsInteger())
                Invalid();
            std::uint64_t v = Arg.AsUInt64();
            // Plain integers are read as their low 32 bits, so -1 gives 4294967295, or "FFFFFFFF"
            // in hex.
            if (Arg.Kind() == TVarRec::vkInteger)
                v = std::uint32_t(Arg.AsInt64());
            return ZeroPad(Unsigned(v, Type == 'x' ? 16 : 10), Precision);
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm':
            if (Arg.Kind() != TVarRec::vkExtended)
                Invalid();
            return Float(Type, Arg.AsDouble(), Precision);
        case 'p': {
            if (Arg.Kind() != TVarRec::vkPointer)
                Invalid();
            // Pointers are zero-padded to two hex digits per byte, which is 16 on a 64-bit build.
            return ZeroPad(Unsigned(std::uintptr_t(Arg.AsPointer()), 16), int(sizeof(void*) * 2));
        }
        case 's': {
            if (Arg.Kind() != TVarRec::vkString && Arg.Kind() != TVarRec::vkChar)
                Invalid();
            const QString& s = Arg.AsString();
            // Precision cuts strings: "%.3s" of "abcdef" gives "abc".
            return Precision >= 0 && Precision < s.size() ? s.left(Precision) : s;
        }
        default:
            // Invalid does not return, so no return is needed after the switch.
            Invalid();
        }
    }

    static QString Unsigned(std::uint64_t V, int Base)
    {
        // 24 bytes hold the 20 decimal digits of the largest 64-bit value; hex output is
        // uppercased.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, V, Base);
        QString s = QString::fromLatin1(buffer, result.ptr - buffer);
        return Base == 16 ? s.toUpper() : s;
    }

    static QString ZeroPad(const QString& Digits, int Precision)
    {
        return Precision > Digits.size() ? QString(Precision - Digits.size(), QLatin1Char('0')) + Digits
                                         : Digits;
    }

    static QString Grouped(const QString& Fixed)
    {
        const bool negative = Fixed.startsWith(QLatin1Char('-'));
        qsizetype point = Fixed.indexOf(QLatin1Char('.'));
        if (point < 0)
            point = Fixed.size();
        const qsizetype start = negative ? 1 : 0;
        QString intPart = Fixed.mid(start, point - start);
        // Commas go every three digits from the right of the integer part only, and pos > 0 stops
        // before the first digit. So "-1234567.50" becomes "-1,234,567.50" and "123" is unchanged.
        for (qsizetype pos = intPart.size() - 3; pos > 0; pos -= 3)
            intPart.insert(pos, QLatin1Char(','));
        return (negative ? QStringLiteral("-") : QString()) + intPart + Fixed.mid(point);
    }

    // Fixed notation; a value that rounds to zero shows no sign.
    static QString Fixed(double V, int Decimals)
    {
        // 400 bytes hold the largest double's 309 integer digits, a sign, a point and up to 18
        // decimals.
        char buffer[400];
        const auto result
            = std::to_chars(buffer, buffer + sizeof buffer, V, std::chars_format::fixed, Decimals);
        QString s = QString::fromLatin1(buffer, result.ptr - buffer);
        // If everything but the leading '-' is zeros and a point, the sign is dropped: -0.001 with
        // 2 decimals prints "-0.00" and becomes "0.00".
        if (s.startsWith(QLatin1Char('-'))
            && s.count(QLatin1Char('0')) + s.count(QLatin1Char('.')) == s.size() - 1)
            s.remove(0, 1);
        return s;
    }

    // Significant digits and the decimal exponent of the first one.
    static void Scientific(double V, int Digits, QString& Mantissa, int& Exponent)
    {
        char buffer[64];
        const auto result
            = std::to_chars(buffer, buffer + sizeof buffer, V, std::chars_format::scientific, Digits - 1);
        const QString s = QString::fromLatin1(buffer, result.ptr - buffer);
        const qsizetype e = s.indexOf(QLatin1Char('e'));
        Mantissa = s.left(e);
        // toInt reads the signed exponent after 'e', so "1.23e+03" gives mantissa "1.23" and
        // exponent 3.
        Exponent = s.mid(e + 1).toInt();
    }

    static QString Float(char16_t Type, double V, int Precision)
    {
        if (std::isnan(V))
            return QStringLiteral("NAN");
        if (std::isinf(V))
            return V < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
        switch (Type) {
        case 'f':
            // 'f', 'n' and 'm' default to 2 decimals and are capped at MaxFloatPrecision.
            return Fixed(V, std::min(Precision < 0 ? 2 : Precision, MaxFloatPrecision));
        case 'n':
            return Grouped(Fixed(V, std::min(Precision < 0 ? 2 : Precision, MaxFloatPrecision)));
        case 'm': {
            QString amount = Grouped(Fixed(V, std::min(Precision < 0 ? 2 : Precision, MaxFloatPrecision)));
            if (amount.startsWith(QLatin1Char('-')))
                return QLatin1Char('(') + CurrencySymbol + amount.mid(1) + QLatin1Char(')');
            return CurrencySymbol + amount;
        }
        case 'e': {
            const int digits = std::clamp(Precision < 0 ? 15 : Precision, 1, MaxFloatPrecision);
            QString mantissa;
            int exponent = 0;
            Scientific(V, digits, mantissa, exponent);
            // The exponent always has a sign and at least three digits, so 1234.5 with precision 3
            // gives "1.23E+003".
            const QString exp = QString::number(std::abs(exponent)).rightJustified(3, QLatin1Char('0'));
            return mantissa + QLatin1Char('E') + QLatin1Char(exponent < 0 ? '-' : '+') + exp;
        }
        default: { // 'g': the shorter of fixed and scientific, without trailing zeros
            const int digits = std::clamp(Precision < 0 ? 15 : Precision, 1, MaxFloatPrecision);
            if (V == 0)
                return QStringLiteral("0");
            QString mantissa;
            int exponent = 0;
            Scientific(V, digits, mantissa, exponent);
            const bool negative = mantissa.startsWith(QLatin1Char('-'));
            QString significant = mantissa.mid(negative ? 1 : 0).remove(QLatin1Char('.'));
            while (significant.size() > 1 && significant.endsWith(QLatin1Char('0')))
                significant.chop(1);
            QString body;
            // Fixed form is used when the exponent lies in -4..digits-1. So 0.0001 gives "0.0001",
            // 0.00001 gives "1E-5", and 1e15 at the default 15 digits gives "1E15".
            if (exponent >= -4 && exponent < digits) {
                if (exponent < 0)
                    body = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + significant;
                else if (significant.size() <= exponent + 1)
                    body = significant + QString(exponent + 1 - significant.size(), QLatin1Char('0'));
                else
                    body = significant.left(exponent + 1) + QLatin1Char('.') + significant.mid(exponent + 1);
            } else {
                body = significant.left(1);
                if (significant.size() > 1)
                    body += QLatin1Char('.') + significant.mid(1);
                body += QLatin1Char('E') + QString::number(exponent);
            }
            return negative ? QLatin1Char('-') + body : body;
        }
        }
    }

    const QString& FFmt;
    std::span<const TVarRec> FArgs;
    // Index of the next argument to take, advanced by NextArg and set by an explicit index.
    int FArgIndex = 0;
};

} // namespace

QString Format(const QString& Fmt, std::span<const TVarRec> Args)
{
    return TFormatter(Fmt, Args).Run();
}

QString Format(const QString& Fmt, std::initializer_list<TVarRec> Args)
{
    // The list's storage lives until the call returns, so a span over it serves for the call.
    return Format(Fmt, std::span<const TVarRec>(Args.begin(), Args.size()));
}
