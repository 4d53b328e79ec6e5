#pragma once

#include "foundation/qzTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Base64 of 8-bit strings as RFC 2045 defines it.
class TqzBase64 final {
public:
    TqzBase64() = delete;
    // With Format, CR LF follows every 76 output characters (none after the last line).
    static QByteArray StrToBase64(const QByteArray& InText, bool Format);
    // Characters outside the alphabet (line breaks, blanks, "=") are skipped.
    static QByteArray Base64ToStr(const QByteArray& InText);
};

// DES string encoding under pass keys, private and logon strings, the RVQ decoder and the
// encodings of URL query parameters. Keys and tables are settings (TqzCipherKeys).
class TqzCipher final {
public:
    TqzCipher() = delete;

    // DES in ECB under PassKey, in the text form of 11 characters per 8 bytes; the empty text when
    // either argument is empty. DecodeString raises the DES errors of a text it cannot read.
    static QByteArray EncodeString(const QByteArray& EncString, const QByteArray& PassKey);
    static QByteArray DecodeString(const QByteArray& EncString, const QByteArray& PassKey);
    // The same under the private key followed by PassKey; empty when PassKey is empty.
    static QByteArray EncodePrivateString(const QByteArray& EncString, const QByteArray& PassKey);
    static QByteArray DecodePrivateString(const QByteArray& EncString, const QByteArray& PassKey);
    // "$$$" and the text under the logon key. DecodeLogon gives a text that is no encoded logon
    // unchanged, and the empty text for one that cannot be decoded at all.
    static QByteArray EncodeLogon(const QByteArray& EncString);
    static QByteArray DecodeLogon(const QByteArray& EncString);

    static QByteArray RVQEncDecoder(const QByteArray& Value);

    // Parameters are "name=value" or a bare name; the result is the query text.
    static QByteArray EncodeUrlParams(const QStringList& Parameters, TqzEncoding Encoding);
    // Encoding receives the encoding the text names (untouched for an empty text). Raises
    // "url expired" for an internal-encoded text one day old or older.
    static TqzUrlParams DecodeUrlParams(const QByteArray& UrlParamStr, TqzEncoding& Encoding);

    // Every byte but "*-._", digits and ASCII letters as "%" and two upper-case hexadecimal digits.
    static QByteArray EncodeUrlChars(const QByteArray& Value);
    // One pass from left to right: "%" and two upper-case hexadecimal digits give that byte.
    static QByteArray DecodeUrlChars(const QByteArray& Value);

    // Each key only for the access constant (AccessId), else the empty text.
    static QByteArray GenPassKeyMega(const QByteArray& SecuID);
    static QByteArray GenPassKeyService(const QByteArray& SecuID);
    static QByteArray GenPassKeyInternal(const QByteArray& SecuID);
    static QByteArray GenPassKeyLogon(const QByteArray& SecuID);
    static QByteArray GenerateCommonEncryptionKey(const QByteArray& SecuID);
    static QByteArray GenerateCommonSecurityKey(const QByteArray& SecuID);
    static QByteArray GenPassKeyPrivate();
    // The access constant that callers inside the system pass.
    static QByteArray AccessId();
};
