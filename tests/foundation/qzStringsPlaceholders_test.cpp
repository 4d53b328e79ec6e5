/*
 * Checks the replacement of %-placeholders by TqzStrings::CheckDefaultPlaceHolders against a fixed
 * clock and invariant format settings. The fixture installs both for each test and restores the
 * user's settings afterwards, and its Replace helper passes default user and host names. The tests
 * cover each placeholder in lower and upper case, the spelling rules, the order in which replaced
 * values are searched again, the generated ids, the fallback to system names, and the same
 * replacement inside TqzFiles::BuildPathStr.
 */
#include "foundation/qzFiles.h"
#include "foundation/qzStrings.h"
#include "foundation/qzToolsEvo2.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Sunday, 10 September 2017, 14:30:05.123, with English names and "mm/dd/yyyy" dates.
class PlaceHolders : public ::testing::Test {
protected:
    // Invariant settings fix the English names and the date form the expected values rely on.
    // TearDown puts the user's settings back so later tests see them unchanged.
    void SetUp() override { SetUserFormatSettings(TFormatSettings::Invariant()); }
    void TearDown() override { ResetUserFormatSettings(); }

    QString Replace(const QString& Text, const QString& User = QStringLiteral("anna"),
        const QString& Host = QStringLiteral("PC1"))
    {
        return TqzStrings::CheckDefaultPlaceHolders(Text, User, Host);
    }

    // FClock is declared before FOverride, so it is built first and destroyed last, which keeps it
    // alive for as long as the override that refers to it exists.
    TFixedClock FClock { EncodeDateTime(2017, 9, 10, 14, 30, 5, 123), 0, 0 };
    TClockOverride FOverride { FClock };
};

} // namespace

TEST_F(PlaceHolders, EveryPlaceHolderInLowerAndUpperCase)
{
    struct Case {
        const char* placeholder;
        QString value;
    };
    // Longer names win over names they begin with: "<%dayname>" must give "<Sunday>", not
    // "<Sundayname>", and the same holds for %username and %user, %dd and %d. %timestamp is yyyy
    // mm dd hh nn ss zzz as one run of digits. %userprincipal and %hostdnsfullqualified come from
    // TqzTools rather than from User and Host.
    const Case cases[] = {
        { "%timestamp", "20170910143005123" },
        { "%date", "09/10/2017" },
        { "%longdate", "Sunday, 10 September 2017" },
        { "%shortdate", "09/10/2017" },
        { "%time", "14:30:05" },
        { "%shorttime", "14:30" },
        { "%longtime", "14:30:05" },
        { "%dayname", "Sunday" },
        { "%day", "Sunday" },
        { "%month", "September" },
        { "%year", "2017" },
        { "%hour", "14" },
        { "%minute", "30" },
        { "%dddddd", "Sunday, 10 September 2017" },
        { "%ddddd", "09/10/2017" },
        { "%dddd", "Sunday" },
        { "%ddd", "Sun" },
        { "%dd", "10" },
        { "%d", "10" },
        { "%mmmm", "September" },
        { "%mmm", "Sep" },
        { "%mm", "09" },
        { "%m", "9" },
        { "%yyyy", "2017" },
        { "%yy", "17" },
        { "%hh", "14" },
        { "%nn", "30" },
        { "%ss", "05" },
        { "%zzz", "123" },
        { "%quarter", "3" },
        { "%username", "anna" },
        { "%userprincipal", TqzTools::GetUserNameEx(8) },
        { "%user", "anna" },
        { "%computername", "PC1" },
        { "%computer", "PC1" },
        { "%hostdnsfullqualified", TqzTools::GetComputerNameEx(3) },
        { "%host", "PC1" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.placeholder);
        const QString p = QString::fromLatin1(c.placeholder);
        EXPECT_EQ(Replace("<" + p + ">"), "<" + c.value + ">");
        EXPECT_EQ(Replace("<" + p.toUpper() + ">"), "<" + c.value + ">");
    }
}

TEST_F(PlaceHolders, SpellingAndSequences)
{
    struct Case {
        const char* name;
        QString text;
        QString expected;
        // These defaults let a row give only its name, text and result. The rows that test the
        // inserted values themselves set user and host.
        QString user = QStringLiteral("anna");
        QString host = QStringLiteral("PC1");
    };
    // Only all-lower or all-upper names are placeholders, so "%Dayname" stays. A replaced value is
    // searched again by the placeholders handled after it, so "me%host" becomes "mePC1". Slashes
    // in a value, and a value made of dots, become underscores, while dots inside a host name
    // stay.
    const Case cases[] = {
        { "mixed spelling stays", "%Dayname %Date %Month %USERname", "%Dayname %Date %Month %USERname" },
        { "upper case before upper case", "%DAYNAME %DTH", "Sunday 10TH" },
        { "upper case before lower case", "%DDth %DATEs %YYYYmmdd", "10th 09/10/2017s 2017mmdd" },
        { "lower case is always replaced", "%dth", "10th" },
        { "digits", "%yyyy%mm%dd", "20170910" },
        { "short forms", "%d.%m.%yy", "10.9.17" },
        { "user and host", "%user.%host", "anna.PC1" },
        { "no placeholder", "plain/text 100%", "plain/text 100%" },
        { "a value is searched by later rows", "%user", "mePC1", "me%host" },
        { "values are one name part", "/x/%user/%host", "/x/a_b/_", "a/b", ".." },
        { "a dotted name keeps its dots", "%host", "pc.local", "anna", "pc.local" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Replace(c.text, c.user, c.host), c.expected);
    }
}

TEST_F(PlaceHolders, IdsAndLogonNames)
{
    const QString ids = Replace("%id-%ID");
    // Two 32-digit hex ids plus the dash make 65 characters. One call uses a single id for both
    // places, and the next call draws a new one.
    ASSERT_EQ(ids.size(), 65);
    EXPECT_EQ(ids.left(32), ids.mid(33)); // one id per call
    EXPECT_TRUE(QRegularExpression("^[0-9A-Fa-f]{32}$").match(ids.left(32)).hasMatch());
    EXPECT_NE(Replace("%id"), ids.left(32));
    EXPECT_EQ(Replace("%guid").size(), 38);
    // Empty user and host fall back to the logon and computer names that TqzTools reports.
    EXPECT_EQ(Replace("%user@%host", QString(), QString()),
        TqzTools::GetUserName() + "@" + TqzTools::GetComputerName());
    // The path builder uses the same replacement.
    EXPECT_EQ(TqzFiles::BuildPathStr("/logs/%yyyy/%user", true, "anna", "PC1"), "/logs/2017/anna/");
}
