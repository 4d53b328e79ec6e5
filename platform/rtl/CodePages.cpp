/*
 * Converts between UTF-16 and single-byte text in Windows-1252 and code page 850, and passes UTF-8
 * to the Utf layer. Each code page gets a Codec, built once on first use, that holds a 256-entry
 * byte-to-unit table and a hash map back. Decoding indexes the table once per byte, so output
 * length equals input length. Encoding looks each unit up in the map and writes "?" for anything
 * unmapped, including a whole surrogate pair. The single-character ANSI helpers reuse the same
 * cached Windows-1252 codec.
 */
#include "platform/rtl/CodePages.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

#include <array>
#include <unordered_map>

namespace {

// Upper halves; the five bytes Windows-1252 leaves undefined map to the C1 controls, as Windows does.
constexpr std::array<char16_t, 32> kHigh1252 = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020,
    0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C,
    0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

constexpr std::array<char16_t, 128> kHigh850 = { 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5,
    0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4,
    0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1,
    0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551,
    0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8,
    0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF,
    0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, 0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF,
    0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9,
    0x00B3, 0x00B2, 0x25A0, 0x00A0 };

// Both directions are filled from the same loop, so a byte that decodes to a unit always encodes
// back from it.
struct Codec {
    std::array<char16_t, 256> toUnicode {};
    std::unordered_map<char16_t, unsigned char> fromUnicode;
};

Codec MakeCodec(int codePage)
{
    Codec c;
    for (int b = 0; b < 256; ++b) {
        char16_t u = char16_t(b);
        // Below 0x80 both code pages equal Unicode, and Windows-1252 also equals it from 0xA0 up.
        // Only its 0x80–0x9F range and the whole upper half of 850 come from the tables.
        if (codePage == CP_ACP_1252 && b >= 0x80 && b < 0xA0)
            u = kHigh1252[b - 0x80];
        else if (codePage == CP_OEM_850 && b >= 0x80)
            u = kHigh850[b - 0x80];
        c.toUnicode[b] = u;
        // emplace keeps the first byte seen for a unit, so if two bytes decoded to the same unit,
        // encoding would give the lower byte.
        c.fromUnicode.emplace(u, static_cast<unsigned char>(b));
    }
    return c;
}

const Codec& CodecFor(int codePage)
{
    // Both codecs are built on the first call for either code page. C++ initializes these statics
    // once, even with concurrent first callers.
    static const Codec ansi = MakeCodec(CP_ACP_1252);
    static const Codec oem = MakeCodec(CP_OEM_850);
    if (codePage == CP_ACP_1252)
        return ansi;
    if (codePage == CP_OEM_850)
        return oem;
    // Any other code page throws, so UTF-8 has to be handled before this call.
    throw EArgumentException(QStringLiteral("Unsupported code page %1").arg(codePage));
}

} // namespace

QString CodePageToUnicode(const QByteArray& Bytes, int CodePage)
{
    if (CodePage == CP_UTF8)
        return Utf8ToUnicode(Bytes);
    const Codec& c = CodecFor(CodePage);
    // Sized up front because each byte decodes to exactly one unit; an empty array gives an empty
    // string.
    QString result(Bytes.size(), Qt::Uninitialized);
    QChar* out = result.data();
    for (qsizetype i = 0; i < Bytes.size(); ++i)
        out[i] = QChar(c.toUnicode[static_cast<unsigned char>(Bytes[i])]);
    return result;
}

QByteArray UnicodeToCodePage(const QString& Text, int CodePage)
{
    if (CodePage == CP_UTF8)
        return Text.toUtf8();
    const Codec& c = CodecFor(CodePage);
    QByteArray result;
    // At most one byte per unit, since a surrogate pair shrinks to one byte.
    result.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t u = Text[i].unicode();
        // A surrogate pair is one character: it becomes one "?".
        if (QChar::isHighSurrogate(u) && i + 1 < Text.size()
            && QChar::isLowSurrogate(Text[i + 1].unicode())) {
            result.append('?');
            ++i;
            continue;
        }
        // A lone surrogate, including a high one at the very end, is absent from the map and
        // becomes "?".
        const auto it = c.fromUnicode.find(u);
        result.append(it == c.fromUnicode.end() ? '?' : static_cast<char>(it->second));
    }
    return result;
}

QString AnsiToUnicode(const QByteArray& Bytes)
{
    return CodePageToUnicode(Bytes, CP_ACP_1252);
}
QByteArray UnicodeToAnsi(const QString& Text)
{
    return UnicodeToCodePage(Text, CP_ACP_1252);
}
QString OemToUnicode(const QByteArray& Bytes)
{
    return CodePageToUnicode(Bytes, CP_OEM_850);
}
QByteArray UnicodeToOem(const QString& Text)
{
    return UnicodeToCodePage(Text, CP_OEM_850);
}

char16_t AnsiCharToUnicode(unsigned char Byte)
{
    // An unsigned char index always falls within the 256 entries.
    return CodecFor(CP_ACP_1252).toUnicode[Byte];
}

bool UnicodeCharToAnsi(char16_t Unit, unsigned char& Byte)
{
    const Codec& c = CodecFor(CP_ACP_1252);
    // Byte is left untouched when the unit has no mapping.
    const auto it = c.fromUnicode.find(Unit);
    if (it == c.fromUnicode.end())
        return false;
    Byte = it->second;
    return true;
}
