/*
 * Implements a tagged value: FType names the kind and picks which of FInt, FDouble, FText, FBytes,
 * FPtr or FArray holds it. Every converter first follows by-reference links with Deref, then
 * switches on the type. Text is parsed through TextToNumber, and failures raise cast or overflow
 * errors named by VarTypeAsText. VarAsType builds a value of a requested kind from these
 * converters. Arrays keep their elements behind a shared pointer that PutElement clones before
 * writing when another variant shares it.
 */
#include "Variant.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Math.h"
#include "platform/rtl/Utf.h"

#include <cmath>
#include <limits>

namespace {

// varError belongs here because FromError keeps its code in FInt like the other integers.
bool IsIntegerType(TVarType t)
{
    switch (t) {
    case varSmallint:
    case varInteger:
    case varError:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}

// varDate counts as a float because a TDateTime is a double kept in FDouble.
bool IsFloatType(TVarType t)
{
    return t == varSingle || t == varDouble || t == varDate;
}

// varString keeps bytes in FBytes; the other two keep UTF-16 text in FText.
bool IsTextType(TVarType t)
{
    return t == varOleStr || t == varString || t == varUString;
}

// Raised when no conversion exists between two kinds; OverflowError is for a conversion that
// exists but whose result does not fit.
[[noreturn]] void CastError(TVarType from, TVarType to)
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] void OverflowError(TVarType from, TVarType to)
{
    throw EVariantOverflowError(
        QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
            .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

// Integer text (with the platform's "$" hexadecimal form), then float text, then the Boolean words.
bool TextToNumber(const QString& text, double& value, bool& isInteger, Int64& integer)
{
    const QString t = text.trimmed();
    bool ok = false;
    // Hex after "$" is read as unsigned 64 bits and reinterpreted as signed, so
    // "$FFFFFFFFFFFFFFFF" gives -1.
    if (t.startsWith(u'$')) {
        const qulonglong u = t.mid(1).toULongLong(&ok, 16);
        if (ok) {
            integer = static_cast<Int64>(u);
            value = double(integer);
            isInteger = true;
            return true;
        }
    }
    // Integers are tried before floats so that values beyond 2^53 keep every digit in integer
    // instead of being rounded through a double.
    integer = t.toLongLong(&ok, 10);
    if (ok) {
        value = double(integer);
        isInteger = true;
        return true;
    }
    isInteger = false;
    if (TryTextToFloat(t, value))
        return true;
    // true gives -1, the same value a Boolean variant stores; isInteger stays false from above.
    if (t.compare(u"true", Qt::CaseInsensitive) == 0) {
        value = -1;
        return true;
    }
    if (t.compare(u"false", Qt::CaseInsensitive) == 0) {
        value = 0;
        return true;
    }
    return false;
}

Int64 DoubleToInt64(double d, TVarType from, TVarType to)
{
    const double r = RoundHalfEvenF(d);
    // The negated test also sends NaN to the overflow error, since every comparison with NaN is
    // false.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        OverflowError(from, to);
    return static_cast<Int64>(r);
}

// Fixed settings built on the invariant ones, so date text does not depend on the user's locale;
// ToString prints with them and ToDate tries them first.
TFormatSettings DateSettings()
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DateSeparator = u'-';
    fs.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    return fs;
}

} // namespace

Currency Currency::FromDouble(double Value)
{
    // Currency holds the value times 10000 as an integer: 1.23456 scales to about 12345.6, which
    // rounds to 12346, read as 1.2346.
    const double scaled = RoundHalfEvenF(Value * 10000.0);
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0))
        OverflowError(varDouble, varCurrency);
    return Currency { static_cast<Int64>(scaled) };
}

