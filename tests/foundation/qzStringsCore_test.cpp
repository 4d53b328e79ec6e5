/*
 * Tests TqzStrings' core text helpers: case mapping, finding the last single character, blank
 * replacement, digit checks and splitting. Most helpers have a wide QString form and a byte-string
 * form. The tests feed both forms the same cases, so their results stay aligned.
 */
#include "foundation/qzStrings.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(qzStringsCore, CaseMappingKeepsTheLength)
{
    // ß has no single upper-case letter, so the mapping leaves it in place rather than expanding
    // it, which keeps the length.
    EXPECT_EQ(UpperCaseW(QString::fromUtf8("straße")), QString::fromUtf8("STRAßE"));
    EXPECT_EQ(LowerCaseW(QString::fromUtf8("ÄÖÜ Édith")), QString::fromUtf8("äöü édith"));
    EXPECT_EQ(UpperCaseW(QString()), QString());
}

TEST(qzStringsCore, RightPosFindsTheLastSingleCharacter)
{
    struct Case {
        const char* z;
        const char* text;
        int wl;
        int w;
    };
    // The L forms give the 1-based position of the last match; the other forms give the characters
    // from the match to the end. "EDIT_12" gives 5 and 3 ("_12"). A missing, empty or
    // multi-character search text, an empty text, or a case difference gives -1.
    const Case cases[] = {
        { "_", "EDIT_12", 5, 3 }, { "_", "A_B_", 4, 1 }, { "_", "EDIT", -1, -1 }, { "", "EDIT_12", -1, -1 },
        { "__", "EDIT__12", -1, -1 }, { "_", "", -1, -1 }, { "e", "EDIT", -1, -1 }, // exact case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.z) + " in " + c.text);
        EXPECT_EQ(TqzStrings::RightPosWL(c.z, c.text), c.wl);
        EXPECT_EQ(TqzStrings::RightPosW(c.z, c.text), c.w);
        EXPECT_EQ(TqzStrings::RightPosL(QByteArray(c.z), QByteArray(c.text)), c.wl);
        EXPECT_EQ(TqzStrings::RightPos(QByteArray(c.z), QByteArray(c.text)), c.w);
    }
}

TEST(qzStringsCore, BlanksToUnderScoreTouchesOnlyTheBlank)
{
    // Only the plain space is replaced; the tab and the no-break space stay as they are.
    EXPECT_EQ(TqzStrings::BlanksToUnderScore(" a b "), "_a_b_");
    EXPECT_EQ(
        TqzStrings::BlanksToUnderScore(QString::fromUtf8("a\tb\u00A0c")), QString::fromUtf8("a\tb\u00A0c"));
}

TEST(qzStringsCore, IsNumericFlags)
{
    struct Case {
        const char* text;
        bool plain; // no flags
        bool blanks; // AllowBlanks
        bool both; // AllowBlanks and AllowNumRelChars
    };
    // Empty text counts as numeric. AllowBlanks admits spaces anywhere. AllowNumRelChars adds '-',
    // ',' and '.' without checking that they form a number, so "..." passes. "1e5" and the
    // non-ASCII digits are rejected in every mode.
    const Case cases[] = {
        { "", true, true, true }, { "0123456789", true, true, true }, { "12 3", false, true, true },
        { "12 ", false, true, true }, { "-1,5", false, false, true }, { "1.5", false, false, true },
        { "...", false, false, true }, { "1e5", false, false, false },
        { "\xD9\xA1", false, false, false }, // Arabic-Indic one
        { "\xEF\xBC\x91", false, false, false }, // full-width one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString t = QString::fromUtf8(c.text);
        EXPECT_EQ(TqzStrings::IsNumeric(t, false, false), c.plain);
        EXPECT_EQ(TqzStrings::IsNumeric(t, false, true), c.plain); // the second flag needs the first
        EXPECT_EQ(TqzStrings::IsNumeric(t, true, false), c.blanks);
        EXPECT_EQ(TqzStrings::IsNumeric(t, true, true), c.both);
    }
    // The byte-string form takes only the blanks flag, so "-1" fails even with blanks allowed.
    EXPECT_TRUE(TqzStrings::IsNumeric(QByteArray("12 3"), true));
    EXPECT_FALSE(TqzStrings::IsNumeric(QByteArray("12 3"), false));
    EXPECT_FALSE(TqzStrings::IsNumeric(QByteArray("-1"), true));
    EXPECT_TRUE(TqzStrings::IsNumeric(QByteArray(), false));
}

