/*
 * Checks the stemming and stop-word helpers of TqzStrings. Stemming is by language code, with
 * flattening, lower-casing, a minimum word size and optional digit removal. Stop words come from a
 * file, a list text or the process-wide TqzStopwordCache. The reference for stop-word removal is
 * RemovedEntryByEntry, which replaces each entry framed by blanks in list order, and the table and
 * random tests require DeleteStopWords to give the same text. Tests that fill the cache remove
 * their lists again, through CachedList or explicitly, so no list is left for later tests.
 */
#include "foundation/qzStrings.h"
#include "platform/rtl/CodePages.h"
#include "platform/stemmer/Stemmer.h"
#include "qzTestTools.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// Stems with lower-casing on and false as the last argument; StopWordsFromFile sets that argument
// true, together with a folder, to remove stop words.
QStringList Stems(const QString& content, const QString& language, int minSize, bool removeNumerical = false)
{
    TStringList list;
    TqzStrings::StemStringW(content, QString(), language, true, removeNumerical, minSize, list, false);
    return qztest::ToList(list);
}

// The cache is process-wide: each test removes the lists it sets.
struct CachedList {
    // Kept so the destructor removes the same id the constructor set.
    QString language;
    CachedList(const QString& words, const QString& id)
        : language(id)
    {
        TqzStopwordCache::GetInstance()->SetListForLanguage(words, id);
    }
    // Removal runs on scope exit, also after a failed ASSERT. A second CachedList for an id
    // already cached does not replace the list, since SetListForLanguage returns false, but it
    // still removes that list when it ends.
    ~CachedList() { TqzStopwordCache::GetInstance()->RemoveListForLanguage(language); }
};

// Stop words removed the plain way: one case-insensitive replacement per entry, in list order.
QString RemovedEntryByEntry(const QString& content, const TStringList& words)
{
    QString result = content;
    for (int i = 0; i < words.Count(); ++i)
        result = TqzStrings::ReplaceW(result, u' ' + words[i] + u' ', QStringLiteral(" "), true);
    return result;
}

QString RemovedByList(const QString& content, const TStringList& words)
{
    // With the three flags false the text is used untrimmed and in its own case; the random test
    // shows that the first two flags, when set, trim and lower-case the text before the removal.
    return TqzStrings::DeleteStopWords(content, QStringLiteral("en"), words.Text(), false, false, false);
}

} // namespace

TEST(qzStringsStemming, StemsTextsByLanguage)
{
    struct Case {
        const char* name;
        QString content, language;
        int minSize;
        bool removeNumerical;
        QStringList expected;
    };
    // A word shorter than minSize is dropped before stemming. With 5, "ran" (3 letters) goes,
    // while "running" (7) stays as "run" even though that stem is shorter than 5. With
    // removeNumerical the digits act as separators, so "abc123" leaves "abc" and "4711" leaves
    // nothing. "el" gives no word here, although StemsOneWord returns the same Greek word
    // unchanged.
    const Case cases[] = {
        { "English", "Running runners ran", "en", 3, false, { "run", "runner", "ran" } },
        { "short words dropped", "Running runners ran", "en", 5, false, { "run", "runner" } },
        { "no stemmer", "Running runners ran", "xx", 5, false, { "running", "runners", "ran" } },
        { "numbers removed", "abc123 4711", "en", 1, true, { "abc" } },
        { "numbers kept", "abc123 4711", "en", 1, false, { "abc123", "4711" } },
        { "German flattened umlauts", "Die Häuser, die Straßen", "de", 3, false,
            { "die", "haeus", "die", "strass" } },
        { "Russian", "Красивые книгами, дома!", "ru", 3, false, { "красив", "книг", "дом" } },
        { "Porter", "generalization", "PO ", 1, false, { "gener" } },
        { "Spanish code of the text operations", "chicas", "sp", 1, false, { "chic" } },
        { "Swedish code of the text operations", "jaktkarlarne", "sw", 1, false, { "jaktkarl" } },
        // Flattening turns the accented letters into blanks, as for every language but Russian.
        { "French accents", "continuellement élevé", "fr", 1, false, { "continuel", "lev" } },
        { "Greek has no stemmer", "λόγος", "el", 1, false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Stems(c.content, c.language, c.minSize, c.removeNumerical), c.expected);
    }
}