// True is stored as -1, so ToInt64 of a true Boolean gives -1.
Variant::Variant(bool Value)
    : FType(varBoolean)
    , FInt(Value ? -1 : 0)
{
}
Variant::Variant(std::int8_t Value)
    : FType(varShortInt)
    , FInt(Value)
{
}
Variant::Variant(std::uint8_t Value)
    : FType(varByte)
    , FInt(Value)
{
}
Variant::Variant(std::int16_t Value)
    : FType(varSmallint)
    , FInt(Value)
{
}
Variant::Variant(std::uint16_t Value)
    : FType(varWord)
    , FInt(Value)
{
}
Variant::Variant(int Value)
    : FType(varInteger)
    , FInt(Value)
{
}
Variant::Variant(unsigned int Value)
    : FType(varLongWord)
    , FInt(Value)
{
}
Variant::Variant(long Value)
    : FType(varInt64)
    , FInt(Value)
{
}
// Unsigned 64-bit values share FInt with signed ones; the bits are kept and the tag says how to
// read them, so 2^64-1 is stored as -1.
Variant::Variant(unsigned long Value)
    : FType(varUInt64)
    , FInt(static_cast<Int64>(Value))
{
}
Variant::Variant(long long Value)
    : FType(varInt64)
    , FInt(Value)
{
}
Variant::Variant(unsigned long long Value)
    : FType(varUInt64)
    , FInt(static_cast<Int64>(Value))
{
}
// A float is widened into FDouble; only the varSingle tag marks it, and ToString prints it with 7
// digits.
Variant::Variant(float Value)
    : FType(varSingle)
    , FDouble(Value)
{
}
Variant::Variant(double Value)
    : FType(varDouble)
    , FDouble(Value)
{
}
Variant::Variant(Currency Value)
    : FType(varCurrency)
    , FInt(Value.Scaled)
{
}
Variant::Variant(const QString& Value)
    : FType(varUString)
    , FText(Value)
{
}
Variant::Variant(const char* Utf8)
    : FType(varUString)
    , FText(Utf8ToUnicode(Utf8))
{
}
Variant::Variant(const QByteArray& Value)
    : FType(varString)
    , FBytes(Value)
{
}

// Null is a tag of its own, apart from the default Empty: ToInt64 gives 0 for Empty but raises a
// cast error for Null.
Variant Variant::Null()
{
    Variant v;
    v.FType = varNull;
    return v;
}

// These factories build through an ordinary constructor and retag the result, so a date sits in
// FDouble, an OleStr in FText and an error code in FInt.
Variant Variant::FromDate(TDateTime Value)
{
    Variant v(Value);
    v.FType = varDate;
    return v;
}

Variant Variant::FromOleStr(const QString& Value)
{
    Variant v(Value);
    v.FType = varOleStr;
    return v;
}

Variant Variant::FromError(std::int32_t Code)
{
    Variant v(Code);
    v.FType = varError;
    return v;
}

Variant Variant::FromInterface(TVarType Type, void* Pointer)
{
    // Only the two interface kinds may carry a bare pointer; any other tag is an invalid argument.
    if (Type != varDispatch && Type != varUnknown)
        throw EVariantInvalidArgError(QStringLiteral("Invalid argument"));
    Variant v;
    v.FType = Type;
    v.FPtr = Pointer;
    return v;
}

Variant Variant::ByRef(Variant* Target, bool Typed)
{
    if (!Target)
        throw EVariantInvalidArgError(QStringLiteral("Invalid argument"));
    Variant v;
    // Deref reads through FPtr later, so Target must outlive the reference. A typed reference
    // carries Target's type without its by-ref flag; an untyped one carries varVariant.
    v.FType = varByRef | (Typed ? TVarType(Target->FType & ~varByRef) : varVariant);
    v.FPtr = Target;
    return v;
}

// Follows by-ref links to the first variant that is not a reference, so that every converter
// treats a reference as its target.
const Variant& Variant::Deref() const
{
    const Variant* v = this;
    // A chain of references longer than this is a cycle.
    for (int guard = 0; v->IsByRef(); ++guard) {
        if (guard > 64)
            throw EVariantInvalidArgError(QStringLiteral("Invalid argument"));
        v = static_cast<const Variant*>(v->FPtr);
    }
    return *v;
}

QString Variant::ToString() const
{
    const Variant& v = Deref();
    const TVarType t = v.FType;
    if (t == varEmpty || t == varNull)
        return QString();
    // UInt64 comes before the integer group because FInt read as signed would print 2^64-1 as -1.
    if (t == varUInt64)
        return QString::number(static_cast<quint64>(v.FInt));
    if (IsIntegerType(t))
        return QString::number(v.FInt);
    switch (t) {
    case varSingle:
        return FloatToStrF(v.FDouble, ffGeneral, 7, 0);
    case varDouble:
        return FloatToStrF(v.FDouble, ffGeneral, 15, 0);
    case varCurrency:
        return CurrencyToStr(Currency { v.FInt });
    case varDate: {
        // The static settings are built once, on first use.
        static const TFormatSettings fs = DateSettings();
        return DateTimeToStr(v.FDouble, fs);
    }
    case varBoolean:
        return v.FInt ? QStringLiteral("True") : QStringLiteral("False");
    case varOleStr:
    case varUString:
        return v.FText;
    case varString:
        // Byte strings are decoded with AnsiToUnicode, not as UTF-8.
        return AnsiToUnicode(v.FBytes);
    default:
        // Interfaces, arrays and unknown tags have no text form.
        CastError(t, varUString);
    }
}

