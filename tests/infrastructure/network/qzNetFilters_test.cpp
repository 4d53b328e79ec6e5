/*
 * Checks the text filters of TqzNet: XML string preparation, CSS and JavaScript compression, and
 * XSS detection and quoting. Most tests are case tables traced with SCOPED_TRACE. The last test
 * feeds a long repeated hostile pattern to show each filter ends and keeps its output size within
 * bounds.
 */
#include "infrastructure/network/qzNet.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(qzNetFilters, XmlStringsLoseControlCharactersAndGetEntities)
{
    QString text = QStringLiteral("a<b&c\t\"'>\r\n\x01");
    ASSERT_TRUE(TqzNet::PrepareXMLString(text, false));
    // Tab and the control character become spaces, CR and LF survive, and the five XML specials
    // become entities.
    EXPECT_EQ(text, QStringLiteral("a&lt;b&amp;c &quot;&apos;&gt;\r\n "));
    QString cdata = QStringLiteral("a<b\tc");
    ASSERT_TRUE(TqzNet::PrepareXMLString(cdata, true));
    // With the second argument true, no entities are written, but the tab is still replaced.
    EXPECT_EQ(cdata, QStringLiteral("a<b c"));
}

TEST(qzNetFilters, StyleSheetsShrinkToOneLineWithoutComments)
{
    struct Case {
        const char* name;
        QString css;
        QString expected;
    };
    // Line breaks become spaces and non-empty output gets a trailing space; removal repeats, so a
    // comment formed by an earlier removal also goes, while unclosed or reversed markers stay.
    const std::vector<Case> cases = {
        { "comment and lines", "a { color: red; } /* x */\r\nb {}", "a { color: red; }  b {} " },
        { "comment over lines", "a/* x\n y */b", "ab " },
        { "empty", "", "" },
        { "closing before opening", "a */ b /* c", "a */ b /* c " },
        { "unclosed comment", "a /* b", "a /* b " },
        { "start formed by a removal", "a//*x*/*b*/c", "ac " },
        { "star slash inside start", "a/*/b*/c", "ac " },
        { "two comments", "/**/a/***/b", "ab " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzNet::CompressCSS(c.css), c.expected);
    }
}

TEST(qzNetFilters, ScriptsLoseCommentsButKeepQuotedText)
{
    struct Case {
        const char* name;
        QString js;
        QString expected;
    };
    // Lines are trimmed and joined with one space, slashes inside quotes are kept, a block comment
    // inside a line becomes one space, and an unclosed block drops the rest.
    const std::vector<Case> cases = {
        { "line comment after code", "var a = 1; // one\nvar b = 2;", "var a = 1; var b = 2;" },
        { "slashes in a string", "u = \"http://x\"; // c", "u = \"http://x\";" },
        { "slashes in single quotes", "u = 'a//b';", "u = 'a//b';" },
        { "block comment over lines", "a(); /* one\ntwo */ b();", "a(); b();" },
        { "block comment in a line", "  x = 1 /* y */ + 2;  ", "x = 1   + 2;" },
        { "unclosed block", "a; /* b", "a;" },
        { "empty", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzNet::CompressJavaScript(c.js), c.expected);
    }
}

TEST(qzNetFilters, AttacksAreFoundInNormalisedText)
{
    struct Case {
        const char* name;
        QString text;
        bool full;
        QString flags;
        bool attack;
    };
    // Decimal, hex and zero-padded entities are decoded and blanks removed before matching; the
    // own list takes quoted or comma and space separated words, matches them as substrings ("b" in
    // "abc") and skips empty words.
    const std::vector<Case> cases = {
        { "entity script, short list", "&#60;script&#62;", false, "", true },
        { "entity script, full list", "&#60;script&#62;", true, "", true },
        { "hex entity", "&#x3c;SCRIPT&#x3e;", false, "", true },
        { "padded entity", "&#0000060;script", false, "", true },
        { "blanks removed", "java script:alert(1)", false, "", true },
        { "letters as entities", "&#106;avascript", false, "", true },
        { "image only in the full list", "<img src=x>", false, "", false },
        { "image in the full list", "<img src=x>", true, "", true },
        { "cookie", "document.cookie", false, "", true },
        { "own list", "hello world", false, "\"hello\", x", true },
        { "own unquoted list", "abc", false, "zz b", true },
        { "own list with empty words", "plain", false, "\"\",,", false },
        { "plain text", "Hello, 1000 Euro", true, "", false },
        { "blank text", "   ", true, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.attack) {
            try {
                TqzNet::XSSProtection(c.text, false, false, "", c.full, c.flags);
                ADD_FAILURE() << "no attack found";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "found possible XSS attack!");
            }
        } else {
            EXPECT_EQ(TqzNet::XSSProtection(c.text, false, false, "", c.full, c.flags), c.text);
        }
    }
}

TEST(qzNetFilters, QuotingWritesEntitiesOnce)
{
    // The second XSSQuote argument lists characters to leave alone, and entities already written
    // are not escaped again.
    EXPECT_EQ(TqzNet::XSSProtection("5 < 6", true, false, "", true, ""), "5 &lt; 6");
    EXPECT_THROW(TqzNet::XSSProtection("5 < 6", true, true, "", true, ""), Exception);
    EXPECT_EQ(TqzNet::XSSProtection("1000", true, true, "", true, ""), "1000");
    EXPECT_EQ(TqzNet::XSSQuote("a;#&\"'()/<>", ""), "a&#59;&#35;&amp;&quot;&#39;&#40;&#41;&#47;&lt;&gt;");
    EXPECT_EQ(TqzNet::XSSQuote("a;(b)/c", " ;/ "), "a;&#40;b&#41;/c");
    EXPECT_EQ(TqzNet::XSSQuote("<XSS_AND>", ""), "&lt;XSS_AND&gt;");
}

// Texts that never end under repeated removal or that grow under replacement.
TEST(qzNetFilters, HostileInputEnds)
{
    // 2000 copies of a fragment mixing unbalanced comment marks, quotes, partial entities and line
    // breaks.
    QString hostile;
    for (int i = 0; i < 2000; ++i)
        hostile += QStringLiteral("*/ /* /*/ \" ' // &#&#x3c;#0000000 %0 \r\n\r");
    const QString css = TqzNet::CompressCSS(hostile);
    // One extra character allows for the trailing space CompressCSS appends.
    EXPECT_LE(css.size(), hostile.size() + 1);
    EXPECT_LE(TqzNet::CompressJavaScript(hostile).size(), hostile.size());
    QString xml = hostile;
    EXPECT_TRUE(TqzNet::PrepareXMLString(xml, false));
    EXPECT_GE(TqzNet::XSSProtection(hostile, true, false, "", true, "").size(), hostile.size());
    EXPECT_THROW(TqzNet::XSSProtection(hostile + "&#60;script", false, false, "", false, ""), Exception);
    EXPECT_NO_THROW(TqzNet::XSSProtection(hostile, true, false, "", true, "\"never-found\""));
}

} // namespace
