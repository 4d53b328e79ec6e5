#pragma once

#include "platform/rtl/Classes.h"
// TSEARCH_TYPE (FIRST_POS, LAST_POS, EACH_POS) is declared with the matching area.
#include "foundation/qzStringsMatch.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Text found between two markers with the markers' 1-based positions (0 for none).
struct TBetweenSearchResult {
    QString ResultString;
    int BeginPos = 0;
    int EndPos = 0;
};

// TqzStrings: search, comparison and substrings. Positions are 1-based, 0 meaning "not found".
class TqzStringsSearch {
public:
    TqzStringsSearch() = delete;

    // First position of SearchString at or after FromPos (below 1 counts as 1).
    static int PosW(
        const QString& Content, const QString& SearchString, int FromPos = 1, bool IgnoreCase = false);
    static int PosA(
        const QByteArray& Content, const QByteArray& SearchString, int FromPos = 1, bool IgnoreCase = false);
    // Last position of SearchString; occurrences may overlap.
    static int GetLastPosW(const QString& Content, const QString& SearchString, bool IgnoreCase = false);
    static int LastPos(const QByteArray& SubStr, const QByteArray& S);
    // Occurrences of Find, overlapping ones counted; 0 for an empty Find.
    static int GetStrCount(const QByteArray& Text, const QByteArray& Find);
    static int GetStrCountW(const QString& Text, const QString& Find);
    // Position of the first entry that is found and not followed by an entry found earlier; -1 for
    // no entries.
    static int OptPos(const std::vector<QByteArray>& SubStr, const QByteArray& S);
    // Position in CheckStr of the first delimited part of Source (with its delimiter); -1 for none.
    static int PartPos(const QString& Source, const QString& CheckStr, const QString& Delimiter);

    static bool BeginWith(
        const QString& Content, const QString& BeginString, bool IgnoreCase = false, bool TrimBefore = false);
    static bool BeginWithA(const QByteArray& Content, const QByteArray& BeginString, bool IgnoreCase = false,
        bool TrimBefore = false);
    static bool EndsWith(const QString& Content, const QString& EndString, bool IgnoreCase = false);
    static bool EndsWithA(const QByteArray& Content, const QByteArray& EndString, bool IgnoreCase = false);
    static bool EndsWith(const QString& Content, const TStrings& EndString, bool IgnoreCase = false);
    static bool BeginWithOneOfElements(const QString& Content, const TStrings& BeginStrings,
        bool IgnoreCase = false, bool TrimBefore = false);
    static bool EndsWithOneOfElements(
        const QString& Content, const TStrings& EndStrings, bool IgnoreCase = false, bool TrimBefore = false);
    static bool Contains(const QString& Content, const QString& SearchString, bool IgnoreCase = false);
    static bool ContainsBetween(
        const QString& Content, const QString& SearchString, int FromPos, int ToPos, bool IgnoreCase = false);
    // Entries of SearchElements that Content contains, ignoring case.
    static int GetIncludedElementCountW(const QString& Content, const TStrings& SearchElements);
    static bool EqualsW(
        const QString& String1, const QString& String2, bool TrimBefore = false, bool IgnoreCase = false);
    static bool EqualsAnsi(const QByteArray& String1, const QByteArray& String2, bool TrimBefore = false,
        bool IgnoreCase = false);
    // Ordinal comparison by UTF-16 units, then length; the sign reversed with UseDESC.
    static int StrCompW(const QString& Value1, const QString& Value2, bool UseTrim = false,
        bool UseUpper = false, bool UseDESC = false);
    // True when Content equals an entry of NotAllowedStrings.
    static bool IsNotValid(const QString& Content, const TStrings& NotAllowedStrings, bool TrimBefore = false,
        bool IgnoreCase = false);
    // Content when it equals an entry of AllowedStrings, otherwise the empty text.
    static QString ClearIfNotValid(const QString& Content, const TStrings& AllowedStrings,
        bool TrimBefore = false, bool IgnoreCase = false);
    static QString ClearIfNotValid(const QString& Content, const QString& AllowedStringsAsCSVString,
        const QString& Seperator, bool TrimBefore = false, bool IgnoreCase = false);

    static bool IsEmptyW(const QString& Content, bool UseTrim = false);
    static bool IsEmptyA(const QByteArray& Content, bool UseTrim = false);
    static bool IsNotEmptyW(const QString& Content, bool UseTrim = false);
    static bool IsNotEmptyA(const QByteArray& Content, bool UseTrim = false);
    static bool IsLengthBiggerAsW(const QString& Content, int Count, bool TrimBefore = false);
    static bool IsLenghtSmallerAsW(const QString& Content, int Count, bool TrimBefore = false);

    // From position From to the end.
    static QString SubStringW(const QString& Content, int From, bool TrimBefore, bool TrimAfter);
    // ToPos - FromPos characters from FromPos (ToPos excluded); a FromPos below 1 starts at 1.
    static QString SubStringW(
        const QString& Content, int FromPos, int ToPos, bool TrimBefore, bool TrimAfter);
    static QByteArray SubStringA(const QByteArray& Content, int From, bool TrimBefore, bool TrimAfter);
    static QByteArray SubStringA(
        const QByteArray& Content, int FromPos, int ToPos, bool TrimBefore, bool TrimAfter);

    static TBetweenSearchResult GetBetweenW(const QString& Content, const QString& StartLetter,
        const QString& StopLetter, int PosBeginSearchStartLetter, int PosBeginSearchEndLetter);
    // The trimmed text between the first F and the L after it (exact case).
    static QByteArray GetBetween(const QByteArray& Str, const QByteArray& F, const QByteArray& L);
    static QString GetBetweenW(const QString& Str, const QString& F, const QString& L);
    static QString GetCharsBeforeString(const QString& Content, const QString& SearchString, int FromPos,
        int CountChars, bool IgnoreCase = false);
    // The trimmed text after the last Separator; with IgnoreWhenItsLastPosition a Separator that ends
    // the text is passed over.
    static QString GetLastElement(
        const QString& Content, const QString& Separator, bool IgnoreWhenItsLastPosition = false);
};
