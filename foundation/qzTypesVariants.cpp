// The rectangle and variant helpers of TqzTypes.

#include "qzTypes.h"

#include "foundation/qzConversion.h"
#include "platform/rtl/Math.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Type code of a by-reference variant that points at another variant; FollowVariantRefs walks
// chains of these.
constexpr TVarType varByRefVariant = varByRef | varVariant;

// The four parts of a rectangle text: a "," is appended, then each part runs up to the next ",";
// parts after the last "," are empty.
std::array<QString, 4> RectParts(const QString& Rect)
{
    std::array<QString, 4> parts;
    // The appended "," makes the last part end at a separator too: "1,2,3" yields "1", "2", "3"
    // and "", while "1,2,3,4,5" yields the first four and ignores "5".
    QString rest = Rect + u',';
    for (QString& part : parts) {
        const qsizetype p = rest.indexOf(u',');
        // Once the commas run out, the remaining parts stay empty.
        if (p < 0)
            break;
        part = rest.left(p);
        rest.remove(0, p + 1);
    }
    return parts;
}

// 32-bit reading by the rules of TqzConversion::StrToInt, where the empty text is unreadable.
bool TryReadInt32(const QString& Part, std::int32_t& Value)
{
    // Checked first, so an empty part is unreadable whatever StrToInt would give for it.
    if (Part.isEmpty())
        return false;
    // Two different error values tell an unreadable text from one that reads as either of them.
    const Int64 a = TqzConversion::StrToInt(Part, 0);
    const Int64 b = TqzConversion::StrToInt(Part, 1);
    // A text is readable only when both calls agree: "7" gives 7 twice, while "x" gives 0 and then
    // 1. A value that StrToInt reads but that lies outside 32 bits is refused too.
    if (a != b || a < std::numeric_limits<std::int32_t>::min()
        || a > std::numeric_limits<std::int32_t>::max())
        return false;
    Value = static_cast<std::int32_t>(a);
    return true;
}

// Unreadable lets each caller choose its fallback: StrToAdvRect uses 0 and StrToRect uses -1.
std::int32_t ReadInt32(const QString& Part, std::int32_t Unreadable)
{
    std::int32_t value = 0;
    return TryReadInt32(Part, value) ? value : Unreadable;
}

// Sums of 32-bit coordinates wrap instead of overflowing.
std::int32_t Wrap(Int64 Value)
{
    // Keeps the low 32 bits through unsigned casts. For example, Right 2147483647 and Left -1 give
    // 2147483649 in 64 bits, which wraps to -2147483647.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(Value)));
}

// Text as a decimal number: leading blanks, a sign, digits with a fraction and an exponent, the first
// "," read as "."; a text that does not begin with a number gives 0. What follows a number is ignored.
double ReadNumber(const Variant& V)
{
    QByteArray text = V.ToAnsiString();
    // Only the first comma becomes a point. "1,5" reads as 1.5, and "1,5,2" also reads as 1.5,
    // because the second "," ends the number.
    const qsizetype comma = text.indexOf(',');
    if (comma >= 0)
        text[comma] = '.';
    const char* p = text.constData();
    const char* end = p + text.size();
    // Only spaces are skipped; any other leading character ends the scan, and the text reads as 0
    // unless it starts a number.
    while (p < end && *p == ' ')
        ++p;
    const char* start = p;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    // A number needs a digit before or after the point, so "." and "-" give 0, while ".5" and "5."
    // are accepted.
    bool any = p > digits;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        any = any || p > fraction;
    }
    if (!any)
        return 0;
    // The exponent counts only if at least one digit follows it, so "2e" reads as 2 and "2e3" as
    // 2000.
    if (p < end && (*p == 'E' || *p == 'e')) {
        const char* e = p + 1;
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        const char* expDigits = e;
        while (e < end && *e >= '0' && *e <= '9')
            ++e;
        if (e > expDigits)
            p = e;
    }
    // from_chars knows no "+" sign.
    const bool negative = *start == '-';
    if (*start == '+' || *start == '-')
        ++start;
    double value = 0;
    // from_chars parses only the span from start to p checked above, so trailing text never
    // reaches it.
    const auto r = std::from_chars(start, p, value, std::chars_format::general);
    // For example "1e400" becomes infinity, which RoundChecked then reports as an overflow, and
    // "1e-400" becomes 0.
    if (r.ec == std::errc::result_out_of_range) {
        // Either too large or too small: tell them apart by the exponent's sign.
        const char* e = start;
        while (e < p && *e != 'e' && *e != 'E')
            ++e;
        value = (e < p && e[1] == '-') ? 0.0 : std::numeric_limits<double>::infinity();
    }
    // The sign is applied afterwards, so "-1e400" gives negative infinity.
    return negative ? -value : value;
}

