/*
 * Tests the search helpers of TqzStrings: positions and counts, lookups against lists, begin, end
 * and contains checks, validity against a list, emptiness and length, substrings by position, text
 * between markers and the last element of a separated text. Returned positions are 1-based, and 0
 * means not found in the position searches. Table-driven tests loop over their cases with
 * SCOPED_TRACE, and several call the QString and QByteArray forms with the same input.
 */
#include "foundation/qzStrings.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Builds a TStringList from a braced list so each test can write its entries inline.
TStringList Elements(std::initializer_list<QString> items)
{
    return TStringList(items);
}

} // namespace

TEST(qzStringsSearch, Positions)
{
    struct Case {
        const char* content;
        const char* search;
        int from;
        bool ignoreCase;
        int pos;
    };
    // An empty text or an empty search gives 0. Searching from 3 skips the "bc" at 2 and finds the
    // one at 5; a negative start searches from the beginning, a start past the end finds nothing,
    // and the start position itself is searched, as "c" at 3 shows.
    const Case cases[] = {
        { "", "a", 1, false, 0 },
        { "abc", "", 1, false, 0 },
        { "abcabc", "BC", 3, true, 5 },
        { "abcabc", "BC", 3, false, 0 },
        { "abcabc", "bc", -3, false, 2 },
        { "abcabc", "bc", 99, false, 0 },
        { "abc", "c", 3, false, 3 },
        { "stra\xC3\x9F"
          "e",
            "SSE", 1, true, 0 }, // ß is not two letters
        { "\xC3\xA4rger", "\xC3\x84R", 1, true, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " / " + c.search);
        EXPECT_EQ(
            TqzStrings::PosW(QString::fromUtf8(c.content), QString::fromUtf8(c.search), c.from, c.ignoreCase),
            c.pos);
    }
    EXPECT_EQ(TqzStrings::PosA("abcabc", "BC", 3, true), 5);
    EXPECT_EQ(TqzStrings::PosA("x\xE4y", "\xC4", 1, true), 2);
    // The start of the last hit is returned with overlaps counted: the hits of "aa" in "aaa" start
    // at 1 and 2.
    EXPECT_EQ(TqzStrings::GetLastPosW("aaa", "aa", false), 2);
    EXPECT_EQ(TqzStrings::GetLastPosW("xAbab", "AB", true), 4);
    EXPECT_EQ(TqzStrings::GetLastPosW("abc", "", false), 0);
    // LastPos takes the search text first and the content second, and it compares with case.
    EXPECT_EQ(TqzStrings::LastPos("b", "abcb"), 4);
    EXPECT_EQ(TqzStrings::LastPos("B", "abcb"), 0);
    // Overlapping hits are counted, 2 in "aaa", unlike ReplaceW, which takes hits without overlap.
    // An empty search counts 0, and GetStrCount compares with case.
    EXPECT_EQ(TqzStrings::GetStrCountW("aaa", "aa"), 2);
    EXPECT_EQ(TqzStrings::GetStrCount("aaa", ""), 0);
    EXPECT_EQ(TqzStrings::GetStrCount("abAB", "ab"), 1);
}

TEST(qzStringsSearch, OptPosAndPartPos)
{
    // OptPos returns the smallest position at which any element is found, 0 when none is found and
    // -1 for an empty list. In "abc" the "a" at 1 beats the "c" at 3.
    EXPECT_EQ(TqzStrings::OptPos({ "x", "b" }, "abc"), 2);
    EXPECT_EQ(TqzStrings::OptPos({ "c", "a" }, "abc"), 1);
    EXPECT_EQ(TqzStrings::OptPos({ "b", "x" }, "abc"), 2);
    EXPECT_EQ(TqzStrings::OptPos({ "x", "y" }, "abc"), 0);
    EXPECT_EQ(TqzStrings::OptPos({}, "abc"), -1);
    EXPECT_EQ(TqzStrings::PartPos("ab,cd,ef", "xxcd,yy", ","), 3);
    EXPECT_EQ(TqzStrings::PartPos("ab,cd,ef", "ef", ","), -1);
    EXPECT_EQ(TqzStrings::PartPos("ab", "ab,", ""), -1);
}