// A varString gives back its bytes unchanged; any other kind goes through its text and
// UnicodeToAnsi.
QByteArray Variant::ToAnsiString() const
{
    const Variant& v = Deref();
    if (v.FType == varString)
        return v.FBytes;
    return UnicodeToAnsi(v.ToString());
}

Int64 Variant::ToInt64() const
{
    const Variant& v = Deref();
    const TVarType t = v.FType;
    if (t == varEmpty)
        return 0;
    // A UInt64 above INT64_MAX has no Int64 form, because FInt would read as negative, so it
    // overflows instead.
    if (t == varUInt64) {
        if (static_cast<quint64>(v.FInt) > quint64(std::numeric_limits<Int64>::max()))
            OverflowError(t, varInt64);
        return v.FInt;
    }
    if (IsIntegerType(t) || t == varBoolean)
        return v.FInt;
    if (IsFloatType(t))
        return DoubleToInt64(v.FDouble, t, varInt64);
    // Currency goes through a double and half-even rounding: a scaled 25000, that is 2.5, gives 2.
    if (t == varCurrency)
        return DoubleToInt64(Currency { v.FInt }.ToDouble(), t, varInt64);
    if (IsTextType(t)) {
        double d = 0;
        bool isInteger = false;
        Int64 integer = 0;
        if (!TextToNumber(v.ToString(), d, isInteger, integer))
            CastError(t, varInt64);
        // Integer text keeps its exact value; float text and the Boolean words are rounded through
        // DoubleToInt64.
        return isInteger ? integer : DoubleToInt64(d, t, varInt64);
    }
    CastError(t, varInt64);
}

std::int32_t Variant::ToInt32() const
{
    // ToInt64 does the conversion and raises its errors; this function only narrows the result.
    const Int64 value = ToInt64();
    const TVarType t = Deref().FType;
    // Unsigned 32-bit values wrap as the platform's cast does.
    if (t == varLongWord)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    // Other kinds must fit the signed 32-bit range, while a LongWord of 4294967295 skips this test
    // and becomes -1.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        OverflowError(t, varInteger);
    return static_cast<std::int32_t>(value);
}

double Variant::ToDouble() const
{
    const Variant& v = Deref();
    const TVarType t = v.FType;
    if (t == varEmpty)
        return 0;
    // FInt is read as unsigned, so 2^64-1 gives about 1.8e19 rather than -1.
    if (t == varUInt64)
        return double(static_cast<quint64>(v.FInt));
    if (IsIntegerType(t) || t == varBoolean)
        return double(v.FInt);
    if (IsFloatType(t))
        return v.FDouble;
    if (t == varCurrency)
        return Currency { v.FInt }.ToDouble();
    if (IsTextType(t)) {
        double d = 0;
        bool isInteger = false;
        Int64 integer = 0;
        if (!TextToNumber(v.ToString(), d, isInteger, integer))
            CastError(t, varDouble);
        // Text yields the double even when it parsed as an integer, so integers past 2^53 lose
        // digits here.
        return d;
    }
    CastError(t, varDouble);
}

// Currency keeps its scaled integer exactly. Other kinds go through a double and FromDouble, which
// overflows beyond about 9.2e14.
Currency Variant::ToCurrency() const
{
    const Variant& v = Deref();
    if (v.FType == varCurrency)
        return Currency { v.FInt };
    return Currency::FromDouble(v.ToDouble());
}

TDateTime Variant::ToDate() const
{
    const Variant& v = Deref();
    // Text is tried as a date in the fixed settings, then in the user's, then as a plain day
    // count; other kinds give their double as a day count.
    if (IsTextType(v.FType)) {
        const QString text = v.ToString();
        TDateTime result = 0;
        static const TFormatSettings iso = DateSettings();
        if (TryStrToDateTime(text, result, iso) || TryStrToDateTime(text, result, UserFormatSettings()))
            return result;
        double d = 0;
        if (TryTextToFloat(text.trimmed(), d))
            return d;
        CastError(v.FType, varDate);
    }
    return v.ToDouble();
}

