/*
 * Upper- and lower-casing work one UTF-16 unit at a time: ASCII letters shift directly, other
 * units go through ICU's simple mapping, and surrogates stay as they are. 8-bit Windows-1252 text
 * goes through two 256-entry tables. Both tables are built once from the same unit mappings by
 * converting each byte to its character and back. The comparisons walk both strings through a
 * per-unit mapping and fall back to length when the common prefix is equal.
 */
#include "platform/rtl/CaseMap.h"

#include "platform/rtl/CodePages.h"

#include <array>

#include <unicode/uchar.h>

namespace {

// ICU's simple mappings; a mapping that would leave the BMP keeps the unit. ASCII maps only its
// letters, without asking ICU.
QChar UpperUnit(QChar c)
{
    // Lowercase ASCII letters lose 32, so 'q' (0x71) becomes 'Q' (0x51); every other ASCII unit,
    // digits included, stays unchanged.
    if (c.unicode() < 0x80)
        return c.unicode() >= u'a' && c.unicode() <= u'z' ? QChar(char16_t(c.unicode() - 32)) : c;
    const UChar32 u = u_toupper(UChar32(c.unicode()));
    // A mapping above 0xFFFF would need two units, so the original unit is kept and the string
    // length never changes.
    return u <= 0xFFFF ? QChar(char16_t(u)) : c;
}

QChar LowerUnit(QChar c)
{
    if (c.unicode() < 0x80)
        return c.unicode() >= u'A' && c.unicode() <= u'Z' ? QChar(char16_t(c.unicode() + 32)) : c;
    const UChar32 u = u_tolower(UChar32(c.unicode()));
    return u <= 0xFFFF ? QChar(char16_t(u)) : c;
}

struct ByteTables {
    std::array<char, 256> upper {};
    std::array<char, 256> lower {};
};

const ByteTables& Tables()
{
    // A function-local static, so the tables are built on first use, and C++ runs that
    // initialization only once even if several threads call at the same time.
    static const ByteTables tables = [] {
        ByteTables t;
        for (int b = 0; b < 256; ++b) {
            const QChar u(AnsiCharToUnicode(static_cast<unsigned char>(b)));
            unsigned char up = static_cast<unsigned char>(b);
            unsigned char low = static_cast<unsigned char>(b);
            // When the mapped character has no byte in the code page, the byte maps to itself
            // instead of becoming some other character.
            if (!UnicodeCharToAnsi(UpperUnit(u).unicode(), up))
                up = static_cast<unsigned char>(b);
            if (!UnicodeCharToAnsi(LowerUnit(u).unicode(), low))
                low = static_cast<unsigned char>(b);
            t.upper[b] = static_cast<char>(up);
            t.lower[b] = static_cast<char>(low);
        }
        return t;
    }();
    return tables;
}

template <typename Map> QString MapUnits(const QString& s, Map map)
{
    QString result = s;
    QChar* p = result.data(); // detaches once
    for (qsizetype i = 0; i < result.size(); ++i) {
        // Skipping surrogates leaves every pair intact; each unit is replaced in place, so the
        // result's length equals the input's.
        if (!p[i].isSurrogate())
            p[i] = map(p[i]);
    }
    return result;
}

QByteArray MapBytes(const QByteArray& s, const std::array<char, 256>& table)
{
    QByteArray result = s;
    char* p = result.data();
    for (qsizetype i = 0; i < result.size(); ++i)
        p[i] = table[static_cast<unsigned char>(p[i])];
    return result;
}

template <typename Str, typename Unit> int CompareUnits(const Str& a, const Str& b, Unit unit)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = unit(a[i]);
        const auto y = unit(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With an equal common prefix the shorter string sorts first: "ab" against "abc" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

QChar WideUpperChar(QChar C)
{
    return C.isSurrogate() ? C : UpperUnit(C);
}

char AnsiUpperChar(char C)
{
    return Tables().upper[static_cast<unsigned char>(C)];
}

QString WideUpperCase(const QString& S)
{
    return MapUnits(S, [](QChar c) { return UpperUnit(c); });
}

QString WideLowerCase(const QString& S)
{
    return MapUnits(S, [](QChar c) { return LowerUnit(c); });
}

QByteArray AnsiUpperCase(const QByteArray& S)
{
    return MapBytes(S, Tables().upper);
}
QByteArray AnsiLowerCase(const QByteArray& S)
{
    return MapBytes(S, Tables().lower);
}

int WideCompareStr(const QString& S1, const QString& S2)
{
    return CompareUnits(S1, S2, [](QChar c) { return c.unicode(); });
}

int WideCompareText(const QString& S1, const QString& S2)
{
    // Units are compared after upper-casing, so "a" (as 0x41) sorts before "_" (0x5F), although
    // the exact comparison puts 0x61 after it.
    return CompareUnits(S1, S2, [](QChar c) { return WideUpperChar(c).unicode(); });
}

bool WideSameText(const QString& S1, const QString& S2)
{
    return S1.size() == S2.size() && WideCompareText(S1, S2) == 0;
}

int AnsiCompareStr(const QByteArray& S1, const QByteArray& S2)
{
    return CompareUnits(S1, S2, [](char c) { return static_cast<unsigned char>(c); });
}

int AnsiCompareText(const QByteArray& S1, const QByteArray& S2)
{
    const auto& up = Tables().upper;
    return CompareUnits(
        S1, S2, [&up](char c) { return static_cast<unsigned char>(up[static_cast<unsigned char>(c)]); });
}

bool AnsiSameText(const QByteArray& S1, const QByteArray& S2)
{
    return S1.size() == S2.size() && AnsiCompareText(S1, S2) == 0;
}

QString AsciiUpperCase(const QString& S)
{
    QString result = S;
    // Unlike WideUpperCase, non-ASCII letters such as "é" are left as they are.
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}
