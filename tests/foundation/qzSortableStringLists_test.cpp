/*
 * Exercises TqzObjectHashList, a keyed list of objects. It covers adding and looking up keys,
 * where the first case-insensitive match wins, and freeing stored objects once SetOwnObjects is
 * on. It also covers fuzzy lookup against a similarity limit and SortW's orders. Counted instances
 * record themselves in a shared set, so each test can count which owned objects are still alive
 * after an action. The sort tests run under the SortOrders fixture. The last one checks SortW's
 * result, entry by entry, against CustomSort with comparers that re-read the texts on every
 * comparison.
 */
#include "foundation/qzSortableStringLists.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

namespace {

// Counts its instances; a second free would be caught by the address sanitizer.
class Counted : public TObject {
public:
    // Registering in the shared set makes the set's size the number of live instances. The set
    // must outlive every instance, because the destructor erases through this reference.
    explicit Counted(std::set<const Counted*>& Alive)
        : FAlive(Alive)
    {
        FAlive.insert(this);
    }
    ~Counted() override { FAlive.erase(this); }

private:
    std::set<const Counted*>& FAlive;
};

// Returns the keys in their current list order, for comparison with an expected QStringList.
QStringList Keys(const TqzObjectHashList& List)
{
    return List.ToList();
}

// Settings with "mm/dd/yyyy" dates and "." decimals for the whole test.
class SortOrders : public ::testing::Test {
protected:
    // Installing the invariant settings before each test keeps NUMBER and DATE parsing independent
    // of the machine's locale. TearDown restores the user's settings so later tests see them
    // unchanged.
    void SetUp() override { SetUserFormatSettings(TFormatSettings::Invariant()); }
    void TearDown() override { ResetUserFormatSettings(); }
};

} // namespace

TEST(qzObjectHashList, PutGetRemoveAndDuplicates)
{
    std::set<const Counted*> alive;
    TqzObjectHashList list;
    auto* a = new Counted(alive);
    auto* b = new Counted(alive);
    // Put with false appends even though "K" differs from "k" only in case, so both entries are
    // stored and Count is 2.
    list.Put("k", a, false);
    list.Put("K", b, false);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get("k"), a); // the first entry wins, without regard to case
    EXPECT_TRUE(list.Contains("K"));
    EXPECT_FALSE(list.Contains("x"));
    EXPECT_EQ(list.Get("x"), nullptr);
    // A nil object still makes the key present. IsValueNotNil tells a stored nil apart from a
    // stored object.
    list.Put("nil", nullptr, false);
    EXPECT_TRUE(list.Contains("nil"));
    EXPECT_FALSE(list.IsValueNotNil("nil"));
    EXPECT_TRUE(list.IsValueNotNil("k"));

    EXPECT_EQ(list.Remove("k"), a); // not owned: handed back
    // Once the first match is removed, looking up "k" falls through to the "K" entry, which shows
    // the lookup ignores case.
    EXPECT_EQ(list.Get("k"), b);
    EXPECT_EQ(list.Remove("missing"), nullptr);
    list.Put("k", a, true); // replaces b's entry; b is not owned and stays alive
    EXPECT_EQ(list.Get("k"), a);
    EXPECT_EQ(list.Count(), 2);
    // Both instances are still alive because a list does not own its objects by default, so the
    // test deletes them itself.
    EXPECT_EQ(alive.size(), 2u);
    // Clear returns the number of entries it removed, here "k" and "nil". A second Clear on the
    // empty list returns 0.
    EXPECT_EQ(list.Clear(), 2);
    EXPECT_EQ(list.Clear(), 0);
    delete a;
    delete b;
}