TEST(qzStringsSearch, BeginsEndsContainsEquals)
{
    // With trimming, the leading blanks of the content are skipped before comparing. An empty
    // start, or one made only of blanks when trimming, is never a match.
    EXPECT_TRUE(TqzStrings::BeginWith("  Hello", "he", true, true));
    EXPECT_FALSE(TqzStrings::BeginWith("  Hello", "he", false, true));
    EXPECT_FALSE(TqzStrings::BeginWith("  Hello", "He", false, false));
    EXPECT_FALSE(TqzStrings::BeginWith("x", "", false, false));
    EXPECT_FALSE(TqzStrings::BeginWith("x", "  ", false, true));
    EXPECT_TRUE(TqzStrings::BeginWithA(" ABC", "ab", true, true));
    EXPECT_TRUE(TqzStrings::EndsWith("abc", "abc", false));
    // EndsWith is false when the ending is longer than the content or empty, and true when it
    // equals the whole content.
    EXPECT_FALSE(TqzStrings::EndsWith("bc", "abc", false));
    EXPECT_FALSE(TqzStrings::EndsWith("abc", "", false));
    EXPECT_FALSE(TqzStrings::EndsWith("abc ", "c", false)); // no trimming
    EXPECT_TRUE(TqzStrings::EndsWithA("abc", "ABC", true));
    EXPECT_TRUE(TqzStrings::EndsWithA("\xE4", "\xC4", true));

    const TStringList ends = Elements({ ".xml", ".tvdx" });
    EXPECT_TRUE(TqzStrings::EndsWith("A.TVDX", ends, true));
    EXPECT_FALSE(TqzStrings::EndsWith("a.txt", ends, true));
    // With trimming, the content and each element both lose their outer blanks, so ".xml" ends
    // "a.xml".
    EXPECT_TRUE(TqzStrings::EndsWithOneOfElements(" a.xml ", Elements({ " .xml " }), false, true));
    EXPECT_FALSE(TqzStrings::EndsWithOneOfElements(" a.xml ", Elements({ " .xml " }), false, false));
    EXPECT_TRUE(
        TqzStrings::BeginWithOneOfElements(" Provider=x", Elements({ "file name=", "PROVIDER=" }), true, true));

    EXPECT_TRUE(TqzStrings::Contains("Hello", "LL", true));
    EXPECT_FALSE(TqzStrings::Contains("Hello", "LL", false));
    EXPECT_FALSE(TqzStrings::Contains("Hello", "", false));
    // "cd" occupies positions 3 and 4, which fits when the end is 5 but not when it is 4.
    EXPECT_TRUE(TqzStrings::ContainsBetween("abcdef", "cd", 2, 5, false));
    EXPECT_FALSE(TqzStrings::ContainsBetween("abcdef", "cd", 2, 4, false)); // ToPos is excluded
    // Entries are found without regard to case here: RED and blue are counted, green is not.
    EXPECT_EQ(TqzStrings::GetIncludedElementCountW("Red and blue", Elements({ "RED", "blue", "green" })), 2);

    EXPECT_TRUE(TqzStrings::EqualsW(" a ", "A", true, true));
    EXPECT_FALSE(TqzStrings::EqualsW(" a ", "A", false, true));
    EXPECT_TRUE(TqzStrings::EqualsAnsi("\xE4 ", "\xC4", true, true));
    EXPECT_GT(TqzStrings::StrCompW("a", "B", false, true, true), 0);
    EXPECT_GT(TqzStrings::StrCompW("a", "B", false, false, false), 0); // ordinal: "B" < "a"
    EXPECT_LT(TqzStrings::StrCompW("ab", "abc", false, false, false), 0);
    EXPECT_EQ(TqzStrings::StrCompW(" x", "X ", true, true, false), 0);
}