bool Variant::ToBool() const
{
    const Variant& v = Deref();
    const TVarType t = v.FType;
    if (t == varEmpty)
        return false;
    // Currency compares its scaled integer with zero, which is the same as comparing the value.
    if (IsIntegerType(t) || t == varBoolean || t == varCurrency)
        return v.FInt != 0;
    if (IsFloatType(t))
        return v.FDouble != 0;
    if (IsTextType(t)) {
        double d = 0;
        bool isInteger = false;
        Int64 integer = 0;
        if (!TextToNumber(v.ToString(), d, isInteger, integer))
            CastError(t, varBoolean);
        // Any nonzero number counts as true, so "2" is true and "0" false; text that is not a
        // number raises a cast error.
        return isInteger ? integer != 0 : d != 0;
    }
    CastError(t, varBoolean);
}

// Row-major offset, with the last index varying fastest. For bounds 1..2 and 0..2 (counts 2 and
// 3), indices {2, 1} give (0*2 + 1)*3 + 1 = 4.
std::size_t Variant::ElementOffset(std::initializer_list<int> Indices) const
{
    const Variant& v = Deref();
    // A non-array, or a count of indices that differs from the count of dimensions, raises the
    // bad-index error.
    if (!v.FArray || Indices.size() != v.FArray->Bounds.size())
        throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
    std::size_t offset = 0;
    std::size_t dim = 0;
    for (const int index : Indices) {
        const TVarArrayBound& b = v.FArray->Bounds[dim++];
        // The second test catches indices past the top of their dimension.
        if (index < b.LowBound || index - b.LowBound >= b.ElementCount)
            throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
        offset = offset * std::size_t(b.ElementCount) + std::size_t(index - b.LowBound);
    }
    return offset;
}

Variant Variant::GetElement(std::initializer_list<int> Indices) const
{
    return Deref().FArray->Elements[ElementOffset(Indices)];
}

void Variant::PutElement(std::initializer_list<int> Indices, const Variant& Value)
{
    Variant* target = this;
    // The chain is walked by hand because Deref returns a const target, and the write needs a
    // mutable one.
    while (target->IsByRef())
        target = static_cast<Variant*>(target->FPtr);
    const std::size_t offset = target->ElementOffset(Indices);
    // Copy-on-write: when another variant shares FArray, the array is cloned first, so the other
    // variant keeps the old values.
    if (target->FArray.use_count() > 1)
        target->FArray = std::make_shared<VarArrayData>(*target->FArray);
    const TVarType element = target->FArray->ElementType;
    // A typed array converts the value to its element type, so the text "7" put into a varInteger
    // array is stored as the integer 7.
    target->FArray->Elements[offset] = element == varVariant ? Value : VarAsType(Value, element);
}

bool operator==(const Variant& A, const Variant& B)
{
    // Equality is strict: the tags must match, so an Integer 1 and a Double 1.0 differ. References
    // compare the pointer they hold, not their targets.
    if (A.FType != B.FType)
        return false;
    if (A.IsByRef())
        return A.FPtr == B.FPtr;
    if (A.IsArray()) {
        if (A.FArray == B.FArray)
            return true;
        if (!A.FArray || !B.FArray)
            return false;
        if (A.FArray->Bounds.size() != B.FArray->Bounds.size())
            return false;
        for (std::size_t i = 0; i < A.FArray->Bounds.size(); ++i)
            if (A.FArray->Bounds[i].LowBound != B.FArray->Bounds[i].LowBound
                || A.FArray->Bounds[i].ElementCount != B.FArray->Bounds[i].ElementCount)
                return false;
        // Arrays with the same shape compare element by element with this same operator.
        return A.FArray->Elements == B.FArray->Elements;
    }
    switch (A.FType) {
    case varEmpty:
    case varNull:
        return true;
    case varSingle:
    case varDouble:
    case varDate:
        // NaN is unequal to itself here, as in plain double comparison.
        return A.FDouble == B.FDouble;
    case varDispatch:
    case varUnknown:
        return A.FPtr == B.FPtr;
    case varOleStr:
    case varUString:
        return A.FText == B.FText;
    case varString:
        return A.FBytes == B.FBytes;
    default:
        // Every integer kind, Boolean, Currency and Error compare their FInt.
        return A.FInt == B.FInt;
    }
}

// Prints the integer part and up to four decimals with trailing zeros dropped: a scaled 12500
// gives "1.25", and 10000 gives "1".
QString CurrencyToStr(Currency Value)
{
    const bool negative = Value.Scaled < 0;
    // The magnitude is taken in unsigned arithmetic, so even the most negative value gets one,
    // which negating the signed value could not give.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(Value.Scaled) : quint64(Value.Scaled);
    QString out = negative ? QStringLiteral("-") : QString();
    out += QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QChar(u'0'));
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        out += u'.' + fraction;
    return out;
}

