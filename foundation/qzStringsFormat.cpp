/*
 * Padding, plural, character filtering and wiping helpers for QByteArray and QString. Most public
 * methods forward to one template here, which reaches characters through TStringTraits: Code gives
 * the numeric value, and Char, LitChar and Lit build characters and literals. Results are new
 * strings, with three exceptions. StandardizeMinusInNumeric rewrites its argument, and ClearString
 * and ClearStringW overwrite the argument's storage. The rvalue FlatStringW may change the
 * moved-in buffer in place.
 */
#include "foundation/qzStringsFormat.h"

#include "foundation/qzStringsReplace.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

constexpr int kMaxZeros = 61;

template <typename S> S Repeat(char c, qsizetype n)
{
    // A zero or negative count gives an empty string, so a text already at or past its width gets
    // no padding.
    return n > 0 ? S(n, typename TStringTraits<S>::Char(c)) : S();
}

template <typename S> S ZerosBefore(const S& text, int max)
{
    // max - size zeros, capped at kMaxZeros: FillIntNull(7, 3) gives "007", and a width of 100 for
    // "7" still adds only 61 zeros.
    const qsizetype n = std::min<qsizetype>(qsizetype(max) - text.size(), kMaxZeros);
    return Repeat<S>('0', n) + text;
}

template <typename S> S SuffixChecked(const S& str, const S& suffix)
{
    // An empty Str stays empty instead of becoming the bare suffix: ("", "/") gives "".
    if (str.isEmpty() || suffix.isEmpty() || str.endsWith(suffix))
        return str;
    return str + suffix;
}

bool IsAsciiWordChar(unsigned c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Umlaut replacements in their order; the codes are the same in Windows-1252 and UTF-16.
struct Umlaut {
    unsigned code;
    const char* letters;
};
constexpr Umlaut kUmlauts[] = { { 0xF6, "oe" }, { 0xFC, "ue" }, { 0xE4, "ae" }, { 0xD6, "OE" },
    { 0xDC, "UE" }, { 0xC4, "AE" }, { 0xDF, "ss" } };

template <typename S> S Flat(S str, typename TStringTraits<S>::Char delimiter, bool convertUmlauts)
{
    using Traits = TStringTraits<S>;
    const auto umlautOf = [convertUmlauts](unsigned c) -> const Umlaut* {
        // Every code in the table is 0xC4 or above, so smaller codes skip the search.
        if (!convertUmlauts || c < 0xC4)
            return nullptr;
        const auto* u = std::find_if(
            std::begin(kUmlauts), std::end(kUmlauts), [c](const Umlaut& x) { return x.code == c; });
        return u == std::end(kUmlauts) ? nullptr : u;
    };
    // Every umlaut is two letters: the size is known before the characters are written.
    qsizetype size = str.size();
    // Example: a five-character text holding two umlauts needs 7 units.
    if (convertUmlauts)
        for (const auto ch : std::as_const(str))
            size += umlautOf(Traits::Code(ch)) ? 1 : 0;
    // Without umlauts to widen, a text that no other copy shares is changed where it is.
    if (size == str.size() && str.isDetached()) {
        // Every character outside ASCII letters, digits and "_" becomes the delimiter, blanks and
        // other letters included: "a b!" with "_" gives "a_b_".
        for (auto& ch : str)
            if (!IsAsciiWordChar(Traits::Code(ch)))
                ch = delimiter;
        return str;
    }
    // The uninitialized storage is filled completely below: one unit per character and two per
    // umlaut, which is exactly size.
    S result(size, Qt::Uninitialized);
    auto* out = result.data();
    for (const auto ch : std::as_const(str)) {
        const unsigned c = Traits::Code(ch);
        // With conversion on, an umlaut becomes its two letters instead of the delimiter: 0xFC
        // becomes "ue".
        if (const Umlaut* u = umlautOf(c)) {
            *out++ = Traits::LitChar(u->letters[0]);
            *out++ = Traits::LitChar(u->letters[1]);
        } else {
            *out++ = IsAsciiWordChar(c) ? ch : delimiter;
        }
    }
    return result;
}

// Writes zeros into the storage the text shares with its copies. Static or borrowed data has no
// header of its own and may be read-only: it is left alone.
template <typename S> bool Wipe(S& text, int len)
{
    // An empty text has nothing to clear and counts as success.
    if (text.isEmpty())
        return true;
    if (!text.data_ptr().d_ptr())
        return false;
    // A len of 0, a negative len or one past the end wipes the whole text; otherwise only the
    // first len units are wiped.
    const qsizetype n = (len <= 0 || len > text.size()) ? text.size() : len;
    using Unit = std::remove_const_t<std::remove_pointer_t<decltype(text.data_ptr().data())>>;
    // explicit_bzero keeps the write from being dropped as a dead store; sizeof(Unit) turns units
    // into bytes, 2 per QChar.
    explicit_bzero(const_cast<Unit*>(text.data_ptr().data()), static_cast<size_t>(n) * sizeof(Unit));
    return true;
}

template <typename S> S ControlsToBlanks(const S& str)
{
    S result = str;
    for (auto& c : result)
        if (TStringTraits<S>::Code(c) < 32)
            c = typename TStringTraits<S>::Char(' ');
    return result;
}

template <typename S> S ReplaceAll(const S& text, const S& from, const S& to)
{
    S result = text;
    result.replace(from, to);
    return result;
}

template <typename S> S BreaksToBlanks(const S& text)
{
    using T = TStringTraits<S>;
    // CRLF goes before LF, so a Windows break becomes one blank, not two; a lone CR stays.
    return ReplaceAll(ReplaceAll(text, T::Lit("\r\n"), T::Lit(" ")), T::Lit("\n"), T::Lit(" "));
}

template <typename S> bool SimpleFormat(const S& format, const S& str)
{
    using T = TStringTraits<S>;
    if (format.size() != str.size())
        return false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const unsigned f = T::Code(format[i]);
        const unsigned c = T::Code(str[i]);
        // "#" takes any digit, "$" any character, and every other format character only itself:
        // "##-$$" accepts "12-ab" but not "1a-ab".
        if (f == '#') {
            if (c < '0' || c > '9')
                return false;
        } else if (f != '$' && f != c) {
            return false;
        }
    }
    return true;
}

