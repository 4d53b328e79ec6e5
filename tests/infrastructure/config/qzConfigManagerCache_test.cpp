#include "infrastructure/config/qzConfigManager.h"

#include "platform/rtl/Clock.h"
#include "qzConfigManagerFixture.h"

using cfgtest::QzConfigManagerTest;
using cfgtest::TBackend;

namespace {

// A clock far from tick 0, so that the first walk reads the change state.
constexpr std::uint64_t StartTicks = 10'000'000;
constexpr TDateTime StartDate = 46000.5;

bool Cached(TqzConfigManager& M, const QString& Key, TIdType* Id = nullptr)
{
    TIdType id;
    const bool hit = M.GetCacheKeyId(Key, id, false);
    if (Id)
        *Id = id;
    return hit;
}

} // namespace

TEST_P(QzConfigManagerTest, CacheLeaseCountsFromStoring)
{
    TFixedClock clock(StartDate, StartDate, StartTicks);
    TClockOverride use(clock);
    auto m = Db->Manager();
    ASSERT_EQ(m->CacheLeaseTime(), 600000u);
    const TIdType id = m->GetParentTreeId(QStringLiteral("/l/k"), true);
    ASSERT_FALSE(id.isEmpty());

    // Served from the cache while the lease runs, even after the row is gone.
    Db->Exec(QStringLiteral("DELETE FROM ") + Db->Table + QStringLiteral(" WHERE KEYNAME = 'k'"));
    clock.Advance(599999);
    TIdType hit;
    EXPECT_TRUE(Cached(*m, QStringLiteral("l/k/"), &hit));
    EXPECT_EQ(hit, id);
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("l/k"), false), id);

    // Dropped by the first lookup after it; the walk then asks the table.
    clock.Advance(1);
    EXPECT_FALSE(Cached(*m, QStringLiteral("l/k/")));
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/l/k/"), false), TIdType());

    // Without the cache nothing is stored and every walk reads the table.
    m->CacheEnabled = false;
    const TIdType other = m->GetParentTreeId(QStringLiteral("/o/p"), true);
    m->CacheEnabled = true;
    EXPECT_FALSE(Cached(*m, QStringLiteral("o/p/")));
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/o/p"), false), other);
    EXPECT_TRUE(Cached(*m, QStringLiteral("o/p/")));

    // Removing a path drops its subtree only.
    for (const char* path : { "/tevra/A", "/tevra/A/B", "/tevra/AB" })
        m->GetParentTreeId(QString::fromLatin1(path), true);
    EXPECT_TRUE(m->RemoveKeyFromCache(QStringLiteral("/tevra/A")));
    EXPECT_FALSE(Cached(*m, QStringLiteral("tevra/A/")));
    EXPECT_FALSE(Cached(*m, QStringLiteral("tevra/A/B/")));
    EXPECT_TRUE(Cached(*m, QStringLiteral("tevra/AB/")));

    // Ids: the cached path of an id, and removal by id.
    QString key;
    EXPECT_TRUE(m->GetCacheKeyById(other, key));
    EXPECT_EQ(key, QStringLiteral("o/p/"));
    EXPECT_TRUE(m->RemoveKeyIdFromCache(other));
    EXPECT_FALSE(m->GetCacheKeyById(other, key));
}

TEST_P(QzConfigManagerTest, SettingsOfTheCacheComeFromTheTreeInT4Mode)
{
    TFixedClock clock(StartDate, StartDate, StartTicks);
    TClockOverride use(clock);
    const QString common = QStringLiteral("/tevra/Software/Basics/Common");
    {
        // Missing settings are written with their defaults.
        auto first = Db->Manager(true);
        ASSERT_EQ(first->Message(), QString());
        EXPECT_EQ(first->CacheSize(), 1000);
        EXPECT_EQ(first->GetConfigValue(common, QStringLiteral("ConfigCacheSize"), 0), Variant(1000LL));
        EXPECT_EQ(
            first->GetConfigValue(common, QStringLiteral("ConfigCacheLeaseTime"), 0), Variant(600000LL));
        EXPECT_EQ(first->GetConfigValue(common, QStringLiteral("ConfigCacheCheckTime"), 0), Variant(5000LL));
        EXPECT_FALSE(first->KId_ClassesStatus().isEmpty());
        EXPECT_EQ(first->KId_ClassesStatus(),
            first->GetParentTreeId(QStringLiteral("/tevra/Classes/Statuses"), false));
        ASSERT_TRUE(first->SetConfigValue(common, QStringLiteral("ConfigCacheSize"), 250000));
    }
    EXPECT_EQ(Db->Manager(true)->CacheSize(), 100000);
    ASSERT_TRUE(Db->Manager()->SetConfigValue(common, QStringLiteral("ConfigCacheSize"), 2));

    // Two slots: the third path is not stored until a slot has expired and been looked up.
    auto m = Db->Manager(true);
    ASSERT_EQ(m->CacheSize(), 2);
    const TIdType x1 = m->GetParentTreeId(QStringLiteral("/x1"), true);
    m->GetParentTreeId(QStringLiteral("/x2"), true);
    const TIdType x3 = m->GetParentTreeId(QStringLiteral("/x3"), true);
    EXPECT_TRUE(Cached(*m, QStringLiteral("x1/")));
    EXPECT_TRUE(Cached(*m, QStringLiteral("x2/")));
    EXPECT_FALSE(Cached(*m, QStringLiteral("x3/")));
    clock.Advance(m->CacheLeaseTime());
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/x3"), false), x3);
    EXPECT_FALSE(Cached(*m, QStringLiteral("x3/")));
    EXPECT_FALSE(Cached(*m, QStringLiteral("x1/")));
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/x3"), false), x3);
    EXPECT_TRUE(Cached(*m, QStringLiteral("x3/")));
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/x1"), false), x1);
}

