/*
 * Tests the text editing helpers of TqzStrings: plain and case-insensitive replacement, the
 * repeating FastReplaceA, paired comma lists, edits around a marker, flags at the ends, insertion
 * and grouping marks, and conversion to a script string and a byte array. Most tests run a table
 * of cases through a loop, with SCOPED_TRACE naming the failing row. The QString and QByteArray
 * forms are checked against the same expectations where both are called.
 */
#include "foundation/qzStrings.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <limits>

TEST(qzStringsReplace, ReplaceRules)
{
    struct Case {
        const char* content;
        const char* search;
        const char* replace;
        bool ignoreCase;
        const char* result;
    };
    // Matches are taken left to right without overlap, so "aaa" with aa→b gives "ba". An empty
    // search leaves the text as it is, and an empty replacement deletes each hit, as "xyz" to "xz"
    // shows.
    const Case cases[] = {
        { "a-b-c", "-", "+", false, "a+b+c" },
        { "Abc", "a", "A", false, "Abc" },
        { "abc", "a", "A", false, "abc" }, // equal ignoring case: unchanged
        { "aXa", "x", "X", false, "aXa" },
        { "abc", "a", "A", true, "Abc" }, // the case-insensitive form has no such rule
        { "aaa", "aa", "b", false, "ba" },
        { "aa", "a", "aa", false, "aaaa" }, // the inserted text is not searched again
        { "ABab", "ab", "x", true, "xx" },
        { "aa", "a", "aa", true, "aaaa" },
        { "Stra\xC3\x9F"
          "e",
            "SS", "x", true,
            "Stra\xC3\x9F"
            "e" },
        { "", "a", "b", true, "" },
        { "abc", "", "x", true, "abc" },
        { "abc", "", "x", false, "abc" },
        { "xyz", "Y", "", true, "xz" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.content) + " / " + c.search);
        EXPECT_EQ(TqzStrings::ReplaceW(QString::fromUtf8(c.content), QString::fromUtf8(c.search),
                      QString::fromUtf8(c.replace), c.ignoreCase),
            QString::fromUtf8(c.result));
    }
    EXPECT_EQ(TqzStrings::ReplaceA("ABab", "ab", "x", true), QByteArray("xx"));
    // Case-insensitive byte replacement also matches bytes outside ASCII: here both bytes of the
    // content match the one search byte.
    EXPECT_EQ(TqzStrings::ReplaceA("\xC4\xE4", "\xE4", "ae", true), QByteArray("aeae"));
}

