/*
 * Replaces, removes and inserts text in QString and QByteArray values. Most replacements run
 * through ReplacePass, a single left-to-right scan that is case-insensitive when it is given an
 * upper-casing function. FastReplaceA repeats that scan while the text keeps shrinking. The
 * comma-list methods apply their pairs one after another to the running result. The remaining
 * helpers work on the ends of a text, on positions or on repeated elements, or they escape text
 * for a script literal and convert between byte arrays and byte vectors.
 */
#include "foundation/qzStringsReplace.h"

#include "foundation/qzStringsCore.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// One left-to-right pass without overlap; the search runs on upper-cased copies when upper is given.
// Upper-casing keeps the length, so positions in the copies are positions in the text.
template <typename S, typename Upper>
S ReplacePass(const S& content, const S& search, const S& replace, Upper upper)
{
    // An empty search must return early: indexOf would find it at from every time, and from would
    // never advance.
    if (content.isEmpty() || search.isEmpty())
        return content;
    const S hay = upper(content);
    const S needle = upper(search);
    S result;
    qsizetype from = 0;
    // Each search resumes behind the matched text of the original, so inserted text is never
    // searched again; "aaa" with "aa" -> "b" gives "ba".
    for (qsizetype at = hay.indexOf(needle, from); at >= 0; at = hay.indexOf(needle, from)) {
        result += content.mid(from, at - from);
        result += replace;
        from = at + search.size();
    }
    // With a non-empty search, any match moves from past 0, so from == 0 means there was no match
    // and the input is returned as it is.
    if (from == 0)
        return content;
    result += content.mid(from);
    return result;
}

// SameW and SameA are the identity "upper" functions, which make ReplacePass compare with exact
// case.
QString SameW(const QString& s)
{
    return s;
}
QByteArray SameA(const QByteArray& s)
{
    return s;
}

// Marked noreturn, so the callers go on without an else after the count check.
[[noreturn]] void CountsDiffer(int source, int destination)
{
    throw Exception(QStringLiteral("the two given listStrings has diverent counts... (%1/%2)")
                        .arg(source)
                        .arg(destination));
}

// Removes at most one Flag at each end. For "  #x#" with "#" and EACH_POS, TrimLeft gives "#x#",
// blanks = 5 - 3 = 2, remove(2, 1) leaves "  x#", and the chop gives "  x".
template <typename S> S DeleteFlag(const S& content, const S& flag, TSEARCH_TYPE where)
{
    if (flag.isEmpty())
        return content;
    S result = content;
    if (where == FIRST_POS || where == EACH_POS) {
        // The flag may stand behind leading blanks; it is the flag that goes, not the blanks.
        const S trimmed = TrimLeft(result);
        if (trimmed.startsWith(flag)) {
            const qsizetype blanks = result.size() - trimmed.size();
            result.remove(blanks, flag.size());
        }
    }
    if ((where == LAST_POS || where == EACH_POS) && result.endsWith(flag))
        result.chop(flag.size());
    return result;
}

} // namespace

QString TqzStringsReplace::ReplaceW(
    const QString& Content, const QString& SearchText, const QString& ReplaceText)
{
    // When search and replacement differ only in case, nothing is replaced, so ReplaceW("abc",
    // "a", "A") returns "abc".
    if (UpperCaseW(SearchText) == UpperCaseW(ReplaceText))
        return Content;
    return ReplacePass(Content, SearchText, ReplaceText, SameW);
}

QString TqzStringsReplace::ReplaceW(
    const QString& Content, const QString& SearchText, const QString& ReplaceText, bool IgnoreCase)
{
    // Only this case-sensitive branch goes through the case check of the three-argument overload.
    if (!IgnoreCase)
        return ReplaceW(Content, SearchText, ReplaceText);
    // Resuming behind each inserted text never searches inside it: one pass over the original.
    return ReplacePass(Content, SearchText, ReplaceText, UpperCaseW);
}

