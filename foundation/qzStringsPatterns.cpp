/*
 * Extracts pieces of text with regular expressions and guesses the decimal sign a text uses. The
 * pieces are non-blank matches, identifier-like digit runs, numbers, currency codes and the text
 * of one parenthesised group. Nearly every method goes through ForEachMatch, which runs one
 * TRegExpr from the first match on through ExecNext. Results are added to the list the caller
 * passes, and that list is returned. The 8-bit overloads convert to Unicode, do the same work and
 * convert each result back.
 */
#include "foundation/qzStringsPatterns.h"

#include "foundation/qzStringsCore.h"
#include "foundation/qzStringsReplace.h"
#include "foundation/qzStringsSearch.h"
#include "platform/regex/RegExpr.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

namespace {

// Calls found(re) for every match of Expression in Content, from left to right.
template <typename Found> void ForEachMatch(const QString& Expression, const QString& Content, Found found)
{
    TRegExpr re(Expression);
    // Without a first match, found is never called.
    if (!re.Exec(Content))
        return;
    do
        found(re);
    while (re.ExecNext());
}

bool IsBlankOrEmpty(const QString& text)
{
    return Trim(text).isEmpty();
}

// The text of the wanted group of each entry: the first match of the front part cut from its start and
// the first match of the back part cut from its end.
QString CutToGroup(const QString& entry, const QString& front, const QString& back)
{
    QString text = entry;
    TRegExpr re;
    if (!front.isEmpty()) {
        re.SetExpression(front);
        if (re.Exec(text))
            text = TqzStringsReplace::DeleteFlagWhenBeginOrEnd(text, re.Match(0), FIRST_POS);
    }
    // The back part is searched in the text already cut at the front, and each part's first match
    // is used.
    if (!back.isEmpty()) {
        re.SetExpression(back);
        if (re.Exec(text))
            text = TqzStringsReplace::DeleteFlagWhenBeginOrEnd(text, re.Match(0), LAST_POS);
    }
    return text;
}

// The matches of SearchFragment reduced to the text of group ElementNo.
QStringList GroupTexts(const QString& SearchFragment, const QString& Content, int ElementNo)
{
    QStringList groups;
    // A group is "(" followed by 1 to 50 characters other than "(" and then ")". A "(" inside a
    // group ends the attempt there, so only innermost groups are found.
    ForEachMatch(QStringLiteral("[(]{1,1}[^(]{1,50}[)]{1,1}"), SearchFragment,
        [&groups](const TRegExpr& re) { groups += re.Match(0); });
    // ElementNo counts groups from 1; 0, negatives and numbers past the last group throw.
    if (ElementNo < 1 || groups.size() < ElementNo)
        throw Exception(QStringLiteral("elementNo not found..."));
    // Example: "(Nr)(\d+)(EUR)" with ElementNo 2 gives front "(Nr)" and back "(EUR)", and a match
    // "Nr123EUR" is then cut to "123". Text of SearchFragment outside the groups belongs to
    // neither part.
    const QString front = groups.mid(0, ElementNo - 1).join(QString());
    const QString back = groups.mid(ElementNo).join(QString());
    QStringList found;
    ForEachMatch(SearchFragment, Content, [&found](const TRegExpr& re) { found += re.Match(0); });
    // Only the entries found here are cut; what the caller's list held stays as it was.
    for (QString& entry : found)
        entry = CutToGroup(entry, front, back);
    return found;
}

// Every character of text escaped, so that it stands for itself inside a character class.
QString ClassLiterals(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        // Letters and digits stay bare, because a backslash before some of them, as in \d, forms a
        // class escape.
        if (!c.isLetterOrNumber())
            result += u'\\';
        result += c;
    }
    return result;
}

struct CurrencyPattern {
    // Code added to the results once for every match of the expression.
    const char* code;
    // Alternatives longest first, so that the longest name of a place wins.
    const char16_t* expression;
};

// A currency name never follows a letter, so "NEUROLOGE" holds no euro; blanks, digits and signs
// may stand before it, and letters may follow ("DOLLARS", "EUROPA").
const CurrencyPattern kCurrencies[] = {
    { "EUR", uR"((?<!\p{L})(?:EURO|EUR|€))" },
    { "USD", uR"((?<!\p{L})(?:AMERIKANISCHE.DOLLAR|DOLLAR|US\$|USD|\$))" },
    { "CHF", uR"((?<!\p{L})(?:SCHWEIZER.FRANKEN|FRANKEN|CHF))" },
    { "RUB", uR"((?<!\p{L})(?:RUSSISCHER.RUBEL|RUBEL|RUB))" },
    { "JPY", uR"((?<!\p{L})(?:JAPANISCHER.YEN|YEN|JPY))" },
    { "CNY", uR"((?<!\p{L})(?:CHINESISCHER.YUAN|YUAN|CNY))" },
};