// A cache of three slots, filled by hand: an id held by several slots, a slot freed and taken again,
// and a subtree removed, each followed by lookups and stores that must see the same slots.
TEST_P(QzConfigManagerTest, CacheSlotsStayConsistentWithTheirLookups)
{
    TFixedClock clock(StartDate, StartDate, StartTicks);
    TClockOverride use(clock);
    ASSERT_TRUE(Db->Manager(true)->SetConfigValue(
        QStringLiteral("/tevra/Software/Basics/Common"), QStringLiteral("ConfigCacheSize"), 3));
    auto m = Db->Manager(true);
    ASSERT_EQ(m->CacheSize(), 3);
    Warm(*m);
    const auto store = [&](const char* Key, const char* Id) {
        return m->SetCacheKeyId(QString::fromLatin1(Key), QString::fromLatin1(Id));
    };
    const auto keyOf = [&](const char* Id) {
        QString key;
        return m->GetCacheKeyById(QString::fromLatin1(Id), key) ? key : QStringLiteral("(none)");
    };

    {
        SCOPED_TRACE("one id in several slots");
        ASSERT_TRUE(store("a/", "X") && store("b/", "X") && store("c/", "Y"));
        EXPECT_FALSE(store("d/", "Z"));
        EXPECT_EQ(keyOf("X"), QStringLiteral("a/"));
        m->RemoveKeyIdFromCache(QStringLiteral("X"));
        EXPECT_FALSE(Cached(*m, QStringLiteral("a/")));
        EXPECT_EQ(keyOf("X"), QStringLiteral("b/"));
        // The first slot holding the id is a/'s, now free: b/ stays.
        m->RemoveKeyIdFromCache(QStringLiteral("X"));
        EXPECT_TRUE(Cached(*m, QStringLiteral("b/")));
        // d/ takes a/'s slot, so that b/'s is the first with the id.
        EXPECT_TRUE(store("d/", "Z"));
        m->RemoveKeyIdFromCache(QStringLiteral("X"));
        EXPECT_FALSE(Cached(*m, QStringLiteral("b/")));
        EXPECT_EQ(keyOf("X"), QStringLiteral("(none)"));
        EXPECT_TRUE(store("e/", "X"));
        EXPECT_EQ(keyOf("X"), QStringLiteral("e/"));
        EXPECT_EQ(keyOf("Z"), QStringLiteral("d/"));
        EXPECT_FALSE(store("f/", "F"));
    }
    {
        SCOPED_TRACE("expired, then stored again");
        ASSERT_TRUE(m->InitCache());
        EXPECT_FALSE(Cached(*m, QStringLiteral("e/")));
        ASSERT_TRUE(store("k/", "X"));
        clock.Advance(m->CacheLeaseTime());
        EXPECT_EQ(keyOf("X"), QStringLiteral("(none)"));
        EXPECT_TRUE(store("k/", "Y"));
        EXPECT_TRUE(store("l/", "L") && store("m/", "M"));
        EXPECT_FALSE(store("n/", "N"));
        TIdType id;
        EXPECT_TRUE(Cached(*m, QStringLiteral("k/"), &id));
        EXPECT_EQ(id, QStringLiteral("Y"));
        EXPECT_EQ(keyOf("Y"), QStringLiteral("k/"));
    }
    {
        SCOPED_TRACE("subtree removed");
        ASSERT_TRUE(m->InitCache());
        // No row has these parents: only the cache can tell of children.
        ASSERT_TRUE(store("p/", "P") && store("p/q/", "Q") && store("pq/", "R"));
        EXPECT_TRUE(m->ChildNodesExistsFast(QStringLiteral("P")));
        EXPECT_FALSE(m->ChildNodesExistsFast(QStringLiteral("Q")));
        m->RemoveKeyFromCache(QStringLiteral("/p/q"));
        EXPECT_FALSE(Cached(*m, QStringLiteral("p/q/")));
        EXPECT_TRUE(Cached(*m, QStringLiteral("p/")));
        EXPECT_TRUE(Cached(*m, QStringLiteral("pq/")));
        EXPECT_FALSE(m->ChildNodesExistsFast(QStringLiteral("P")));
        EXPECT_TRUE(store("p/r/", "S"));
        EXPECT_TRUE(m->ChildNodesExistsFast(QStringLiteral("P")));
        EXPECT_FALSE(store("s/", "T"));
        m->RemoveKeyFromCache(QStringLiteral("p"));
        EXPECT_EQ(keyOf("P") + keyOf("S") + keyOf("R"), QStringLiteral("(none)(none)pq/"));
        EXPECT_TRUE(store("s/", "T") && store("t/", "U"));
        EXPECT_FALSE(store("u/", "V"));
    }
}