QByteArray TqzStringsReplace::ReplaceA(
    const QByteArray& Content, const QByteArray& SearchText, const QByteArray& ReplaceText, bool IgnoreCase)
{
    // The case-sensitive byte path uses FastReplaceA, so it can make several passes where the
    // QString version makes one.
    if (!IgnoreCase)
        return FastReplaceA(Content, SearchText, ReplaceText);
    return ReplacePass(Content, SearchText, ReplaceText, AnsiUpperCase);
}

QByteArray TqzStringsReplace::FastReplaceA(
    const QByteArray& SourceStr, const QByteArray& FromStr, const QByteArray& ToStr)
{
    if (SourceStr.isEmpty() || FromStr.isEmpty() || AnsiUpperCase(FromStr) == AnsiUpperCase(ToStr))
        return SourceStr;
    QByteArray text = ReplacePass(SourceStr, FromStr, ToStr, SameA);
    // When the replacement holds the search text, every later pass would find it again, so a
    // single pass is all that happens ("a" -> "ab").
    if (ToStr.contains(FromStr))
        return text;
    // Further passes only while they shorten the text; a growing replacement would never end.
    for (;;) {
        if (!text.contains(FromStr))
            return text;
        QByteArray next = ReplacePass(text, FromStr, ToStr, SameA);
        // A pass that does not shorten the text is thrown away. For "aab" with "ab" -> "ba", the
        // first pass gives "aba", the second gives "baa" of equal length, so the result is "aba".
        // Because the length falls with every kept pass, the loop ends.
        if (next.size() >= text.size())
            return text;
        text = std::move(next);
    }
}

QByteArray TqzStringsReplace::ReplaceEachElement(const QByteArray& Content,
    const QByteArray& ComaSeperatedListSource, const QByteArray& ComaSeperatedListDestination,
    bool IgnoreCase)
{
    TAnsiStringListBase source;
    TAnsiStringListBase destination;
    source.SetCommaText(ComaSeperatedListSource);
    destination.SetCommaText(ComaSeperatedListDestination);
    // The counts are checked before anything is changed, so a mismatch raises without producing a
    // partial result.
    if (source.Count() != destination.Count())
        CountsDiffer(source.Count(), destination.Count());
    QByteArray result = Content;
    // Later pairs see the output of earlier ones: "a" with "a,b" -> "b,c" becomes "b" and then
    // "c".
    for (int i = 0; i < source.Count(); ++i)
        result = ReplaceA(result, source[i], destination[i], IgnoreCase);
    return result;
}

QString TqzStringsReplace::ReplaceEachElementW(const QString& Content, const QString& ComaSeperatedListSource,
    const QString& ComaSeperatedListDestination, bool IgnoreCase)
{
    TStringList source;
    TStringList destination;
    source.SetCommaText(ComaSeperatedListSource);
    destination.SetCommaText(ComaSeperatedListDestination);
    if (source.Count() != destination.Count())
        CountsDiffer(source.Count(), destination.Count());
    QString result = Content;
    for (int i = 0; i < source.Count(); ++i)
        result = ReplaceW(result, source[i], destination[i], IgnoreCase);
    return result;
}

QString TqzStringsReplace::GetReplacerStringForReplaceEachElement(
    const QString& Content, const QString& ReplaceSign)
{
    // One sign per comma plus one: "x,y,z" with "*" gives "*,*,*", and an empty Content gives a
    // single sign.
    const qsizetype commas = Content.count(u',');
    QString result = ReplaceSign;
    for (qsizetype i = 0; i < commas; ++i)
        result += u',' + ReplaceSign;
    return result;
}

