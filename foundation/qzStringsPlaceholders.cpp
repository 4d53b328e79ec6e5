#include "qzStringsPlaceholders.h"

#include "foundation/qzDateTime.h"
#include "foundation/qzStringsCompress.h"
#include "foundation/qzToolsEvo2.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"

#include <functional>

namespace {

// True when Text begins by spelling the lower-case placeholder Q with each letter in lower or
// upper case, neither all lower nor all upper ("%Date" for "%date").
bool SpellsPlaceHolderMixed(QStringView Text, const QString& Q)
{
    if (Text.size() < Q.size())
        return false;
    bool anyLower = false;
    bool anyUpper = false;
    for (qsizetype i = 0; i < Q.size(); ++i) {
        const QChar q = Q[i];
        const QChar c = Text[i];
        if (c == q) {
            anyLower = anyLower || q.isLower();
        } else if (c == q.toUpper()) {
            anyUpper = true;
        } else {
            return false;
        }
    }
    return anyLower && anyUpper;
}

// Replaces P (written in lower case) and its upper-case spelling by Value in one scan from the left;
// matches do not overlap and the inserted value is not searched again. An upper-case occurrence that
// begins a longer placeholder of Names written in mixed case is part of that spelling ("%Dayname"
// holds "%D"), not a placeholder.
void ReplacePlaceHolder(QString& Text, const QString& P, const QString& Value, const QStringList& Names)
{
    const QString upper = P.toUpper();
    auto beginsMixedName = [&](QStringView here) {
        for (const QString& q : Names)
            if (q.size() > P.size() && SpellsPlaceHolderMixed(here, q))
                return true;
        return false;
    };
    QString result;
    qsizetype from = 0;
    qsizetype p = Text.indexOf(u'%');
    while (p >= 0) {
        const qsizetype next = p + P.size();
        const QStringView here = QStringView(Text).mid(p);
        const bool lower = here.startsWith(P, Qt::CaseSensitive);
        const bool upperMatch = !lower && here.startsWith(upper, Qt::CaseSensitive) && !beginsMixedName(here);
        if (lower || upperMatch) {
            result += QStringView(Text).mid(from, p - from);
            result += Value;
            from = next;
            p = Text.indexOf(u'%', next);
        } else {
            p = Text.indexOf(u'%', p + 1);
        }
    }
    if (from == 0)
        return;
    result += QStringView(Text).mid(from);
    Text = result;
}

// A user or computer value becomes one file-name part: no "/", no NUL, not "." or "..".
QString AsNamePart(QString Value)
{
    for (QChar& c : Value)
        if (c == u'/' || c == QChar(0))
            c = u'_';
    if (!Value.isEmpty() && Value.count(u'.') == Value.size())
        Value = QStringLiteral("_");
    return Value;
}

// Some name formats raise where the system cannot answer them; a template then keeps an empty part.
QString Guarded(const std::function<QString()>& Read)
{
    try {
        return Read();
    } catch (const Exception&) {
        return QString();
    }
}

} // namespace

QString TqzStringsPlaceholders::CheckDefaultPlaceHolders(
    const QString& Text, const QString& UserName, const QString& HostName)
{
    if (!Text.contains(u'%'))
        return Text;
    const TFormatSettings fs = UserFormatSettings();
    auto date = [&fs](const QString& format) {
        return [&fs, format] { return FormatDateTime(format, Now(), fs); };
    };
    QString user;
    QString host;
    TIdType id;
    // The names and the id are read only when a placeholder needs them; one id serves the whole text.
    auto userName = [&] {
        if (user.isEmpty())
            user = AsNamePart(UserName.isEmpty() ? TqzTools::GetUserName() : UserName);
        return user;
    };
    auto hostName = [&] {
        if (host.isEmpty())
            host = AsNamePart(HostName.isEmpty() ? TqzTools::GetComputerName() : HostName);
        return host;
    };
    struct Row {
        const char* P;
        std::function<QString()> Value;
    };
    const Row rows[] = {
        { "%timestamp", date(QStringLiteral("yyyymmddhhnnsszzz")) },
        { "%date", [&] { return FormatDateTime(fs.ShortDateFormat, Now(), fs); } },
        { "%longdate", [&] { return FormatDateTime(fs.LongDateFormat, Now(), fs); } },
        { "%shortdate", [&] { return FormatDateTime(fs.ShortDateFormat, Now(), fs); } },
        { "%time", [&] { return FormatDateTime(fs.LongTimeFormat, Now(), fs); } },
        { "%shorttime", [&] { return FormatDateTime(fs.ShortTimeFormat, Now(), fs); } },
        { "%longtime", [&] { return FormatDateTime(fs.LongTimeFormat, Now(), fs); } },
        { "%dayname", date(QStringLiteral("dddd")) },
        { "%day", date(QStringLiteral("dddd")) },
        { "%month", date(QStringLiteral("mmmm")) },
        { "%year", date(QStringLiteral("yyyy")) },
        { "%hour", date(QStringLiteral("hh")) },
        { "%minute", date(QStringLiteral("nn")) },
        { "%dddddd", date(QStringLiteral("dddddd")) },
        { "%ddddd", date(QStringLiteral("ddddd")) },
        { "%dddd", date(QStringLiteral("dddd")) },
        { "%ddd", date(QStringLiteral("ddd")) },
        { "%dd", date(QStringLiteral("dd")) },
        { "%d", date(QStringLiteral("d")) },
        { "%mmmm", date(QStringLiteral("mmmm")) },
        { "%mmm", date(QStringLiteral("mmm")) },
        { "%mm", date(QStringLiteral("mm")) },
        { "%m", date(QStringLiteral("m")) },
        { "%yyyy", date(QStringLiteral("yyyy")) },
        { "%yy", date(QStringLiteral("yy")) },
        { "%hh", date(QStringLiteral("hh")) },
        { "%nn", date(QStringLiteral("nn")) },
        { "%ss", date(QStringLiteral("ss")) },
        { "%zzz", date(QStringLiteral("zzz")) },
        { "%quarter", [] { return QString::number(TqzDateTime::GetQuarter()); } },
        { "%id",
            [&] {
                if (id.isEmpty())
                    id = AsNamePart(TqzStringsCompress::CreateId());
                return id;
            } },
        { "%guid", [] { return AsNamePart(QString::fromLatin1(TqzStringsCompress::CreateGuidStr())); } },
        { "%username", userName },
        { "%userprincipal", [] { return AsNamePart(Guarded([] { return TqzTools::GetUserNameEx(8); })); } },
        { "%user", userName },
        { "%computername", hostName },
        { "%computer", hostName },
        { "%hostdnsfullqualified",
            [] { return AsNamePart(Guarded([] { return TqzTools::GetComputerNameEx(3); })); } },
        { "%host", hostName },
    };
    QStringList names;
    for (const Row& row : rows)
        names << QLatin1String(row.P);
    QString result = Text;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (result.contains(names[i], Qt::CaseInsensitive))
            ReplacePlaceHolder(result, names[i], rows[i].Value(), names);
    }
    return result;
}
