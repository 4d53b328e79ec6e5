#pragma once

#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

#include <QByteArray>
#include <QString>

// Turns numbers and Booleans into text and reads them back. Readers are lenient and give the
// caller's default for text they cannot read.
class TqzConversion final {
public:
    TqzConversion() = delete;

    // Reads a signed 64-bit integer: leading blanks, one sign, decimal digits or hexadecimal digits
    // after "$", "x", "X", "0x" or "0X". The empty text gives 0; unreadable text gives ErrorVal.
    static Int64 StrToInt(const QString& Str, int ErrorVal);
    static QString BoolToStrExt(bool BoolVal, const QString& TrueStr, const QString& FalseStr);

    static QByteArray IntToStr(Int64 Int);
    // Dez -1: " d.ddddddddddddddE+dddd" (23 characters, a blank or "-" first); Dez from 0: fixed with
    // exactly Dez decimals (at most 216); magnitudes from 1E36 use the scientific form.
    static QByteArray RealToStr(double RVal, int Dez);
    // Rounded to Digits significant digits (at most 18) in fixed notation without trailing zeros, the
    // point kept ("2.", "2.5"). A value whose fixed form would lose significant digits, or whose
    // integer part has more than Digits digits, is written in the short scientific form ("1E-20").
    static QByteArray FloatToStr(double Value, int Digits);
    // Integers in decimal, single with 7 digits, double with 15, currency with its four decimals;
    // other types as a float with 7 digits (raises EVariantError when they are no number).
    static QByteArray FloatToStr(const Variant& Value);
    // Reads "1.234,56", "1,234.56", "1,5" and "1.5" alike; see the decimal-sign rules in the source.
    // Unreadable text gives Default, or raises EConvertError when RaiseException is set.
    static double StrToReal(const QString& Str, bool RaiseException, double Default);

    static QString BoolToStr(bool BoolVal);
    // True for the yes-words ("JA", "YES", "OK", "1", "X", "TRUE", ...), trimmed and case-insensitive.
    static bool StrToBool(const QString& BoolStr);
    // With distinct TrueStr and FalseStr: True exactly when BoolStr matches TrueStr; else StrToBool.
    static bool StrToBoolExt(const QString& BoolStr, const QString& TrueStr, const QString& FalseStr);
    static QByteArray BoolToSingleByteStr(bool BoolVal);
    static QByteArray BoolToSingleByteStrX(bool BoolVal);
    static bool SingleByteStrToBool(const QString& BoolVal);
    static int BoolToInt(bool BoolVal);
    static bool IntToBool(int BoolInt);
    static QString IntBoolToStr(int BoolInt);

    // Hexadecimal digits without prefix; sixteen digits are a two's complement pattern.
    static Int64 HexToInt(const QString& Str, int ErrorVal);

    // Characters taken as OEM (850) bytes, converted to the ANSI code page (1252).
    static QByteArray AsciiToAnsi(const QString& AText);
    // Text converted to the OEM code page.
    static QByteArray AnsiToAscii(const QString& AText);
};
