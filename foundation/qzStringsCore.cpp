/*
 * Text primitives shared by the QString and QByteArray forms: each public method forwards to one
 * template in the anonymous namespace, so both forms have one body. LastPos scans from the end for
 * a one-character needle, and DistanceFromEnd turns that 1-based position into a count from the
 * end. Split walks a copy that has a separator appended, handing each piece to a callback.
 * SplitFirst cuts only once. Case mapping goes to WideUpperCase and WideLowerCase.
 */
#include "foundation/qzStringsCore.h"

#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePages.h"

namespace {

template <typename S> int LastPos(const S& z, const S& text)
{
    // A Z of any other length, empty included, gives -1; no substring search is done.
    if (z.size() != 1)
        return -1;
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (text[i] == z[0])
            return static_cast<int>(i + 1);
    return -1;
}

template <typename S> int DistanceFromEnd(const S& z, const S& text)
{
    const int pos = LastPos(z, text);
    // With pos 1-based, size - pos + 1 counts from the end: "a" in "banana" gives 6 - 6 + 1 = 1,
    // and "n" gives 6 - 5 + 1 = 2.
    return pos < 0 ? -1 : static_cast<int>(text.size()) - pos + 1;
}

// Each piece goes through add; an exception from the list ends the split with False.
template <typename S, typename Add> bool Split(const S& source, const S& splitAt, Add add)
{
    try {
        // An empty source or separator appends nothing but still reports success.
        if (splitAt.isEmpty() || source.isEmpty())
            return true;
        // With one separator appended, the last piece also ends at a match: "a,b," yields "a",
        // "b", "", and "a" yields just "a".
        const S text = source + splitAt;
        qsizetype from = 0;
        for (qsizetype at = text.indexOf(splitAt, from); at >= 0; at = text.indexOf(splitAt, from)) {
            add(text.mid(from, at - from));
            // The search resumes after the whole separator, so overlapping matches are not split
            // twice.
            from = at + splitAt.size();
        }
        return true;
    } catch (...) {
        return false;
    }
}

template <typename S> bool SplitFirst(const S& source, const S& splitAt, S& left, S& right)
{
    // An empty SplitAt counts as not found, so Left gets all of Source and the result is false.
    const qsizetype at = splitAt.isEmpty() ? -1 : source.indexOf(splitAt);
    if (at < 0) {
        left = source;
        right = S();
        return false;
    }
    left = source.left(at);
    right = source.mid(at + splitAt.size());
    return true;
}

} // namespace

QString UpperCaseW(const QString& S)
{
    return WideUpperCase(S);
}
QString LowerCaseW(const QString& S)
{
    return WideLowerCase(S);
}

int TqzStringsCore::RightPosWL(const QString& Z, const QString& Text)
{
    return LastPos(Z, Text);
}
int TqzStringsCore::RightPosL(const QByteArray& Z, const QByteArray& Text)
{
    return LastPos(Z, Text);
}
int TqzStringsCore::RightPosW(const QString& Z, const QString& Text)
{
    return DistanceFromEnd(Z, Text);
}
int TqzStringsCore::RightPos(const QByteArray& Z, const QByteArray& Text)
{
    return DistanceFromEnd(Z, Text);
}

QString TqzStringsCore::BlanksToUnderScore(const QString& Str)
{
    QString result = Str;
    result.replace(QChar(' '), QChar('_'));
    return result;
}

bool TqzStringsCore::IsNumeric(const QString& Txt, bool AllowBlanks, bool AllowNumRelChars)
{
    for (const QChar c : Txt) {
        const char16_t u = c.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        bool ok = digit;
        if (AllowBlanks)
            ok = digit || u == u' '
                || (AllowNumRelChars && (u == u'+' || u == u',' || u == u'-' || u == u'.'));
        if (!ok)
            return false;
    }
    return true;
}

bool TqzStringsCore::IsNumeric(const QByteArray& Txt, bool AllowBlanks)
{
    for (const char c : Txt)
        if (!((c >= '0' && c <= '9') || (AllowBlanks && c == ' ')))
            return false;
    return true;
}

bool TqzStringsCore::SplitStringW(const QString& Source, const QString& SplitAt, TStrings* List)
{
    if (!List)
        return false;
    return Split(Source, SplitAt, [List](const QString& piece) { List->Add(piece); });
}

bool TqzStringsCore::SplitString(const QByteArray& Source, const QByteArray& SplitAt, TStrings* List)
{
    if (!List)
        return false;
    // Each piece goes through AnsiToUnicode before it enters the wide list.
    return Split(Source, SplitAt, [List](const QByteArray& piece) { List->Add(AnsiToUnicode(piece)); });
}

bool TqzStringsCore::SplitString(const QByteArray& Source, const QByteArray& SplitAt, TAnsiStringsBase* List)
{
    if (!List)
        return false;
    return Split(Source, SplitAt, [List](const QByteArray& piece) { List->Add(piece); });
}

bool TqzStringsCore::SplitFirstStringW(
    const QString& Source, const QString& SplitAt, QString& Left, QString& Right)
{
    return SplitFirst(Source, SplitAt, Left, Right);
}

bool TqzStringsCore::SplitFirstString(
    const QByteArray& Source, const QByteArray& SplitAt, QByteArray& Left, QByteArray& Right)
{
    return SplitFirst(Source, SplitAt, Left, Right);
}
