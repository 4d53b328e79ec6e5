/*
 * Finds the occurrences of a search text and decides whether each one is framed by a context
 * template, replaces occurrences by rule, and compares texts by wildcard mask, regular expression
 * or edit distance. The template methods walk the occurrences with TqzStrings::PosW from position
 * 1, stepping one past each hit so that overlapping hits are visited too. For each hit, StandsAt
 * tests a filled template at the position where its placeholder lines up with that hit. Wildcard
 * comparison first turns the mask into tokens with ParseMask and then runs WildcardMatch over
 * them; the other overloads only turn flags into signs. The methods share no state.
 */
#include "foundation/qzStringsMatch.h"

#include "foundation/qzMath.h"
#include "foundation/qzStrings.h"
#include "platform/regex/RegExpr.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"

#include <vector>

namespace {

// Marks where the search text goes inside a template; its 1-based place in a template gives how
// far the template reaches in front of an occurrence.
const QString Placeholder = QStringLiteral("%SEARCH_STRING%");

// Whether Frame stands in Content exactly at the 1-based position At (never before the start).
bool StandsAt(const QString& content, const QString& frame, int at)
{
    // A frame that would start past the end leaves an empty view, so the result is false; an empty
    // frame is never taken as standing anywhere.
    return at >= 1 && !frame.isEmpty() && QStringView(content).mid(at - 1).startsWith(frame);
}

// Wildcard tokens: a literal character, any run, or exactly one character.
enum class TToken { Literal, AnyRun, AnyOne };
// One parsed mask element; Char is used only by Literal and holds the upper-cased character when
// case is ignored.
struct TMaskItem {
    TToken Kind;
    QChar Char;
};

// Example with more "*" and one "**": oneFirst is true, so "a**b" gives Literal a, AnyOne, Literal
// b, while "a*b" gives an AnyRun in the middle. With one empty, "**" collapses to a single AnyRun.
std::vector<TMaskItem> ParseMask(const QString& mask, const QString& more, const QString& one)
{
    std::vector<TMaskItem> items;
    // The longer sign is tried first when one begins with the other.
    const bool oneFirst = one.size() > more.size();
    for (qsizetype i = 0; i < mask.size();) {
        const QStringView rest = QStringView(mask).mid(i);
        const bool isMore = !more.isEmpty() && rest.startsWith(more);
        const bool isOne = !one.isEmpty() && rest.startsWith(one);
        if (isMore && !(isOne && oneFirst)) {
            // Consecutive runs collapse into one.
            if (items.empty() || items.back().Kind != TToken::AnyRun)
                items.push_back({ TToken::AnyRun, QChar() });
            i += more.size();
        } else if (isOne) {
            items.push_back({ TToken::AnyOne, QChar() });
            i += one.size();
        } else {
            items.push_back({ TToken::Literal, mask.at(i) });
            ++i;
        }
    }
    return items;
}

// Standard wildcard match: greedy with a single back-off point, O(n * m) at worst.
bool WildcardMatch(const QString& text, const std::vector<TMaskItem>& mask)
{
    // starText stays -1 until the first AnyRun is met, so there is no point to fall back to;
    // starMask is the token just behind that run.
    qsizetype t = 0;
    size_t m = 0;
    qsizetype starText = -1;
    size_t starMask = 0;
    while (t < text.size()) {
        if (m < mask.size() && mask[m].Kind == TToken::AnyRun) {
            starMask = ++m;
            starText = t;
        } else if (m < mask.size()
            && (mask[m].Kind == TToken::AnyOne
                || (mask[m].Kind == TToken::Literal && mask[m].Char == text.at(t)))) {
            ++m;
            ++t;
        } else if (starText >= 0) {
            // On a mismatch the last run swallows one more character: the mask resumes behind the
            // run and the text one place further. Example, "abc" against "a*c": "c" fails on "b",
            // the run takes "b", and "c" then matches "c".
            m = starMask;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Once the text is used up, only trailing runs may remain because each can match nothing; any
    // literal or one-character token left means the mask is longer than the text.
    while (m < mask.size() && mask[m].Kind == TToken::AnyRun)
        ++m;
    return m == mask.size();
}

} // namespace

// With no occurrence at all the loop never runs and the result is true for every SearchType.
bool TqzStringsMatch::CheckStringTemplate(const QString& Content, const QString& Pre,
    const QString& SearchText, const QString& Post, TSEARCH_TYPE SearchType)
{
    const QString frame = Pre + SearchText + Post;
    bool first = true;
    bool lastFramed = true;
    for (int p = TqzStrings::PosW(Content, SearchText, 1, false); p > 0;
         p = TqzStrings::PosW(Content, SearchText, p + 1, false)) {
        // The frame must begin Pre.size() characters before the hit: with Pre "Nr" and the hit at
        // 5, the frame has to start at 3.
        const bool framed = StandsAt(Content, frame, p - static_cast<int>(Pre.size()));
        // EACH_POS fails on any unframed hit and FIRST_POS only on the first one; LAST_POS only
        // keeps the state of the hit seen last.
        if (!framed && (SearchType == EACH_POS || (SearchType == FIRST_POS && first)))
            return false;
        first = false;
        lastFramed = framed;
    }
    return SearchType != LAST_POS || lastFramed;
}

// A null or empty TemplateList frames nothing, so 1 comes back whenever SearchText occurs.
int TqzStringsMatch::CheckSearchStringWithStringTemplates(
    const QString& Content, const QString& SearchText, const TStrings* TemplateList)
{
    int number = 0;
    for (int p = TqzStrings::PosW(Content, SearchText, 1, false); p > 0;
         p = TqzStrings::PosW(Content, SearchText, p + 1, false)) {
        ++number;
        bool framed = false;
        for (int i = 0, n = TemplateList ? TemplateList->Count() : 0; i < n && !framed; ++i) {
            const QString t = TemplateList->Get(i);
            // k is the placeholder's 1-based place in the template, so the filled template must
            // start k - 1 characters before the hit. Example: "Nr. %SEARCH_STRING%" has k 5, so
            // for a hit at 10 it must start at 6.
            const int k = TqzStrings::PosW(t, Placeholder, 1, false);
            framed = StandsAt(Content, TqzStrings::ReplaceW(t, Placeholder, SearchText), p - k + 1);
        }
        if (!framed)
            return number;
    }
    return 0;
}

int TqzStringsMatch::PosIgnoreTemplateW(const QString& Content, const QString& SearchString, int FromPos,
    int ToPos, const QList<QByteArray>& ExclutionTemplates, bool IgnoreCase)
{
    const QString content = IgnoreCase ? UpperCaseW(Content) : Content;
    const QString search = IgnoreCase ? UpperCaseW(SearchString) : SearchString;
    QStringList frames;
    QList<int> offsets;
    for (const QByteArray& t : ExclutionTemplates) {
        const QString text = AnsiToUnicode(t);
        const QString frame = TqzStrings::ReplaceW(text, Placeholder, search);
        // Everything is upper-cased once here, so the searches below compare exactly.
        frames << (IgnoreCase ? UpperCaseW(frame) : frame);
        // The placeholder's 0-based offset: a frame that excludes the hit at p has to begin at p
        // minus it. It is -1 when the template has no placeholder.
        offsets << TqzStrings::PosW(text, Placeholder, 1, false) - 1;
    }
    int current = FromPos;
    // The loop runs while the rest of the range is longer than the search text: with ToPos 20 and
    // a three-character search text, current must stay below 17. A hit that starts at or before
    // ToPos is accepted even when it runs past ToPos.
    while (ToPos - static_cast<int>(search.size()) > current) {
        const int p = TqzStrings::PosW(content, search, current, false);
        if (p == 0 || p > ToPos)
            return 0;
        bool excluded = false;
        for (qsizetype i = 0; i < frames.size() && !excluded; ++i)
            excluded = TqzStrings::PosW(content, frames[i], current, false) == p - offsets[i];
        if (!excluded)
            return p;
        // The next search starts behind the excluded hit, so hits that overlap it are not tried.
        current = p + static_cast<int>(search.size());
    }
    return 0;
}

bool TqzStringsMatch::ContainsBetweenIgnoreTemplates(const QString& Content, const QString& SearchString,
    int FromPos, int ToPos, const QList<QByteArray>& ExclutionTemplates, bool IgnoreCase)
{
    return PosIgnoreTemplateW(Content, SearchString, FromPos, ToPos, ExclutionTemplates, IgnoreCase) != 0;
}

QString TqzStringsMatch::RuleReplace(const QString& Content, const QString& SearchText,
    const QString& ReplaceText, const QList<QByteArray>& RuleTemplates, int Pos1RuleId)
{
    QString content = Content;
    // Rules are applied in list order, each one on the text the earlier rules left.
    for (int i = 0; i < RuleTemplates.size(); ++i) {
        const QString rule = AnsiToUnicode(RuleTemplates[i]);
        const QString t1 = TqzStrings::ReplaceW(rule, Placeholder, SearchText);
        const int p = TqzStrings::PosW(content, t1, 1, false);
        // A negative Pos1RuleId, or one that is no index, restricts no rule. The restricted rule
        // acts only when its filled form starts the text, and then swaps just the first
        // SearchText.size() characters for ReplaceText.
        if (p >= 1 && i != Pos1RuleId)
            content = TqzStrings::ReplaceW(content, t1, TqzStrings::ReplaceW(rule, Placeholder, ReplaceText));
        else if (p == 1 && i == Pos1RuleId)
            content = ReplaceText + content.mid(SearchText.size());
        // Once SearchText no longer occurs, the remaining rules are skipped.
        if (TqzStrings::PosW(content, SearchText, 1, false) == 0)
            break;
    }
    return content;
}

bool TqzStringsMatch::EqualsExW(const QString& String1, const QString& StringWithReplacer, bool TrimBefore,
    bool IgnoreCase, const QString& MoreVariableCharSign, const QString& OneVariableCharSign)
{
    QString text = TrimBefore ? Trim(String1) : String1;
    QString mask = TrimBefore ? Trim(StringWithReplacer) : StringWithReplacer;
    const QString& more = MoreVariableCharSign;
    // Identical signs would match at the same places, so the one-character sign is dropped and the
    // shared sign means any run. With both signs empty, every mask character is a literal, so only
    // equal texts match.
    const QString one = OneVariableCharSign == more ? QString() : OneVariableCharSign;
    if (IgnoreCase) {
        text = UpperCaseW(text);
        // The signs are found in the mask as given, before the literals are upper-cased.
        std::vector<TMaskItem> items = ParseMask(mask, more, one);
        for (auto& item : items)
            if (item.Kind == TToken::Literal)
                item.Char = UpperCaseW(QString(item.Char)).at(0);
        return WildcardMatch(text, items);
    }
    return WildcardMatch(text, ParseMask(mask, more, one));
}

bool TqzStringsMatch::EqualsExW(const QString& String1, const QString& StringWithReplacer, bool TrimBefore,
    bool IgnoreCase, bool UseStar, bool UseUnderline)
{
    return EqualsExW(String1, StringWithReplacer, TrimBefore, IgnoreCase,
        UseStar ? QStringLiteral("*") : QString(), UseUnderline ? QStringLiteral("_") : QString());
}

bool TqzStringsMatch::EqualsExW(const QString& String1, const QString& StringWithReplacer, bool TrimBefore,
    bool IgnoreCase, bool UseStar, bool UseUnderline, int& Percent)
{
    const bool result = EqualsExW(String1, StringWithReplacer, TrimBefore, IgnoreCase, UseStar, UseUnderline);
    Percent = result ? 100 : 0;
    return result;
}

bool TqzStringsMatch::EqualsRegExW(const QString& String1, const QString& StringWithPattern, int& Percent)
{
    TRegExpr re(StringWithPattern);
    // A pattern whose first match is empty gives false even though Exec found it.
    const bool result = re.Exec(String1) && !re.Match(0).isEmpty();
    Percent = result ? 100 : 0;
    return result;
}

bool TqzStringsMatch::EqualsWithDistanceW(const QString& String1, const QString& String2, bool TrimBefore,
    bool IgnoreCase, double MaxDistance, double& Percent)
{
    QString a = TrimBefore ? Trim(String1) : String1;
    QString b = TrimBefore ? Trim(String2) : String2;
    if (IgnoreCase) {
        a = UpperCaseW(a);
        b = UpperCaseW(b);
    }
    // MaxDistance works as the lowest accuracy accepted, taken on the trimmed and, if asked,
    // upper-cased texts.
    Percent = TqzMath::GetDamerauLevenshteinAccuracy(a, b);
    return Percent >= MaxDistance;
}

TStrings* TqzStringsMatch::FindSpacedWritingWords(
    const QString& Content, const TStrings* SearchWords, TStrings* FoundWords)
{
    // Without a target list nothing can be collected, so null comes back at once.
    if (!FoundWords)
        return FoundWords;
    const QString text = TqzStrings::RemoveMoreThenOneBlanks(Content);
    TStringList parts;
    TqzStrings::SplitStringW(text, QStringLiteral(" "), &parts);

    auto check = [&](const QString& run) {
        // Runs of one or two letters are ignored; at least three spaced letters are needed.
        if (run.size() <= 2)
            return;
        // Without SearchWords, each run that is long enough is added as spelled.
        if (!SearchWords || SearchWords->Count() == 0) {
            FoundWords->Add(run);
            return;
        }
        for (int i = 0; i < SearchWords->Count(); ++i) {
            const QString word = SearchWords->Get(i);
            // An empty word would need an infinite limit and match every run.
            if (word.isEmpty())
                continue;
            // A word is taken when the accuracy reaches 100 - 300 / its length: 50 for a
            // six-letter word, 70 for ten letters, 0 for three.
            if (TqzMath::GetDamerauLevenshteinAccuracy(run, word)
                >= 100.0 - 300.0 / static_cast<double>(word.size())) {
                FoundWords->Add(word);
                return;
            }
        }
    };

    QString run;
    // Single-character parts build up the run, and the first longer part ends it without being
    // checked itself. Example: "t e s t ing" gives parts t, e, s, t, ing, so "test" is checked
    // when "ing" arrives. Empty parts neither extend nor end a run.
    for (int i = 0; i < parts.Count(); ++i) {
        const QString part = parts.Get(i);
        if (part.isEmpty())
            continue;
        if (part.size() == 1) {
            run += part;
            continue;
        }
        check(run);
        run.clear();
    }
    // A run that reaches the end of the text is checked here.
    check(run);
    return FoundWords;
}
