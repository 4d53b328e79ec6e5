#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Utf.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Where a text is looked for: at the first occurrence or start, the last occurrence or end, or each.
enum TSEARCH_TYPE : int { FIRST_POS, LAST_POS, EACH_POS };

// TqzStrings: templates, wildcards and fuzzy matching.
// A context template holds "%SEARCH_STRING%" where the search text stands ("%SEARCH_STRING%-Nr");
// an occurrence is framed by a template when the filled template covers it.
class TqzStringsMatch {
public:
    TqzStringsMatch() = delete;

    // Whether the occurrences that SearchType names are framed by Pre and Post (exact case).
    static bool CheckStringTemplate(const QString& Content, const QString& Pre, const QString& SearchText,
        const QString& Post, TSEARCH_TYPE SearchType);
    // The number (from 1) of the first occurrence that no template frames; 0 when there is none.
    static int CheckSearchStringWithStringTemplates(
        const QString& Content, const QString& SearchText, const TStrings* TemplateList);
    // The 1-based position of the first occurrence in the range that no exclusion template frames.
    static int PosIgnoreTemplateW(const QString& Content, const QString& SearchString, int FromPos, int ToPos,
        const QList<QByteArray>& ExclutionTemplates, bool IgnoreCase);
    static bool ContainsBetweenIgnoreTemplates(const QString& Content, const QString& SearchString,
        int FromPos, int ToPos, const QList<QByteArray>& ExclutionTemplates, bool IgnoreCase);
    // SearchText replaced where a rule template matches; the rule with index Pos1RuleId (from 0)
    // only replaces a SearchText at the very start.
    static QString RuleReplace(const QString& Content, const QString& SearchText, const QString& ReplaceText,
        const QList<QByteArray>& RuleTemplates, int Pos1RuleId);

    // Wildcard comparison: MoreVariableCharSign stands for any run of characters (empty included),
    // OneVariableCharSign for exactly one; an empty sign is not used.
    static bool EqualsExW(const QString& String1, const QString& StringWithReplacer, bool TrimBefore,
        bool IgnoreCase, const QString& MoreVariableCharSign, const QString& OneVariableCharSign);
    // Keeps two character literals from turning into the Boolean form below.
    static bool EqualsExW(const QString& String1, const QString& StringWithReplacer, bool TrimBefore,
        bool IgnoreCase, const char* MoreVariableCharSign, const char* OneVariableCharSign)
    {
        return EqualsExW(String1, StringWithReplacer, TrimBefore, IgnoreCase,
            Utf8ToUnicode(MoreVariableCharSign), Utf8ToUnicode(OneVariableCharSign));
    }
    // "*" as the many-characters sign when UseStar, "_" as the one-character sign when UseUnderline.
    static bool EqualsExW(const QString& String1, const QString& StringWithReplacer, bool TrimBefore,
        bool IgnoreCase, bool UseStar, bool UseUnderline);
    // The same; Percent is 100 on a match and 0 otherwise.
    static bool EqualsExW(const QString& String1, const QString& StringWithReplacer, bool TrimBefore,
        bool IgnoreCase, bool UseStar, bool UseUnderline, int& Percent);
    // True, with Percent 100, when the first match of the expression in String1 is not empty.
    // A syntax error raises ERegExpr.
    static bool EqualsRegExW(const QString& String1, const QString& StringWithPattern, int& Percent);
    // Percent is the edit-distance accuracy of the two texts; true when it reaches MaxDistance.
    static bool EqualsWithDistanceW(const QString& String1, const QString& String2, bool TrimBefore,
        bool IgnoreCase, double MaxDistance, double& Percent);
    // Adds to FoundWords the words Content spells with blanks between their letters ("t e s t");
    // with SearchWords, the first similar entry is added in place of the letters. Returns FoundWords.
    static TStrings* FindSpacedWritingWords(
        const QString& Content, const TStrings* SearchWords, TStrings* FoundWords);
};
