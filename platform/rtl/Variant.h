#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// The 16-bit COM variant type codes.
using TVarType = std::uint16_t;

constexpr TVarType varEmpty = 0;
constexpr TVarType varNull = 1;
constexpr TVarType varSmallint = 2;
constexpr TVarType varInteger = 3;
constexpr TVarType varSingle = 4;
constexpr TVarType varDouble = 5;
constexpr TVarType varCurrency = 6;
constexpr TVarType varDate = 7;
constexpr TVarType varOleStr = 8;
constexpr TVarType varDispatch = 9;
constexpr TVarType varError = 10;
constexpr TVarType varBoolean = 11;
constexpr TVarType varVariant = 12;
constexpr TVarType varUnknown = 13;
constexpr TVarType varShortInt = 16;
constexpr TVarType varByte = 17;
constexpr TVarType varWord = 18;
constexpr TVarType varLongWord = 19;
constexpr TVarType varInt64 = 20;
constexpr TVarType varUInt64 = 21;
constexpr TVarType varStrArg = 72;
constexpr TVarType varUStrArg = 74;
constexpr TVarType varString = 256;
constexpr TVarType varAny = 257;
constexpr TVarType varUString = 258;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;
constexpr TVarType varByRef = 0x4000;

QZ_DECLARE_EXCEPTION(EVariantError, Exception)
QZ_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
QZ_DECLARE_EXCEPTION(EVariantOverflowError, EVariantError)
QZ_DECLARE_EXCEPTION(EVariantInvalidArgError, EVariantError)
QZ_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError)
QZ_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError)

// Currency is a 64-bit integer scaled by 10000 (four fixed decimals).
struct Currency {
    Int64 Scaled = 0;
    static Currency FromDouble(double Value); // rounds to four decimals, halves to even
    double ToDouble() const { return double(Scaled) / 10000.0; }
    friend bool operator==(const Currency&, const Currency&) = default;
};

struct TVarArrayBound {
    int LowBound = 0;
    int ElementCount = 0;
};

class Variant;

// Shared by copies of an array variant until one of them writes (copy on write).
struct VarArrayData {
    TVarType ElementType = varVariant;
    std::vector<TVarArrayBound> Bounds;
    std::vector<Variant> Elements;
};

// A COM-style variant. By-reference variants point at another Variant they do not own.
class Variant {
public:
    Variant() = default;
    Variant(bool Value);
    Variant(std::int8_t Value);
    Variant(std::uint8_t Value);
    Variant(std::int16_t Value);
    Variant(std::uint16_t Value);
    Variant(int Value);
    Variant(unsigned int Value);
    Variant(long Value);
    Variant(unsigned long Value);
    Variant(long long Value);
    Variant(unsigned long long Value);
    Variant(float Value);
    Variant(double Value);
    Variant(Currency Value);
    Variant(const QString& Value); // varUString
    Variant(const char* Utf8); // varUString
    Variant(const QByteArray& Value); // varString (8-bit, ANSI code page)

    static Variant Null();
    static Variant FromDate(TDateTime Value);
    static Variant FromOleStr(const QString& Value);
    static Variant FromError(std::int32_t Code);
    // An opaque interface pointer (varDispatch or varUnknown); not owned.
    static Variant FromInterface(TVarType Type, void* Pointer);
    // A reference to Target: of type varByRef|varVariant, or, with Typed, varByRef|Target's type.
    static Variant ByRef(Variant* Target, bool Typed = false);

    TVarType VarType() const { return FType; }
    bool IsNull() const { return FType == varNull; }
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsArray() const { return (FType & varArray) != 0; }
    bool IsByRef() const { return (FType & varByRef) != 0; }

    // Follows references until a value that is not by-reference.
    const Variant& Deref() const;
    Variant* RefTarget() const { return IsByRef() ? static_cast<Variant*>(FPtr) : nullptr; }
    void* InterfacePointer() const { return FPtr; }

    // Conversions by the platform's rules; they raise EVariantTypeCastError or EVariantOverflowError.
    QString ToString() const; // empty and null give the empty text
    QByteArray ToAnsiString() const;
    std::int32_t ToInt32() const;
    Int64 ToInt64() const;
    double ToDouble() const;
    Currency ToCurrency() const;
    TDateTime ToDate() const;
    bool ToBool() const;

    // Raw payloads, valid only for the matching type.
    Int64 RawInt() const { return FInt; }
    double RawDouble() const { return FDouble; }
    const QString& RawText() const { return FText; }
    const QByteArray& RawBytes() const { return FBytes; }

    // Arrays.
    const VarArrayData* ArrayData() const { return FArray.get(); }
    Variant GetElement(std::initializer_list<int> Indices) const;
    void PutElement(std::initializer_list<int> Indices, const Variant& Value);

    // Same type and value (arrays element by element; references compared by target).
    friend bool operator==(const Variant& A, const Variant& B);

private:
    friend Variant VarArrayCreate(const std::vector<std::pair<int, int>>& Bounds, TVarType ElementType);
    friend Variant VarAsType(const Variant& Value, TVarType Type);

    std::size_t ElementOffset(std::initializer_list<int> Indices) const;

    TVarType FType = varEmpty;
    union {
        Int64 FInt = 0; // integers, Boolean (0 or -1), currency (scaled), error code
        double FDouble; // single, double, date
        void* FPtr; // interfaces and references
    };
    QString FText;
    QByteArray FBytes;
    std::shared_ptr<VarArrayData> FArray;
};

// The platform's free variant routines.
inline TVarType VarType(const Variant& V)
{
    return V.VarType();
}
inline bool VarIsNull(const Variant& V)
{
    return V.Deref().IsNull();
}
inline bool VarIsEmpty(const Variant& V)
{
    return V.Deref().IsEmpty();
}
inline bool VarIsArray(const Variant& V)
{
    return V.Deref().IsArray();
}
bool VarIsStr(const Variant& V);
bool VarIsNumeric(const Variant& V);
QString VarToStr(const Variant& V);
QString VarTypeAsText(TVarType Type);
// Up to four decimals, no trailing zeros, "." as the decimal sign ("12.34", "-5").
QString CurrencyToStr(Currency Value);
// Converts to the given simple type; raises EVariantTypeCastError when impossible.
Variant VarAsType(const Variant& Value, TVarType Type);

// Bounds are (low, high) pairs, one per dimension. Elements start empty (or as zero of their type).
Variant VarArrayCreate(const std::vector<std::pair<int, int>>& Bounds, TVarType ElementType);
// A one-dimensional array of variants with bounds 0 to count - 1.
Variant VarArrayOf(const std::vector<Variant>& Values);
int VarArrayDimCount(const Variant& V);
int VarArrayLowBound(const Variant& V, int Dim); // Dim from 1
int VarArrayHighBound(const Variant& V, int Dim);