int LastCharPos(const QString& text, QChar c)
{
    // lastIndexOf gives -1 when the character is absent, so the result is 0 then and otherwise the
    // 1-based place.
    return static_cast<int>(text.lastIndexOf(c)) + 1;
}

} // namespace

bool TqzStringsPatterns::CheckRegularExpressionOnStr(const QString& Pattern, const QString& Content)
{
    // True at the first match that holds more than blanks; empty or all-blank matches are passed
    // over.
    TRegExpr re(Pattern);
    if (!re.Exec(Content))
        return false;
    do
        if (!IsBlankOrEmpty(re.Match(0)))
            return true;
    while (re.ExecNext());
    return false;
}

TAnsiStringsBase& TqzStringsPatterns::GetAllRegExResults(
    const QByteArray& Content, const QByteArray& RegEx, TAnsiStringsBase& Results)
{
    // Each non-blank match is added as it stands, blanks around it included.
    ForEachMatch(AnsiToUnicode(RegEx), AnsiToUnicode(Content), [&Results](const TRegExpr& re) {
        const QString match = re.Match(0);
        if (!IsBlankOrEmpty(match))
            Results.Add(UnicodeToAnsi(match));
    });
    return Results;
}

TStrings& TqzStringsPatterns::GetAllRegExResults(
    const QString& Content, const QString& RegEx, TStrings& Results)
{
    ForEachMatch(RegEx, Content, [&Results](const TRegExpr& re) {
        const QString match = re.Match(0);
        if (!IsBlankOrEmpty(match))
            Results.Add(match);
    });
    return Results;
}

TStrings& TqzStringsPatterns::GetAllIDs(const QString& Content, const QString& BeginWith,
    const QString& EndWith, const QString& IgnoreCharsCommaList, int MinLength, int MaxLength,
    TStrings& AllIDs)
{
    // Commas only separate the list and are removed, so a comma itself can never be ignored.
    const QString ignore = QString(IgnoreCharsCommaList).remove(u',');
    // The engine takes repetition counts up to 65535.
    const qint64 most = std::clamp<qint64>(static_cast<qint64>(MaxLength) + 20, 1, 65535);
    // Example: BeginWith "DE", ignore "-" and MaxLength 10 give "(DE)([0-9\-]{1,30})", and a match
    // "DE12-34" becomes "DE1234". BeginWith and EndWith are expressions, and the text they match
    // counts toward the length limits.
    const QString expression = u'(' + BeginWith + QStringLiteral(")([0-9") + ClassLiterals(ignore)
        + QStringLiteral("]{1,") + QString::number(most) + QStringLiteral("})") + EndWith;
    ForEachMatch(expression, Content, [&](const TRegExpr& re) {
        QString id = re.Match(0);
        for (const QChar c : ignore)
            id.remove(c);
        if (id.size() >= MinLength && id.size() <= MaxLength)
            AllIDs.Add(id);
    });
    return AllIDs;
}

TStrings& TqzStringsPatterns::GetAllNumbers(
    const QString& Content, bool WithPoint, bool WithComma, TStrings& NumberList)
{
    // A number starts with a digit and may run on for up to 200 more digits and, when allowed,
    // points and commas.
    QString expression = QStringLiteral("[0-9]{1,1}[0-9");
    if (WithPoint)
        expression += u'.';
    if (WithComma)
        expression += u',';
    expression += QStringLiteral("]{0,200}");
    ForEachMatch(expression, Content, [&NumberList](const TRegExpr& re) {
        QString number = re.Match(0);
        // Only one closing point or comma is dropped: "3." becomes "3", and "3.," becomes "3.".
        if (number.endsWith(u'.') || number.endsWith(u','))
            number.chop(1);
        NumberList.Add(number);
    });
    return NumberList;
}

TStrings& TqzStringsPatterns::GetFromRegularExpressionEx(const QString& SearchFragment,
    const QString& Content, int ElementNo, int FromCharNumber, int ToCharNumber, TStrings& Results)
{
    (void)FromCharNumber;
    (void)ToCharNumber;
    // FromCharNumber and ToCharNumber take no part, so the whole Content is searched.
    for (const QString& text : GroupTexts(SearchFragment, Content, ElementNo))
        Results.Add(text);
    return Results;
}

TAnsiStringsBase& TqzStringsPatterns::GetFromRegularExpressionEx(const QByteArray& SearchFragment,
    const QByteArray& Content, int ElementNo, int FromCharNumber, int ToCharNumber, TAnsiStringsBase& Results)
{
    (void)FromCharNumber;
    (void)ToCharNumber;
    for (const QString& text : GroupTexts(AnsiToUnicode(SearchFragment), AnsiToUnicode(Content), ElementNo))
        Results.Add(UnicodeToAnsi(text));
    return Results;
}

