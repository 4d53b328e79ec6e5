#include "foundation/qzGenerics.h"

#include <QString>
#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using TBlocks = TqzBlockDictionary<QString, QString>;

// Every operation checked against a map, over enough adds and removes to regrow the index and
// reuse removed places many times.
TEST(TqzBlockDictionary, AgreesWithAMapThroughAddsRemovesAndGrowth)
{
    TBlocks dict;
    std::map<QString, QString> model;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const QString key = QString::number(random() % 700);
        switch (random() % 4) {
        case 0:
        case 1:
            dict.AddOrSetValue(key, QString::number(step));
            model[key] = QString::number(step);
            break;
        case 2:
            dict.Remove(key);
            model.erase(key);
            break;
        default:
            dict.AddOrSetValue(key, TBlocks::HashOf(key), QStringLiteral("hashed %1").arg(step));
            model[key] = QStringLiteral("hashed %1").arg(step);
        }
        ASSERT_EQ(dict.Count(), int(model.size()));
    }
    std::map<QString, QString> seen;
    for (const auto& [key, value] : dict)
        EXPECT_TRUE(seen.emplace(key, value).second) << key.toStdString();
    EXPECT_EQ(seen, model);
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
    const QString* first = dict.Find(QStringLiteral("first"));
    for (int i = 0; i < 5000; ++i)
        dict.AddOrSetValue(QString::number(i), QString::number(i));
    EXPECT_EQ(dict.Find(QStringLiteral("first")), first);
    EXPECT_EQ(*first, QStringLiteral("one"));
}

TEST(TqzBlockDictionary, RaisesAsTheDictionaryDoes)
{
    TBlocks dict;
    dict.Add(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_THROW(dict.Add(QStringLiteral("a"), QStringLiteral("2")), EListError);
    EXPECT_THROW(dict.Items(QStringLiteral("b")), EListError);
    EXPECT_EQ(dict.GetValue(QStringLiteral("b"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(dict.Items(QStringLiteral("a")), QStringLiteral("1"));
}

TEST(TqzBlockDictionary, CopiesAndMovesHoldTheSameEntries)
{
    TBlocks dict(4);
    for (int i = 0; i < 100; ++i)
        dict.AddOrSetValue(QString::number(i), QString::number(i * 2));
    dict.Remove(QStringLiteral("5"));
    TBlocks copy(dict);
    TBlocks moved(std::move(dict));
    EXPECT_EQ(dict.Count(), 0);
    EXPECT_EQ(dict.begin(), dict.end());
    for (const TBlocks* d : { &copy, &moved }) {
        EXPECT_EQ(d->Count(), 99);
        EXPECT_FALSE(d->ContainsKey(QStringLiteral("5")));
        EXPECT_EQ(d->Items(QStringLiteral("42")), QStringLiteral("84"));
    }
    copy.Clear();
    EXPECT_EQ(copy.Count(), 0);
    copy.AddOrSetValue(QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(copy.Keys(), std::vector<QString> { QStringLiteral("x") });
}

} // namespace
