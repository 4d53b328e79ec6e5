/*
 * Checks TqzBlockDictionary against std::map over a long random mix of sets, removes and runs of
 * AddNew, then checks iteration and look-ups. Further tests check that value addresses stay fixed
 * while the dictionary grows, and that entries added with AddNew are found by concurrent const
 * look-ups. They also cover errors raised as EListError and that copies and moves hold the same
 * entries. Some overloads take a hash that the caller computes with TBlocks::HashOf.
 */
#include "foundation/qzGenerics.h"

#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace {

using TBlocks = TqzBlockDictionary<QString, QString>;

// Every operation checked against a map, over enough adds and removes to regrow the index and
// reuse removed places many times.
TEST(TqzBlockDictionary, AgreesWithAMapThroughAddsRemovesAndGrowth)
{
    TBlocks dict;
    std::map<QString, QString> model;
    // A fixed seed makes every run take the same steps.
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        // Only 700 distinct keys, so sets and removes hit existing keys again and again.
        const QString key = QString::number(random() % 700);
        // Of five outcomes, two set plainly, one removes, one sets with a caller-given hash and
        // one adds a run of new keys.
        switch (random() % 5) {
        case 0:
        case 1:
            dict.AddOrSetValue(key, QString::number(step));
            model[key] = QString::number(step);
            break;
        case 2:
            dict.Remove(key);
            model.erase(key);
            break;
        case 3:
            // The hash passed in comes from HashOf, so later look-ups by key alone must reach the
            // same place.
            dict.AddOrSetValue(key, TBlocks::HashOf(key), QStringLiteral("hashed %1").arg(step));
            model[key] = QStringLiteral("hashed %1").arg(step);
            break;
        default:
            // New keys in runs, filed in the index by the next look-up.
            for (int k = 0; k < 3; ++k) {
                // The step number in the name means these keys never exist yet, which AddNew
                // expects.
                const QString fresh = QStringLiteral("new %1 %2").arg(step).arg(k);
                dict.AddNew(fresh, TBlocks::HashOf(fresh), QString::number(k));
                model[fresh] = QString::number(k);
            }
        }
        // Count is compared after every step so a drift is caught at the step that caused it.
        ASSERT_EQ(dict.Count(), int(model.size()));
    }
    std::map<QString, QString> seen;
    for (const auto& [key, value] : dict)
        EXPECT_TRUE(seen.emplace(key, value).second) << key.toStdString();
    EXPECT_EQ(seen, model);
    for (const auto& [key, value] : model) {
        const QString* found = dict.Find(key);
        ASSERT_TRUE(found) << key.toStdString();
        EXPECT_EQ(*found, value);
    }
    // All 700 numeric keys are looked up, so removed keys must give nullptr.
    for (int k = 0; k < 700; ++k) {
        const QString key = QString::number(k);
        const auto it = model.find(key);
        const QString* found = dict.Find(key);
        ASSERT_EQ(found != nullptr, it != model.end()) << k;
        if (found) {
            EXPECT_EQ(*found, it->second);
        }
    }
}

TEST(TqzBlockDictionary, EntriesStayInPlaceWhileOthersAreAdded)
{
    TBlocks dict;
    dict.AddOrSetValue(QStringLiteral("first"), QStringLiteral("one"));
    // The address is taken before 5000 adds force the index to regrow.
    const QString* first = dict.Find(QStringLiteral("first"));
    for (int i = 0; i < 5000; ++i)
        dict.AddOrSetValue(QString::number(i), QString::number(i));
    EXPECT_EQ(dict.Find(QStringLiteral("first")), first);
    EXPECT_EQ(*first, QStringLiteral("one"));
}

// Entries added as new ones are filed in the index by whichever look-up comes first, also when
// several threads look up at once.
TEST(TqzBlockDictionary, NewEntriesAreFoundByLookUpsFromSeveralThreads)
{
    TBlocks dict;
    for (int i = 0; i < 20000; ++i) {
        const QString key = QString::number(i);
        // Only AddNew fills the dictionary; no look-up runs before the threads start.
        dict.AddNew(key, TBlocks::HashOf(key), QString(key));
    }
    const TBlocks& shared = dict;
    std::vector<std::thread> readers;
    std::atomic<int> found { 0 };
    // Four readers share the const dictionary, each taking every fourth index, so together they
    // cover all 20000 keys once.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            for (int i = t; i < 20000; i += 4)
                if (const QString* value = shared.Find(QString::number(i));
                    value && *value == QString::number(i))
                    ++found;
        });
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(found.load(), 20000);
    EXPECT_EQ(dict.Count(), 20000);
}

TEST(TqzBlockDictionary, RaisesAsTheDictionaryDoes)
{
    TBlocks dict;
    dict.Add(QStringLiteral("a"), QStringLiteral("1"));
    // Add refuses a key that is present, and Items raises for a missing key. GetValue returns the
    // given default instead.
    EXPECT_THROW(dict.Add(QStringLiteral("a"), QStringLiteral("2")), EListError);
    EXPECT_THROW(dict.Items(QStringLiteral("b")), EListError);
    EXPECT_EQ(dict.GetValue(QStringLiteral("b"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(dict.Items(QStringLiteral("a")), QStringLiteral("1"));
}

TEST(TqzBlockDictionary, CopiesAndMovesHoldTheSameEntries)
{
    // A capacity of 4 for 100 entries forces growth before the copy and the move.
    TBlocks dict(4);
    for (int i = 0; i < 100; ++i)
        dict.AddOrSetValue(QString::number(i), QString::number(i * 2));
    dict.Remove(QStringLiteral("5"));
    TBlocks copy(dict);
    TBlocks moved(std::move(dict));
    // The moved-from dictionary is left empty, with begin equal to end.
    EXPECT_EQ(dict.Count(), 0);
    EXPECT_EQ(dict.begin(), dict.end());
    for (const TBlocks* d : { &copy, &moved }) {
        EXPECT_EQ(d->Count(), 99);
        EXPECT_FALSE(d->ContainsKey(QStringLiteral("5")));
        EXPECT_EQ(d->Items(QStringLiteral("42")), QStringLiteral("84"));
    }
    // After Clear the copy is usable again and Keys returns only the new entry.
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    copy.AddOrSetValue(QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(copy.Keys(), std::vector<QString> { QStringLiteral("x") });
}

} // namespace