TEST_P(QzConfigManagerTest, ManagersSeeEachOthersChangesThroughTheChangeState)
{
    TFixedClock clock(StartDate, StartDate, StartTicks);
    TClockOverride use(clock);
    auto a = Db->Manager(true);
    auto b = Db->Manager(true);
    const TIdType old = b->GetParentTreeId(QStringLiteral("/tevra/A/B"), true);
    ASSERT_TRUE(Cached(*b, QStringLiteral("tevra/A/B/")));

    // Manager a removes the subtree and announces it.
    Db->Exec(QStringLiteral("DELETE FROM ") + Db->Table + QStringLiteral(" WHERE KEYNAME IN ('A', 'B')"));
    clock.Advance(1000);
    ASSERT_TRUE(a->SetDatabaseChangeState());
    EXPECT_EQ(a->LastDbChangeTicks(), Cardinal(StartTicks + 1000));

    // b keeps its ids until its next reading of the change state is due, then empties its cache.
    EXPECT_EQ(b->GetParentTreeId(QStringLiteral("/tevra/A/B"), false), old);
    clock.Advance(b->CacheCheckTime());
    EXPECT_EQ(b->GetParentTreeId(QStringLiteral("/tevra/A/B"), false), TIdType());
    EXPECT_EQ(b->LastDbChangeTicks(), Cardinal(StartTicks + 1000));
    EXPECT_FALSE(Cached(*b, QStringLiteral("tevra/A/B/")));

    // Outside t4 mode nothing is announced.
    auto plain = Db->Manager();
    clock.Advance(1000);
    EXPECT_TRUE(plain->SetDatabaseChangeState());
    EXPECT_EQ(a->GetConfigValue(a->KId_ClassesStatus(), QStringLiteral("DatabaseChangeTicks"), 0).ToInt64(),
        Int64(StartTicks + 1000));
}

TEST_P(QzConfigManagerTest, NamedChangeFlags)
{
    TFixedClock clock(StartDate, StartDate, StartTicks);
    TClockOverride use(clock);
    auto m = Db->Manager(true);
    const QString statuses = QStringLiteral("/tevra/Classes/Statuses");

    // Within the check time of the last reading nothing is read.
    EXPECT_TRUE(m->CheckSpecificDatabaseChangeState(QStringLiteral("Styles")));
    EXPECT_FALSE(m->ConfigValueExists(statuses, QStringLiteral("Styles")));

    // A flag nobody set reads as -1, is stamped, and reports a change once.
    clock.Advance(m->CacheCheckTime() + 1);
    EXPECT_FALSE(m->CheckSpecificDatabaseChangeState(QStringLiteral("Styles")));
    EXPECT_EQ(m->GetConfigValue(statuses, QStringLiteral("Styles"), 0).ToInt64(),
        Int64(StartTicks + m->CacheCheckTime() + 1));
    clock.Advance(m->CacheCheckTime() + 1);
    EXPECT_TRUE(m->CheckSpecificDatabaseChangeState(QStringLiteral("Styles")));

    // Another manager sets it: the next due check sees the change.
    clock.Advance(10);
    ASSERT_TRUE(Db->Manager(true)->SetSpecificDatabaseChangeState(QStringLiteral("Styles")));
    clock.Advance(m->CacheCheckTime() + 1);
    EXPECT_FALSE(m->CheckSpecificDatabaseChangeState(QStringLiteral("Styles")));
    clock.Advance(m->CacheCheckTime() + 1);
    EXPECT_TRUE(m->CheckSpecificDatabaseChangeState(QStringLiteral("Styles")));
}

