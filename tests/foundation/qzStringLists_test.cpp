/*
 * Tests TqzStringLists helpers that work on name=value lines in a TStringList. They cover lookup
 * by name or by value, and replacement or deletion limited to names, values or whole lines by an
 * element string. They also cover joining a range of lines into one string. The Wide and plain
 * replace variants are held to the same expected results.
 */
#include "foundation/qzStringLists.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(qzStringLists, LookUps)
{
    int a = 1, b = 2;
    TStringList list;
    list.AddObject("one=1", &a);
    list.AddObject("Two=2", &b);
    // Names match without regard to case. The object of the matching line is returned, or nil when
    // no name matches.
    EXPECT_EQ(TqzStringLists::GetObjectByNameFromStringList("TWO", list), &b);
    EXPECT_EQ(TqzStringLists::GetObjectByNameFromStringList("three", list), nullptr);

    const TStringList values { "a=x", "b=y", "c=x", "x", "d= X " };
    // Going by these results, the third flag returns the last matching value instead of the first,
    // giving 2 rather than 0. The first two flags together also let " X ", with its blanks and
    // upper case, match, giving 4.
    EXPECT_EQ(TqzStringLists::FindValueInStringList("x", values, false, false, false), 0);
    EXPECT_EQ(TqzStringLists::FindValueInStringList("x", values, false, false, true), 2);
    EXPECT_EQ(TqzStringLists::FindValueInStringList("x", values, true, true, true), 4);
    EXPECT_EQ(TqzStringLists::FindValueInStringList("z", values, true, true, false), -1);
    // A line without '=' has no value to match, so a lone "x" is not found.
    EXPECT_EQ(TqzStringLists::FindValueInStringList("x", TStringList { "x" }, false, false, false), -1);
}

TEST(qzStringLists, ReplaceInNamesValuesAndLines)
{
    struct Case {
        const char* name;
        QStringList lines;
        const char* search;
        const char* replace;
        bool ignoreCase;
        bool wholeWord;
        const char* element;
        QStringList expected;
    };
    // Element selects the part searched: VALUE is the text after the first '=', NAMES the text
    // before it, and NAMES_AND_VALUES the whole line. With whole-word set, the part must equal the
    // search text; otherwise every occurrence inside it is replaced. Element names are matched
    // exactly, so "value" changes nothing.
    const Case cases[] = {
        { "whole value", { "a=O", "b=1O5" }, "O", "", false, true, "VALUE", { "a=", "b=1O5" } },
        { "inside values", { "a=O", "b=1O5" }, "O", "", false, false, "VALUE", { "a=", "b=15" } },
        { "name", { "key=v" }, "key", "k", false, false, "NAMES", { "k=v" } },
        { "name ignoring case", { "KEY=key" }, "key", "k", true, true, "NAMES", { "k=key" } },
        { "whole lines", { "abc", "b" }, "B", "x", true, true, "NAMES_AND_VALUES", { "abc", "x" } },
        { "inside lines", { "abc", "b" }, "b", "x", false, false, "NAMES_AND_VALUES", { "axc", "x" } },
        { "value with =", { "k=a=b" }, "a=b", "c", false, true, "VALUE", { "k=c" } },
        { "line without = keeps its text", { "plain" }, "", "X", false, true, "NAMES", { "plain" } },
        { "element name is exact", { "a=1" }, "1", "2", false, true, "value", { "a=1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        for (const QString& line : c.lines)
            list.Add(line);
        TStrings& back = TqzStringLists::ReplaceInWideStringList(
            list, c.search, c.replace, c.ignoreCase, c.wholeWord, c.element);
        // The Wide variant returns the same list it was given, so calls can be chained.
        EXPECT_EQ(&back, &list);
        EXPECT_EQ(list.ToList(), c.expected);
        // A fresh copy of the input, so the plain variant starts from the same lines.
        TStringList twin;
        for (const QString& line : c.lines)
            twin.Add(line);
        TqzStringLists::ReplaceInStringList(twin, c.search, c.replace, c.ignoreCase, c.wholeWord, c.element);
        EXPECT_EQ(twin.ToList(), c.expected);
    }
}

TEST(qzStringLists, DeleteMatchingAndNotMatchingLines)
{
    TStringList list { "", "a", "" };
    // An empty search text with whole-word on deletes exactly the empty lines.
    TqzStringLists::DeleteWhenEqualsInWideStringList(list, "", false, true, "NAMES_AND_VALUES");
    EXPECT_EQ(list.ToList(), QStringList { "a" });

    TStringList pairs { "x=1", "X=2", "y=x", "z" };
    // Whole-word matching of names, ignoring case, deletes "x=1" and "X=2". "y=x" stays because
    // its name is "y".
    TqzStringLists::DeleteWhenEqualsInStringList(pairs, "x", true, true, "NAMES");
    EXPECT_EQ(pairs.ToList(), (QStringList { "y=x", "z" }));
    TqzStringLists::DeleteWhenEqualsInStringList(
        pairs, "", false, false, "VALUE"); // an empty flag matches nothing
    EXPECT_EQ(pairs.Count(), 2);

    TStringList keep { "x1", "y2", "z3", "x1" };
    // The search is split at commas into several texts. Without whole-word, lines containing "x"
    // or "z" are kept and "y2" is deleted.
    TqzStringLists::DeleteWhenNotEqualsInStringList(keep, "x,z", false, false, "NAMES_AND_VALUES");
    EXPECT_EQ(keep.ToList(), (QStringList { "x1", "z3", "x1" }));
    // Whole-word ignoring case keeps only lines equal to "X1", duplicates included; an empty
    // search then keeps nothing.
    TqzStringLists::DeleteWhenNotEqualsInStringList(keep, "X1", true, true, "NAMES_AND_VALUES");
    EXPECT_EQ(keep.ToList(), (QStringList { "x1", "x1" }));
    TqzStringLists::DeleteWhenNotEqualsInStringList(keep, "", false, false, "NAMES_AND_VALUES");
    EXPECT_EQ(keep.Count(), 0);
}

TEST(qzStringLists, JoiningLines)
{
    const TStringList list { "a", "b", "c" };
    // The end index is clamped to the last line and is inclusive, while a start past the end
    // yields an empty string. A negative start is clamped to 0, and the flag appends CRLF, as
    // after "a" here.
    EXPECT_EQ(TqzStringLists::AddValues(list, 1, 5, false), "bc");
    EXPECT_EQ(TqzStringLists::AddValues(list, 2, 1, false), "");
    EXPECT_EQ(TqzStringLists::AddValues(list, -3, 0, true), "a\r\n");
    EXPECT_EQ(TqzStringLists::AddValues(TStringList(), 0, 3, true), "");
    // Lines are joined with no separator between them and none at the end.
    EXPECT_EQ(TqzStringLists::GetCompleteContentWithoutCRLFAtEnd(TStringList { "a", "b" }), "ab");
}