bool VarIsStr(const Variant& V)
{
    return IsTextType(V.Deref().VarType());
}

bool VarIsNumeric(const Variant& V)
{
    const TVarType t = V.Deref().VarType();
    // varError counts as numeric through the integer group; Boolean and varDate do not.
    return IsIntegerType(t) || t == varSingle || t == varDouble || t == varCurrency;
}

QString VarToStr(const Variant& V)
{
    return V.ToString();
}

QString VarTypeAsText(TVarType Type)
{
    QString name;
    // The flags are stripped for the base name and then added as prefixes, array inside reference:
    // varByRef|varArray|varInteger reads "Ref to Array Integer".
    switch (Type & varTypeMask) {
    case varEmpty:
        name = QStringLiteral("Empty");
        break;
    case varNull:
        name = QStringLiteral("Null");
        break;
    case varSmallint:
        name = QStringLiteral("SmallInt");
        break;
    case varInteger:
        name = QStringLiteral("Integer");
        break;
    case varSingle:
        name = QStringLiteral("Single");
        break;
    case varDouble:
        name = QStringLiteral("Double");
        break;
    case varCurrency:
        name = QStringLiteral("Currency");
        break;
    case varDate:
        name = QStringLiteral("Date");
        break;
    case varOleStr:
        name = QStringLiteral("OleStr");
        break;
    case varDispatch:
        name = QStringLiteral("Dispatch");
        break;
    case varError:
        name = QStringLiteral("Error");
        break;
    case varBoolean:
        name = QStringLiteral("Boolean");
        break;
    case varVariant:
        name = QStringLiteral("Variant");
        break;
    case varUnknown:
        name = QStringLiteral("Unknown");
        break;
    case varShortInt:
        name = QStringLiteral("ShortInt");
        break;
    case varByte:
        name = QStringLiteral("Byte");
        break;
    case varWord:
        name = QStringLiteral("Word");
        break;
    case varLongWord:
        name = QStringLiteral("Cardinal");
        break;
    case varInt64:
        name = QStringLiteral("Int64");
        break;
    case varUInt64:
        name = QStringLiteral("UInt64");
        break;
    case varString:
        name = QStringLiteral("String");
        break;
    case varUString:
        name = QStringLiteral("UnicodeString");
        break;
    default:
        // Tags with no name print as "$" and four upper-case hex digits.
        name = QStringLiteral("$%1").arg(Type & varTypeMask, 4, 16, QChar(u'0')).toUpper();
        break;
    }
    if (Type & varArray)
        name = QStringLiteral("Array ") + name;
    if (Type & varByRef)
        name = QStringLiteral("Ref to ") + name;
    return name;
}

Variant VarAsType(const Variant& Value, TVarType Type)
{
    const Variant& v = Value.Deref();
    // The dereferenced value is returned, so a reference to an Integer asked for as Integer gives
    // the Integer itself, not the reference.
    if (v.VarType() == Type)
        return v;
    // Rejects values outside the target's range with an overflow error: 300 into Byte raises, 255
    // passes.
    auto checked = [&](Int64 value, Int64 low, Int64 high) {
        if (value < low || value > high)
            OverflowError(v.VarType(), Type);
        return value;
    };
    Variant out;
    switch (Type) {
    case varEmpty:
        return Variant();
    case varNull:
        return Variant::Null();
    case varSmallint:
        out = Variant(std::int16_t(checked(v.ToInt64(), INT16_MIN, INT16_MAX)));
        break;
    case varInteger:
        out = Variant(v.ToInt32());
        break;
    case varShortInt:
        out = Variant(std::int8_t(checked(v.ToInt64(), INT8_MIN, INT8_MAX)));
        break;
    case varByte:
        out = Variant(std::uint8_t(checked(v.ToInt64(), 0, UINT8_MAX)));
        break;
    case varWord:
        out = Variant(std::uint16_t(checked(v.ToInt64(), 0, UINT16_MAX)));
        break;
    case varLongWord:
        out = Variant(std::uint32_t(checked(v.ToInt64(), 0, UINT32_MAX)));
        break;
    case varInt64:
        out = Variant(static_cast<long long>(v.ToInt64()));
        break;
    case varUInt64:
        if (v.VarType() == varUInt64)
            return v;
        // ToInt64 never yields more than INT64_MAX, so only 0 up to INT64_MAX are accepted and
        // negatives overflow.
        out = Variant(static_cast<unsigned long long>(checked(v.ToInt64(), 0, INT64_MAX)));
        break;
    case varSingle:
        out = Variant(static_cast<float>(v.ToDouble()));
        break;
    case varDouble:
        out = Variant(v.ToDouble());
        break;
    case varCurrency:
        out = Variant(v.ToCurrency());
        break;
    case varDate:
        out = Variant::FromDate(v.ToDate());
        break;
    case varBoolean:
        out = Variant(v.ToBool());
        break;
    case varOleStr:
        out = Variant::FromOleStr(v.ToString());
        break;
    case varUString:
        out = Variant(v.ToString());
        break;
    case varString:
        out = Variant(v.ToAnsiString());
        break;
    case varVariant:
        // varVariant as a target means no conversion; the value comes back as it is.
        return v;
    default:
        CastError(v.VarType(), Type);
    }
    return out;
}

