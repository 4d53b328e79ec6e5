#include "platform/regex/RegExpr.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace {

QStringList AllMatches(TRegExpr& re, const QString& subject)
{
    QStringList out;
    if (re.Exec(subject)) {
        do
            out << re.Match(0);
        while (re.ExecNext());
    }
    return out;
}

// The matches, or the message of the error that ended the search.
QStringList MatchesOrError(TRegExpr& re, const QString& subject)
{
    try {
        return AllMatches(re, subject);
    } catch (const ERegExpr& e) {
        return { e.Message() };
    }
}

} // namespace

TEST(RegExpr, FindsEveryMatchFromLeftToRight)
{
    struct Case {
        const char* name;
        QString expr;
        QString subject;
        QStringList expected;
    };
    const Case cases[] = {
        { "digits", "[0-9]+", "a1 b22 c333", { "1", "22", "333" } },
        { "class with blank", "[a-z ]", "a b", { "a", " ", "b" } },
        { "none", "x+", "abc", {} },
        // Empty matches advance one character at a time and a non-empty one at the same place wins.
        { "empty matches", "a*", "baaa", { "", "aaa", "" } },
        { "case sensitive by default", "abc", "ABC abc", { "abc" } },
        { "non-ASCII subject", "m.rz", "März, märz", { "märz" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRegExpr re(c.expr);
        EXPECT_EQ(AllMatches(re, c.subject), c.expected);
    }
}

TEST(RegExpr, GroupsGiveTextPositionAndLength)
{
    TRegExpr re(QStringLiteral("(Nr\\. )([0-9]{4})( EUR)?(x)?"));
    ASSERT_TRUE(re.Exec(QStringLiteral("Sum: Nr. 4711 EUR")));
    EXPECT_EQ(re.SubExprMatchCount(), 3);
    EXPECT_EQ(re.Match(0), QStringLiteral("Nr. 4711 EUR"));
    EXPECT_EQ(re.MatchPos(0), 6);
    EXPECT_EQ(re.MatchLen(0), 12);
    EXPECT_EQ(re.Match(2), QStringLiteral("4711"));
    EXPECT_EQ(re.MatchPos(2), 10);
    EXPECT_EQ(re.MatchLen(2), 4);
    // A group that took no part and one beyond the expression.
    EXPECT_EQ(re.Match(4), QString());
    EXPECT_EQ(re.MatchPos(4), -1);
    EXPECT_EQ(re.MatchLen(9), -1);

    EXPECT_FALSE(re.Exec(QStringLiteral("none")));
    EXPECT_EQ(re.SubExprMatchCount(), -1);
    EXPECT_EQ(re.MatchPos(0), -1);
}

TEST(RegExpr, ModifiersChangeTheMatch)
{
    TRegExpr re(QStringLiteral("märz"));
    EXPECT_FALSE(re.Exec(QStringLiteral("MÄRZ")));
    re.SetModifierI(true);
    EXPECT_TRUE(re.Exec(QStringLiteral("MÄRZ")));

    TRegExpr dot(QStringLiteral("a.b"));
    EXPECT_TRUE(dot.Exec(QStringLiteral("a\nb"))); // "." matches line breaks by default
    dot.SetModifierS(false);
    EXPECT_FALSE(dot.Exec(QStringLiteral("a\nb")));

    TRegExpr lazy(QStringLiteral("<.+>"));
    lazy.SetModifierG(false);
    ASSERT_TRUE(lazy.Exec(QStringLiteral("<a><b>")));
    EXPECT_EQ(lazy.Match(0), QStringLiteral("<a>"));

    TRegExpr line(QStringLiteral("^b$"));
    EXPECT_FALSE(line.Exec(QStringLiteral("a\nb\nc")));
    line.SetModifierM(true);
    EXPECT_TRUE(line.Exec(QStringLiteral("a\nb\nc")));
}

TEST(RegExpr, ExecPosStartsAtAOneBasedPosition)
{
    TRegExpr re(QStringLiteral("ab"));
    re.SetInputString(QStringLiteral("abxab"));
    ASSERT_TRUE(re.ExecPos(2));
    EXPECT_EQ(re.MatchPos(0), 4);
    EXPECT_FALSE(re.ExecPos(5));
    EXPECT_FALSE(re.ExecPos(99));
}

TEST(RegExpr, ErrorsRaise)
{
    TRegExpr bad(QStringLiteral("a(b"));
    try {
        bad.Exec(QStringLiteral("ab"));
        FAIL() << "no exception";
    } catch (const ERegExpr& e) {
        EXPECT_GT(e.CompilerErrorPos, 0);
        EXPECT_FALSE(e.Message().isEmpty());
    }
    TRegExpr empty;
    EXPECT_THROW(empty.Exec(QStringLiteral("x")), ERegExpr);
    TRegExpr noMatchYet(QStringLiteral("x"));
    EXPECT_THROW(noMatchYet.ExecNext(), ERegExpr);
}

TEST(RegExpr, CatastrophicBacktrackingEndsAtTheLimit)
{
    // Exponential without a limit: every split of the a's is tried before the final failure.
    TRegExpr re(QStringLiteral("^(a+)+$"));
    const QString subject = QString(40, u'a') + u'b';
    EXPECT_THROW(re.Exec(subject), ERegExpr);

    TRegExpr nested(QStringLiteral("(x+x+)+y"));
    nested.SetMatchLimit(10'000);
    EXPECT_THROW(nested.Exec(QString(5000, u'x') + QStringLiteral("zy")), ERegExpr);
    // The object stays usable after a limit hit.
    EXPECT_TRUE(nested.Exec(QStringLiteral("xxy")));
}

TEST(RegExpr, DeepRecursionIsStoppedByTheDepthLimit)
{
    TRegExpr re(QStringLiteral("(a|b)*c"));
    re.SetDepthLimit(1000);
    EXPECT_THROW(re.Exec(QString(100000, u'a') + u'c'), ERegExpr);
    re.SetDepthLimit(TRegExpr::DefaultDepthLimit);
    EXPECT_TRUE(re.Exec(QString(100000, u'a') + u'c'));
}

// A depth limit below the default leaves the match to the interpreter: both ways find the same
// matches and groups.
TEST(RegExpr, MachineCodeFindsWhatTheInterpreterFinds)
{
    const QString subject = QStringLiteral(
        "Am 12.03.2024 schrieb a.b@example.org: 1.234,50 EUR; am 1/2/1999 x@y.de, Tel. 0711-123 456; "
        "ÄÖÜ äöü 😀 31-12-2000 und 7. März 2021. ")
                                .repeated(50);
    const char* const expressions[] = {
        "[0-9]{1,2}[./-][0-9]{1,2}[./-](1|2)[0-9]{3}",
        "[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}",
        "[0-9]{1,1}[0-9.,]{0,200}",
        "(\\w+)\\s+(\\w+)?",
        "ä+|Ü",
        "x*",
    };
    for (const char* expression : expressions) {
        SCOPED_TRACE(expression);
        for (const bool ignoreCase : { false, true }) {
            TRegExpr jit(QString::fromUtf8(expression));
            TRegExpr interpreter(QString::fromUtf8(expression));
            jit.SetModifierI(ignoreCase);
            interpreter.SetModifierI(ignoreCase);
            interpreter.SetDepthLimit(TRegExpr::DefaultDepthLimit - 1);
            QStringList fromJit, fromInterpreter;
            for (auto [re, out] :
                { std::pair { &jit, &fromJit }, std::pair { &interpreter, &fromInterpreter } })
                if (re->Exec(subject))
                    do
                        *out << QString::number(re->MatchPos(0)) + u':' + re->Match(0) + u'|' + re->Match(2);
                    while (re->ExecNext());
            EXPECT_FALSE(fromJit.isEmpty());
            EXPECT_EQ(fromJit, fromInterpreter);
        }
    }
}

TEST(RegExpr, MachineCodeOutOfStackFallsBackToTheInterpreter)
{
    // Each repetition of a group that captures takes stack of the machine code: 100 000 of them
    // exhaust it, and the interpreter, within its depth and heap limits, finds the whole match.
    TRegExpr re(QStringLiteral("(.)*"));
    QString subject;
    for (int i = 0; i < 50'000; ++i)
        subject += QStringLiteral("ab");
    ASSERT_TRUE(re.Exec(subject));
    EXPECT_EQ(re.MatchLen(0), subject.size());
    EXPECT_EQ(re.Match(1), QStringLiteral("b"));
}

// Machine code counts the match limit in steps of its own and can stop where the interpreter, under
// the same limit, finds the answer: every kind of search then gives the interpreter's answer.
TEST(RegExpr, MatchLimitOfMachineCodeLeavesTheSearchToTheInterpreter)
{
    const QString as = QString(21, u'a');
    struct Case {
        const char* name;
        QString expr;
        QString subject;
        QStringList expected;
    };
    const Case cases[] = {
        { "first search", "(?:a?){21}a{21}", as, { as } },
        { "next search", "b|(?:a?){21}a{21}", u'b' + as, { "b", as } },
        { "next search after an empty match", "^|(?:a?){21}a{21}", u'x' + as, { "", as } },
        { "no match", "(?:a?){21}a{21}(?!\\z)", as, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRegExpr re(c.expr);
        EXPECT_EQ(MatchesOrError(re, c.subject), c.expected);
        TRegExpr interpreter(c.expr);
        interpreter.SetDepthLimit(TRegExpr::DefaultDepthLimit - 1);
        EXPECT_EQ(MatchesOrError(interpreter, c.subject), c.expected);
    }
    TRegExpr re(QStringLiteral("(?:a?){21}a{21}"));
    re.SetInputString(QStringLiteral("xx") + as);
    EXPECT_NO_THROW({
        EXPECT_TRUE(re.ExecPos(2));
        EXPECT_EQ(re.MatchPos(0), 3);
    });
    EXPECT_NO_THROW(EXPECT_EQ(re.Replace(u'x' + as + u'y', QStringLiteral("-")), QStringLiteral("x-y")));
    // A limit that the interpreter reaches too still ends the search.
    re.SetMatchLimit(1000);
    EXPECT_THROW(re.Exec(as), ERegExpr);
}

// Objects of the same expression share its compiled code, also on several threads at once; objects
// with other modifiers do not.
TEST(RegExpr, SharedCodeMatchesOnSeveralThreads)
{
    const QString subject = QStringLiteral("Ab ab AB aB ").repeated(1000);
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                TRegExpr exact(QStringLiteral("ab"));
                TRegExpr any(QStringLiteral("ab"));
                any.SetModifierI(true);
                if (AllMatches(exact, subject).size() != 1000 || AllMatches(any, subject).size() != 4000)
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// Many large distinct expressions: the code kept for reuse stays within its bound in bytes, and every
// expression matches as before, whether its code is kept, dropped and built again, or too large to keep.
TEST(RegExpr, KeptCodeStaysWithinItsBoundInBytes)
{
    struct RestoreLimit {
        ~RestoreLimit() { TRegExpr::SetCodeCacheLimit(TRegExpr::DefaultCodeCacheBytes); }
    } restore;
    EXPECT_EQ(TRegExpr::CodeCacheLimit(), TRegExpr::DefaultCodeCacheBytes);
    constexpr std::size_t limit = 2 * 1024 * 1024;
    TRegExpr::SetCodeCacheLimit(limit);
    // About 36 000 characters each, some 180 KB of code.
    const auto expression
        = [](int k) { return QStringLiteral("<%1>").arg(k) + QStringLiteral("(?:ab|cd)").repeated(4000); };
    const auto subject
        = [](int k) { return QStringLiteral("x<%1>").arg(k) + QStringLiteral("abcd").repeated(2000) + u'x'; };
    // An object keeps using its code after the cache has dropped it.
    TRegExpr first(expression(0));
    ASSERT_TRUE(first.Exec(subject(0)));
    std::size_t mostHeld = 0;
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 30; ++k) {
            SCOPED_TRACE(k);
            TRegExpr re(expression(k));
            ASSERT_TRUE(re.Exec(subject(k)));
            EXPECT_EQ(re.MatchPos(0), 2);
            EXPECT_EQ(re.MatchLen(0), subject(k).size() - 2);
            EXPECT_FALSE(re.Exec(subject(k + 1)));
            mostHeld = std::max(mostHeld, TRegExpr::CodeCacheBytes());
        }
    EXPECT_LE(mostHeld, limit);
    EXPECT_GT(TRegExpr::CodeCacheBytes(), limit / 2);
    EXPECT_TRUE(first.Exec(subject(0)));
    EXPECT_EQ(first.MatchLen(0), subject(0).size() - 2);

    // A lower bound drops code at once; an expression larger than the bound is used but not kept.
    TRegExpr::SetCodeCacheLimit(100'000);
    EXPECT_LE(TRegExpr::CodeCacheBytes(), 100'000u);
    TRegExpr large(expression(1));
    EXPECT_TRUE(large.Exec(subject(1)));
    EXPECT_LE(TRegExpr::CodeCacheBytes(), 100'000u);
}

TEST(RegExpr, LoneSurrogatesInTheSubjectDoNotFailTheMatch)
{
    QString subject = QStringLiteral("x");
    subject += QChar(0xD800);
    subject += QStringLiteral("y😀z");
    TRegExpr re(QStringLiteral("[a-z]"));
    EXPECT_EQ(AllMatches(re, subject), QStringList({ "x", "y", "z" }));
    // Long texts are searched for surrogates in blocks: a lone one on either side of a block's end.
    for (const int before : { 62, 63, 64, 65, 127, 128 }) {
        SCOPED_TRACE(before);
        QString longer(before, u'a');
        longer += QChar(0xDC00);
        longer += QStringLiteral("y😀z") + QString(70, u'b');
        EXPECT_EQ(AllMatches(re, longer).size(), before + 2 + 70);
    }
    TRegExpr empty(QStringLiteral("q*"));
    // Empty matches step over a surrogate pair as one character.
    EXPECT_EQ(AllMatches(empty, QStringLiteral("😀")).size(), 2);
}

TEST(RegExpr, ReplaceAndSubstitute)
{
    TRegExpr re(QStringLiteral("([a-z]+)=([0-9]+)"));
    EXPECT_EQ(re.Replace(QStringLiteral("a=1; bc=22"), QStringLiteral("$2:$1"), true),
        QStringLiteral("1:a; 22:bc"));
    EXPECT_EQ(re.Replace(QStringLiteral("a=1"), QStringLiteral("$2"), false), QStringLiteral("$2"));
    EXPECT_EQ(re.Replace(QStringLiteral("a=1"), QStringLiteral("${1}\\$$$"), true), QStringLiteral("a$$"));
    TRegExpr empty(QStringLiteral("a*"));
    EXPECT_EQ(empty.Replace(QStringLiteral("baaa"), QStringLiteral("X")), QStringLiteral("XbXX"));
}

TEST(RegExpr, QuotedMetaCharactersMatchLiterally)
{
    const QString text = QStringLiteral("a.b*c(d)[e]{1}^$|?+\\/-#");
    TRegExpr re(TRegExpr::QuoteRegExprMetaChars(text));
    ASSERT_TRUE(re.Exec(QStringLiteral("x") + text));
    EXPECT_EQ(re.Match(0), text);
    EXPECT_FALSE(re.Exec(QStringLiteral("aXb*c(d)[e]{1}^$|?+\\/-#")));
}