TEST(qzStringsStemming, StemsOneWord)
{
    // The one-word form returns the stem as a string, and an empty string when the word is shorter
    // than minSize, as "ran" with 5 below.
    EXPECT_EQ(TqzStrings::StemStringW(QStringLiteral("Running"), QStringLiteral("en"), true, false, 3),
        QStringLiteral("run"));
    EXPECT_EQ(
        TqzStrings::StemStringW(QStringLiteral("ran"), QStringLiteral("en"), true, false, 5), QString());
    EXPECT_EQ(TqzStrings::StemStringW(QStringLiteral("Häuser"), QStringLiteral("de"), true, false, 1),
        QStringLiteral("haeus"));
    EXPECT_EQ(TqzStrings::StemStringW(QStringLiteral("книгами"), QStringLiteral("ru"), true, false, 1),
        QStringLiteral("книг"));
    // For a language without a stemmer the word comes back as given, capital letter and accents
    // included, although lower-casing was asked for.
    EXPECT_EQ(TqzStrings::StemStringW(QStringLiteral("Λόγος"), QStringLiteral("el"), true, false, 1),
        QStringLiteral("Λόγος"));
    EXPECT_EQ(TqzStrings::StemStringW(QStringLiteral("Running"), QStringLiteral("xx"), true, false, 1),
        QStringLiteral("Running"));
}

TEST(qzStringsStemming, StopWordsFromFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("stopList_en.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the\r\nand\r\n");
    file.close();

    // "the" goes first. " The " matches in any case, and of "the the" only the first loses its
    // word, because the blank between them is used up; this gives " cat and the dog ". Then " and
    // " goes, leaving " cat the dog ".
    EXPECT_EQ(TqzStrings::DeleteStopWords(QStringLiteral(" The cat and the the dog "), file.fileName()),
        QStringLiteral(" cat the dog "));
    // This two-argument form throws when the list file cannot be opened, whereas StemStringW below
    // keeps the stop words for a missing file.
    EXPECT_THROW(
        TqzStrings::DeleteStopWords(QStringLiteral("x and y"), dir.filePath(QStringLiteral("none.txt"))),
        EFOpenError);

    // The list is read as a string list reads a file: by its byte-order mark.
    QFile wide(dir.filePath(QStringLiteral("wide.txt")));
    ASSERT_TRUE(wide.open(QIODevice::WriteOnly));
    // Written in 16-bit units behind a byte-order mark; the expected text below loses both
    // entries, so the list has to be read as wide text and not as bytes.
    wide.write(QByteArray("\xFF\xFEt\0h\0e\0\r\0\n\0a\0n\0d\0", 18));
    wide.close();
    EXPECT_EQ(TqzStrings::DeleteStopWords(QStringLiteral(" a the b and c "), wide.fileName()),
        QStringLiteral(" a b c "));

    TStringList with;
    TqzStrings::StemStringW(QStringLiteral("the runners and the dogs"), dir.path(), QStringLiteral("en"),
        true, false, 1, with, true);
    // The first "the" has no blank before it and stays.
    EXPECT_EQ(qztest::ToList(with), QStringList({ "the", "runner", "dog" }));
    TStringList unknown;
    TqzStrings::StemStringW(
        QStringLiteral("the runners"), dir.path(), QStringLiteral("xx"), true, false, 1, unknown, true);
    // For "xx" the words are neither stemmed nor freed of stop words.
    EXPECT_EQ(qztest::ToList(unknown), QStringList({ "the", "runners" }));
    // Without its file the text keeps its stop words.
    TStringList missing;
    TqzStrings::StemStringW(QStringLiteral("runners and dogs"), dir.filePath(QStringLiteral("none")),
        QStringLiteral("en"), true, false, 1, missing, true);
    EXPECT_EQ(qztest::ToList(missing), QStringList({ "runner", "and", "dog" }));
}

