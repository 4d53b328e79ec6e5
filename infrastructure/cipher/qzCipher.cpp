/*
 * Provides Base64, string protection built on TDES in ECB mode, and the encoding and decoding of
 * URL query parameters. Every key this file produces itself comes from TqzCipherKeys::Get(), and
 * the GenPassKey functions hand one out only for the matching AccessId. EncodeUrlParams writes an
 * "encoding=" entry, when the encoding has a name, followed by the parameters with each value
 * transformed. For mega, service and internal it instead writes a single "data" entry: the Base64
 * parameter text plus a build time, DES-encrypted and Base64-wrapped. DecodeUrlParams splits the
 * query, reads the encoding entry and reverses these steps, parsing the decrypted data once more
 * for the wrapped encodings.
 */
#include "infrastructure/cipher/qzCipher.h"

#include "foundation/qzDateTime.h"
#include "foundation/qzStringsCore.h"
#include "infrastructure/cipher/DES.h"
#include "infrastructure/cipher/qzCipherKeys.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr TSixBitValues kBase64Values = SixBitValues(kBase64Alphabet);

// DES in ECB mode over the text form, keyed by PassKey; empty when either is empty.
QByteArray DesString(const QByteArray& Text, const QByteArray& PassKey, bool Encrypt)
{
    // No text or no key gives an empty result before any TDES is built. A fresh TDES per call in
    // ECB mode has no vector and no chaining, so the same text and key always give the same
    // output.
    if (Text.isEmpty() || PassKey.isEmpty())
        return {};
    TDES des;
    des.SetCipherMode(ECB);
    des.SetStringMode(smEncode);
    des.InitialiseString(PassKey);
    QByteArray out;
    if (Encrypt)
        des.EncString(Text, out);
    else
        des.DecString(Text, out);
    return out;
}

int UpperHexValue(char c)
{
    // Only upper-case hexadecimal counts, so "%2f" is copied as it stands while "%2F" becomes "/".
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct TEncodingName {
    TqzEncoding Encoding;
    const char* Written;
};

const TEncodingName kEncodingNames[] = {
    { qzENC_Base64, "base64" },
    { qzENC_Strong, "strong" },
    { qzENC_Mega, "mega" },
    { qzENC_RVQ, "rvq" },
    { qzENC_Service, "service" },
    { qzENC_Internal, "internal" },
};

TqzEncoding EncodingOf(const QByteArray& Name)
{
    // Name is expected in upper case. Besides the upper-cased table names, "BASE64" and "B64" both
    // give Base64, and an unknown or empty name gives qzENC_None.
    if (Name == "BASE64" || Name == "B64")
        return qzENC_Base64;
    for (const TEncodingName& e : kEncodingNames)
        if (Name == QByteArray(e.Written).toUpper())
            return e.Encoding;
    return qzENC_None;
}

QByteArray EncodingText(TqzEncoding Encoding)
{
    for (const TEncodingName& e : kEncodingNames)
        if (e.Encoding == Encoding)
            return QByteArray("encoding=") + e.Written;
    return {};
}

// The key of a wrapped encoding (mega, service, internal).
QByteArray WrapKey(TqzEncoding Encoding)
{
    // The AccessId itself is passed to the key functions, so the key is granted unless AccessId is
    // empty.
    const QByteArray access = TqzCipher::AccessId();
    switch (Encoding) {
    case qzENC_Mega:
        return TqzCipher::GenPassKeyMega(access);
    case qzENC_Service:
        return TqzCipher::GenPassKeyService(access);
    case qzENC_Internal:
        return TqzCipher::GenPassKeyInternal(access);
    default:
        return {};
    }
}

bool IsWrapped(TqzEncoding Encoding)
{
    return Encoding == qzENC_Mega || Encoding == qzENC_Service || Encoding == qzENC_Internal;
}

const TqzUrlParam* FindUrlParam(const TqzUrlParams& Params, const QString& Name)
{
    // SplitUrlParams stores names upper-cased, so the search name is upper-cased too; with
    // duplicate names the first entry wins.
    const QString wanted = UpperCaseW(Name);
    for (const TqzUrlParam& p : Params)
        if (p.Param == wanted)
            return &p;
    return nullptr;
}

// Splits a query text into entries with the raw values URL-unescaped and widened.
TqzUrlParams SplitUrlParams(const QByteArray& UrlParamStr)
{
    TqzUrlParams params;
    QByteArray text = UrlParamStr;
    // Plus signs become spaces before unescaping, so "%2B" survives as "+". Splitting also comes
    // before unescaping, so "%26" and "%3D" do not split: "a=1&b&c=x%3Dy" gives A = "1", B empty
    // and C = "x=y".
    text.replace('+', ' ');
    for (const QByteArray& part : text.split('&')) {
        // A bare name ends at its "&" and has the empty value; it never takes in the next parameter.
        const qsizetype equals = part.indexOf('=');
        const QByteArray name = equals < 0 ? part : part.left(equals);
        const QByteArray raw = equals < 0 ? QByteArray() : part.mid(equals + 1);
        TqzUrlParam p;
        p.Param = Trim(UpperCaseW(Utf8ToUnicode(TqzCipher::DecodeUrlChars(name))));
        p.RawValue = TqzCipher::DecodeUrlChars(raw);
        // At this point Value is the raw bytes read through the ANSI code page. The non-wrapped
        // path of DecodeUrlParams later replaces it with decoded UTF-8 text.
        p.Value = AnsiToUnicode(p.RawValue);
        p.Encoding = qzENC_None;
        params.push_back(std::move(p));
    }
    return params;
}

} // namespace

