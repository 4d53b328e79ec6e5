/*
 * Static search, comparison and substring helpers over UTF-16 and 8-bit text, with 1-based
 * positions and 0 for not found. Templates in the unnamed namespace do the position work once for
 * QString and QByteArray, and the public methods pick the type and case handling. Case-insensitive
 * variants upper-case both sides before searching: UTF-16 methods and PosA/BeginWithA use their
 * own upper-casing, while EndsWithA and EqualsAnsi go through UpperViaWide. Several methods are
 * built from others: Contains on PosW, ContainsBetween on SubStringW, IsNotValid on EqualsW, and
 * ClearIfNotValid on IsNotValid. No state is shared between calls.
 */
#include "foundation/qzStringsSearch.h"

#include "foundation/qzStringsCore.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// 8-bit text upper-cased the way the UTF-16 functions do it.
QByteArray UpperViaWide(const QByteArray& s)
{
    // Converts to UTF-16, upper-cases there and converts back, so EndsWithA and EqualsAnsi fold
    // case by the same rules as their UTF-16 counterparts.
    return UnicodeToAnsi(UpperCaseW(AnsiToUnicode(s)));
}

// Maps the 1-based fromPos to a 0-based start; indexOf's -1 for no match becomes 0. Example:
// "abcabc", "c", fromPos 4 gives start 3, a hit at index 5, result 6.
template <typename S> int FirstPos(const S& content, const S& search, int fromPos)
{
    if (content.isEmpty() || search.isEmpty())
        return 0;
    const qsizetype from = fromPos < 1 ? 0 : qsizetype(fromPos) - 1;
    // A start past the end returns 0 here instead of being passed to indexOf.
    if (from >= content.size())
        return 0;
    return static_cast<int>(content.indexOf(search, from) + 1);
}

// Searches back from the end, so overlapping hits count: "aaa" with "aa" gives index 1, result 2.
template <typename S> int LastOverlapping(const S& content, const S& search)
{
    if (content.isEmpty() || search.isEmpty())
        return 0;
    return static_cast<int>(content.lastIndexOf(search) + 1);
}

template <typename S> int CountOverlapping(const S& text, const S& find)
{
    if (find.isEmpty())
        return 0;
    int count = 0;
    // Each new search starts one unit after the last hit, so overlapping hits count: "aaaa" with
    // "aa" finds 0, 1 and 2, giving 3.
    for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find, at + 1))
        ++count;
    return count;
}

// Positions and counts are 64-bit so that extreme arguments cannot overflow.
template <typename S> S Sub(const S& content, qint64 fromPos, qint64 count)
{
    // Covers an end position at or before the start in the SubString methods, which pass ToPos -
    // FromPos as count.
    if (count <= 0)
        return S();
    const qint64 from = fromPos < 1 ? 0 : fromPos - 1;
    if (from >= content.size())
        return S();
    // Clamps count to what remains. Example: "abcdef", fromPos 3, count 10 gives from 2 and
    // min(10, 4) = 4, so "cdef".
    return content.mid(qsizetype(from), qsizetype(std::min<qint64>(count, content.size() - from)));
}

template <typename S> S SubFrom(const S& content, int from)
{
    // A position below 1 takes the whole text; one past the end gives an empty text.
    const qsizetype start = from < 1 ? 0 : qsizetype(from) - 1;
    return start >= content.size() ? S() : content.mid(start);
}

// str is taken by value because leading text is removed from this copy.
template <typename S> S Between(S str, const S& f, const S& l)
{
    const auto pos = [](const S& text, const S& sub) {
        // An empty marker gives 0, so it counts as not found.
        return sub.isEmpty() ? 0 : static_cast<int>(text.indexOf(sub) + 1);
    };
    int p1 = pos(str, f);
    int p2 = pos(str, l);
    if (p1 > 0 && p2 > 0) {
        // An L before the first F is dropped with everything before it.
        while (p2 > 0 && p2 < p1) {
            str.remove(0, p2 - 1 + l.size());
            p1 = pos(str, f);
            p2 = pos(str, l);
        }
        // The removal may have taken every F as well.
        if (p1 == 0 || p2 == 0)
            return S();
        return Trim(Sub(str, p1 + int(f.size()), p2 - p1 - int(f.size())));
    }
    // A stop text was given but it or the start text was not found.
    if (!l.isEmpty())
        return S();
    // Without a stop text the rest is taken; a start text that is missing gives nothing.
    if (f.isEmpty())
        return Trim(str);
    return p1 > 0 ? Trim(SubFrom(str, p1 + int(f.size()))) : S();
}

} // namespace