// Each case starts from a fresh owning list holding three objects and a nil entry. It applies one
// action, checks how many Counted instances survive, then checks that destroying the list frees
// the remainder.
TEST(qzObjectHashList, OwnedObjectsAreFreedExactlyOnce)
{
    std::set<const Counted*> alive;
    struct Case {
        const char* name;
        std::function<void(TqzObjectHashList&)> action;
        std::size_t aliveAfter;
    };
    // Remove frees the owned object and returns nullptr, so 2 of 3 survive. Clear reports 4
    // entries, including the nil one, and frees all. Replacing "a" with a new object frees the old
    // one, leaving b, c and the new one. Putting "b" back over itself frees nothing. Put with
    // false appends a fourth live object. SetText drops every entry and frees all owned objects.
    const Case cases[] = {
        { "remove", [](TqzObjectHashList& l) { EXPECT_EQ(l.Remove("a"), nullptr); }, 2 },
        { "clear", [](TqzObjectHashList& l) { EXPECT_EQ(l.Clear(), 4); }, 0 },
        { "put replacing", [&](TqzObjectHashList& l) { l.Put("a", new Counted(alive), true); }, 3 },
        { "put the same object again",
            [](TqzObjectHashList& l) {
                // Replacing an entry with the object it already holds must not free that object;
                // otherwise the following Get would hand back freed memory.
                l.Put("b", l.Get("b"), true);
                EXPECT_NE(l.Get("b"), nullptr);
            },
            3 },
        { "put a second entry", [&](TqzObjectHashList& l) { l.Put("a", new Counted(alive), false); }, 4 },
        { "text replaced through the plain list", [](TqzObjectHashList& l) { l.SetText("x"); }, 0 },
        { "nothing", [](TqzObjectHashList&) {}, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TqzObjectHashList list;
            // Ownership is switched on before any Put, so the list is responsible for every object
            // stored below.
            list.SetOwnObjects(true);
            list.Put("a", new Counted(alive), false);
            list.Put("b", new Counted(alive), false);
            list.Put("nil", nullptr, false);
            list.Put("c", new Counted(alive), false);
            c.action(list);
            EXPECT_EQ(alive.size(), c.aliveAfter);
        }
        EXPECT_TRUE(alive.empty()); // destruction frees the rest
    }
}

