/*
 * Checks the matching helpers of TqzStrings. CheckStringTemplate,
 * CheckSearchStringWithStringTemplates, PosIgnoreTemplateW and RuleReplace use templates in which
 * %SEARCH_STRING% marks where the search text sits, and they judge or change an occurrence by the
 * text framing it. EqualsExW compares against a mask, with wildcard signs given either as strings
 * or as Boolean switches. EqualsRegExW, EqualsWithDistanceW and FindSpacedWritingWords cover
 * regular expressions, edit distance and words written with spaced-out letters. Each test is table
 * driven, with SCOPED_TRACE naming the failing case.
 */
#include "foundation/qzStrings.h"

#include "platform/regex/RegExpr.h"

#include <gtest/gtest.h>

namespace {

// Builds a TStringList from UTF-8 literals, in the given order.
TStringList List(std::initializer_list<const char*> items)
{
    TStringList list;
    for (const char* s : items)
        list.Add(QString::fromUtf8(s));
    return list;
}

} // namespace

TEST(qzStringsMatch, CheckStringTemplate)
{
    struct Case {
        const char* content;
        const char* pre;
        const char* search;
        const char* post;
        TSEARCH_TYPE type;
        bool expected;
    };
    // True when each occurrence selected by type sits between pre and post; FIRST_POS and LAST_POS
    // judge only that one occurrence.
    const Case cases[] = {
        { "Nr. 12 and 12", "Nr. ", "12", "", FIRST_POS, true },
        { "Nr. 12 and 12", "Nr. ", "12", "", EACH_POS, false },
        { "Nr. 12 and 12", "Nr. ", "12", "", LAST_POS, false },
        { "12 and Nr. 12", "Nr. ", "12", "", FIRST_POS, false },
        { "12 and Nr. 12", "Nr. ", "12", "", LAST_POS, true },
        { "Nr. 12-A, Nr. 12-A", "Nr. ", "12", "-A", EACH_POS, true },
        { "no number", "Nr. ", "12", "", EACH_POS, true }, // nothing to frame
        { "2-Nr", "Nr", "2", "", FIRST_POS, false }, // a frame before the start never counts
        { "aaa", "a", "aa", "", LAST_POS, true }, // occurrences overlap: the last one is at 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << " type " << c.type);
        EXPECT_EQ(TqzStrings::CheckStringTemplate(QString::fromUtf8(c.content), QString::fromUtf8(c.pre),
                      QString::fromUtf8(c.search), QString::fromUtf8(c.post), c.type),
            c.expected);
    }
}

TEST(qzStringsMatch, CheckSearchStringWithStringTemplates)
{
    const TStringList dash = List({ "a-%SEARCH_STRING%" });
    const TStringList two = List({ "x%SEARCH_STRING%", "%SEARCH_STRING%-Nr" });
    const TStringList none;
    struct Case {
        const char* content;
        const char* search;
        const TStrings* templates;
        int expected;
    };
    // The result is the 1-based ordinal of the first occurrence that no template frames, or 0 when
    // every occurrence is framed or there is none. In "x1 1-Nr 1" the third 1 is the first
    // unframed one, giving 3. Without templates the first occurrence counts.
    const Case cases[] = {
        { "a-1 b 1", "1", &dash, 2 }, { "a-1 a-1", "1", &dash, 0 }, { "1 a-1", "1", &dash, 1 },
        { "x1 1-Nr 1", "1", &two, 3 }, { "x1 1-Nr", "1", &two, 0 }, { "abc", "1", &dash, 0 },
        { "a1", "1", &none, 1 }, { "a1", "1", nullptr, 1 },
        { "-1", "1", &dash, 1 }, // the frame would begin before the first character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(TqzStrings::CheckSearchStringWithStringTemplates(
                      QString::fromUtf8(c.content), QString::fromUtf8(c.search), c.templates),
            c.expected);
    }
}

TEST(qzStringsMatch, PosIgnoreTemplateW)
{
    const QList<QByteArray> xDash { "x-%SEARCH_STRING%" };
    const QList<QByteArray> suffix { "%SEARCH_STRING% EUR", "Nr. %SEARCH_STRING%" };
    struct Case {
        const char* content;
        const char* search;
        int from;
        int to;
        const QList<QByteArray>* templates;
        bool ignoreCase;
        int expected;
    };
    // The result is the 1-based character position of the first occurrence within from..to that no
    // template frames. In "5 EUR Nr. 5 and 5" the first two 5s are framed, and the third sits at
    // 17.
    const Case cases[] = {
        { "x-5 5", "5", 1, 100, &xDash, false, 5 },
        { "x-5 x-5", "5", 1, 100, &xDash, false, 0 },
        { "X-5 5", "5", 1, 100, &xDash, false, 2 + 1 }, // case counts without IgnoreCase
        { "X-5 5", "5", 1, 100, &xDash, true, 5 },
        { "5 EUR Nr. 5 and 5", "5", 1, 100, &suffix, false, 17 },
        { "x-5 5", "5", 1, 4, &xDash, false, 0 }, // the second 5 lies beyond the range
        { "5 5", "5", 2, 100, &xDash, false, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << " " << c.from << ".." << c.to);
        const int p = TqzStrings::PosIgnoreTemplateW(QString::fromUtf8(c.content),
            QString::fromUtf8(c.search), c.from, c.to, *c.templates, c.ignoreCase);
        EXPECT_EQ(p, c.expected);
        // ContainsBetweenIgnoreTemplates is true exactly when that position is nonzero.
        EXPECT_EQ(TqzStrings::ContainsBetweenIgnoreTemplates(QString::fromUtf8(c.content),
                      QString::fromUtf8(c.search), c.from, c.to, *c.templates, c.ignoreCase),
            c.expected != 0);
    }
}

