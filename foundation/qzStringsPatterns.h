#pragma once

#include "platform/rtl/Classes.h"

#include <QByteArray>
#include <QString>

// Pieces of free text found by regular expressions: all matches of a pattern, identifiers between
// markers, numbers, one group of a grouped pattern, words, the decimal sign of amounts and currency
// codes. A syntax error in a given expression and a search that runs into the engine's limits raise
// ERegExpr.
class TqzStringsPatterns {
public:
    TqzStringsPatterns() = delete;

    // True when some match of Pattern in Content is not empty after trimming.
    static bool CheckRegularExpressionOnStr(const QString& Pattern, const QString& Content);

    // Appends every match whose trimmed text is not empty (the match itself, untrimmed).
    static TAnsiStringsBase& GetAllRegExResults(
        const QByteArray& Content, const QByteArray& RegEx, TAnsiStringsBase& Results);
    static TStrings& GetAllRegExResults(const QString& Content, const QString& RegEx, TStrings& Results);

    // Appends each match of BeginWith, up to MaxLength + 20 digits or ignore characters, and EndWith,
    // with the ignore characters removed, when its length lies between MinLength and MaxLength.
    // BeginWith and EndWith are expressions; the ignore characters are taken literally.
    static TStrings& GetAllIDs(const QString& Content, const QString& BeginWith, const QString& EndWith,
        const QString& IgnoreCharsCommaList, int MinLength, int MaxLength, TStrings& AllIDs);

    // Appends the numbers of Content: a digit and up to 200 digits, points (WithPoint) or commas
    // (WithComma), without one trailing point or comma.
    static TStrings& GetAllNumbers(
        const QString& Content, bool WithPoint, bool WithComma, TStrings& NumberList);

    // Appends, for every match of SearchFragment in Content, the text of its group ElementNo (1-based,
    // counting the parenthesised groups of SearchFragment). Raises "elementNo not found..." when
    // SearchFragment has fewer groups. FromCharNumber and ToCharNumber take no part.
    static TStrings& GetFromRegularExpressionEx(const QString& SearchFragment, const QString& Content,
        int ElementNo, int FromCharNumber, int ToCharNumber, TStrings& Results);
    static TAnsiStringsBase& GetFromRegularExpressionEx(const QByteArray& SearchFragment,
        const QByteArray& Content, int ElementNo, int FromCharNumber, int ToCharNumber,
        TAnsiStringsBase& Results);

    // Appends the blank-separated words of Content, after every entry of the comma list
    // IgnoreLetterListCommaText became a blank; lower-cased with ToLower.
    static TStrings& GetEachFragment(
        const QString& Content, bool ToLower, const QString& IgnoreLetterListCommaText, TStrings& WordList);

    // "," or ".": the decimal sign that the amounts of Content use by vote. ReplaceO and Replacel read
    // the letters "O" and "l" as the digits 0 and 1. WithoutMinusValues takes no part.
    static QString GetDezimalSign(
        const QString& Content, bool ReplaceO, bool Replacel, bool WithoutMinusValues);

    // Appends the currency code (EUR, USD, CHF, RUB, JPY, CNY) of every currency word of Content.
    static TStrings& GetAllCurrencies(const QString& Content, TStrings& AllCurrencies);
};