// With IgnoreCase, the position is the one found in the upper-cased copies.
int TqzStringsSearch::PosW(const QString& Content, const QString& SearchString, int FromPos, bool IgnoreCase)
{
    if (IgnoreCase)
        return FirstPos(UpperCaseW(Content), UpperCaseW(SearchString), FromPos);
    return FirstPos(Content, SearchString, FromPos);
}

int TqzStringsSearch::PosA(
    const QByteArray& Content, const QByteArray& SearchString, int FromPos, bool IgnoreCase)
{
    // Uses AnsiUpperCase directly, unlike EndsWithA and EqualsAnsi.
    if (IgnoreCase)
        return FirstPos(AnsiUpperCase(Content), AnsiUpperCase(SearchString), FromPos);
    return FirstPos(Content, SearchString, FromPos);
}

int TqzStringsSearch::GetLastPosW(const QString& Content, const QString& SearchString, bool IgnoreCase)
{
    if (IgnoreCase)
        return LastOverlapping(UpperCaseW(Content), UpperCaseW(SearchString));
    return LastOverlapping(Content, SearchString);
}

int TqzStringsSearch::LastPos(const QByteArray& SubStr, const QByteArray& S)
{
    // The arguments come in reverse order: the searched text is the second.
    return LastOverlapping(S, SubStr);
}

int TqzStringsSearch::GetStrCount(const QByteArray& Text, const QByteArray& Find)
{
    return CountOverlapping(Text, Find);
}

int TqzStringsSearch::GetStrCountW(const QString& Text, const QString& Find)
{
    return CountOverlapping(Text, Find);
}

// Each entry is searched from position 1 and compared with the position of the entry after it.
// Example: {"b", "a"} in "ab": entry 0 is at 2 but entry 1 is at 1, so it is skipped; entry 1 is
// the last, compared with itself, so 1 is returned.
int TqzStringsSearch::OptPos(const std::vector<QByteArray>& SubStr, const QByteArray& S)
{
    if (SubStr.empty())
        return -1;
    const int last = static_cast<int>(SubStr.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const int p = FirstPos(S, SubStr[i], 1);
        const int q = i < last ? FirstPos(S, SubStr[i + 1], 1) : p;
        if (p >= 1 && (q >= p || q == 0))
            return p;
    }
    // Reached only when the last entry is not found, so this yields 0.
    return FirstPos(S, SubStr[last], 1);
}

int TqzStringsSearch::PartPos(const QString& Source, const QString& CheckStr, const QString& Delimiter)
{
    if (Delimiter.isEmpty())
        return -1;
    QString rest = Source;
    // After each cut the search restarts at the start of the shortened rest; text after the last
    // Delimiter is never checked. Example: "a;b;c" with ";" and CheckStr "xb;": "a;" is missing,
    // "b;" is at 2, giving 2.
    for (qsizetype at = rest.indexOf(Delimiter); at >= 0; at = rest.indexOf(Delimiter)) {
        const QString part = rest.left(at);
        rest = rest.mid(at + Delimiter.size());
        const int p = FirstPos(CheckStr, part + Delimiter, 1);
        if (p > 0)
            return p;
    }
    return -1;
}

