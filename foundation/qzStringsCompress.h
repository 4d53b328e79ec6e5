#pragma once

#include "foundation/qzTypes.h"
#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QString>

// Errors of the zlib streams.
QZ_DECLARE_EXCEPTION(EZlibError, Exception)
QZ_DECLARE_EXCEPTION(EZCompressionError, EZlibError)
QZ_DECLARE_EXCEPTION(EZDecompressionError, EZlibError)

// TqzStrings: compressed strings and ids.
// A compressed string is one zlib stream (level 9) of a 4-byte little-endian length and the bytes.
class TqzStringsCompress {
public:
    TqzStringsCompress() = delete;

    static QByteArray CompressString(const QByteArray& S);
    // Raises EZDecompressionError for anything but a complete stream whose length prefix matches
    // its data.
    static QByteArray DecompressString(const QByteArray& S);
    // A new GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
    static QByteArray CreateGuidStr();
    // A new GUID's 32 hexadecimal digits without braces and dashes.
    static TIdType CreateId();
};