[[noreturn]] void Overflow(TVarType From, const char* To)
{
    // The message names the source type through VarTypeAsText and the target name the caller
    // passes, such as "Integer" or "Int64".
    throw EVariantOverflowError(
        QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
            .arg(VarTypeAsText(From), QLatin1String(To)));
}

// Rounds halves to even; NaN, infinities and values beyond the type raise.
template <typename T> T RoundChecked(double Value, TVarType From, const char* To)
{
    // Tested first because every comparison with NaN is false, so NaN would slip through the range
    // test below.
    if (!std::isfinite(Value))
        Overflow(From, To);
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    const double r = RoundHalfEvenF(Value);
    // 2^63 itself is out of range; the lower bound is exact as a double.
    if (r < static_cast<double>(std::numeric_limits<T>::min())
        || r >= -static_cast<double>(std::numeric_limits<T>::min()))
        Overflow(From, To);
    return static_cast<T>(r);
}

bool IsText(TVarType t)
{
    // These three codes are read through ReadNumber rather than by the variant's own conversion.
    return t == varOleStr || t == varString || t == varUString;
}

const Variant& FollowVariantRefs(const Variant& V)
{
    const Variant* v = &V;
    // Follows by-reference-to-variant links until it reaches a variant of another type or a link
    // with no target; V itself is returned when it is no such reference.
    while (v->VarType() == varByRefVariant && v->RefTarget())
        v = v->RefTarget();
    return *v;
}

} // namespace

TRelRect TqzTypes::FloatRect(double Left, double Top, double Right, double Bottom)
{
    // Counts both edges: Left 10 and Right 19 give Width 10.
    return { Left, Top, Right, Bottom, Right - Left + 1, Bottom - Top + 1 };
}

TAdvRect TqzTypes::AdvRect(std::int32_t Left, std::int32_t Top, std::int32_t Right, std::int32_t Bottom)
{
    // The same rule, using 64-bit arithmetic and then Wrap, so extreme coordinates wrap instead of
    // overflowing.
    return { Left, Top, Right, Bottom, Wrap(Int64(Right) - Left + 1), Wrap(Int64(Bottom) - Top + 1) };
}

TRelRect TqzTypes::StrToFloatRect(const QString& Rect)
{
    const auto parts = RectParts(Rect);
    TRelRect r;
    r.Left = TqzConversion::StrToReal(parts[0], false, 0);
    r.Top = TqzConversion::StrToReal(parts[1], false, 0);
    r.Right = TqzConversion::StrToReal(parts[2], false, 0);
    r.Bottom = TqzConversion::StrToReal(parts[3], false, 0);
    // Parsed edges are not counted twice: "10,20,19,29" gives Width 9 and Height 9, one less than
    // FloatRect(10, 20, 19, 29).
    r.Width = r.Right - r.Left;
    r.Height = r.Bottom - r.Top;
    return r;
}

TRelRect TqzTypes::StrToFloatRectLTWH(const QString& Rect)
{
    const auto parts = RectParts(Rect);
    TRelRect r;
    r.Left = TqzConversion::StrToReal(parts[0], false, 0);
    r.Top = TqzConversion::StrToReal(parts[1], false, 0);
    r.Width = TqzConversion::StrToReal(parts[2], false, 0);
    r.Height = TqzConversion::StrToReal(parts[3], false, 0);
    // Right is the last covered coordinate only when Width is positive; "10,20,5,0" gives Right 14
    // and Bottom 20.
    r.Right = r.Left + r.Width - (r.Width > 0 ? 1 : 0);
    r.Bottom = r.Top + r.Height - (r.Height > 0 ? 1 : 0);
    return r;
}

TAdvRect TqzTypes::FloatRectToAdvRect(const TRelRect& Rect)
{
    TAdvRect r;
    // Each field is rounded half to even with a 32-bit range check, and NaN or a value too large
    // raises EVariantOverflowError. Right and Bottom are rebuilt from the rounded sizes, so Left
    // 0.4 and Width 2.6 give Left 0, Width 3 and Right 2.
    r.Left = RoundChecked<std::int32_t>(Rect.Left, varDouble, "Integer");
    r.Top = RoundChecked<std::int32_t>(Rect.Top, varDouble, "Integer");
    r.Width = RoundChecked<std::int32_t>(Rect.Width, varDouble, "Integer");
    r.Height = RoundChecked<std::int32_t>(Rect.Height, varDouble, "Integer");
    r.Right = Wrap(Int64(r.Left) + r.Width - (r.Width > 0 ? 1 : 0));
    r.Bottom = Wrap(Int64(r.Top) + r.Height - (r.Height > 0 ? 1 : 0));
    return r;
}

