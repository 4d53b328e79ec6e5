/*
 * Tests the regular-expression helpers of TqzStrings: collecting all matches, checking a pattern
 * against a text, extracting IDs between markers, numbers and single groups, splitting into
 * fragments, voting on the decimal sign and finding currency codes. Each test calls the static
 * helpers with literal input and compares the filled TStringList or TAnsiStringList through
 * qztest::ToList or by index. GetAllRegExResults and GetFromRegularExpressionEx append to the list
 * they are given and leave its earlier entries alone. Two tests drive the engine into heavy
 * backtracking: in one a match must still be found, and in the other an ERegExpr naming a limit is
 * expected.
 */
#include "foundation/qzAnsiStringList.h"
#include "foundation/qzStrings.h"
#include "platform/regex/RegExpr.h"
#include "qzTestTools.h"

#include <gtest/gtest.h>

TEST(qzStringsPatterns, AllRegExResultsSkipBlankMatches)
{
    TStringList list;
    TqzStrings::GetAllRegExResults(QStringLiteral("a1 b22"), QStringLiteral("[0-9]+"), list);
    // The list is not cleared between calls, so this second search appends to the first one's
    // results. "[a-z ]" also matches the blank between a and b, and that blank match is dropped,
    // which leaves only "a" and "b".
    TqzStrings::GetAllRegExResults(QStringLiteral("a b"), QStringLiteral("[a-z ]"), list);
    EXPECT_EQ(qztest::ToList(list), QStringList({ "1", "22", "a", "b" }));

    // The byte form appends after the existing "kept" entry, hence three entries in all. The
    // capital G lies outside the lowercase class, so the first match starts at r.
    TAnsiStringList bytes;
    bytes.Add("kept");
    TqzStrings::GetAllRegExResults(QByteArray("Gr\xFC\xDF"
                                              "e 12"),
        QByteArray("[a-z\xFC\xDF]+|[0-9]+"), bytes);
    ASSERT_EQ(bytes.Count(), 3);
    EXPECT_EQ(bytes[1],
        QByteArray("r\xFC\xDF"
                   "e"));
    EXPECT_EQ(bytes[2], QByteArray("12"));

    // CheckRegularExpressionOnStr takes the pattern first and the text second, the reverse of
    // GetAllRegExResults. It is true only for a match that is not blank: every match of " *" in "a
    // b" is either empty or made of blanks, so the call is false although the pattern does match.
    EXPECT_FALSE(TqzStrings::CheckRegularExpressionOnStr(QStringLiteral("x+"), QStringLiteral("abc")));
    EXPECT_FALSE(TqzStrings::CheckRegularExpressionOnStr(QStringLiteral(" *"), QStringLiteral("a  b")));
    EXPECT_TRUE(TqzStrings::CheckRegularExpressionOnStr(QStringLiteral("b+"), QStringLiteral("abc")));
}

// Searches that the machine code gives up at its match limit are answered by the interpreter, the
// first search and the further ones alike.
TEST(qzStringsPatterns, SearchesPastTheMachineCodeMatchLimitFindTheirMatches)
{
    // The pattern matches the 21 a's only when each optional a? takes nothing and a{21} takes them
    // all, so the engine reaches that match only after a very large number of backtracking steps.
    const QString as = QString(21, u'a');
    EXPECT_NO_THROW(
        EXPECT_TRUE(TqzStrings::CheckRegularExpressionOnStr(QStringLiteral("(?:a?){21}a{21}"), as)));
    // The blank match is skipped and the search goes on.
    EXPECT_NO_THROW(
        EXPECT_TRUE(TqzStrings::CheckRegularExpressionOnStr(QStringLiteral(" |(?:a?){21}a{21}"), u' ' + as)));
    TStringList list;
    EXPECT_NO_THROW(
        TqzStrings::GetAllRegExResults(QStringLiteral("b") + as, QStringLiteral("b|(?:a?){21}a{21}"), list));
    EXPECT_EQ(qztest::ToList(list), QStringList({ "b", as }));
}