TStrings& TqzStringsPatterns::GetEachFragment(
    const QString& Content, bool ToLower, const QString& IgnoreLetterListCommaText, TStrings& WordList)
{
    QString text = Content;
    // Each comma-list entry, even one longer than a letter, is replaced by a blank before the text
    // is split at blanks.
    if (!IgnoreLetterListCommaText.isEmpty()) {
        TStringList ignore;
        ignore.SetCommaText(IgnoreLetterListCommaText);
        for (int i = 0; i < ignore.Count(); ++i)
            text = TqzStringsReplace::ReplaceW(text, ignore[i], QStringLiteral(" "));
    }
    if (ToLower)
        text = LowerCaseW(text);
    text = TqzStringsReplace::RemoveMoreThenOneBlanks(text);
    TqzStringsCore::SplitStringW(text, QStringLiteral(" "), &WordList);
    return WordList;
}

QString TqzStringsPatterns::GetDezimalSign(
    const QString& Content, bool ReplaceO, bool Replacel, bool WithoutMinusValues)
{
    (void)WithoutMinusValues;
    QString expression;
    // With replacement allowed, "O" and "l" may stand inside a match where digits would; without
    // it, a number is a digit followed by up to 200 digits, points and commas. WithoutMinusValues
    // takes no part.
    if (ReplaceO && Replacel)
        expression = QStringLiteral(
            R"((([0-9]{1,1})|([l-]{1,1}))(([0-9lO\,\.]{0,19})|([0-9lO\.\,]{0,19}))(([ ]{0,1}[.,]{1,1}[ ]{0,1})([0-9]{0,5})|[ ]{0,1}))");
    else if (ReplaceO)
        expression = QStringLiteral(
            R"((([0-9]{1,1})|([O]{1,1}))(([0-9O\.\,]{0,19})|([0-9O\,\.]{0,19}))(([ ]{0,1}[.,]{1,1}[ ]{0,1})([0-9O]{0,5})|[ ]{0,1}))");
    else if (Replacel)
        expression = QStringLiteral(
            R"((([0-9]{1,1})|([l-]{1,1}))(([0-9lO\,\.]{0,19})|([0-9l\,\.]{0,19}))(([ ]{0,1}[.,]{1,1}[ ]{0,1})([0-9]{0,5})|[ ]{0,1}))");
    else
        expression = QStringLiteral(R"(([0-9]{1,1})([0-9,\.]{0,200}))");

    QStringList entries;
    ForEachMatch(expression, Content, [&entries](const TRegExpr& re) { entries += re.Match(0); });

    int pointVotes = 0;
    int commaVotes = 0;
    for (QString entry : entries) {
        if (ReplaceO) {
            // A match that is only "O"/"OO" or "l"/"ll" is emptied and casts no vote.
            if (entry == u"O" || entry == u"OO")
                entry.clear();
            entry.replace(u'O', u'0');
        }
        if (Replacel) {
            if (entry == u"l" || entry == u"ll")
                entry.clear();
            entry.replace(u'l', u'1');
        }
        // Separators with a blank on one or both sides are joined to their digits; commas then
        // become "*" before positions are taken.
        for (const char16_t* blanks : { u" , ", u" ,", u", " })
            entry.replace(QString::fromUtf16(blanks), QStringLiteral(","));
        for (const char16_t* blanks : { u" . ", u" .", u". " })
            entry.replace(QString::fromUtf16(blanks), QStringLiteral("."));
        entry.replace(u',', u'*');
        if (entry.isEmpty())
            continue;
        // Positions are 1-based and 0 when absent; thirdFromEnd marks a separator with exactly two
        // characters behind it, which counts double. Example: "1.234,56" becomes "1.234*56", where
        // lastComma 6 equals thirdFromEnd 6 and the comma gets 2 votes; "12.50" gives the point 2,
        // and "1,5" gives the comma 1.
        const int lastPoint = LastCharPos(entry, u'.');
        const int lastComma = LastCharPos(entry, u'*');
        const int thirdFromEnd = static_cast<int>(entry.size()) - 2;
        // An entry with no separator, or with more than one separator of the kind that stands
        // last, votes for neither sign.
        if (lastPoint > lastComma && entry.count(u'.') == 1) {
            pointVotes += lastPoint == thirdFromEnd ? 2 : 1;
        } else if (lastPoint <= lastComma && entry.count(u'*') == 1) {
            commaVotes += lastComma == thirdFromEnd ? 2 : 1;
        }
    }
    // A tie, no votes at all included, answers ",".
    return pointVotes <= commaVotes ? QStringLiteral(",") : QStringLiteral(".");
}

TStrings& TqzStringsPatterns::GetAllCurrencies(const QString& Content, TStrings& AllCurrencies)
{
    // Content is upper-cased once so that the upper-case names match text in any case.
    const QString text = UpperCaseW(Content);
    // Each currency is searched on its own, so codes come out grouped in table order rather than
    // in text order, once per occurrence.
    for (const CurrencyPattern& currency : kCurrencies) {
        const QString code = QString::fromLatin1(currency.code);
        ForEachMatch(QString::fromUtf16(currency.expression), text,
            [&AllCurrencies, &code](const TRegExpr&) { AllCurrencies.Add(code); });
    }
    return AllCurrencies;
}