template <typename S> S WithoutLeadingZeros(const S& str)
{
    qsizetype n = 0;
    while (n < str.size() && TStringTraits<S>::Code(str[n]) == '0')
        ++n;
    // An all-zero text, "0" included, is returned unchanged instead of emptied; "007" gives "7".
    return n == str.size() ? str : str.mid(n);
}

int HighLow(unsigned c, bool& high, bool& low)
{
    static const std::u16string highChars = u"\"!%&()?bdfhijklty\u00A7\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC";
    static const std::u16string lowChars = u",;gjpq";
    // Codes above 255 count as neither high nor low.
    if (c <= 255) {
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
            || highChars.find(char16_t(c)) != std::u16string::npos)
            high = true;
        if (lowChars.find(char16_t(c)) != std::u16string::npos)
            low = true;
    }
    // 0 none, 1 high only, 2 low only, 3 both; the flags are references kept across calls, so the
    // result covers every character seen so far.
    return high && low ? 3 : (high ? 1 : (low ? 2 : 0));
}

template <typename S> int HighAndLow(const S& content)
{
    bool high = false;
    bool low = false;
    int result = 0;
    for (const auto c : content) {
        result = HighLow(TStringTraits<S>::Code(c), high, low);
        // Once both are found, no later character can change the result.
        if (result == 3)
            break;
    }
    return result;
}

} // namespace

QByteArray TqzStringsFormat::ShowPluralS(int Count)
{
    // Every count but 1, 0 and negative counts included, takes the plural.
    return Count != 1 ? QByteArray("s") : QByteArray();
}
QString TqzStringsFormat::ShowPluralSW(int Count)
{
    return Count != 1 ? QStringLiteral("s") : QString();
}
QByteArray TqzStringsFormat::Sps(int Count)
{
    return ShowPluralS(Count);
}
QString TqzStringsFormat::SpsW(int Count)
{
    return ShowPluralSW(Count);
}
QByteArray TqzStringsFormat::ShowPluralStr(int Count, const QByteArray& Str)
{
    return Count != 1 ? Str : QByteArray();
}
QString TqzStringsFormat::ShowPluralStrW(int Count, const QString& Str)
{
    return Count != 1 ? Str : QString();
}

