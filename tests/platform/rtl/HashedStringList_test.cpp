/*
 * Checks THashedStringList, whose IndexOf and IndexOfName look-ups go through hash tables. Its
 * results are tested after deletes, exchanges, replacements, and case and separator changes, and
 * against TStringList's linear search over 300 appends. A Collation test checks locale-aware
 * comparison with and without case under a German locale. A last test uses a descendant from the
 * test helpers to show that the descendant's comparison, not the hash, decides a match.
 */
#include "platform/rtl/Collation.h"
#include "platform/rtl/HashedStringList.h"
#include "qzTestLists.h"

#include <gtest/gtest.h>

TEST(HashedStringList, LooksUpTheFirstEntryByTextAndByNameAfterEveryChange)
{
    THashedStringList list;
    list.SetText("a=1\nB=2\nb=3\nc");
    // Matching ignores case by default, which is why "C" finds "c" at 3 below.
    EXPECT_EQ(list.IndexOf("B=2"), 1);
    EXPECT_EQ(list.IndexOf("C"), 3);
    EXPECT_EQ(list.IndexOfName("b"), 1); // the first of two equal names
    // An entry without the name/value separator has no name, so IndexOfName misses "c" though
    // IndexOf finds it.
    EXPECT_EQ(list.IndexOfName("c"), -1); // no separator, no name

    list.Delete(1);
    // After B=2 is deleted, b=3 moves up to index 1 and is now the first entry named b.
    EXPECT_EQ(list.IndexOfName("b"), 1);
    EXPECT_EQ(list.IndexOf("b=3"), 1);
    list.Exchange(0, 1);
    EXPECT_EQ(list.IndexOfName("A"), 1);
    list.SetStrings(0, "x=9");
    // Entry 0 held b=3 after the exchange; replacing it with x=9 leaves no entry named b.
    EXPECT_EQ(list.IndexOfName("b"), -1);
    EXPECT_EQ(list.Values("X"), "9");

    list.SetCaseSensitive(true);
    // Once the list is case-sensitive, "X" no longer matches the name x.
    EXPECT_EQ(list.IndexOfName("X"), -1);
    EXPECT_EQ(list.IndexOfName("x"), 0);
    // After the separator becomes ':', "x=9" no longer has a name, and the appended "k:v" at index
    // 3 is found by the name k.
    list.SetNameValueSeparator(':');
    list.Add("k:v");
    EXPECT_EQ(list.IndexOfName("k"), 3);
    EXPECT_EQ(list.IndexOfName("x"), -1);
}

TEST(HashedStringList, AgreesWithTheLinearSearch)
{
    THashedStringList hashed;
    TStringList plain;
    for (int i = 0; i < 300; ++i) {
        const QString s = QStringLiteral("k%1=%2").arg(i % 50).arg(i);
        hashed.Add(s);
        plain.Add(s);
        // Look-ups between appends see the tables extended, not rebuilt.
        const QString name = QStringLiteral("K%1").arg(i % 50);
        // Names repeat every 50 appends, so later probes must find the first of several equal
        // names. The upper-cased probes check that case-insensitive hits agree too.
        ASSERT_EQ(hashed.IndexOfName(name), plain.IndexOfName(name));
        ASSERT_EQ(hashed.IndexOf(s.toUpper()), plain.IndexOf(s.toUpper()));
    }
    hashed.Delete(7);
    plain.Delete(7);
    // Names K50 to K59 never occur, so those probes must miss in both lists. Every probed entry
    // exists, so these look-ups check the positions shifted by the delete at 7.
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("K%1").arg(i);
        EXPECT_EQ(hashed.IndexOfName(name), plain.IndexOfName(name)) << name.toStdString();
        const QString entry = QStringLiteral("k%1=%2").arg(i % 50).arg(i + 50);
        EXPECT_EQ(hashed.IndexOf(entry), plain.IndexOf(entry)) << entry.toStdString();
    }
}

TEST(Collation, ComparesByTheLocaleWithAndWithoutCase)
{
    // Both the byte and the QString compare functions follow this locale. It is reset to empty at
    // the end so later tests are not affected.
    SetCollationLocale(QStringLiteral("de_DE.UTF-8"));
    struct Case {
        const char* name;
        QByteArray a;
        QByteArray b;
        int text;
        int str;
    };
    // text is the expected case-insensitive result and str the case-sensitive one. "a" before "B"
    // shows that letters are ordered by the locale, not by code value.
    const Case cases[] = {
        { "case only", "apfel", "Apfel", 0, -1 },
        { "umlaut between a and b", "\xE4rger", "b", -1, -1 },
        { "umlaut after plain a", "arger", "\xE4rger", -1, -1 },
        { "letters before ordinal order", "a", "B", -1, -1 },
        { "equal", "x", "x", 0, 0 },
        { "empty first", "", "a", -1, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnsiLocaleCompareText(c.a, c.b), c.text);
        // Swapping the arguments must negate the result, so every result is exactly -1, 0 or 1.
        EXPECT_EQ(AnsiLocaleCompareText(c.b, c.a), -c.text);
        EXPECT_EQ(AnsiLocaleCompareStr(c.a, c.b), c.str);
        const QString a = QString::fromLatin1(c.a);
        // The byte strings are widened with fromLatin1 so that the QString functions compare the
        // same characters.
        const QString b = QString::fromLatin1(c.b);
        EXPECT_EQ(LocaleCompareText(a, b), c.text);
        EXPECT_EQ(LocaleCompareStr(a, b), c.str);
    }
    EXPECT_EQ(CollationLocaleName(), QStringLiteral("de_DE.UTF-8"));
    SetCollationLocale(QString());
}

using TLengthOrderedHashedList = qztest::TLengthOrdered<THashedStringList>;

TEST(HashedStringList, ADescendantsComparisonDecidesTheLookUps)
{
    TLengthOrderedHashedList list;
    list.SetText("zzz\na\nyy=1\nbbbb");
    // These expectations fit equality by length: "qqqq" finds "yy=1", the first four-character
    // entry, and the name "xx" finds the two-character name yy.
    EXPECT_EQ(list.IndexOf("qqqq"), 2);
    EXPECT_EQ(list.IndexOfName("x"), -1);
    EXPECT_EQ(list.IndexOfName("xx"), 2);
    list.Add("k");
    // The first one-character entry, "a" at 1, is found before the appended "k".
    EXPECT_EQ(list.IndexOf("q"), 1);
}