TEST(qzStringsReplace, FastReplaceRepeatsOnlyWhileTheTextShrinks)
{
    struct Case {
        const char* source;
        const char* from;
        const char* to;
        const char* result;
    };
    // Each pass replaces every hit, and a further pass runs only when the text got shorter. "a
    // b" goes from four blanks to two to one, and "aaaa" with aa→a goes to "aa" and then to "a".
    const Case cases[] = {
        { "a    b", "  ", " ", "a b" },
        { "aaaa", "aa", "a", "a" },
        { "ab", "a", "ab", "abb" }, // FromStr inside ToStr: one pass
        { "aab", "ab", "bbaa", "abbaa" }, // grows: one pass, and the call ends
        { "abab", "ab", "ba", "baba" }, // same length: one pass
        { "xAb", "ab", "AB", "xAb" },
        { "", "a", "b", "" },
        { "abc", "", "b", "abc" },
        { "abc", "b", "b", "abc" },
        { "xab", "ab", "AB", "xab" }, // equal ignoring case: unchanged
        { "xab", "aB", "Ab", "xab" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(TqzStrings::FastReplaceA(c.source, c.from, c.to), QByteArray(c.result));
        // ReplaceA without ignoreCase gives the same result as FastReplaceA for each row,
        // including the repeated passes.
        EXPECT_EQ(TqzStrings::ReplaceA(c.source, c.from, c.to, false), QByteArray(c.result));
    }
    // Replacement that grows the text works on large input in one pass.
    const QByteArray big(100000, 'a');
    // Growing replacement stops after one pass, so the 100000 a's double to exactly 200000 bytes.
    EXPECT_EQ(TqzStrings::FastReplaceA(big, "a", "bb").size(), 200000);
}

TEST(qzStringsReplace, ReplaceEachElementPairsTheCommaLists)
{
    EXPECT_EQ(TqzStrings::ReplaceEachElementW("Jan 5", "jan,feb", "01.,02.", true), "01. 5");
    // The lists pair their entries by position. A quoted entry keeps its trailing blank and an
    // empty replacement deletes, so "a" goes away and "b " becomes x, giving " xc".
    EXPECT_EQ(TqzStrings::ReplaceEachElementW("a b c", "a,\"b \"", ",x", false), " xc");
    EXPECT_EQ(TqzStrings::ReplaceEachElement("Mar 1", "jan,mar", "1,3", true), QByteArray("3 1"));
    for (const bool wide : { true, false }) {
        try {
            if (wide)
                TqzStrings::ReplaceEachElementW("x", "a,b", "1,2,3", false);
            else
                TqzStrings::ReplaceEachElement("x", "a,b", "1,2,3", false);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            // Both forms report the two entry counts, search list first, in the message.
            EXPECT_EQ(e.Message(), "the two given listStrings has diverent counts... (2/3)");
        }
    }
    // One replacer is made per entry of the list and the replacers are joined by commas, so three
    // entries with an empty replacer give two commas.
    EXPECT_EQ(TqzStrings::GetReplacerStringForReplaceEachElement("a,b,c", ""), ",,");
    EXPECT_EQ(TqzStrings::GetReplacerStringForReplaceEachElement("a,b", "#"), "#,#");
}

TEST(qzStringsReplace, EditingAroundMarkers)
{
    // The value is changed only where the marker is directly followed by the old value, at every
    // such place. A missing marker or a different value leaves the text alone.
    EXPECT_EQ(TqzStrings::ReplaceAfterElement("k=1;k=2", "k=", "1", "9"), "k=9;k=2");
    EXPECT_EQ(TqzStrings::ReplaceAfterElement("k=1;k=1", "k=", "1", "9"), "k=9;k=9");
    EXPECT_EQ(TqzStrings::ReplaceAfterElement("abc", "x", "a", "b"), "abc");
    EXPECT_EQ(TqzStrings::ReplaceAfterElement("k=2", "k=", "1", "9"), "k=2");

    // countChars characters before the marker give way to the replacement. The X is at index 5 and
    // the kept head has 5 − countChars characters, so 2 keeps "123" and 9 keeps nothing.
    EXPECT_EQ(TqzStrings::ReplaceCharsBeforeString("12345X", "X", "-", 1, 2, false), "123-X");
    EXPECT_EQ(TqzStrings::ReplaceCharsBeforeString("12345X", "X", "-", 1, 9, false), "-X");
    EXPECT_EQ(TqzStrings::ReplaceCharsBeforeString("12345X", "Y", "-", 1, 2, false), "12345X");
    struct Case {
        int countChars;
        const char* result;
    };
    // Negative counts follow the same formula (the kept part is longer than the text); extreme
    // counts must not overflow.
    const Case counts[] = {
        { 0, "12345-X" },
        { -1, "12345X-X" },
        { -2, "12345X-X" },
        { std::numeric_limits<int>::min(), "12345X-X" },
        { std::numeric_limits<int>::max(), "-X" },
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.countChars);
        EXPECT_EQ(TqzStrings::ReplaceCharsBeforeString("12345X", "X", "-", 1, c.countChars, false), c.result);
    }
    // With ignoreCase the upper X finds the lower x, and the one character before it is removed.
    EXPECT_EQ(TqzStrings::RemoveCharsBeforeString("12345x", "X", 1, 1, true), "1234x");

    EXPECT_EQ(TqzStrings::RemoveBlankBetween("a , b", "a", ","), "a, b");
    // %ALL% on either side stands for any text, so the blank before each colon goes.
    EXPECT_EQ(TqzStrings::RemoveBlankBetween("a , b", "a", "%ALL%"), "a, b");
    EXPECT_EQ(TqzStrings::RemoveBlankBetween("x :y :z", "%ALL%", ":"), "x:y:z");

    EXPECT_EQ(TqzStrings::RemoveMoreThenOneBlanks("a     b  c"), "a b c");
    EXPECT_EQ(TqzStrings::RemoveMoreThenOn("a//b///c", "/"), "a/b/c");
    EXPECT_EQ(TqzStrings::RemoveMoreThenOn("a//b", ""), "a//b");
    // With 3 as the third argument the doubled slash at the start is left alone and only the later
    // one collapses.
    EXPECT_EQ(TqzStrings::RemoveMoreThenOn("//a//b", "/", 3), "//a/b");
}