TEST(qzStringsStemming, StopWordsFromListOrCache)
{
    // A list text given directly, its entries split at line breaks, removes every entry framed by
    // blanks.
    EXPECT_EQ(TqzStrings::DeleteStopWords(QStringLiteral(" the cat and the dog "), QStringLiteral("en"),
                  QStringLiteral("the\r\nand"), false, true, false),
        QStringLiteral(" cat dog "));
    // Trimming comes before the removal, so "the", now at the start with no blank in front, stays;
    // the result is also lower-cased.
    EXPECT_EQ(TqzStrings::DeleteStopWords(
                  QStringLiteral(" The Cat "), QStringLiteral("zz"), QStringLiteral("the"), true, true, true),
        QStringLiteral("the cat"));

    auto* cache = TqzStopwordCache::GetInstance();
    EXPECT_EQ(cache, TqzStopwordCache::GetInstance());
    // A list of nothing but blanks and a line break is refused and leaves no entry for the
    // language.
    EXPECT_FALSE(cache->SetListForLanguage(QStringLiteral(" \r\n "), QStringLiteral("zz")));
    EXPECT_FALSE(cache->IsInCache(QStringLiteral("zz")));
    {
        CachedList list(QStringLiteral("der\r\ndie\r\nund"), QStringLiteral("de"));
        // A second list for a cached language is refused; the first one, checked next, stays.
        EXPECT_FALSE(cache->SetListForLanguage(QStringLiteral("das"), QStringLiteral("de")));
        ASSERT_TRUE(cache->IsInCache(QStringLiteral("de")));
        EXPECT_EQ(qztest::ToList(*cache->GetListForLanguage(QStringLiteral("de"))),
            QStringList({ "der", "die", "und" }));
        // With an empty list text the cached German list is used. Trimmed and lower-cased, "die
        // katze und der hund" loses " der " and then " und ", while the leading "die" has no blank
        // before it.
        EXPECT_EQ(TqzStrings::DeleteStopWords(QStringLiteral("  Die Katze und der Hund  "),
                      QStringLiteral("de"), QString(), true, true, true),
            QStringLiteral("die katze hund"));

        TStringList stems;
        // The second "die" and the "und" are removed with the cached list, the first "die" stays
        // at the start, and the rest is flattened and stemmed.
        TqzStrings::StemStringUseCacheW(
            QStringLiteral("Die Häuser und die Straßen"), QStringLiteral("de"), true, false, 1, stems, true);
        EXPECT_EQ(qztest::ToList(stems), QStringList({ "die", "haeus", "strass" }));
    }
    EXPECT_FALSE(cache->IsInCache(QStringLiteral("de")));
    EXPECT_EQ(cache->GetListForLanguage(QStringLiteral("de")), nullptr);
    // Removing a language that is not cached still returns true.
    EXPECT_TRUE(cache->RemoveListForLanguage(QStringLiteral("de")));

    struct Case {
        QString content, language;
        QStringList expected;
    };
    // The cached call stems for "es" and "sv" and leaves "sp" unstemmed, unlike StemStringW, which
    // stems "sp" and "sw" in StemsTextsByLanguage.
    const Case cases[] = {
        { "chicas", "es", { "chic" } },
        { "chicas", "sp", { "chicas" } },
        { "jaktkarlarne", "sv", { "jaktkarl" } },
        { "Красивые книгами", "ru", { "красив", "книг" } },
        { "Running runners", "en", { "run", "runner" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.toStdString());
        TStringList stems;
        TqzStrings::StemStringUseCacheW(c.content, c.language, true, false, 1, stems, true);
        EXPECT_EQ(qztest::ToList(stems), c.expected);
    }
}

// Eight threads stem with the cached stop words while lists are removed and set again: a reader
// always works on a whole list of its own.
TEST(qzStringsStemming, StopWordCacheSharedByThreads)
{
    auto* cache = TqzStopwordCache::GetInstance();
    const QString words = QStringLiteral("the\r\nand\r\nof");
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    // Threads 0 and 4 are the writers. Every third of their 300 rounds they remove the English
    // list and set it again, so readers meet both a missing list and a fresh one.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, cache, &words, &wrong] {
            for (int i = 0; i < 300; ++i) {
                if (t % 4 == 0 && i % 3 == 0) {
                    cache->RemoveListForLanguage(QStringLiteral("en"));
                    // The result is ignored: another writer may have set the list between this
                    // removal and this call, and then this set is refused.
                    cache->SetListForLanguage(words, QStringLiteral("en"));
                }
                TStringList stems;
                TqzStrings::StemStringUseCacheW(QStringLiteral("a cat and the dogs of x"),
                    QStringLiteral("en"), true, false, 1, stems, true);
                const QStringList got = qztest::ToList(stems);
                // With the list: a cat dog x; while no list is cached every word stays.
                if (got != QStringList({ "a", "cat", "dog", "x" })
                    && got != QStringList({ "a", "cat", "and", "the", "dog", "of", "x" }))
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    // A writer may leave the list cached when it ends, so it is removed here for the tests that
    // follow.
    cache->RemoveListForLanguage(QStringLiteral("en"));
    EXPECT_EQ(wrong.load(), 0);
}

TEST(qzStringsStemming, StopWordsGoEntryByEntryInListOrder)
{
    struct Case {
        const char* name;
        QString content;
        QStringList words;
        QString expected;
    };
    // Traced: " a b a " with "a" first loses both a's, because the second match starts at the
    // blank after "b"; this gives " b " and then " ". With "b" first the text becomes " a a ",
    // where the two a's share a blank, so " a " remains. An empty entry turns each pair of blanks
    // into one, so four blanks become two.
    const Case cases[] = {
        { "equal words share a blank", " the the cat ", { "the" }, " the cat " },
        { "three in a row", " the the the cat ", { "the" }, " the cat " },
        { "list order a, b", " a b a ", { "a", "b" }, " " },
        { "list order b, a", " a b a ", { "b", "a" }, " a " },
        { "duplicate entries count", " the the the ", { "the", "the" }, " " },
        { "empty entry collapses double blanks", "a    b  c", { "" }, "a  b c" },
        { "entry spanning words", " in new york and new  york ", { "new york" }, " in and new  york " },
        { "entry of one blank", " x   y ", { " " }, " x y " },
        { "start and end keep their words", "the cat the", { "the" }, "the cat the" },
        { "every case spelling", " THE The tHe cat ", { "the" }, " The cat " },
        { "beside punctuation", " the, (the) the. the ", { "the" }, " the, (the) the. " },
        { "only U+0020 separates", " the\tcat\nthe the ", { "the" }, " the\tcat\nthe " },
        { "case as upper-casing gives it", " ÄRGER ärger Straße STRASSE ", { "ärger", "straße" },
            " ärger STRASSE " },
        { "later entries see earlier removals", " x a b y ", { "a", "b y" }, " x " },
        { "no blank at all", "the", { "the" }, "the" },
        { "empty text", "", { "the" }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringList words;
        for (const QString& w : c.words)
            words.Add(w);
        // Both the reference and DeleteStopWords must give the table's text, so the table pins
        // down the reference as well as the function.
        EXPECT_EQ(RemovedEntryByEntry(c.content, words), c.expected);
        EXPECT_EQ(RemovedByList(c.content, words), c.expected);
    }
}

// Random texts of few distinct tokens, many blanks and mixed case against random lists: the removal
// gives what the replacement entry by entry gives.
TEST(qzStringsStemming, StopWordsAsTheEntryByEntryReplacementOnRandomTexts)
{
    // The empty tokens put runs of blanks into the text; the upper-case twins and "a," test
    // case-insensitive matching and punctuation beside a word.
    const QString tokens[] = { "a", "A", "b", "B", "ab", "", "", "the", "THE", "ä", "Ä", "a,", "x" };
    const QString entries[] = { "a", "b", "", " ", "a b", "b a", "the", "Ä", "a ", " b", "ab", "a  a" };
    // A fixed seed makes every run build the same 3000 texts, so a failure reproduces; the trace
    // below shows the text and the list.
    std::mt19937 random(4711);
    for (int round = 0; round < 3000; ++round) {
        QString content;
        const int length = static_cast<int>(random() % 14);
        for (int i = 0; i < length; ++i) {
            if (i)
                content += u' ';
            content += tokens[random() % std::size(tokens)];
        }
        TStringList words;
        const int count = static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i)
            words.Add(entries[random() % std::size(entries)]);
        SCOPED_TRACE(("\"" + content + "\" with " + words.CommaText()).toStdString());
        ASSERT_EQ(RemovedByList(content, words), RemovedEntryByEntry(content, words));
        // Trimmed and lower-cased, the removal works in a text of its own: the caller's stays.
        const QString unshared(content.constData(), content.size());
        ASSERT_EQ(TqzStrings::DeleteStopWords(content, QStringLiteral("en"), words.Text(), true, true, false),
            RemovedEntryByEntry(LowerCaseW(Trim(content)), words));
        ASSERT_EQ(content, unshared);
    }
}

// Stemming of a longer text with the cached stop words gives the words that the plain steps give:
// flattening, the stop words entry by entry, the fragments, and the 8-bit stemmer word by word.
TEST(qzStringsStemming, CachedStemmingAsThePlainSteps)
{
    const QString stopWords = QStringLiteral("the\r\nand\r\nof\r\na\r\nto\r\nin\r\nis");
    CachedList list(stopWords, QStringLiteral("en"));
    TStringList stopList;
    stopList.SetText(stopWords);

    // The vocabulary mixes case, punctuation, an apostrophe, digits, a hyphen, underscores and
    // non-ASCII letters, so that flattening, the separators and the numeric removal all come into
    // play.
    const char* const vocabulary[] = { "The", "the", "running", "Runners", "and", "of", "licence's",
        "GENERAL", "public", "Häuser", "distribution", "a", "to", "in", "is", "modified", "copies", "x1y2",
        "4711", "free-software", "(the)", "naïve", "Straße", "_under_", "rights." };
    std::mt19937 random(7);
    QString content;
    for (int i = 0; i < 4000; ++i) {
        content += QString::fromUtf8(vocabulary[random() % std::size(vocabulary)]);
        // Eight separators in nine are one blank; the rest are split evenly between two blanks and
        // a line break.
        content += random() % 9 ? QStringLiteral(" ")
            : random() % 2      ? QStringLiteral("  ")
                                : QStringLiteral("\r\n");
    }

    // All eight combinations of lower-casing, numeric removal and minimum size are checked against
    // the same text.
    for (const bool toLower : { true, false })
        for (const bool removeNumerical : { false, true })
            for (const int minSize : { 1, 4 }) {
                SCOPED_TRACE(testing::Message() << toLower << removeNumerical << minSize);
                QString text = TqzStrings::FlatStringW(content, u' ', true);
                text = Trim(text);
                if (toLower)
                    text = LowerCaseW(text);
                text = RemovedEntryByEntry(text, stopList);
                if (toLower)
                    text = LowerCaseW(text);
                TStringList fragments;
                // Separators are given as a comma-separated list. With numeric removal the ten
                // digits join the line breaks, the apostrophe and the blank, so "x1y2" gives "x"
                // and "y".
                const QString separators = removeNumerical ? QStringLiteral("\r,1,2,3,4,5,6,7,8,9,0,\n,', ")
                                                           : QStringLiteral("\r,\n,', ");
                TqzStrings::GetEachFragment(text, true, separators, fragments);
                TAnsiStemmer stemmer(slEnglish);
                QStringList expected;
                for (int i = 0; i < fragments.Count(); ++i)
                    if (!fragments[i].isEmpty() && fragments[i].size() >= minSize)
                        expected += Trim(AnsiToUnicode(stemmer.Stem(UnicodeToAnsi(fragments[i]))));

                TStringList stems;
                TqzStrings::StemStringUseCacheW(
                    content, QStringLiteral("en"), toLower, removeNumerical, minSize, stems, true);
                EXPECT_EQ(qztest::ToList(stems), expected);
            }
}