QByteArray TqzBase64::StrToBase64(const QByteArray& InText, bool Format)
{
    // Two characters for each 12 bits, looked up at once.
    static const std::array<std::uint16_t, 4096> pairs = [] {
        std::array<std::uint16_t, 4096> table {};
        for (unsigned i = 0; i < 4096; ++i) {
            const char two[2] = { kBase64Alphabet[i >> 6], kBase64Alphabet[i & 63] };
            std::memcpy(&table[i], two, 2);
        }
        return table;
    }();
    constexpr qsizetype lineLength = 76; // characters, 57 bytes
    const qsizetype encoded = (InText.size() + 2) / 3 * 4;
    // A CRLF goes between lines of 76 characters, never after the last line: 58 bytes give 80
    // characters and one break, 82 in all, while 57 bytes give 76 characters and none.
    const qsizetype breaks = Format && encoded > 0 ? (encoded - 1) / lineLength : 0;
    QByteArray out(encoded + 2 * breaks, Qt::Uninitialized);
    char* to = out.data();
    const auto* from = reinterpret_cast<const unsigned char*>(InText.constData());
    const auto* const end = from + InText.size();
    qsizetype column = 0;
    while (end - from >= 3) {
        if (breaks && column == lineLength) {
            *to++ = '\r';
            *to++ = '\n';
            column = 0;
        }
        const std::uint32_t v = (std::uint32_t(from[0]) << 16) | (std::uint32_t(from[1]) << 8) | from[2];
        std::memcpy(to, &pairs[v >> 12], 2);
        std::memcpy(to + 2, &pairs[v & 4095], 2);
        to += 4;
        from += 3;
        column += 4;
    }
    if (from < end) {
        if (breaks && column == lineLength) {
            *to++ = '\r';
            *to++ = '\n';
        }
        const std::uint32_t v
            = (std::uint32_t(from[0]) << 16) | (end - from == 2 ? std::uint32_t(from[1]) << 8 : 0);
        to[0] = kBase64Alphabet[v >> 18];
        to[1] = kBase64Alphabet[(v >> 12) & 63];
        to[2] = end - from == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        to[3] = '=';
    }
    return out;
}

QByteArray TqzBase64::Base64ToStr(const QByteArray& InText)
{
    // Characters outside the alphabet (line breaks, padding) are skipped.
    return DecodeSixBitText(InText, kBase64Values, QString());
}

QByteArray TqzCipher::EncodeString(const QByteArray& EncString, const QByteArray& PassKey)
{
    return DesString(EncString, PassKey, true);
}

QByteArray TqzCipher::DecodeString(const QByteArray& EncString, const QByteArray& PassKey)
{
    return DesString(EncString, PassKey, false);
}

QByteArray TqzCipher::EncodePrivateString(const QByteArray& EncString, const QByteArray& PassKey)
{
    // The private key is placed before PassKey. An empty PassKey gives an empty result instead of
    // encryption under the private key alone.
    if (PassKey.isEmpty())
        return {};
    return EncodeString(EncString, GenPassKeyPrivate() + PassKey);
}

QByteArray TqzCipher::DecodePrivateString(const QByteArray& EncString, const QByteArray& PassKey)
{
    if (PassKey.isEmpty())
        return {};
    return DecodeString(EncString, GenPassKeyPrivate() + PassKey);
}

QByteArray TqzCipher::EncodeLogon(const QByteArray& EncString)
{
    if (EncString.isEmpty())
        return {};
    return EncodeString("$$$" + EncString, GenPassKeyLogon(AccessId()));
}

QByteArray TqzCipher::DecodeLogon(const QByteArray& EncString)
{
    // A std::exception raised while decoding gives an empty result. A decryption that lacks the
    // "$$$" marker returns the input unchanged.
    try {
        const QByteArray plain = DecodeString(EncString, GenPassKeyLogon(AccessId()));
        return plain.startsWith("$$$") ? plain.mid(3) : EncString;
    } catch (const std::exception&) {
        return {};
    }
}