TEST(qzStringsReplace, FlagsAtTheEnds)
{
    struct Case {
        const char* content;
        TSEARCH_TYPE where;
        const char* added;
        const char* deleted;
    };
    // EACH_POS handles both ends, FIRST_POS the start and LAST_POS the end. A single "/" counts as
    // both start and end, so it gets no second flag, and deletion takes one flag from each end,
    // which empties both "//" and "/".
    const Case cases[] = {
        { "path", EACH_POS, "/path/", "path" }, { "/path/", EACH_POS, "/path/", "path" },
        { "//", EACH_POS, "//", "" }, { "/", EACH_POS, "/", "" }, { "path", FIRST_POS, "/path", "path" },
        { "/p/", LAST_POS, "/p/", "/p" }, { "", EACH_POS, "/", "" },
        { "  /p", FIRST_POS, "  /p", "  p" }, // the flag behind blanks goes, the blanks stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(TqzStrings::AddWhenNotBeginOrEnd(c.content, "/", c.where), c.added);
        EXPECT_EQ(TqzStrings::DeleteFlagWhenBeginOrEnd(c.content, "/", c.where), c.deleted);
        EXPECT_EQ(TqzStrings::DeleteFlagWhenBeginOrEndA(c.content, "/", c.where), QByteArray(c.deleted));
    }
    // An empty flag adds nothing, even at EACH_POS.
    EXPECT_EQ(TqzStrings::AddWhenNotBeginOrEnd("x", "", EACH_POS), "x");
}

TEST(qzStringsReplace, InsertingAndFilling)
{
    // With true and REPLACE_FIRST, "r" and "a" go in front of the content; with false and
    // REPLACE_LAST, "a" follows the content and "r" is not used.
    EXPECT_EQ(TqzStrings::AppendW("c", "a", "r", true, REPLACE_FIRST), "rac");
    EXPECT_EQ(TqzStrings::AppendW("c", "a", "r", false, REPLACE_LAST), "ca");
    // The text is inserted after the given number of characters; 0 puts it in front, and a count
    // past the end appends it.
    EXPECT_EQ(TqzStrings::Add("abcd", "-", 2), "ab-cd");
    EXPECT_EQ(TqzStrings::Add("abcd", "-", 0), "-abcd");
    EXPECT_EQ(TqzStrings::Add("ab", "-", 9), "ab-");

    struct Case {
        const char* content;
        int letters;
        int times;
        bool fromBehind;
        const char* result;
    };
    // A mark goes after each group of letters characters, counted from the back when fromBehind is
    // set, up to times marks. "123456" from behind gets a mark before each of its two groups and
    // from the front one after each, while times 2 stops "12345678" after two marks.
    const Case cases[] = {
        { "1234567", 3, 9, true, "1.234.567" },
        { "123456", 3, 9, true, ".123.456" },
        { "123456", 3, 9, false, "123.456." },
        { "12345678", 2, 2, false, "12.34.5678" },
        { "12345", 0, 9, false, "12345" },
        { "", 2, 2, false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(TqzStrings::FillEachPosition(c.content, ".", c.letters, c.times, c.fromBehind), c.result);
    }
}

TEST(qzStringsReplace, ScriptStringAndBytes)
{
    EXPECT_EQ(TqzStrings::StringToJScriptString(QString::fromUtf8("a\n\"\xC3\xA9/\\\t\x01\x7F")),
        QString::fromUtf8("a\\n\\\"\\u00E9\\/\\\\\\t\\u0001\x7F"));
    EXPECT_EQ(TqzStrings::StringToJScriptString(QString(QChar(0x20AC)) + QChar(11) + QChar(8)),
        "\\u20AC\\u000B\\b");
    // The length constructor keeps the zero byte inside the data. array[2] compares equal to 255,
    // so the elements hold unsigned values, and converting back restores the same three bytes.
    const QByteArray bytes("a\0\xFF", 3);
    const TbyteArray array = TqzStrings::StringToByteArray(bytes);
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(array[2], 0xFF);
    EXPECT_EQ(TqzStrings::ByteArrayToString(array), bytes);
}