TEST(qzStringsMatch, RuleReplace)
{
    struct Case {
        const char* name;
        const char* content;
        QList<QByteArray> rules;
        int pos1;
        const char* expected;
    };
    // The search text is replaced only where a rule's surrounding text matches. With pos1 0 the
    // first rule is tried only at the start of the text, while the second-rule case shows later
    // rules still matching anywhere.
    const Case cases[] = {
        { "rule in the middle", "a Str. b Str.x", { " %SEARCH_STRING% " }, -1, "a Strasse b Str.x" },
        { "every occurrence of the rule", "x Str. y Str. z", { " %SEARCH_STRING% " }, -1,
            "x Strasse y Strasse z" },
        { "start-only rule at the start", "Str. a Str.", { "%SEARCH_STRING% " }, 0, "Strasse a Str." },
        { "start-only rule elsewhere", "a Str. b", { "%SEARCH_STRING% " }, 0, "a Str. b" },
        { "second rule after the first", "Str. a (Str.)", { "%SEARCH_STRING% ", "(%SEARCH_STRING%)" }, 0,
            "Strasse a (Strasse)" },
        { "no rule matches", "Str.", { "x%SEARCH_STRING%" }, -1, "Str." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzStrings::RuleReplace(QString::fromUtf8(c.content), QStringLiteral("Str."),
                      QStringLiteral("Strasse"), c.rules, c.pos1),
            QString::fromUtf8(c.expected));
    }
}

TEST(qzStringsMatch, EqualsExWMasks)
{
    struct Case {
        const char* text;
        const char* mask;
        bool trim;
        bool ignoreCase;
        const char* more;
        const char* one;
        bool expected;
    };
    // more is the run sign and one is the single-character sign; either may be empty or several
    // characters long. trim strips the outer blanks of the text, and under ignoreCase a single
    // sign also matches ß against a capital mask.
    const Case cases[] = {
        { "Report.TXT", "*.txt", false, true, "*", "?", true },
        { "Report.TXT", "*.txt", false, false, "*", "?", false },
        { "abc", "a?c", false, false, "", "?", true },
        { "ac", "a?c", false, false, "", "?", false },
        { "a.txt.txt", "*.txt", false, false, "*", "?", true },
        { "abab", "a*b", false, false, "*", "?", true },
        { "ab", "a**b", false, false, "*", "?", true },
        { "axyb", "a**b", false, false, "*", "?", true },
        { "anything", "*", false, false, "*", "?", true },
        { "", "*", false, false, "*", "?", true },
        { "abc", "ab*", false, false, "*", "?", true },
        { "ab", "ab*", false, false, "*", "?", true },
        { "xab", "ab*", false, false, "*", "?", false },
        { "abcd", "a*?d", false, false, "*", "?", true },
        { "ad", "a*?d", false, false, "*", "?", false },
        { "a.txt", "*.t?t", false, false, "*", "?", true },
        { "abc", "abc", false, false, "", "", true },
        { "abc", "ABC", false, true, "", "", true },
        { " abc ", "abc", true, false, "", "", true },
        { " abc ", "abc", false, false, "", "", false },
        { "a*c", "a*c", false, false, "", "", true }, // no signs: plain comparison
        { "abc", "a%c", false, false, "%", "%", true }, // equal signs: only the run sign counts
        { "abc", "a%%c", false, false, "%%", "%", true }, // multi-character signs
        { "a%c", "a%c", false, false, "%%", "%", true },
        { "straße", "STRA?E", false, true, "*", "?", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " ~ " << c.mask << " ic " << c.ignoreCase);
        EXPECT_EQ(TqzStrings::EqualsExW(QString::fromUtf8(c.text), QString::fromUtf8(c.mask), c.trim,
                      c.ignoreCase, QString::fromUtf8(c.more), QString::fromUtf8(c.one)),
            c.expected);
    }
    // Long texts and masks with many runs do not backtrack exponentially.
    EXPECT_FALSE(TqzStrings::EqualsExW(
        QString(20000, u'a'), QString(30, u'*') + QStringLiteral("a*a*a*a*b"), false, false, "*", "?"));
}

