#pragma once

// The platform's formatting routine: a format text with %-placeholders over a list of values of
// mixed types. Number formatting never depends on the process locale.

#include "platform/rtl/Utf.h"

#include <QChar>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

// One value of a list of mixed types; built implicitly from the usual scalar and text types.
class TVarRec {
public:
    enum TKind { vkInteger, vkInt64, vkUInt64, vkBoolean, vkExtended, vkString, vkChar, vkPointer };

    TVarRec(int V)
        : FKind(vkInteger)
        , FInt(V)
    {
    }
    TVarRec(unsigned V)
        : FKind(vkInt64)
        , FInt(V)
    {
    }
    TVarRec(long V)
        : FKind(vkInt64)
        , FInt(V)
    {
    }
    TVarRec(long long V)
        : FKind(vkInt64)
        , FInt(V)
    {
    }
    TVarRec(unsigned long V)
        : FKind(vkUInt64)
        , FUInt(V)
    {
    }
    TVarRec(unsigned long long V)
        : FKind(vkUInt64)
        , FUInt(V)
    {
    }
    TVarRec(bool V)
        : FKind(vkBoolean)
        , FBool(V)
    {
    }
    TVarRec(double V)
        : FKind(vkExtended)
        , FDouble(V)
    {
    }
    TVarRec(long double V)
        : FKind(vkExtended)
        , FDouble(double(V))
    {
    }
    TVarRec(char V)
        : FKind(vkChar)
        , FString(QChar::fromLatin1(V))
    {
    }
    TVarRec(QChar V)
        : FKind(vkChar)
        , FString(V)
    {
    }
    TVarRec(char16_t V)
        : FKind(vkChar)
        , FString(QChar(V))
    {
    }
    TVarRec(const char* V)
        : FKind(vkString)
        , FString(Utf8ToUnicode(V))
    {
    }
    TVarRec(const std::string& V)
        : FKind(vkString)
        , FString(Utf8ToUnicode(V))
    {
    }
    TVarRec(const QString& V)
        : FKind(vkString)
        , FString(V)
    {
    }
    TVarRec(const void* V)
        : FKind(vkPointer)
        , FPointer(V)
    {
    }

    TKind Kind() const { return FKind; }
    bool IsInteger() const { return FKind == vkInteger || FKind == vkInt64 || FKind == vkUInt64; }
    std::int64_t AsInt64() const { return FInt; }
    std::uint64_t AsUInt64() const { return FKind == vkUInt64 ? FUInt : std::uint64_t(FInt); }
    bool AsBoolean() const { return FBool; }
    double AsDouble() const { return FDouble; }
    const QString& AsString() const { return FString; }
    const void* AsPointer() const { return FPointer; }

private:
    TKind FKind;
    union {
        std::int64_t FInt = 0;
        std::uint64_t FUInt;
        bool FBool;
        double FDouble;
        const void* FPointer;
    };
    QString FString;
};

using TVarRecs = std::vector<TVarRec>;

// Placeholders: "%" [index ":"] ["-"] [width] ["." precision] type, where index, width and
// precision may be "*" (taken from the next value) and type is one of d u e f g n m p s x
// (either case); "%%" is a percent sign. Raises EConvertError on a bad placeholder, a missing
// value or a value of the wrong kind.
QString Format(const QString& Fmt, std::span<const TVarRec> Args);
QString Format(const QString& Fmt, std::initializer_list<TVarRec> Args);
