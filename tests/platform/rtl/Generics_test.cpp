/*
 * Checks TDictionary: adding, refusal of a duplicate key with EListError, and the three ways to
 * look up a key (throwing, defaulting or reporting). It also covers overwriting, removal and
 * iteration over key/value pairs. The second test shows that records are stored by value and that
 * pointer values are not freed by Clear.
 */
#include "platform/rtl/Generics.h"

#include <gtest/gtest.h>

TEST(Generics, DictionaryAddLookupAndRemove)
{
    TDictionary<QString, int> dict;
    dict.Add("EN", 1);
    dict.Add("DE", 2);
    try {
        dict.Add("EN", 3);
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "Duplicates not allowed");
    }
    EXPECT_EQ(dict.Items("EN"), 1); // the first value stays
    EXPECT_EQ(dict.Count(), 2);
    EXPECT_EQ(dict.GetValue("DE", -1), 2);
    EXPECT_EQ(dict.GetValue("FR", -1), -1);
    EXPECT_FALSE(dict.ContainsKey("en")); // keys compare exactly
    // Items raises on a missing key, while GetValue falls back to its default and TryGetValue
    // returns false.
    EXPECT_THROW(dict.Items("FR"), EListError);

    int value = 0;
    EXPECT_TRUE(dict.TryGetValue("DE", value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(dict.TryGetValue("FR", value));

    dict.AddOrSetValue("DE", 5);
    dict.Items("EN") += 10;
    dict.Remove("FR"); // a missing key is no error
    int sum = 0;
    for (const auto& [key, v] : dict)
        sum += v;
    // EN is 1 + 10 = 11 and DE was overwritten with 5, so the values sum to 16.
    EXPECT_EQ(sum, 16);
    dict.Remove("EN");
    EXPECT_EQ(dict.Count(), 1);
    EXPECT_EQ(dict.Keys(), std::vector<QString> { "DE" });
}

TEST(Generics, DictionaryHoldsRecordsByValueAndPointersUnowned)
{
    struct Item {
        QString Text;
    };
    TDictionary<QString, Item> items;
    items.Add("K", Item { "a" });
    // Items returns a reference into the stored record, so the change is seen by the later
    // GetValue.
    items.Items("K").Text = "b";
    EXPECT_EQ(items.GetValue("K", Item {}).Text, "b");
    EXPECT_EQ(items.GetValue("X", Item { "default" }).Text, "default");

    int target = 7;
    TDictionary<int, int*> refs;
    refs.Add(1, &target);
    // Clear must leave the pointee alone, so target still holds 7.
    refs.Clear();
    EXPECT_EQ(target, 7);
}