QByteArray TqzTypes::AdvRectToStr(const TAdvRect& Rect)
{
    // Only the four edges are written, with no blanks; StrToAdvRect recomputes Width and Height
    // from them.
    return QByteArray::number(Rect.Left) + ',' + QByteArray::number(Rect.Top) + ','
        + QByteArray::number(Rect.Right) + ',' + QByteArray::number(Rect.Bottom);
}

// The same "Left,Top,Right,Bottom" form, for TRect.
QByteArray TqzTypes::RectToStr(const TRect& Rect)
{
    return QByteArray::number(Rect.Left) + ',' + QByteArray::number(Rect.Top) + ','
        + QByteArray::number(Rect.Right) + ',' + QByteArray::number(Rect.Bottom);
}

TAdvRect TqzTypes::StrToAdvRect(const QString& Rect)
{
    const auto parts = RectParts(Rect);
    TAdvRect r;
    // Unreadable or missing parts become 0; Width and Height are plain differences of the edges,
    // wrapped to 32 bits.
    r.Left = ReadInt32(parts[0], 0);
    r.Top = ReadInt32(parts[1], 0);
    r.Right = ReadInt32(parts[2], 0);
    r.Bottom = ReadInt32(parts[3], 0);
    r.Width = Wrap(Int64(r.Right) - r.Left);
    r.Height = Wrap(Int64(r.Bottom) - r.Top);
    return r;
}

TRect TqzTypes::StrToRect(const QString& Size)
{
    int fields[4] = { 0, 0, 0, 0 };
    QString rest = Size + u',';
    // Unlike RectParts, this loop scans past the fourth part and ignores the extras. A missing
    // part keeps 0 and an unreadable one gives -1, so "1,x" gives 1, -1, 0, 0.
    for (int count = 0;; ++count) {
        const qsizetype p = rest.indexOf(u',');
        if (p < 0)
            break;
        if (count < 4)
            fields[count] = ReadInt32(rest.left(p), -1);
        rest.remove(0, p + 1);
    }
    return { fields[0], fields[1], fields[2], fields[3] };
}

bool TqzTypes::IsRectEmpty(const TRect& Rect)
{
    // Only four zero edges count as empty; a zero-size rectangle such as 5,5,5,5 does not.
    return Rect.Left == 0 && Rect.Top == 0 && Rect.Right == 0 && Rect.Bottom == 0;
}

bool TqzTypes::IsRectEmpty(const TRelRect& Rect)
{
    // Every field is compared, Width and Height included, so zero edges with a nonzero Width do
    // not count as empty.
    return Rect == TRelRect {};
}

bool TqzTypes::IsRectEmpty(const TAdvRect& Rect)
{
    return Rect == TAdvRect {};
}

TVarType TqzTypes::GetVarType(const Variant& Value)
{
    return Value.VarType();
}

TVarType TqzTypes::GetVarTypeFromFieldDataType(TqzFieldDataType DataType)
{
    // qzFDT_Text, qzFDT_VarChar, qzFDT_Numeric and any unlisted value map to varOleStr.
    switch (DataType) {
    case qzFDT_Date:
        return varDate;
    case qzFDT_Float:
        return varDouble;
    case qzFDT_Currency:
        return varCurrency;
    case qzFDT_Boolean:
        return varBoolean;
    default:
        return varOleStr;
    }
}

bool TqzTypes::IsNumericVariant(const Variant& myVar)
{
    const TVarType t = myVar.VarType();
    // Unlike IsIntegerCode in qzTypes.cpp, this range goes on to varUInt64.
    return t == varSmallint || t == varInteger || (t >= varShortInt && t <= varUInt64);
}

bool TqzTypes::IsMathVariant(const Variant& myVar)
{
    const TVarType t = myVar.VarType();
    // Adds every code from varSmallint through varDate to the integer codes.
    return (t >= varSmallint && t <= varDate) || (t >= varShortInt && t <= varUInt64);
}

bool TqzTypes::IsArrayVariant(const Variant& V)
{
    return VarIsArray(V) && VarArrayDimCount(V) >= 1;
}

bool TqzTypes::VarIsType(const Variant& V, std::initializer_list<int> AVarTypes)
{
    // By-reference chains are followed first, so a reference to an integer variant matches
    // varInteger.
    const TVarType t = FollowVariantRefs(V).VarType();
    for (int code : AVarTypes)
        if (code == t)
            return true;
    return false;
}