TEST(qzStringsMatch, EqualsExWWithStarAndUnderline)
{
    // This overload switches the wildcards by flags: the first enables * and the second enables _
    // as a single character. percent is set to 100 on a match and to 0 otherwise.
    int percent = -1;
    EXPECT_TRUE(TqzStrings::EqualsExW(
        QStringLiteral("file_1.txt"), QStringLiteral("file__.*"), false, false, true, true, percent));
    EXPECT_EQ(percent, 100);
    EXPECT_FALSE(TqzStrings::EqualsExW(
        QStringLiteral("file_1.txt"), QStringLiteral("file__.*"), false, false, false, true, percent));
    EXPECT_EQ(percent, 0);
    EXPECT_TRUE(
        TqzStrings::EqualsExW(QStringLiteral("a_b"), QStringLiteral("a_b"), false, false, true, false));
    EXPECT_FALSE(
        TqzStrings::EqualsExW(QStringLiteral("axb"), QStringLiteral("a_b"), false, false, true, false));
    // Two character literals select the sign form, not the Boolean one.
    EXPECT_FALSE(TqzStrings::EqualsExW(QStringLiteral("ab"), QStringLiteral("a?"), false, false, "", ""));
    EXPECT_TRUE(TqzStrings::EqualsExW(QStringLiteral("ab"), QStringLiteral("a?"), false, false, "*", "?"));
}

TEST(qzStringsMatch, EqualsRegExW)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool expected;
    };
    // The pattern is searched anywhere rather than anchored, and percent is 100 on a match and 0
    // otherwise.
    const Case cases[] = {
        { "abc", "b", true },
        { "abc", "x", false },
        { "abc", "^b", false },
        { "abx", "x*", false }, // first match empty
        { "2026-12-13", "[0-9]{4}-[0-9]{2}", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        int percent = -1;
        EXPECT_EQ(TqzStrings::EqualsRegExW(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern), percent),
            c.expected);
        EXPECT_EQ(percent, c.expected ? 100 : 0);
    }
    int percent = 0;
    // A malformed pattern throws ERegExpr rather than returning false.
    EXPECT_THROW(TqzStrings::EqualsRegExW(QStringLiteral("abc"), QStringLiteral("a("), percent), ERegExpr);
    // Past the match limit of the machine code the interpreter gives the answer.
    EXPECT_TRUE(TqzStrings::EqualsRegExW(QString(21, u'a'), QStringLiteral("(?:a?){21}a{21}"), percent));
    EXPECT_EQ(percent, 100);
}

TEST(qzStringsMatch, EqualsWithDistanceW)
{
    struct Case {
        const char* a;
        const char* b;
        bool trim;
        bool ignoreCase;
        double max;
        double percent;
        bool expected;
    };
    // These percents equal 100 minus the edits times 100 over the longer length, and the call is
    // true when that reaches max. Meier against Maier is one edit in five, giving 80; the
    // untrimmed case is two edits in seven.
    const Case cases[] = {
        { "Meier", "Maier", true, true, 80, 80, true },
        { "Meier", "Maier", true, true, 80.5, 80, false },
        { " meier ", "MEIER", true, true, 100, 100, true },
        { " meier ", "MEIER", false, true, 80, 100 - 200.0 / 7, false }, // the blanks count without trimming
        { "a", "b", false, false, 100, 100, true }, // the last characters are left out
        { "abc", "xbc", false, false, 100, 100.0 / 3 * 2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        double percent = -1;
        EXPECT_EQ(TqzStrings::EqualsWithDistanceW(
                      QString::fromUtf8(c.a), QString::fromUtf8(c.b), c.trim, c.ignoreCase, c.max, percent),
            c.expected);
        EXPECT_DOUBLE_EQ(percent, c.percent);
    }
}

TEST(qzStringsMatch, FindSpacedWritingWords)
{
    const TStringList test = List({ "test" });
    const TStringList withEmpty = List({ "", "haus" });
    const TStringList empty;
    struct Case {
        const char* content;
        const TStrings* words;
        QStringList expected;
    };
    // Runs of single letters separated by blanks are joined into words. Without a word list every
    // run long enough is reported as written. With a list, a run close to a listed word is
    // reported as that word, so "t e x t" gives test.
    const Case cases[] = {
        { "this is t e s t case", nullptr, { "test" } },
        { "this is t e s t case", &empty, { "test" } },
        { "this is t e s t case", &test, { "test" } },
        { "this is t e x t case", &test, { "test" } }, // one substitution in four letters is close enough
        { "this is w o r d s case", &test, {} },
        { "this is w o r d case", &test, { "test" } }, // "wor" is three edits from "tes": 25, the limit
        { "x y", nullptr, {} },
        { "a t e s t", nullptr, { "atest" } },
        { "  b  i  g   and s m a l l ", nullptr, { "big", "small" } },
        { "h a u s", &withEmpty, { "haus" } }, // an empty word matches nothing
        { "w o r d s", &withEmpty, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        TStringList found;
        // The pre-filled entry checks that words are appended after what the list already holds
        // and that the same list pointer is returned.
        found.Add(QStringLiteral("kept"));
        EXPECT_EQ(TqzStrings::FindSpacedWritingWords(QString::fromUtf8(c.content), c.words, &found), &found);
        QStringList got;
        for (int i = 1; i < found.Count(); ++i)
            got << found.Get(i);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(found.Get(0), QStringLiteral("kept"));
    }
}