QByteArray TqzStringsFormat::FillIntNull(int Nr, int Max)
{
    return ZerosBefore(QByteArray::number(Nr), Max);
}
QString TqzStringsFormat::FillIntNullW(int Nr, int Max)
{
    return ZerosBefore(QString::number(Nr), Max);
}
QByteArray TqzStringsFormat::FillStrNull(const QByteArray& Str, int Max)
{
    return ZerosBefore(Str, Max);
}
QString TqzStringsFormat::FillStrNullW(const QString& Str, int Max)
{
    return ZerosBefore(Str, Max);
}

QByteArray TqzStringsFormat::FillBlankFront(const QByteArray& Str, int L)
{
    return Repeat<QByteArray>(' ', L - Str.size()) + Str;
}

QString TqzStringsFormat::FillBlankFront(const QString& Str, int L)
{
    return Repeat<QString>(' ', L - Str.size()) + Str;
}

QByteArray TqzStringsFormat::FillBlankBack(const QByteArray& Str, int L)
{
    return Str + Repeat<QByteArray>(' ', L - Str.size());
}

QString TqzStringsFormat::FillBlankBack(const QString& Str, int L)
{
    return Str + Repeat<QString>(' ', L - Str.size());
}

QByteArray TqzStringsFormat::CheckStringSuffix(const QByteArray& Str, const QByteArray& Suffix)
{
    return SuffixChecked(Str, Suffix);
}

QString TqzStringsFormat::CheckStringSuffixW(const QString& Str, const QString& Suffix)
{
    return SuffixChecked(Str, Suffix);
}

QByteArray TqzStringsFormat::FlatString(const QByteArray& Str, char Delimiter, bool ConvertUmlauts)
{
    return Flat(Str, Delimiter, ConvertUmlauts);
}

QString TqzStringsFormat::FlatStringW(const QString& Str, QChar Delimiter, bool ConvertUmlauts)
{
    return Flat(Str, Delimiter, ConvertUmlauts);
}
QString TqzStringsFormat::FlatStringW(QString&& Str, QChar Delimiter, bool ConvertUmlauts)
{
    return Flat(std::move(Str), Delimiter, ConvertUmlauts);
}

QByteArray TqzStringsFormat::DeleteControlChars(const QByteArray& Str)
{
    return ControlsToBlanks(Str);
}
QString TqzStringsFormat::DeleteControlChars(const QString& Str)
{
    return ControlsToBlanks(Str);
}
QString TqzStringsFormat::DeleteControlCharsW(const QString& Str)
{
    return ControlsToBlanks(Str);
}

QByteArray TqzStringsFormat::PrepareOCRText(const QByteArray& Str)
{
    // Besides ASCII letters and digits, only the bytes listed here and the blank survive; every
    // other byte becomes a blank.
    static const QByteArray kept("\xE4\xF6\xFC\xC4\xD6\xDC\xDF ");
    QByteArray text = DeleteControlChars(Str);
    for (char& ch : text) {
        const unsigned c = static_cast<unsigned char>(ch);
        const bool asciiAlnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!asciiAlnum && !kept.contains(ch))
            ch = ' ';
    }
    // Each replace is one pass over the text, so a run of four equal bytes collapses to one and a
    // run of eight to two: "aaaaaaaa" gives "aa".
    for (int c = 32; c <= 255; ++c) {
        const char ch = static_cast<char>(c);
        text.replace(QByteArray(4, ch), QByteArray(1, ch));
    }
    // The outer blanks let a single character at either end match the pattern below.
    text = ' ' + text + ' ';
    for (int c = 32; c <= 255; ++c) {
        // A lone character between blanks is removed: " ab x cd " becomes " ab  cd ", and the loop
        // below then shrinks the double blank.
        const char single[] = { ' ', static_cast<char>(c), ' ' };
        text.replace(QByteArray(single, 3), QByteArray(" "));
    }
    while (text.contains("  "))
        text.replace("  ", " ");
    return Trim(text);
}

QString TqzStringsFormat::FormatTechnicalName(const QString& Name)
{
    QString result = Name;
    // The length stays; only blank, comma and slash change.
    for (QChar& c : result)
        if (c == u' ' || c == u',' || c == u'/')
            c = u'_';
    return result;
}

