#include "qzConversion.h"

#include <cstdint>
#include <optional>

namespace {

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The run-time library's integer reader: the whole text must be consumed.
std::optional<Int64> ReadInt64(const QString& s)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return std::nullopt;

    std::uint64_t value = 0;
    if (hex) {
        // Up to 64 bits, taken as the two's complement pattern.
        for (; i < n; ++i) {
            const int d = HexDigit(s[i].unicode());
            if (d < 0 || value > (UINT64_MAX >> 4))
                return std::nullopt;
            value = (value << 4) | static_cast<std::uint64_t>(d);
        }
        const auto pattern = static_cast<Int64>(value);
        return negative ? static_cast<Int64>(0 - value) : pattern;
    }
    const std::uint64_t limit = negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX);
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - u'0');
        if (value > (limit - d) / 10)
            return std::nullopt;
        value = value * 10 + d;
    }
    return negative ? static_cast<Int64>(0 - value) : static_cast<Int64>(value);
}

} // namespace

Int64 TqzConversion::StrToInt(const QString& Str, int ErrorVal)
{
    if (Str.isEmpty())
        return 0;
    return ReadInt64(Str).value_or(static_cast<Int64>(ErrorVal));
}

QString TqzConversion::BoolToStrExt(bool BoolVal, const QString& TrueStr, const QString& FalseStr)
{
    return BoolVal ? TrueStr : FalseStr;
}
