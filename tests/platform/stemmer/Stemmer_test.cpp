/*
 * Checks TStemmer on one word per language, plus the empty word. It also checks TAnsiStemmer on
 * 8-bit text that goes through a code page, and the EStemmer raised for a language value with no
 * stemmer. A last test checks that eight threads, each with its own stemmer, all get correct
 * stems.
 */
#include "platform/stemmer/Stemmer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Stemmer, StemsWordsOfEachLanguage)
{
    struct Case {
        TStemmerLanguage language;
        QString word, stem;
    };
    const Case cases[] = {
        { slEnglish, "running", "run" },
        { slEnglish, "generously", "generous" },
        { slPorter, "generalization", "gener" },
        { slGerman, "häuser", "haus" },
        { slGerman, "aufeinanderfolgenden", "aufeinanderfolg" },
        { slRussian, "книгами", "книг" },
        { slRussian, "красивые", "красив" },
        { slFrench, "continuellement", "continuel" },
        { slSpanish, "chicas", "chic" },
        { slItalian, "abbandonata", "abbandon" },
        { slSwedish, "jaktkarlarne", "jaktkarl" },
        { slDanish, "indtager", "indtag" },
        { slNorwegian, "havnedistrikter", "havnedistrikt" },
        { slFinnish, "kirjoissa", "kirj" },
        { slHungarian, "házakban", "ház" },
        { slPortuguese, "quilométricas", "quilométr" },
        { slRomanian, "frumoasele", "frumoas" },
        { slEnglish, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        // A fresh stemmer for each case, so no state carries over from one language to the next.
        TStemmer stemmer(c.language);
        EXPECT_EQ(stemmer.Stem(c.word), c.stem);
    }
}

TEST(Stemmer, AnsiTextGoesThroughTheCodePage)
{
    TAnsiStemmer german(slGerman);
    // Input and result are byte strings, so the stem must come back in the same 8-bit form.
    EXPECT_EQ(german.Stem(QByteArray("h\xE4user")), QByteArray("haus"));
    EXPECT_EQ(german.Stem(QByteArray("gr\xF6\xDF"
                                     "ten")),
        QByteArray("grosst"));
    TAnsiStemmer english(slEnglish);
    EXPECT_EQ(english.Stem(QByteArray("runners")), QByteArray("runner"));
}

TEST(Stemmer, UnknownLanguageRaises)
{
    // Constructing with a value no language has must raise rather than produce a stemmer.
    EXPECT_THROW(TStemmer(static_cast<TStemmerLanguage>(99)), EStemmer);
}

// One stemmer per thread: every thread gets the same stems.
TEST(Stemmer, OneStemmerPerThread)
{
    std::vector<std::thread> threads;
    // Each thread writes only its own slot and the slots are read after join, so plain ints
    // suffice.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &wrong] {
            // Odd threads stem German and even ones English, so two languages run at the same
            // time.
            TStemmer stemmer(t % 2 ? slGerman : slEnglish);
            for (int i = 0; i < 2000; ++i)
                if (stemmer.Stem(t % 2 ? QStringLiteral("häuser") : QStringLiteral("running"))
                    != (t % 2 ? QStringLiteral("haus") : QStringLiteral("run")))
                    ++wrong[t];
        });
    for (auto& thread : threads)
        thread.join();
    // Comparing the whole vector shows which thread went wrong.
    EXPECT_EQ(wrong, std::vector<int>(8, 0));
}