QByteArray TqzCipher::RVQEncDecoder(const QByteArray& Value)
{
    const TqzCipherKeys& keys = TqzCipherKeys::Get();
    const QByteArray& alphabet = keys.RVQEncodingAlphabet;
    // The tables are checked on every call, before the empty-input test, so even an empty value
    // raises when they are not valid.
    if (alphabet.size() != 71 || keys.RVQPlainAlphabet.size() != 71 || keys.RVQShiftRows.size() != 10)
        throw Exception(QStringLiteral("RVQ tables in the registry are not valid"));
    const QByteArray text = Value.trimmed();
    QByteArray out;
    if (text.isEmpty())
        return out;
    int row = 0;
    // The last character selects the shift row: if its plain counterpart is a digit from 0 to 9,
    // that digit is the row; otherwise row 0 is used.
    const qsizetype lastAt = alphabet.indexOf(text.back());
    if (lastAt >= 0) {
        bool ok = false;
        const int digit = keys.RVQPlainAlphabet[lastAt].toInt(&ok);
        if (ok && digit >= 0 && digit <= 9)
            row = digit;
    }
    const QByteArray& shifts = keys.RVQShiftRows[row];
    int counter = 0;
    for (char c : text) {
        const qsizetype at = alphabet.indexOf(c);
        if (at < 0)
            continue;
        const int j = int(at) + 1;
        // The counter runs 1 to 8 and repeats, and it advances only on characters of the alphabet.
        // A shift row shorter than eight digits, or a non-digit at that place, raises
        // EConvertError.
        counter = counter == 8 ? 1 : counter + 1;
        const QByteArray digit = shifts.mid(counter - 1, 1);
        bool ok = false;
        const int d = digit.toInt(&ok);
        if (!ok)
            throw EConvertError(
                QStringLiteral("'%1' is not a valid integer value").arg(QString::fromLatin1(digit)));
        // Positions are 1-based and wrap at 71: the character at index 2 (j = 3) with shift 5
        // gives k = -2 + 71 = 69, which is the plain entry at index 68.
        int k = j - d;
        if (k <= 0)
            k += 71;
        out += keys.RVQPlainAlphabet[k - 1];
    }
    return out;
}

QByteArray TqzCipher::EncodeUrlChars(const QByteArray& Value)
{
    // Letters, digits, "*", "-", "." and "_" stay; "~" is escaped too.
    return Value.toPercentEncoding("*", "~");
}