TEST(qzStringsPatterns, AllIDsBetweenMarkers)
{
    struct Case {
        const char* name;
        QString content, begin, end, ignore;
        // Lengths are measured on the found text with its begin marker and without the ignored
        // characters. "Nr. 123456" has 10 characters, so a maximum of 10 keeps it and a maximum of
        // 9 drops it.
        int minLength, maxLength;
        QStringList expected;
    };
    // The ignore entry is a comma list of characters. Without an end marker an ID ends at the
    // first character that is neither part of it nor ignored, such as the a after 5.
    const Case cases[] = {
        { "marker counts in the length", "Nr. 12-34-56", "Nr. ", "", "-", 6, 10, { "Nr. 123456" } },
        { "too long", "Nr. 12-34-56", "Nr. ", "", "-", 6, 9, {} },
        { "end marker", "ID:12/34X ID:9X", "ID:", "X", "/", 1, 20, { "ID:1234X", "ID:9X" } },
        // "]", "^" and "\" enter the character class as themselves.
        { "class characters escaped", "K 1]2^3\\4 K 5a", "K ", "", "],^,\\", 1, 20, { "K 1234", "K 5" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList list;
        TqzStrings::GetAllIDs(c.content, c.begin, c.end, c.ignore, c.minLength, c.maxLength, list);
        EXPECT_EQ(qztest::ToList(list), c.expected);
    }
}

TEST(qzStringsPatterns, AllNumbers)
{
    struct Case {
        QString content;
        // A point or comma belongs to a number only when its flag is set and a digit follows it.
        // So the comma after 50 and the point after 12 end those numbers, and "v1.2." splits into
        // 1 and 2 when points are off.
        bool withPoint, withComma;
        QStringList expected;
    };
    const Case cases[] = {
        { "Total 1.234,50, paid 12.", true, true, { "1.234,50", "12" } },
        { "v1.2.", true, false, { "1.2" } },
        { "v1.2.", false, false, { "1", "2" } },
        { "3,5 and 7", false, true, { "3,5", "7" } },
        { "none", true, true, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        TStringList list;
        TqzStrings::GetAllNumbers(c.content, c.withPoint, c.withComma, list);
        EXPECT_EQ(qztest::ToList(list), c.expected);
    }
}

TEST(qzStringsPatterns, OneGroupOfAGroupedPattern)
{
    TStringList list;
    list.Add(QStringLiteral("Nr. 1 EUR"));
    // elementNo picks a bracketed group, counted from 1: group 2 is the four digits, group 1 the
    // marker with its blank and group 3 the currency part. Each match of the text adds its group,
    // so one text gives two numbers.
    const QString pattern = QStringLiteral("(Nr\\. )([0-9]{4})( EUR)");
    TqzStrings::GetFromRegularExpressionEx(
        pattern, QStringLiteral("Nr. 4711 EUR, Nr. 0815 EUR"), 2, 0, 0, list);
    // The caller's entry stays as it was.
    EXPECT_EQ(qztest::ToList(list), QStringList({ "Nr. 1 EUR", "4711", "0815" }));

    TStringList first;
    TqzStrings::GetFromRegularExpressionEx(pattern, QStringLiteral("Nr. 4711 EUR"), 1, 0, 0, first);
    EXPECT_EQ(qztest::ToList(first), QStringList({ "Nr. " }));
    TStringList last;
    TqzStrings::GetFromRegularExpressionEx(pattern, QStringLiteral("Nr. 4711 EUR"), 3, 0, 0, last);
    EXPECT_EQ(qztest::ToList(last), QStringList({ " EUR" }));

    TAnsiStringList bytes;
    TqzStrings::GetFromRegularExpressionEx(QByteArray("(Gr\xF6\xDF"
                                                      "e )([0-9]+)"),
        QByteArray("Gr\xF6\xDF"
                   "e 42"),
        2, 0, 0, bytes);
    ASSERT_EQ(bytes.Count(), 1);
    EXPECT_EQ(bytes[0], QByteArray("42"));

    // 0, which would be the whole match, and 4, one past the last group, both throw an Exception
    // with this message.
    for (int elementNo : { 0, 4 }) {
        SCOPED_TRACE(elementNo);
        TStringList none;
        try {
            TqzStrings::GetFromRegularExpressionEx(
                pattern, QStringLiteral("Nr. 4711 EUR"), elementNo, 0, 0, none);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("elementNo not found..."));
        }
    }
}

TEST(qzStringsPatterns, EachFragment)
{
    TStringList list;
    // With true the fragments are lowercased, and the run of two blanks leaves no empty fragment
    // between "t" and "stop".
    TqzStrings::GetEachFragment(QStringLiteral("Don't  Stop"), true, QStringLiteral("'"), list);
    EXPECT_EQ(qztest::ToList(list), QStringList({ "don", "t", "stop" }));

    TStringList kept;
    // With false the case stays. Here only the blanks split the text, so the blank at each end
    // gives an empty fragment and the line break stays inside "Ab\r\nCd".
    TqzStrings::GetEachFragment(QStringLiteral(" Ab\r\nCd "), false, QStringLiteral("\r,\n,', "), kept);
    EXPECT_EQ(qztest::ToList(kept), QStringList({ "", "Ab\r\nCd", "" }));
}

TEST(qzStringsPatterns, DezimalSignByVote)
{
    struct Case {
        QString content;
        // Only the rows with O and l standing in for digits turn these flags on, each row setting
        // the flag for the letter it uses.
        bool replaceO, replacel;
        QString expected;
    };
    const Case cases[] = {
        { "12,50 and 3,99", false, false, "," },
        { "12.50 and 3.99", false, false, "." },
        { "1.234,56", false, false, "," },
        { "1,234.56", false, false, "." },
        { "no numbers", false, false, "," },
        { "12 . 5O and 3.9O", true, false, "." },
        { "l2.5l and l.99", false, true, "." },
        { "l2,5l and O,99", true, true, "," },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        // Text without numbers falls back to ",". Where one number carries both signs, the one
        // nearer the end decides, as "1.234,56" and "1,234.56" show.
        EXPECT_EQ(TqzStrings::GetDezimalSign(c.content, c.replaceO, c.replacel, false), c.expected);
    }
}

TEST(qzStringsPatterns, CurrenciesNeverAfterALetter)
{
    struct Case {
        QString content;
        QStringList expected;
    };
    // Results are ISO codes, one entry per hit. A currency text with a letter directly before it
    // is not counted, which drops the EUR inside NEUROLOGE and both hits of the last row.
    const Case cases[] = {
        { "Betrag 100 EURO und 20 US$", { "EUR", "USD" } },
        { "NEUROLOGE", {} },
        { "20 amerikanische Dollar", { "USD" } },
        { "100EUR and $5 and 3 €", { "EUR", "EUR", "USD" } },
        { "Schweizer Franken, Yen, yuan, Rubel", { "CHF", "RUB", "JPY", "CNY" } },
        { "EUROPA YENTL", { "EUR", "JPY" } }, // letters may follow
        { "20 Dollars", { "USD" } },
        { "20 Euros", { "EUR" } },
        { "AUS$ and xEUR", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        TStringList list;
        // The list is grouped by currency rather than by place in the text. "100EUR and $5 and 3
        // €" yields both EUR entries before USD, and the row of names yields CHF, RUB, JPY, CNY.
        TqzStrings::GetAllCurrencies(c.content, list);
        EXPECT_EQ(qztest::ToList(list), c.expected);
    }
}

// The fixed patterns run through a megabyte of text; a hostile pattern of the caller stops at the
// engine's limit with a clear error instead of running for ever.
TEST(qzStringsPatterns, LargeInputAndHostilePattern)
{
    QString text;
    // The 52-character sentence is repeated 20,165 times to pass 1 << 20 characters, which is
    // about 40,000 currency hits at two per copy.
    while (text.size() < (1 << 20))
        text += QStringLiteral("Nr. 12-34 costs 1.234,50 EUR or 20 US$ on 5.3.2021; ");
    TStringList numbers;
    TqzStrings::GetAllNumbers(text, true, true, numbers);
    EXPECT_GT(numbers.Count(), 50000);
    // The comma in "1.234,50" decides the vote over the whole megabyte.
    EXPECT_EQ(TqzStrings::GetDezimalSign(text, true, true, false), QStringLiteral(","));
    TStringList currencies;
    TqzStrings::GetAllCurrencies(text, currencies);
    EXPECT_GT(currencies.Count(), 30000);

    const QString hostile = QString(40, u'a') + u'!';
    TStringList none;
    try {
        // 40 a's followed by "!" make "(a+)+$" try an exponential number of ways to split the run
        // before failing, so the call must end with the engine's limit error.
        TqzStrings::GetAllRegExResults(hostile, QStringLiteral("(a+)+$"), none);
        ADD_FAILURE() << "no exception";
    } catch (const ERegExpr& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("limit"))) << e.Message().toStdString();
    }
    // A malformed pattern fails with the same exception type, raised before any search of the
    // text.
    EXPECT_THROW(TqzStrings::CheckRegularExpressionOnStr(QStringLiteral("(unclosed"), text), ERegExpr);
}
