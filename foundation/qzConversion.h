#pragma once

#include "platform/rtl/Types.h"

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
};