QByteArray TqzCipher::DecodeUrlChars(const QByteArray& Value)
{
    QByteArray out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        // i + 2 must still lie inside Value. A "%" near the end or before non-hexadecimal
        // characters, as in "%4g", is copied as it is.
        if (Value[i] == '%' && i + 2 < Value.size()) {
            const int high = UpperHexValue(Value[i + 1]);
            const int low = UpperHexValue(Value[i + 2]);
            if (high >= 0 && low >= 0) {
                out += char(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += Value[i];
    }
    return out;
}

QByteArray TqzCipher::EncodeUrlParams(const QStringList& Parameters, TqzEncoding Encoding)
{
    QByteArray body;
    if (IsWrapped(Encoding)) {
        // The inner text is itself a Base64 parameter text that starts "encoding=base64", so the
        // build time appended to it is Base64 as well. The whole text is then encrypted with the
        // key of the wrapping encoding.
        QByteArray inner = EncodeUrlParams(Parameters, qzENC_Base64);
        inner += "&buildtime="
            + TqzBase64::StrToBase64(TqzDateTime::DateTimeToTimeStampStr(Now(), false), false);
        // Base64 of the DES text form holds neither "+" nor "/", so it travels unescaped.
        body = "data=" + TqzBase64::StrToBase64(EncodeString(inner, WrapKey(Encoding)), false);
    } else {
        for (qsizetype i = 0; i < Parameters.size(); ++i) {
            const QString& parameter = Parameters[i];
            const qsizetype equals = parameter.indexOf(u'=');
            const QString name = equals < 0 ? parameter : parameter.left(equals);
            // The name ends at the first "=", so a value may contain more "=" signs. A parameter
            // with no "=" has an empty value and is written as "name=".
            QByteArray value = equals < 0 ? QByteArray() : parameter.mid(equals + 1).toUtf8();
            switch (Encoding) {
            case qzENC_Base64:
                value = TqzBase64::StrToBase64(value, false);
                break;
            case qzENC_Strong:
                value = TqzBase64::StrToBase64(EncodeLogon(value), false);
                break;
            case qzENC_RVQ:
                throw Exception(QStringLiteral("unsupported encoding"));
            default:
                break;
            }
            if (i > 0)
                body += '&';
            body += EncodeUrlChars(name.toUtf8()) + '=';
            if (!value.isEmpty())
                body += EncodeUrlChars(value);
        }
    }
    // With Base64, ("a=1", "b") gives "encoding=base64&a=MQ%3D%3D&b=": each value is
    // Base64-encoded first and its "=" signs are then escaped.
    const QByteArray prefix = EncodingText(Encoding);
    if (prefix.isEmpty())
        return body;
    if (body.isEmpty())
        return prefix;
    return prefix + '&' + body;
}

TqzUrlParams TqzCipher::DecodeUrlParams(const QByteArray& UrlParamStr, TqzEncoding& Encoding)
{
    if (UrlParamStr.isEmpty())
        return {};
    TqzUrlParams params = SplitUrlParams(UrlParamStr);
    const TqzUrlParam* named = FindUrlParam(params, QStringLiteral("encoding"));
    Encoding = EncodingOf(named ? UnicodeToAnsi(named->Value).toUpper() : QByteArray());

    if (IsWrapped(Encoding)) {
        // A wrapped text needs at least the encoding and data entries; with fewer, the split
        // entries are returned undecoded.
        if (params.size() < 2)
            return params;
        const TqzUrlParam* data = FindUrlParam(params, QStringLiteral("data"));
        const QByteArray raw = data ? data->RawValue : QByteArray();
        TqzEncoding inner = qzENC_None;
        TqzUrlParams result
            = DecodeUrlParams(DecodeString(TqzBase64::Base64ToStr(raw), WrapKey(Encoding)), inner);
        if (Encoding == qzENC_Internal) {
            const TqzUrlParam* built = FindUrlParam(result, QStringLiteral("buildtime"));
            const TDateTime time = TqzDateTime::TimeStampStrToDateTime(built ? built->Value : QString());
            // TDateTime counts in days, so an internal link whose build time is one day old or
            // more raises "url expired".
            if (Now() - time >= 1.0)
                throw Exception(QStringLiteral("url expired"));
        }
        return result;
    }

    for (TqzUrlParam& p : params) {
        if (p.Param == QStringLiteral("ENCODING"))
            continue;
        p.Encoding = Encoding;
        QByteArray bytes;
        switch (Encoding) {
        case qzENC_Base64:
            bytes = TqzBase64::Base64ToStr(p.RawValue);
            break;
        case qzENC_Strong:
            bytes = DecodeLogon(TqzBase64::Base64ToStr(p.RawValue));
            break;
        case qzENC_RVQ:
            bytes = RVQEncDecoder(p.RawValue);
            break;
        default:
            bytes = p.RawValue;
            break;
        }
        // The decoded bytes are read as UTF-8 and trimmed, replacing the ANSI reading made by the
        // split. With qzENC_None the raw unescaped bytes are read the same way.
        p.Value = Trim(Utf8ToUnicode(bytes));
    }
    return params;
}

QByteArray TqzCipher::AccessId()
{
    return TqzCipherKeys::Get().AccessId;
}

namespace {

QByteArray Granted(const QByteArray& SecuID, const QByteArray& Key)
{
    // A key is given only for the exact AccessId and never for an empty one. A wrong SecuID yields
    // an empty key, which makes DesString return an empty result.
    return !SecuID.isEmpty() && SecuID == TqzCipher::AccessId() ? Key : QByteArray();
}

} // namespace

QByteArray TqzCipher::GenPassKeyMega(const QByteArray& SecuID)
{
    return Granted(SecuID, TqzCipherKeys::Get().MegaKey);
}

QByteArray TqzCipher::GenPassKeyService(const QByteArray& SecuID)
{
    return Granted(SecuID, TqzCipherKeys::Get().ServiceKey);
}

QByteArray TqzCipher::GenPassKeyInternal(const QByteArray& SecuID)
{
    return Granted(SecuID, TqzCipherKeys::Get().InternalKey);
}

QByteArray TqzCipher::GenPassKeyLogon(const QByteArray& SecuID)
{
    return Granted(SecuID, TqzCipherKeys::Get().LogonKey);
}

QByteArray TqzCipher::GenerateCommonEncryptionKey(const QByteArray& SecuID)
{
    return Granted(SecuID, TqzCipherKeys::Get().CommonEncryptionKey);
}

QByteArray TqzCipher::GenerateCommonSecurityKey(const QByteArray& SecuID)
{
    return Granted(SecuID, TqzCipherKeys::Get().CommonSecurityKey);
}

QByteArray TqzCipher::GenPassKeyPrivate()
{
    return TqzCipherKeys::Get().PrivateKey;
}