TEST_P(QzConfigManagerTest, ChangeColumnsOnlyInTheNewerLayout)
{
    TFixedClock clock(StartDate, StartDate, StartTicks);
    TClockOverride use(clock);
    const auto changeOf = [&](const QString& Name) {
        auto rows = Db->Rows(QStringLiteral("SELECT CHANGEUSER, CHANGEDATE FROM ") + Db->Table
            + QStringLiteral(" WHERE KEYNAME = '") + Name + u'\'');
        for (auto& row : rows)
            row[1] = row[1].toString().replace(u'T', u' ');
        return rows;
    };

    auto m = Db->Manager();
    ASSERT_EQ(m->TableStructureType(), TST_V2);
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/c"), QStringLiteral("untracked"), 1));
    EXPECT_TRUE(changeOf(QStringLiteral("untracked"))[0][0].toString().isEmpty());
    EXPECT_FALSE(m->ConfigValueChangedByUser(QStringLiteral("/c"), QStringLiteral("untracked")));

    m->TrackChanges = true;
    m->SetUsername(QStringLiteral("anna@example.org"));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/c"), QStringLiteral("tracked"), 1));
    auto change = changeOf(QStringLiteral("tracked"));
    EXPECT_EQ(change[0][0].toString(), QStringLiteral("anna@example.org"));
    EXPECT_TRUE(change[0][1].toString().startsWith(QStringLiteral("2025-12-09 12:00:00")))
        << change[0][1].toString().toStdString();
    EXPECT_TRUE(m->ConfigValueChangedByUser(QStringLiteral("/c"), QStringLiteral("tracked")));

    // A value a user changed is kept when asked to.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/c"), QStringLiteral("tracked"), 2, true));
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/c"), QStringLiteral("tracked"), 0), Variant(1LL));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/c"), QStringLiteral("untracked"), 2, true));
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/c"), QStringLiteral("untracked"), 0), Variant(2LL));

    // An unchanged value is not written again.
    clock.Advance(86400000);
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/c"), QStringLiteral("tracked"), 1));
    EXPECT_EQ(changeOf(QStringLiteral("tracked"))[0][1].toString(), change[0][1].toString());

    // Named user and date, forced while tracking is off; type words as the caller names them.
    m->TrackChanges = false;
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/c"), QStringLiteral("forced"), true,
        QStringLiteral(" bool "), QStringLiteral("ben"), StartDate - 1, true));
    change = changeOf(QStringLiteral("forced"));
    EXPECT_EQ(change[0][0].toString(), QStringLiteral("ben"));
    EXPECT_TRUE(change[0][1].toString().startsWith(QStringLiteral("2025-12-08 12:00:00")))
        << change[0][1].toString().toStdString();
    EXPECT_EQ(Db->Text(QStringLiteral("SELECT DATATYPE FROM ") + Db->Table
                  + QStringLiteral(" WHERE KEYNAME = 'forced'")),
        QStringLiteral("BOOLEAN"));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/c"), QStringLiteral("typed"), 7, "integer1234"));
    EXPECT_EQ(Db->Text(QStringLiteral("SELECT DATATYPE FROM ") + Db->Table
                  + QStringLiteral(" WHERE KEYNAME = 'typed'")),
        QStringLiteral("INTEGER1"));
    EXPECT_TRUE(Db->Text(QStringLiteral("SELECT CHANGEUSER FROM ") + Db->Table
                      + QStringLiteral(" WHERE KEYNAME = 'typed'"))
                    .isEmpty());

    // The older layout has no change columns: tracking writes nothing and nothing counts as a user's.
    cfgtest::TConfigDb older(GetParam(), false);
    auto v1 = older.Manager();
    ASSERT_EQ(v1->TableStructureType(), TST_V1);
    v1->TrackChanges = true;
    ASSERT_TRUE(v1->SetConfigValue(QStringLiteral("/c"), QStringLiteral("v"), 1));
    ASSERT_TRUE(v1->SetConfigValue(QStringLiteral("/c"), QStringLiteral("w"), 1, QStringLiteral("INT"),
        QStringLiteral("ben"), StartDate, true));
    EXPECT_EQ(v1->GetConfigValue(QStringLiteral("/c"), QStringLiteral("w"), 0), Variant(1LL));
    EXPECT_FALSE(v1->ConfigValueChangedByUser(QStringLiteral("/c"), QStringLiteral("v")));
    EXPECT_EQ(v1->Message(), QString());
}