TEST(qzObjectHashList, FirstAboutDistance)
{
    std::set<const Counted*> alive;
    TqzObjectHashList list;
    list.SetOwnObjects(true);
    auto* apple = new Counted(alive);
    auto* pear = new Counted(alive);
    auto* empty = new Counted(alive);
    // The key has leading blanks, so only trimmed lookups reach it. "PEAR" is upper case, so only
    // case-ignoring lookups reach it. The empty key is last.
    list.Put("  apple", apple, false);
    list.Put("PEAR", pear, false);
    list.Put("", empty, false);
    struct Case {
        const char* name;
        QString key;
        bool trim;
        bool ignoreCase;
        double max;
        TObject* expected;
        double real;
    };
    // A limit of 0 is reached by any score, so the first entry wins even for "zzz". "peax" still
    // scores 100 against "pear", so a differing last character is not counted. "pxar", with one
    // differing character in four, scores 75. When nothing reaches the limit, Real keeps the last
    // score computed, 0 here.
    const Case cases[] = {
        { "limit 0 takes the first", "zzz", false, false, 0, apple, 0 },
        { "trimmed", "apple ", true, false, 100, apple, 100 },
        { "case ignored", "pear", true, true, 100, pear, 100 },
        { "the last character is left out", "peax", true, true, 100, pear, 100 },
        { "one edit in four reaches 75", "pxar", true, true, 75, pear, 75 },
        { "case counts without IgnoreCase", "pear", true, false, 100, nullptr, 0 },
        { "none: the last accuracy stays", "pxar", true, true, 100, nullptr, 0 },
        { "empty key meets the empty entry", "", false, false, 100, empty, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Max is passed by reference; copying it lets the test confirm that the call leaves it at
        // the case's limit.
        double max = c.max;
        // Real starts at -1, so a case that never writes it would show.
        double real = -1;
        EXPECT_EQ(list.GetFirstAboutDistance(c.key, c.trim, c.ignoreCase, max, real), c.expected);
        EXPECT_DOUBLE_EQ(real, c.real);
        EXPECT_EQ(max, c.max);
    }
    // "apple" scores 25 against "peax"; "pear" differs only in its last character.
    TqzObjectHashList fruit;
    TObject appleTag;
    TObject pearTag;
    fruit.Put("apple", &appleTag, false);
    double limit = 100;
    double score = -1;
    EXPECT_EQ(fruit.GetFirstAboutDistance("peax", false, false, limit, score), nullptr);
    EXPECT_DOUBLE_EQ(score, 25);
    fruit.Put("pear", &pearTag, false);
    // With "pear" added after "apple", apple is tried first and falls short at 25; pear then
    // reaches 100, so the later entry is returned.
    EXPECT_EQ(fruit.GetFirstAboutDistance("peax", false, false, limit, score), &pearTag);
    EXPECT_DOUBLE_EQ(score, 100);

    TqzObjectHashList none;
    double max = 0;
    double real = 42;
    // An empty list compares nothing, so even with a limit of 0 the result is nil and Real keeps
    // its incoming 42.
    EXPECT_EQ(none.GetFirstAboutDistance("a", false, false, max, real), nullptr);
    EXPECT_EQ(real, 42);
}

TEST_F(SortOrders, SevenOrdersOnMixedKeys)
{
    struct Case {
        const char* name;
        TSORT_TYPE type;
        QStringList keys;
        QStringList expected;
    };
    // NUMBER reads " 1" despite its leading blank and reads "1E1" as 10, placing it after 2.5.
    // ALPHA_NUM compares code units, so "B" precedes "a" and "100" precedes "9". The UPPER order
    // folds only ASCII letters, so the non-ASCII key stays last. DATE places a day without a time
    // before the same day at 10:00.
    const Case cases[] = {
        { "number", NUMBER, { "10", "9", "100" }, { "9", "10", "100" } },
        { "number with equal and blank-led keys", NUMBER, { "2.5", " 1", "2.5", "-3", "1E1" },
            { "-3", " 1", "2.5", "2.5", "1E1" } },
        { "number: unreadable keys equal everything", NUMBER, { "10", "NaN", "9" }, { "9", "NaN", "10" } },
        // Both unreadable keys equal every key, so the partition swaps them past each other.
        { "number: empty and INF", NUMBER, { "3", "", "INF", "1" }, { "INF", "1", "3", "" } },
        { "alpha", ALPHA_NUM, { "10", "9", "100" }, { "10", "100", "9" } },
        { "alpha by code unit", ALPHA_NUM, { "b", "B", "", "a", "b" }, { "", "B", "a", "b", "b" } },
        { "alpha trimmed", ALPHA_NUM_TRIM, { " b", "a ", "c", "" }, { "", "a ", " b", "c" } },
        { "alpha upper", ALPHA_NUM_UPPER, { "b", "A", "c", "\xC3\xA4" }, { "A", "b", "c", "\xC3\xA4" } },
        { "alpha descending", ALPHA_NUM_DESC, { "10", "9", "100" }, { "9", "100", "10" } },
        { "trimmed upper descending", ALPHA_NUM_TRIM_UPPER_DESC, { " a", "B", "c ", "" },
            { "c ", "B", " a", "" } },
        { "date", DATE, { "03/01/2017", "12/31/2016", "03/01/2017 10:00", "01/15/2017" },
            { "12/31/2016", "01/15/2017", "03/01/2017", "03/01/2017 10:00" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TqzObjectHashList list;
        // Every key gets a nil object; only the order of keys is checked here.
        for (const QString& key : c.keys)
            list.Put(key, nullptr, false);
        EXPECT_TRUE(list.SortW(c.type));
        EXPECT_EQ(Keys(list), c.expected);
    }
}

TEST_F(SortOrders, DateStopsAtAnUnreadableKeyInThePartialOrder)
{
    std::set<const Counted*> alive;
    TqzObjectHashList list;
    list.SetOwnObjects(true);
    const QStringList keys
        = { "01/07/2017", "01/06/2017", "01/05/2017", "01/04/2017", "01/03/2017", "xx", "01/01/2017" };
    for (const QString& key : keys)
        list.Put(key, new Counted(alive), false);
    // Remembering this object shows that, after the failed sort, the key still maps to the same
    // object at its new position.
    TObject* first = list.Get("01/01/2017");
    EXPECT_THROW(list.SortW(DATE), EConvertError);
    // The first and last entries have changed places; the scan then met "xx".
    EXPECT_EQ(Keys(list),
        (QStringList {
            "01/01/2017", "01/06/2017", "01/05/2017", "01/04/2017", "01/03/2017", "xx", "01/07/2017" }));
    EXPECT_EQ(list.Get("01/01/2017"), first); // look-ups follow the moved entries
    // Lookup by key reports the moved entry's new position 6, not its original 0.
    EXPECT_EQ(list.IndexOf("01/07/2017"), 6);
}

TEST_F(SortOrders, OutsideTheEnumerationOrOnASortedListNothingMoves)
{
    TqzObjectHashList list;
    for (const char* key : { "b", "a" })
        list.Put(key, nullptr, false);
    // Values outside the enumeration make SortW return false and leave the order as inserted.
    EXPECT_FALSE(list.SortW(static_cast<TSORT_TYPE>(7)));
    EXPECT_FALSE(list.SortW(static_cast<TSORT_TYPE>(-1)));
    EXPECT_EQ(Keys(list), (QStringList { "b", "a" }));
    // SetSorted(true) puts the keys into ascending order itself. Afterwards SortW with a
    // descending order still returns true but moves nothing.
    list.SetSorted(true);
    EXPECT_TRUE(list.SortW(ALPHA_NUM_DESC));
    EXPECT_EQ(Keys(list), (QStringList { "a", "b" }));
}

TEST_F(SortOrders, OrdersMatchTheSortThatComparesTheTextsEachTime)
{
    // Many equal keys and, for NUMBER, keys that do not read (equal to every key), so that the
    // order of the quicksort itself shows.
    QStringList keys;
    // A fixed-seed linear congruential generator makes the 4000 keys the same on every run; the
    // shift drops the low eight bits of each step.
    std::uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const QStringList odd = { "", "x", "NaN", "INF", "1e999", " 2", "2 ", "1,5", "-0", "0x10", "\xC3\xA4" };
    // About one key in six comes from the odd list. The rest are quarters from 0 to 74.75 (299 /
    // 4), which gives many duplicates.
    for (int i = 0; i < 4000; ++i)
        keys << (next() % 6 == 0 ? odd[int(next() % std::uint32_t(odd.size()))]
                                 : QString::number(double(next() % 300) / 4.0));
    // Upper-cases ASCII only: a to z move down by 32 and everything else, including non-ASCII
    // letters, is kept. This is the reference for the UPPER orders.
    auto upper = [](QString s) {
        for (QChar& c : s)
            if (c >= u'a' && c <= u'z')
                c = QChar(c.unicode() - 32);
        return s;
    };
    // Sign of a case-sensitive code-unit comparison, normalised to -1, 0 or 1.
    auto ordinal = [](const QString& a, const QString& b) {
        const int c = QStringView(a).compare(QStringView(b), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    };
    using Plain = std::function<int(const QString&, const QString&)>;
    const std::pair<TSORT_TYPE, Plain> orders[] = {
        { NUMBER,
            [](const QString& a, const QString& b) {
                // A key that does not parse with '.' as the decimal separator, or that parses to a
                // non-finite value, compares equal to every key. This is the same rule the NUMBER
                // cases show for unreadable keys.
                double x = 0;
                double y = 0;
                if (!TryTextToFloat(a, x, u'.') || !TryTextToFloat(b, y, u'.') || !std::isfinite(x)
                    || !std::isfinite(y))
                    return 0;
                return x < y ? -1 : (x > y ? 1 : 0);
            } },
        { ALPHA_NUM, ordinal },
        { ALPHA_NUM_TRIM, [&](const QString& a, const QString& b) { return ordinal(Trim(a), Trim(b)); } },
        { ALPHA_NUM_UPPER, [&](const QString& a, const QString& b) { return ordinal(upper(a), upper(b)); } },
        { ALPHA_NUM_DESC, [&](const QString& a, const QString& b) { return -ordinal(a, b); } },
        { ALPHA_NUM_TRIM_UPPER_DESC,
            [&](const QString& a, const QString& b) { return -ordinal(upper(Trim(a)), upper(Trim(b))); } },
    };
    for (const auto& [type, plain] : orders) {
        SCOPED_TRACE(int(type));
        TqzObjectHashList fast;
        TqzObjectHashList reference;
        for (int i = 0; i < keys.size(); ++i) {
            // The object is the 1-based insertion index and is never nil. Comparing Objects
            // afterwards shows whether equal keys landed in the same relative places in both
            // sorts.
            fast.AddObject(keys[i], reinterpret_cast<void*>(quintptr(i + 1)));
            reference.AddObject(keys[i], reinterpret_cast<void*>(quintptr(i + 1)));
        }
        EXPECT_TRUE(fast.SortW(type));
        // CustomSort hands the comparer the texts on every comparison. The fast sort must produce
        // exactly the same permutation, including among keys that compare equal, not merely some
        // valid order.
        reference.CustomSort([&](TStringList& l, int i, int j) { return plain(l.Get(i), l.Get(j)); });
        ASSERT_EQ(Keys(fast), Keys(reference));
        for (int i = 0; i < keys.size(); ++i)
            ASSERT_EQ(fast.Objects(i), reference.Objects(i)) << i;
        // Looks up the key now at index 100 and compares the positions both lists report for it,
        // so key lookups agree after sorting.
        EXPECT_EQ(fast.IndexOf(fast.Get(100)), reference.IndexOf(reference.Get(100)));
    }
}