QString TqzStringsReplace::ReplaceAfterElement(
    const QString& Content, const QString& AfterElement, const QString& Source, const QString& Destination)
{
    if (AfterElement.isEmpty())
        return Content;
    QString result;
    QString rest = Content;
    // Content "k=a;k=a" with AfterElement "k=", Source "a" and Destination "b" gives "k=b;k=b".
    // The search for the next AfterElement resumes behind the replaced Source.
    for (;;) {
        const qsizetype after = rest.indexOf(AfterElement);
        if (after < 0)
            return result + rest;
        result += rest.left(after + AfterElement.size());
        rest = rest.mid(after + AfterElement.size());
        // An empty Source counts as not found, so the rest is copied unchanged.
        const qsizetype source = Source.isEmpty() ? -1 : rest.indexOf(Source);
        if (source < 0)
            return result + rest;
        result += rest.left(source) + Destination;
        rest = rest.mid(source + Source.size());
    }
}

QString TqzStringsReplace::ReplaceCharsBeforeString(const QString& Content, const QString& SearchString,
    const QString& ReplaceString, int FromPos, int CountChars, bool IgnoreCase)
{
    // PosW is read as 1-based here: p < 1 means no match, and the match starts at index p - 1.
    const int p = TqzStringsSearch::PosW(Content, SearchString, FromPos, IgnoreCase);
    if (p < 1)
        return Content;
    // Widened: an extreme CountChars must not overflow.
    const qint64 keep = qint64(p) - qint64(CountChars) - 1;
    // keep is the number of characters before the match that stay. For "abcdef" with "de" (p = 4)
    // and CountChars 2, keep is 1 and the result is "a" + ReplaceString + "def". When keep <= 0,
    // all text before the match goes.
    return (keep > 0 ? Content.left(qsizetype(std::min<qint64>(keep, Content.size()))) : QString())
        + ReplaceString + Content.mid(p - 1);
}

QString TqzStringsReplace::RemoveCharsBeforeString(
    const QString& Content, const QString& SearchString, int FromPos, int CountChars, bool IgnoreCase)
{
    return ReplaceCharsBeforeString(Content, SearchString, QString(), FromPos, CountChars, IgnoreCase);
}

QString TqzStringsReplace::RemoveBlankBetween(
    const QString& Content, const QString& FromString, const QString& ToString)
{
    const QString all = QStringLiteral("%ALL%");
    // When both sides are "%ALL%", or neither is, the last line replaces the literal pair joined
    // by a blank.
    if (ToString == all && FromString != all)
        return ReplaceW(Content, FromString + u' ', FromString);
    if (FromString == all && ToString != all)
        return ReplaceW(Content, u' ' + ToString, ToString);
    return ReplaceW(Content, FromString + u' ' + ToString, FromString + ToString);
}

QString TqzStringsReplace::RemoveMoreThenOneBlanks(const QString& Content)
{
    return RemoveMoreThenOn(Content, QStringLiteral(" "));
}

QString TqzStringsReplace::RemoveMoreThenOn(const QString& Content, const QString& Element)
{
    if (Element.isEmpty())
        return Content;
    const QString twice = Element + Element;
    QString result = Content;
    // A single pass does not suffice: three blanks become two, because matches do not overlap. The
    // loop ends because each pass shortens the text.
    while (result.contains(twice))
        result = ReplaceW(result, twice, Element);
    return result;
}

QString TqzStringsReplace::RemoveMoreThenOn(const QString& Content, const QString& Element, int StartPos)
{
    // StartPos is 1-based. The characters before it are kept untouched, and values outside the
    // text are clamped.
    const qsizetype split = StartPos < 1 ? 0 : std::min<qsizetype>(StartPos - 1, Content.size());
    return Content.left(split) + RemoveMoreThenOn(Content.mid(split), Element);
}

QString TqzStringsReplace::AddWhenNotBeginOrEnd(
    const QString& Content, const QString& Flag, TSEARCH_TYPE Pos_id)
{
    if (Flag.isEmpty())
        return Content;
    QString result = Content;
    // EACH_POS adds Flag at both ends, and only where it is missing.
    if ((Pos_id == FIRST_POS || Pos_id == EACH_POS)
        && !TqzStringsSearch::BeginWith(result, Flag, false, true))
        result = Flag + result;
    if ((Pos_id == LAST_POS || Pos_id == EACH_POS) && !TqzStringsSearch::EndsWith(result, Flag, false))
        result += Flag;
    return result;
}