Variant VarArrayCreate(const std::vector<std::pair<int, int>>& Bounds, TVarType ElementType)
{
    // Each pair is a low and a high bound. A high of low-1 makes an empty dimension, and the
    // element total is capped at 2^28.
    if (Bounds.empty() || (ElementType & (varArray | varByRef)) != 0)
        throw EVariantArrayCreateError(QStringLiteral("Error creating variant or safe array"));
    auto data = std::make_shared<VarArrayData>();
    data->ElementType = ElementType;
    std::size_t count = 1;
    for (const auto& [low, high] : Bounds) {
        if (high < low - 1)
            throw EVariantArrayCreateError(QStringLiteral("Error creating variant or safe array"));
        const Int64 elements = Int64(high) - Int64(low) + 1;
        // The running count is checked before multiplying, so it is at most 2^28 when the multiply
        // happens; a zero dimension needs no check since it makes the total zero.
        if (elements > 0 && count > std::size_t(1) << 28)
            throw EVariantArrayCreateError(QStringLiteral("Error creating variant or safe array"));
        data->Bounds.push_back({ low, int(elements) });
        count *= std::size_t(elements);
    }
    if (count > std::size_t(1) << 28)
        throw EVariantArrayCreateError(QStringLiteral("Error creating variant or safe array"));
    Variant zero;
    // Elements start as the zero of their kind: empty text for text kinds, Null for a Null array,
    // 0 converted for the rest, and Empty for varVariant and varEmpty.
    if (IsTextType(ElementType))
        zero = VarAsType(Variant(QString()), ElementType);
    else if (ElementType != varVariant && ElementType != varEmpty)
        zero = ElementType == varNull ? Variant::Null() : VarAsType(Variant(0), ElementType);
    data->Elements.assign(count, zero);
    Variant v;
    // The tag joins varArray with the element type, which VarTypeAsText prints as "Array " before
    // the element's name.
    v.FType = varArray | ElementType;
    v.FArray = std::move(data);
    return v;
}

Variant VarArrayOf(const std::vector<Variant>& Values)
{
    // One dimension from 0; an empty list gives bounds 0..-1 and no elements.
    Variant v = VarArrayCreate({ { 0, int(Values.size()) - 1 } }, varVariant);
    for (std::size_t i = 0; i < Values.size(); ++i)
        v.PutElement({ int(i) }, Values[i]);
    return v;
}

int VarArrayDimCount(const Variant& V)
{
    const VarArrayData* data = V.Deref().ArrayData();
    // A variant that is not an array counts as having no dimensions.
    return data ? int(data->Bounds.size()) : 0;
}

int VarArrayLowBound(const Variant& V, int Dim)
{
    const VarArrayData* data = V.Deref().ArrayData();
    // Dimensions are numbered from 1.
    if (!data || Dim < 1 || Dim > int(data->Bounds.size()))
        throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
    return data->Bounds[std::size_t(Dim - 1)].LowBound;
}

int VarArrayHighBound(const Variant& V, int Dim)
{
    const VarArrayData* data = V.Deref().ArrayData();
    if (!data || Dim < 1 || Dim > int(data->Bounds.size()))
        throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
    const TVarArrayBound& b = data->Bounds[std::size_t(Dim - 1)];
    // The high bound is derived, not stored: a low bound of 1 with 3 elements gives 3.
    return b.LowBound + b.ElementCount - 1;
}