TEST(qzStringsCore, SplitStringAppendsAndKeepsEmptyPieces)
{
    struct Case {
        const char* source;
        const char* at;
        QStringList added;
    };
    // Empty pieces at the start, middle or end are kept. A multi-character separator is matched
    // whole, so "a::b:c" gives "b:c". An empty source or an empty separator adds nothing but still
    // returns true.
    const Case cases[] = {
        { "EN,DE", ",", { "EN", "DE" } },
        { "a,,b", ",", { "a", "", "b" } },
        { "a,b,", ",", { "a", "b", "" } },
        { "/A/B", "/", { "", "A", "B" } },
        { "a::b:c", "::", { "a", "b:c" } },
        { "abc", ",", { "abc" } },
        { "", ",", {} },
        { "abc", "", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " at " + c.at);
        TStringList wide;
        // The list already holds "X"; splitting appends after it rather than clearing.
        wide.Add("X");
        EXPECT_TRUE(TqzStrings::SplitStringW(c.source, c.at, &wide));
        EXPECT_EQ(wide.ToList(), QStringList { "X" } + c.added);

        TStringList fromAnsi;
        EXPECT_TRUE(TqzStrings::SplitString(QByteArray(c.source), QByteArray(c.at), &fromAnsi));
        EXPECT_EQ(fromAnsi.ToList(), c.added);

        // TAnsiStringListBase receives byte strings, so only the count of pieces is compared.
        TAnsiStringListBase ansi;
        EXPECT_TRUE(TqzStrings::SplitString(QByteArray(c.source), QByteArray(c.at), &ansi));
        EXPECT_EQ(ansi.Count(), c.added.size());
    }
    TStringList converted;
    // Bytes above 127 are turned into wide characters as the TStringList receives them, as the
    // expected strings show.
    TqzStrings::SplitString(QByteArray("\xE4;\x80"), QByteArray(";"), &converted);
    EXPECT_EQ(converted.ToList(), (QStringList { QString::fromUtf8("ä"), QString::fromUtf8("€") }));
}

TEST(qzStringsCore, SplitStringReportsAMissingOrRefusingList)
{
    EXPECT_FALSE(TqzStrings::SplitStringW("a,b", ",", nullptr));
    TStringList sorted;
    sorted.SetSorted(true);
    sorted.SetDuplicates(dupError);
    // With dupError on a sorted list, adding the second "b" fails. SplitStringW returns false
    // rather than throwing, and "c" is never added.
    EXPECT_FALSE(TqzStrings::SplitStringW("b,a,b,c", ",", &sorted));
    EXPECT_EQ(sorted.ToList(), (QStringList { "a", "b" })); // what was added stays
}

TEST(qzStringsCore, SplitFirstString)
{
    QString left, right;
    // Splits at the first separator only. When the separator is missing or empty, Left gets the
    // whole source, Right is cleared and the result is false.
    EXPECT_TRUE(TqzStrings::SplitFirstStringW("key=value=x", "=", left, right));
    EXPECT_EQ(left, "key");
    EXPECT_EQ(right, "value=x");
    EXPECT_FALSE(TqzStrings::SplitFirstStringW("key=value=x", "#", left, right));
    EXPECT_EQ(left, "key=value=x");
    EXPECT_EQ(right, "");
    EXPECT_FALSE(TqzStrings::SplitFirstStringW("abc", "", left, right));
    EXPECT_EQ(left, "abc");
    QByteArray l, r;
    EXPECT_TRUE(TqzStrings::SplitFirstString("a::b", "::", l, r));
    EXPECT_EQ(l, "a");
    EXPECT_EQ(r, "b");
}