QString TqzStringsReplace::DeleteFlagWhenBeginOrEnd(
    const QString& Content, const QString& Flag, TSEARCH_TYPE Pos_id)
{
    return DeleteFlag(Content, Flag, Pos_id);
}

QByteArray TqzStringsReplace::DeleteFlagWhenBeginOrEndA(
    const QByteArray& Content, const QByteArray& Flag, TSEARCH_TYPE Pos_id)
{
    return DeleteFlag(Content, Flag, Pos_id);
}

QString TqzStringsReplace::AppendW(const QString& Content, const QString& AppendAllwaysText,
    const QString& AppendOnRule, bool Rule, TAPPEND_TYPE AppendType)
{
    // The rule text is used only when Rule is set. With REPLACE_FIRST it goes outermost: "r" + "a"
    // + Content.
    const QString onRule = Rule ? AppendOnRule : QString();
    if (AppendType == REPLACE_FIRST)
        return onRule + AppendAllwaysText + Content;
    return Content + AppendAllwaysText + onRule;
}

QString TqzStringsReplace::Add(const QString& Content, const QString& AddString, int Pos)
{
    // Pos is clamped to 0..size, so an out-of-range position inserts at the nearer end.
    const qsizetype at = Pos < 0 ? 0 : std::min<qsizetype>(Pos, Content.size());
    return Content.left(at) + AddString + Content.mid(at);
}

QString TqzStringsReplace::FillEachPosition(
    const QString& Content, const QString& Element, int LetterCount, int Times, bool FromBehind)
{
    QString result;
    int taken = 0;
    int inserted = 0;
    const qsizetype n = Content.size();
    // FromBehind walks from the end and prepends, so the groups count from the right. "1234567"
    // with ".", 3, 9 gives "1.234.567", while "123456" gives ".123.456". A LetterCount below 1
    // inserts nothing.
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = FromBehind ? Content[n - 1 - k] : Content[k];
        if (FromBehind)
            result.prepend(c);
        else
            result.append(c);
        ++taken;
        if (LetterCount >= 1 && taken % LetterCount == 0 && inserted < Times) {
            if (FromBehind)
                result.prepend(Element);
            else
                result.append(Element);
            ++inserted;
        }
    }
    return result;
}

QString TqzStringsReplace::StringToJScriptString(const QString& AValue)
{
    QString result;
    result.reserve(AValue.size());
    for (const QChar ch : AValue) {
        const char16_t c = ch.unicode();
        switch (c) {
        case 8:
            result += QStringLiteral("\\b");
            break;
        case 9:
            result += QStringLiteral("\\t");
            break;
        case 10:
            result += QStringLiteral("\\n");
            break;
        case 12:
            result += QStringLiteral("\\f");
            break;
        case 13:
            result += QStringLiteral("\\r");
            break;
        case u'"':
        case u'/':
        case u'\\':
            result += u'\\';
            result += ch;
            break;
        default:
            if (c < 32 || c >= 128)
                result += QStringLiteral("\\u")
                    + QStringLiteral("%1").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper();
            else
                result += ch;
        }
    }
    return result;
}

TbyteArray TqzStringsReplace::StringToByteArray(const QByteArray& S)
{
    // The size is taken from S, so embedded zero bytes are copied too.
    return TbyteArray(reinterpret_cast<const unsigned char*>(S.constData()),
        reinterpret_cast<const unsigned char*>(S.constData()) + S.size());
}

QByteArray TqzStringsReplace::ByteArrayToString(const TbyteArray& A)
{
    return QByteArray(reinterpret_cast<const char*>(A.data()), static_cast<qsizetype>(A.size()));
}