TEST(qzStringsSearch, ValidityAgainstAList)
{
    const TStringList list = Elements({ "x", "y" });
    // IsNotValid is true when the trimmed text equals an entry ignoring case; without trimming, "
    // X" matches no entry.
    EXPECT_TRUE(TqzStrings::IsNotValid(" X", list, true, true));
    EXPECT_FALSE(TqzStrings::IsNotValid(" X", list, false, true));
    // A text equal to an entry of the list is cleared; any other text stays.
    struct Case {
        const char* content;
        bool trimBefore;
        bool ignoreCase;
        const char* result;
    };
    const Case cases[] = {
        { "x", true, true, "" },
        { "z", true, true, "z" },
        { " X", true, true, "" },
        { " X", false, true, " X" },
        { "Y", false, false, "Y" },
        { "Y", false, true, "" },
        { "", true, true, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(TqzStrings::ClearIfNotValid(c.content, list, c.trimBefore, c.ignoreCase), c.result);
        // The separator form with "x;y" and ";" must give the same result as the list form.
        EXPECT_EQ(TqzStrings::ClearIfNotValid(c.content, "x;y", ";", c.trimBefore, c.ignoreCase), c.result);
    }
}

TEST(qzStringsSearch, EmptyAndLengthTests)
{
    // The second argument trims before testing: blanks and tabs count as empty only then, and " ab
    // " has length 4 untrimmed but 2 trimmed.
    EXPECT_TRUE(TqzStrings::IsEmptyW(" \t", true));
    EXPECT_FALSE(TqzStrings::IsEmptyW(" \t", false));
    EXPECT_TRUE(TqzStrings::IsNotEmptyA(" ", false));
    EXPECT_FALSE(TqzStrings::IsNotEmptyA(" ", true));
    EXPECT_TRUE(TqzStrings::IsLengthBiggerAsW(" ab ", 3, false));
    EXPECT_FALSE(TqzStrings::IsLengthBiggerAsW(" ab ", 3, true));
    EXPECT_TRUE(TqzStrings::IsLenghtSmallerAsW(" ab ", 3, true));
}

TEST(qzStringsSearch, Substrings)
{
    struct Case {
        const char* content;
        int from;
        int to;
        bool trimBefore;
        bool trimAfter;
        const char* result;
    };
    // The result starts at max(from, 1) and takes to − from characters, cut at the end of the
    // text. So 2 to 4 gives "bc", 0 to 3 and −2 to 1 both give the first three characters, and to
    // ≤ from gives nothing. The INT_MIN and INT_MAX rows follow the same rule with no overflow.
    const Case cases[] = {
        { "abcdef", 2, 4, false, false, "bc" },
        { "abcdef", 0, 3, false, false, "abc" },
        { "abcdef", -2, 1, false, false, "abc" },
        { "abcdef", 5, 99, false, false, "ef" },
        { "abcdef", 4, 2, false, false, "" },
        { "  ab cd", 1, 4, true, false, "ab " },
        { "  ab cd", 1, 4, true, true, "ab" },
        { "abcdef", INT_MIN, INT_MAX, false, false, "abcdef" },
        { "abcdef", INT_MIN, 3, false, false, "abcdef" },
        { "abcdef", 2, INT_MAX, false, false, "bcdef" },
        { "abcdef", INT_MAX, INT_MIN, false, false, "" },
        { "abcdef", INT_MAX, INT_MAX, false, false, "" },
        { "abcdef", INT_MIN, INT_MIN, false, false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(TqzStrings::SubStringW(c.content, c.from, c.to, c.trimBefore, c.trimAfter), c.result);
        EXPECT_EQ(TqzStrings::SubStringA(c.content, c.from, c.to, c.trimBefore, c.trimAfter), c.result);
    }
    // This form takes everything from position from on. 0 and INT_MIN start at the first
    // character, and a start past the end gives nothing.
    EXPECT_EQ(TqzStrings::SubStringW("abcdef", 3, false, false), "cdef");
    EXPECT_EQ(TqzStrings::SubStringW(" abc ", 0, true, false), "abc");
    EXPECT_EQ(TqzStrings::SubStringA("abc", 9, false, false), "");
    EXPECT_EQ(TqzStrings::SubStringW("abc", INT_MIN, false, false), "abc");
    EXPECT_EQ(TqzStrings::SubStringW("abc", INT_MAX, false, false), "");
}

TEST(qzStringsSearch, BetweenMarkers)
{
    struct Case {
        const char* str;
        const char* f;
        const char* l;
        const char* result;
    };
    // The end marker is searched only after the start marker, so a "]" before the "[" is passed
    // over. The result is trimmed, an empty end marker takes the rest of the text, and a missing
    // end marker gives nothing, as does using "|" for both markers.
    const Case cases[] = {
        { "a[b]c", "[", "]", "b" },
        { "x]a[b]c", "[", "]", "b" },
        { "]]x[ b ]", "[", "]", "b" },
        { "a[ b", "[", "", "b" },
        { "a[b", "[", "]", "" },
        { "a|b|c", "|", "|", "" },
        { "a]b", "[", "]", "" },
        { "abc", "x", "", "" }, // a missing start text gives nothing
        { " abc ", "", "", "abc" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.str);
        EXPECT_EQ(TqzStrings::GetBetween(QByteArray(c.str), QByteArray(c.f), QByteArray(c.l)), c.result);
        EXPECT_EQ(TqzStrings::GetBetweenW(QString(c.str), QString(c.f), QString(c.l)), c.result);
    }

    // BeginPos and EndPos are the 1-based positions of the two markers: "<b>" starts at 11 and
    // "</b>" at 15, with "y" between them.
    TBetweenSearchResult r = TqzStrings::GetBetweenW("<a> x </a><b>y</b>", "<b>", "</b>", 1, 1);
    EXPECT_EQ(r.ResultString, "y");
    EXPECT_EQ(r.BeginPos, 11);
    EXPECT_EQ(r.EndPos, 15);
    r = TqzStrings::GetBetweenW("k= v1 ;k=v2;", "k=", ";", 1, 1);
    EXPECT_EQ(r.ResultString, "v1");
    // Searching from 3 passes the "k=" at 1, so the one at 6 and its value v2 are used. In the
    // next call "a" lies only before 3, so nothing is found and BeginPos is 0.
    r = TqzStrings::GetBetweenW("k=v1;k=v2;", "k=", ";", 3, 6);
    EXPECT_EQ(r.ResultString, "v2");
    r = TqzStrings::GetBetweenW("abc", "a", "c", 3, 2);
    EXPECT_EQ(r.ResultString, "");
    EXPECT_EQ(r.BeginPos, 0);
    r = TqzStrings::GetBetweenW("abc", "a", "", 1, 1);
    EXPECT_EQ(r.ResultString, "bc");
    r = TqzStrings::GetBetweenW("abc", "x", "", 1, 1);
    EXPECT_EQ(r.ResultString, "");
}

TEST(qzStringsSearch, CharsBeforeAndLastElement)
{
    // The given number of characters directly before the marker is returned. With ignoreCase the X
    // finds the lower x, and a missing marker gives an empty result.
    EXPECT_EQ(TqzStrings::GetCharsBeforeString("12345X", "X", 1, 3, false), "345");
    EXPECT_EQ(TqzStrings::GetCharsBeforeString("12345X", "X", 1, 9, false), "12345X");
    EXPECT_EQ(TqzStrings::GetCharsBeforeString("12345x", "X", 1, 2, true), "45");
    EXPECT_EQ(TqzStrings::GetCharsBeforeString("12345X", "Y", 1, 2, false), "");

    struct Case {
        const char* content;
        const char* sep;
        bool ignoreLast;
        const char* result;
    };
    // With ignoreLast false, a trailing separator gives an empty last element. With it set, the
    // blank after the last "::" in "a::b:: " is too short to count, so "b" is returned. A text
    // without the separator is returned trimmed, and a lone separator gives nothing.
    const Case cases[] = {
        { "a/b/cd", "/", false, "cd" },
        { "a/b/cd", "/", true, "cd" },
        { "a/b/c", "/", true, "b" }, // at most one character behind the separator: passed over
        { "a/b/c", "/", false, "c" },
        { "a/b/", "/", true, "b" },
        { "a/b/", "/", false, "" },
        { "a::b:: ", "::", true, "b" },
        { "a::b::cd", "::", true, "cd" },
        { "a::b::", "::", true, "b" },
        { " abc ", "/", true, "abc" },
        { "/", "/", true, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(TqzStrings::GetLastElement(c.content, c.sep, c.ignoreLast), c.result);
    }
}