bool TqzStringsSearch::BeginWith(
    const QString& Content, const QString& BeginString, bool IgnoreCase, bool TrimBefore)
{
    // Trimming comes before the empty check, so an all-blank BeginString with TrimBefore gives
    // false.
    QString content = TrimBefore ? Trim(Content) : Content;
    QString begin = TrimBefore ? Trim(BeginString) : BeginString;
    if (begin.isEmpty())
        return false;
    if (IgnoreCase) {
        content = UpperCaseW(content);
        begin = UpperCaseW(begin);
    }
    return content.startsWith(begin);
}

bool TqzStringsSearch::BeginWithA(
    const QByteArray& Content, const QByteArray& BeginString, bool IgnoreCase, bool TrimBefore)
{
    QByteArray content = TrimBefore ? Trim(Content) : Content;
    QByteArray begin = TrimBefore ? Trim(BeginString) : BeginString;
    if (begin.isEmpty())
        return false;
    if (IgnoreCase) {
        content = AnsiUpperCase(content);
        begin = AnsiUpperCase(begin);
    }
    return content.startsWith(begin);
}

bool TqzStringsSearch::EndsWith(const QString& Content, const QString& EndString, bool IgnoreCase)
{
    // An empty EndString gives false, though endsWith would accept it.
    if (EndString.isEmpty())
        return false;
    return IgnoreCase ? UpperCaseW(Content).endsWith(UpperCaseW(EndString)) : Content.endsWith(EndString);
}

bool TqzStringsSearch::EndsWithA(const QByteArray& Content, const QByteArray& EndString, bool IgnoreCase)
{
    if (EndString.isEmpty())
        return false;
    return IgnoreCase ? UpperViaWide(Content).endsWith(UpperViaWide(EndString)) : Content.endsWith(EndString);
}

bool TqzStringsSearch::EndsWith(const QString& Content, const TStrings& EndString, bool IgnoreCase)
{
    // An empty list gives false.
    for (const QString& end : EndString)
        if (EndsWith(Content, end, IgnoreCase))
            return true;
    return false;
}

bool TqzStringsSearch::BeginWithOneOfElements(
    const QString& Content, const TStrings& BeginStrings, bool IgnoreCase, bool TrimBefore)
{
    for (const QString& begin : BeginStrings)
        if (BeginWith(Content, begin, IgnoreCase, TrimBefore))
            return true;
    return false;
}

bool TqzStringsSearch::EndsWithOneOfElements(
    const QString& Content, const TStrings& EndStrings, bool IgnoreCase, bool TrimBefore)
{
    // Content is trimmed once for all entries, each entry on its own, since EndsWith has no
    // trimming.
    const QString content = TrimBefore ? Trim(Content) : Content;
    for (const QString& end : EndStrings)
        if (EndsWith(content, TrimBefore ? Trim(end) : end, IgnoreCase))
            return true;
    return false;
}

bool TqzStringsSearch::Contains(const QString& Content, const QString& SearchString, bool IgnoreCase)
{
    return PosW(Content, SearchString, 1, IgnoreCase) > 0;
}

bool TqzStringsSearch::ContainsBetween(
    const QString& Content, const QString& SearchString, int FromPos, int ToPos, bool IgnoreCase)
{
    // ToPos is excluded: "abcdef" from 2 to 5 searches "bcd".
    return Contains(SubStringW(Content, FromPos, ToPos, false, false), SearchString, IgnoreCase);
}

int TqzStringsSearch::GetIncludedElementCountW(const QString& Content, const TStrings& SearchElements)
{
    int count = 0;
    for (const QString& element : SearchElements)
        if (Contains(Content, element, true))
            ++count;
    return count;
}

bool TqzStringsSearch::EqualsW(
    const QString& String1, const QString& String2, bool TrimBefore, bool IgnoreCase)
{
    QString a = TrimBefore ? Trim(String1) : String1;
    QString b = TrimBefore ? Trim(String2) : String2;
    if (IgnoreCase)
        return UpperCaseW(a) == UpperCaseW(b);
    return a == b;
}

