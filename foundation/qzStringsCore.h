#pragma once

#include "platform/rtl/Classes.h"

#include <QByteArray>
#include <QString>

// The case mapping of all own code: each UTF-16 unit by its simple case mapping; the length never
// changes ("straße" -> "STRAßE").
QString UpperCaseW(const QString& S);
QString LowerCaseW(const QString& S);

// TqzStrings: core text primitives.
class TqzStringsCore {
public:
    TqzStringsCore() = delete;

    // 1-based position of the last character of Text equal to Z (exactly one character), or -1.
    static int RightPosWL(const QString& Z, const QString& Text);
    static int RightPosL(const QByteArray& Z, const QByteArray& Text);
    // Distance of that character from the end of Text (1 for the last character), or -1.
    static int RightPosW(const QString& Z, const QString& Text);
    static int RightPos(const QByteArray& Z, const QByteArray& Text);

    // Every U+0020 becomes "_".
    static QString BlanksToUnderScore(const QString& Str);

    // Only "0".."9"; with AllowBlanks also " ", and with both flags also "+", ",", "-" and ".".
    // The empty text is numeric.
    static bool IsNumeric(const QString& Txt, bool AllowBlanks = false, bool AllowNumRelChars = false);
    static bool IsNumeric(const QByteArray& Txt, bool AllowBlanks = false);

    // Appends the pieces of Source between SplitAt to List (empty pieces included, a trailing
    // separator giving a last empty piece). False, with the pieces so far kept, when List is missing
    // or refuses an entry.
    static bool SplitStringW(const QString& Source, const QString& SplitAt, TStrings* List);
    static bool SplitString(const QByteArray& Source, const QByteArray& SplitAt, TStrings* List);
    static bool SplitString(const QByteArray& Source, const QByteArray& SplitAt, TAnsiStringsBase* List);

    // Cuts Source at the first SplitAt; without one, Left is all of Source, Right empty and the
    // result False.
    static bool SplitFirstStringW(
        const QString& Source, const QString& SplitAt, QString& Left, QString& Right);
    static bool SplitFirstString(
        const QByteArray& Source, const QByteArray& SplitAt, QByteArray& Left, QByteArray& Right);
};