bool TqzTypes::VarIsInitial(const Variant& myVar)
{
    return VarIsEmpty(myVar) || VarIsNull(myVar);
}

QString TqzTypes::VarToStr(const Variant& V)
{
    // Null and empty give the empty text before the library VarToStr is reached.
    const Variant& v = FollowVariantRefs(V);
    if (v.IsNull() || v.IsEmpty())
        return QString();
    return ::VarToStr(v);
}

namespace {

// Whole numbers of a variant: fractions and texts rounded with a range check, Booleans as 0 and 1. An
// Int64 variant is taken as it is only by the 64-bit form; the 32-bit form converts it with a check.
template <typename T> T VarToWhole(const Variant& V, const char* TypeName)
{
    const TVarType t = V.VarType();
    switch (t) {
    // Interface codes give 0 rather than raising.
    case varDispatch:
    case varUnknown:
        return 0;
    case varSmallint:
    case varInteger:
    case varError:
    case varByte:
        if constexpr (sizeof(T) == sizeof(Int64))
            return V.ToInt64();
        else
            return V.ToInt32();
    case varInt64:
        if constexpr (sizeof(T) == sizeof(Int64))
            return V.ToInt64();
        else
            return VarAsType(V, varInteger).ToInt32();
    case varSingle:
    case varDouble:
    case varCurrency:
    case varDate:
        // 2.5 gives 2, and 1e10 asked for as Integer raises EVariantOverflowError.
        return RoundChecked<T>(V.ToDouble(), t, TypeName);
    case varOleStr:
    case varString:
    case varUString:
        // " 3,5" reads as 3.5 and rounds to 4; "abc" reads as 0 and gives 0.
        return RoundChecked<T>(ReadNumber(V), t, TypeName);
    case varBoolean:
        return V.ToBool() ? 1 : 0;
    default:
        // Null gives 0; any other code goes through VarAsType to varInteger.
        if (V.IsNull())
            return 0;
        return VarAsType(V, varInteger).ToInt32();
    }
}

} // namespace

std::int32_t TqzTypes::VarToInteger(const Variant& V)
{
    return VarToWhole<std::int32_t>(V, "Integer");
}

Int64 TqzTypes::VarToInt64(const Variant& V)
{
    return VarToWhole<Int64>(V, "Int64");
}

double TqzTypes::VarToFloat(const Variant& V)
{
    const TVarType t = V.VarType();
    // Interface codes give 0, as in VarToWhole.
    if (t == varDispatch || t == varUnknown)
        return 0;
    if (t == varBoolean)
        return V.ToBool() ? 1.0 : 0.0;
    // Every code from varSmallint through varDate, plus error and byte, converts directly.
    if ((t >= varSmallint && t <= varDate) || t == varError || t == varByte)
        return V.ToDouble();
    // Text goes through ReadNumber, so "1,5" gives 1.5 and "abc" gives 0 instead of raising.
    if (IsText(t))
        return ReadNumber(V);
    if (V.IsNull())
        return 0;
    return VarAsType(V, varDouble).ToDouble();
}

bool TqzTypes::VarToBoolean(const Variant& V)
{
    // Uses the 32-bit rounding rules, so 0.4 gives false and 0.6 gives true; a value beyond 32
    // bits raises.
    return VarToInteger(V) != 0;
}

std::intptr_t TqzTypes::VarToIntObject(const Variant& V)
{
    // Read through the 64-bit form, matching the 64-bit integer that ObjectToVar stores.
    return static_cast<std::intptr_t>(VarToInt64(V));
}

TObject* TqzTypes::VarToObject(const Variant& V)
{
    return reinterpret_cast<TObject*>(VarToIntObject(V));
}

Variant TqzTypes::ObjectToVar(const TObject* Obj)
{
    // The address is stored as a long long integer variant; VarToObject turns it back into a
    // pointer through VarToInt64.
    return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(Obj)));
}

TWideStringArray TqzTypes::VarArrayAsStringArray(const Variant& V)
{
    // Anything other than an array with exactly one dimension raises.
    if (!VarIsArray(V) || VarArrayDimCount(V) != 1)
        throw Exception(QStringLiteral("invalid array dimension"));
    const int low = VarArrayLowBound(V, 1);
    const int high = VarArrayHighBound(V, 1);
    const Variant& array = V.Deref();
    TWideStringArray result;
    // The bounds are inclusive, so 0 to 2 gives 3 elements; a high bound below the low one
    // reserves nothing and returns an empty list.
    result.reserve(static_cast<std::size_t>(high >= low ? high - low + 1 : 0));
    for (int i = low; i <= high; ++i)
        result.push_back(VarToStr(array.GetElement({ i })));
    return result;
}