bool TqzStringsSearch::EqualsAnsi(
    const QByteArray& String1, const QByteArray& String2, bool TrimBefore, bool IgnoreCase)
{
    QByteArray a = TrimBefore ? Trim(String1) : String1;
    QByteArray b = TrimBefore ? Trim(String2) : String2;
    if (IgnoreCase)
        return UpperViaWide(a) == UpperViaWide(b);
    return a == b;
}

int TqzStringsSearch::StrCompW(
    const QString& Value1, const QString& Value2, bool UseTrim, bool UseUpper, bool UseDESC)
{
    QString a = UseTrim ? Trim(Value1) : Value1;
    QString b = UseTrim ? Trim(Value2) : Value2;
    if (UseUpper) {
        a = UpperCaseW(a);
        b = UpperCaseW(b);
    }
    const int c = WideCompareStr(a, b);
    // Negating the comparison reverses the order for descending sorts.
    return UseDESC ? -c : c;
}

bool TqzStringsSearch::IsNotValid(
    const QString& Content, const TStrings& NotAllowedStrings, bool TrimBefore, bool IgnoreCase)
{
    for (const QString& entry : NotAllowedStrings)
        if (EqualsW(Content, entry, TrimBefore, IgnoreCase))
            return true;
    return false;
}

// A text equal to one of the list's entries is cleared; any other text is kept.
QString TqzStringsSearch::ClearIfNotValid(
    const QString& Content, const TStrings& AllowedStrings, bool TrimBefore, bool IgnoreCase)
{
    return IsNotValid(Content, AllowedStrings, TrimBefore, IgnoreCase) ? QString() : Content;
}

QString TqzStringsSearch::ClearIfNotValid(const QString& Content, const QString& AllowedStringsAsCSVString,
    const QString& Seperator, bool TrimBefore, bool IgnoreCase)
{
    TStringList allowed;
    // A list that cannot be split leaves Content unchanged.
    if (!TqzStringsCore::SplitStringW(AllowedStringsAsCSVString, Seperator, &allowed))
        return Content;
    return ClearIfNotValid(Content, allowed, TrimBefore, IgnoreCase);
}

bool TqzStringsSearch::IsEmptyW(const QString& Content, bool UseTrim)
{
    return (UseTrim ? Trim(Content) : Content).isEmpty();
}

bool TqzStringsSearch::IsEmptyA(const QByteArray& Content, bool UseTrim)
{
    return (UseTrim ? Trim(Content) : Content).isEmpty();
}

bool TqzStringsSearch::IsNotEmptyW(const QString& Content, bool UseTrim)
{
    return !IsEmptyW(Content, UseTrim);
}
bool TqzStringsSearch::IsNotEmptyA(const QByteArray& Content, bool UseTrim)
{
    return !IsEmptyA(Content, UseTrim);
}

bool TqzStringsSearch::IsLengthBiggerAsW(const QString& Content, int Count, bool TrimBefore)
{
    // Length counts UTF-16 units.
    return (TrimBefore ? Trim(Content) : Content).size() > Count;
}

bool TqzStringsSearch::IsLenghtSmallerAsW(const QString& Content, int Count, bool TrimBefore)
{
    return (TrimBefore ? Trim(Content) : Content).size() < Count;
}

QString TqzStringsSearch::SubStringW(const QString& Content, int From, bool TrimBefore, bool TrimAfter)
{
    const QString r = SubFrom(TrimBefore ? Trim(Content) : Content, From);
    return TrimAfter ? Trim(r) : r;
}

QString TqzStringsSearch::SubStringW(
    const QString& Content, int FromPos, int ToPos, bool TrimBefore, bool TrimAfter)
{
    // The count is taken in 64 bits so ToPos - FromPos cannot overflow int. Example: "abcdef", 2,
    // 5 gives Sub(..., 2, 3), "bcd".
    const QString r = Sub(TrimBefore ? Trim(Content) : Content, FromPos, qint64(ToPos) - FromPos);
    return TrimAfter ? Trim(r) : r;
}

