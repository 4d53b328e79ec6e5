#pragma once

#include "foundation/qzStringsSearch.h"

#include <QByteArray>
#include <QString>

// TqzStrings: formatting and clean-up. 8-bit text is Windows-1252.
class TqzStringsFormat {
public:
    TqzStringsFormat() = delete;

    // "s" (or Str) unless Count is 1.
    static QByteArray ShowPluralS(int Count);
    static QString ShowPluralSW(int Count);
    static QByteArray Sps(int Count);
    static QString SpsW(int Count);
    static QByteArray ShowPluralStr(int Count, const QByteArray& Str);
    static QString ShowPluralStrW(int Count, const QString& Str);

    // Zeros in front up to Max characters (at most 61 zeros); a sign stays behind the zeros.
    static QByteArray FillIntNull(int Nr, int Max);
    static QString FillIntNullW(int Nr, int Max);
    static QByteArray FillStrNull(const QByteArray& Str, int Max);
    static QString FillStrNullW(const QString& Str, int Max);
    static QByteArray FillBlankFront(const QByteArray& Str, int L);
    static QString FillBlankFront(const QString& Str, int L);
    static QByteArray FillBlankBack(const QByteArray& Str, int L);
    static QString FillBlankBack(const QString& Str, int L);

    // Str + Suffix unless Str already ends with it; an empty Str or Suffix leaves Str as it is.
    static QByteArray CheckStringSuffix(const QByteArray& Str, const QByteArray& Suffix);
    static QString CheckStringSuffixW(const QString& Str, const QString& Suffix);

    // Blanks and everything but ASCII letters, digits and "_" become Delimiter; umlauts may first
    // become two letters.
    static QByteArray FlatString(const QByteArray& Str, char Delimiter, bool ConvertUmlauts);
    static QString FlatStringW(const QString& Str, QChar Delimiter, bool ConvertUmlauts);
    // The same in Str's own storage when no other copy shares it and no umlaut widens it.
    static QString FlatStringW(QString&& Str, QChar Delimiter, bool ConvertUmlauts);

    // Characters below 32 become blanks.
    static QByteArray DeleteControlChars(const QByteArray& Str);
    static QString DeleteControlChars(const QString& Str);
    static QString DeleteControlCharsW(const QString& Str);
    // Recognised text reduced to words of letters and digits.
    static QByteArray PrepareOCRText(const QByteArray& Str);
    // Blanks, "," and "/" become "_".
    static QString FormatTechnicalName(const QString& Name);
    // CR LF, then LF, become one blank; a lone CR stays.
    static QByteArray Breaks2Blanks(const QByteArray& Text);
    static QString Breaks2BlanksW(const QString& Text);
    // True when Txt holds an ASCII digit.
    static bool ContainsNumbers(const QString& Txt);
    // "#" a digit, "$" any character, everything else itself; lengths must agree.
    static bool VerifySimpleFormat(const QByteArray& Format, const QByteArray& Str);
    static bool VerifySimpleFormat(const QString& Format, const QString& Str);
    static bool VerifyCharset(const QString& Charset, const QString& Str);
    static QString ApplyCharset(const QString& Charset, const QString& Str);
    static QByteArray ApplyCharsetA(
        const QByteArray& Str, const QByteArray& Charset, bool RemoveControlChars, bool RemoveBlanks);

    // Overwrites the first Len characters (all for 0 or more than the length) with code 0 in the
    // text's shared storage, so every copy sees it; False when that storage is read-only.
    static bool ClearString(QByteArray& MyString, int Len);
    static bool ClearStringW(QString& MyString, int Len);

    // Leading "0"s removed unless the text is all zeros.
    static QByteArray ClearLeadingZeros(const QByteArray& Str);
    static QString ClearLeadingZerosW(const QString& Str);
    // 1 for characters with ascenders, 2 for descenders, 3 for both, 0 for neither.
    static int ContainHighAndLowChars(const QByteArray& Content);
    static int ContainHighAndLowChars(const QString& Content);
    // Length after removing every entry of the comma list.
    static int GetLengthIgnoreLetters(
        const QString& Content, const QString& CommaSeparatedLetters, bool TrimBefore);
    // Trims Content and moves a single leading or trailing minus to the side Position names;
    // False when a minus stands inside.
    static bool StandardizeMinusInNumeric(QString& Content, TSEARCH_TYPE Position);
};