QByteArray TqzStringsFormat::Breaks2Blanks(const QByteArray& Text)
{
    return BreaksToBlanks(Text);
}
QString TqzStringsFormat::Breaks2BlanksW(const QString& Text)
{
    return BreaksToBlanks(Text);
}

// True for a text without ASCII digits: callers use it to tell a name from a number.
bool TqzStringsFormat::ContainsNumbers(const QString& Txt)
{
    for (const QChar c : Txt)
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            return false;
    return true;
}

bool TqzStringsFormat::VerifySimpleFormat(const QByteArray& Format, const QByteArray& Str)
{
    return SimpleFormat(Format, Str);
}

bool TqzStringsFormat::VerifySimpleFormat(const QString& Format, const QString& Str)
{
    return SimpleFormat(Format, Str);
}

// An empty Str passes for any charset.
bool TqzStringsFormat::VerifyCharset(const QString& Charset, const QString& Str)
{
    for (const QChar c : Str)
        if (!Charset.contains(c))
            return false;
    return true;
}

QString TqzStringsFormat::ApplyCharset(const QString& Charset, const QString& Str)
{
    // An empty charset keeps everything, whereas VerifyCharset with an empty charset accepts only
    // an empty Str.
    if (Charset.isEmpty())
        return Str;
    QString result;
    result.reserve(Str.size());
    for (const QChar c : Str)
        if (Charset.contains(c))
            result += c;
    return result;
}

QByteArray TqzStringsFormat::ApplyCharsetA(
    const QByteArray& Str, const QByteArray& Charset, bool RemoveControlChars, bool RemoveBlanks)
{
    QByteArray text = RemoveControlChars ? DeleteControlChars(Str) : Str;
    for (char& c : text)
        if (!Charset.contains(c))
            c = ' ';
    if (RemoveBlanks) {
        // Blanks from disallowed bytes go too: "a-b" with charset "ab" gives "ab", and without
        // RemoveBlanks it gives "a b".
        text.replace(" ", "");
    } else {
        while (text.contains("  "))
            text.replace("  ", " ");
    }
    return Trim(text);
}

bool TqzStringsFormat::ClearString(QByteArray& MyString, int Len)
{
    return Wipe(MyString, Len);
}

bool TqzStringsFormat::ClearStringW(QString& MyString, int Len)
{
    return Wipe(MyString, Len);
}

QByteArray TqzStringsFormat::ClearLeadingZeros(const QByteArray& Str)
{
    return WithoutLeadingZeros(Str);
}
QString TqzStringsFormat::ClearLeadingZerosW(const QString& Str)
{
    return WithoutLeadingZeros(Str);
}

int TqzStringsFormat::ContainHighAndLowChars(const QByteArray& Content)
{
    return HighAndLow(Content);
}
int TqzStringsFormat::ContainHighAndLowChars(const QString& Content)
{
    return HighAndLow(Content);
}

int TqzStringsFormat::GetLengthIgnoreLetters(
    const QString& Content, const QString& CommaSeparatedLetters, bool TrimBefore)
{
    QString text = TrimBefore ? Trim(Content) : Content;
    TStringList letters;
    letters.SetCommaText(CommaSeparatedLetters);
    // Each entry is removed wherever it occurs, in list order, and empty entries are skipped: "12
    // kg" with "k,g" leaves "12 ", length 3.
    for (const QString& letter : letters)
        if (!letter.isEmpty())
            text.remove(letter);
    return static_cast<int>(text.size());
}

bool TqzStringsFormat::StandardizeMinusInNumeric(QString& Content, TSEARCH_TYPE Position)
{
    Content = Trim(Content);
    const QString minus = QStringLiteral("-");
    const QString bare = TqzStringsReplace::DeleteFlagWhenBeginOrEnd(Content, minus, EACH_POS);
    // Content stays trimmed even when false is returned.
    if (bare.contains(u'-'))
        return false;
    // A minus moves only when bare differs from Content, and any other Position leaves it where it
    // was: "12-" with FIRST_POS becomes "-12".
    if (bare != Content) {
        if (Position == FIRST_POS)
            Content = minus + bare;
        else if (Position == LAST_POS)
            Content = bare + minus;
    }
    return true;
}