QByteArray TqzStringsSearch::SubStringA(const QByteArray& Content, int From, bool TrimBefore, bool TrimAfter)
{
    const QByteArray r = SubFrom(TrimBefore ? Trim(Content) : Content, From);
    return TrimAfter ? Trim(r) : r;
}

QByteArray TqzStringsSearch::SubStringA(
    const QByteArray& Content, int FromPos, int ToPos, bool TrimBefore, bool TrimAfter)
{
    const QByteArray r = Sub(TrimBefore ? Trim(Content) : Content, FromPos, qint64(ToPos) - FromPos);
    return TrimAfter ? Trim(r) : r;
}

TBetweenSearchResult TqzStringsSearch::GetBetweenW(const QString& Content, const QString& StartLetter,
    const QString& StopLetter, int PosBeginSearchStartLetter, int PosBeginSearchEndLetter)
{
    TBetweenSearchResult result;
    const int length = static_cast<int>(Content.size());
    // The start search must not begin after the stop search or after the text.
    if (PosBeginSearchStartLetter > PosBeginSearchEndLetter || PosBeginSearchStartLetter > length
        || PosBeginSearchEndLetter > length)
        return result;
    result.BeginPos = PosW(Content, StartLetter, PosBeginSearchStartLetter);
    const int startLength = static_cast<int>(StartLetter.size());
    int stopFrom = PosBeginSearchEndLetter;
    // A start text found beyond the stop search start moves the stop search just past it. Example:
    // "a[b]c[d]", "[" and "]", both from 5: BeginPos 6, stopFrom 7, EndPos 8, result "d".
    if (result.BeginPos > PosBeginSearchEndLetter)
        stopFrom = result.BeginPos + startLength;
    // Returns with BeginPos set but EndPos 0 and no text.
    if (stopFrom > length)
        return result;
    result.EndPos = PosW(Content, StopLetter, stopFrom);
    const int textFrom = result.BeginPos + startLength;
    // A stop text inside the start text gives a negative count, which Sub turns into an empty
    // text.
    if (result.BeginPos >= 1 && result.EndPos >= 1)
        result.ResultString = Trim(Sub(Content, textFrom, result.EndPos - textFrom));
    else if (StopLetter.isEmpty() && (result.BeginPos >= 1 || StartLetter.isEmpty()))
        // Without a stop text the rest is taken; a start text that is missing gives nothing.
        result.ResultString = Trim(SubFrom(Content, result.BeginPos >= 1 ? textFrom : 1));
    return result;
}

QByteArray TqzStringsSearch::GetBetween(const QByteArray& Str, const QByteArray& F, const QByteArray& L)
{
    return Between(Str, F, L);
}

QString TqzStringsSearch::GetBetweenW(const QString& Str, const QString& F, const QString& L)
{
    return Between(Str, F, L);
}

QString TqzStringsSearch::GetCharsBeforeString(
    const QString& Content, const QString& SearchString, int FromPos, int CountChars, bool IgnoreCase)
{
    const int p = PosW(Content, SearchString, FromPos, IgnoreCase);
    if (p == 0)
        return QString();
    // Takes CountChars units ending just before the match: "abcXYZ", "XYZ", 2 gives p 4 and Sub(2,
    // 2), "bc".
    return Sub(Content, qint64(p) - CountChars, CountChars);
}

QString TqzStringsSearch::GetLastElement(
    const QString& Content, const QString& Separator, bool IgnoreWhenItsLastPosition)
{
    QString content = Content;
    // Without a Separator p is 0 and the whole trimmed text is returned.
    int p = GetLastPosW(content, Separator);
    // A Separator followed by at most one character is passed over.
    if (IgnoreWhenItsLastPosition && p > 0 && content.size() <= qsizetype(Separator.size()) + p) {
        // Cuts the text before that Separator and searches again: "a/b/" with "/" has p 4, size 4
        // ≤ 1 + 4, so the search runs on "a/b" and returns "b".
        content = content.left(p - 1);
        p = GetLastPosW(content, Separator);
    }
    if (p == 0)
        return Trim(content);
    return Trim(content.mid(p - 1 + Separator.size()));
}
