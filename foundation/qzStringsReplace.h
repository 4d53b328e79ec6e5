#pragma once

#include "foundation/qzStringsSearch.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Which end AppendW works on.
enum TAPPEND_TYPE { REPLACE_FIRST, REPLACE_LAST };

using TbyteArray = std::vector<unsigned char>;

// TqzStrings: replacing and editing text.
class TqzStringsReplace {
public:
    TqzStringsReplace() = delete;

    // Every occurrence, left to right without overlap, in one pass (exact case).
    static QString ReplaceW(const QString& Content, const QString& SearchText, const QString& ReplaceText);
    // With IgnoreCase each replacement resumes behind the inserted text.
    static QString ReplaceW(
        const QString& Content, const QString& SearchText, const QString& ReplaceText, bool IgnoreCase);
    static QByteArray ReplaceA(const QByteArray& Content, const QByteArray& SearchText,
        const QByteArray& ReplaceText, bool IgnoreCase);
    // Repeats its passes while they make the text shorter, so "aaaa" with "aa" -> "a" gives "a".
    static QByteArray FastReplaceA(
        const QByteArray& SourceStr, const QByteArray& FromStr, const QByteArray& ToStr);

    // Entry i of the first comma list replaced by entry i of the second, pair after pair.
    static QByteArray ReplaceEachElement(const QByteArray& Content, const QByteArray& ComaSeperatedListSource,
        const QByteArray& ComaSeperatedListDestination, bool IgnoreCase);
    static QString ReplaceEachElementW(const QString& Content, const QString& ComaSeperatedListSource,
        const QString& ComaSeperatedListDestination, bool IgnoreCase);
    // ReplaceSign once per entry of the comma list Content, joined by ",".
    static QString GetReplacerStringForReplaceEachElement(const QString& Content, const QString& ReplaceSign);

    // After each AfterElement the first Source that follows becomes Destination.
    static QString ReplaceAfterElement(const QString& Content, const QString& AfterElement,
        const QString& Source, const QString& Destination);
    static QString ReplaceCharsBeforeString(const QString& Content, const QString& SearchString,
        const QString& ReplaceString, int FromPos, int CountChars, bool IgnoreCase);
    static QString RemoveCharsBeforeString(
        const QString& Content, const QString& SearchString, int FromPos, int CountChars, bool IgnoreCase);

    // Drops the blank between FromString and ToString; "%ALL%" on one side means any text there.
    static QString RemoveBlankBetween(
        const QString& Content, const QString& FromString, const QString& ToString);
    static QString RemoveMoreThenOneBlanks(const QString& Content);
    static QString RemoveMoreThenOn(const QString& Content, const QString& Element);
    static QString RemoveMoreThenOn(const QString& Content, const QString& Element, int StartPos);

    static QString AddWhenNotBeginOrEnd(const QString& Content, const QString& Flag, TSEARCH_TYPE Pos_id);
    static QString DeleteFlagWhenBeginOrEnd(const QString& Content, const QString& Flag, TSEARCH_TYPE Pos_id);
    static QByteArray DeleteFlagWhenBeginOrEndA(
        const QByteArray& Content, const QByteArray& Flag, TSEARCH_TYPE Pos_id);
    static QString AppendW(const QString& Content, const QString& AppendAllwaysText,
        const QString& AppendOnRule, bool Rule, TAPPEND_TYPE AppendType);
    // AddString inserted after the first Pos characters.
    static QString Add(const QString& Content, const QString& AddString, int Pos);
    // Element after each group of LetterCount characters, at most Times of them.
    static QString FillEachPosition(
        const QString& Content, const QString& Element, int LetterCount, int Times, bool FromBehind);

    // The text escaped for a script string literal.
    static QString StringToJScriptString(const QString& AValue);
    static TbyteArray StringToByteArray(const QByteArray& S);
    static QByteArray ByteArrayToString(const TbyteArray& A);
};
