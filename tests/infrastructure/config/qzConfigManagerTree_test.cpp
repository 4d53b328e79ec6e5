/*
 * Tests the tree side of TqzConfigManager against both backends: node rows and value rows share
 * one table and are linked by PARENTID, and paths are walked one component at a time. Each test
 * gets a fresh manager from the fixture's Db, drives it through the public API, then checks the
 * raw rows with Db->Count, Text and Rows. Row counts are taken relative to the number Warm
 * returns, so rows present before the test do not shift the expectations. Static key helpers are
 * tested without a database.
 */
#include "infrastructure/config/qzConfigManager.h"

#include "platform/rtl/Clock.h"
#include "qzConfigManagerFixture.h"

#include <array>
#include <functional>

using cfgtest::QzConfigManagerTest;
using cfgtest::TBackend;

namespace {

// Keeps the listing's order, so comparing the result checks both order and content.
QStringList Keys(const TConfigNodes& Nodes)
{
    QStringList keys;
    for (const TConfigNode& n : Nodes)
        keys << n.Key;
    return keys;
}

} // namespace

TEST_P(QzConfigManagerTest, ValuesByPathAndById)
{
    auto m = Db->Manager();
    ASSERT_EQ(m->Message(), QString());
    // Later counts add to this base, so the expectations hold whatever rows exist after Warm.
    const int base = Warm(*m);

    // A value on an empty table creates both nodes; the top-level node has an empty parent id.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a/b"), QStringLiteral("X"), 5));
    // Three new rows: the node "a", the node "b" and the value row "X".
    EXPECT_EQ(Db->Count(), base + 3);
    EXPECT_EQ(Db->Text(QStringLiteral("SELECT PARENTID FROM ") + Db->Table
                  + QStringLiteral(" WHERE KEYNAME = 'a'")),
        QString());
    const QString bId
        = Db->Text(QStringLiteral("SELECT ID FROM ") + Db->Table + QStringLiteral(" WHERE KEYNAME = 'b'"));
    // Node ids made by the manager are 32 characters long.
    ASSERT_EQ(bId.size(), 32);
    // The value row hangs under b's id, records the int as DATATYPE INT, and stores 5 as the text
    // "5".
    const auto row = Db->Rows(QStringLiteral("SELECT PARENTID, DATATYPE, KEYVALUE, ID FROM ") + Db->Table
        + QStringLiteral(" WHERE KEYNAME = 'X'"));
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toString(), bId);
    EXPECT_EQ(row[0][1].toString(), QStringLiteral("INT"));
    EXPECT_EQ(row[0][2].toString(), QStringLiteral("5"));

    // A second identical write changes nothing.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("a/b/"), QStringLiteral(" X "), 5));
    EXPECT_EQ(Db->Count(), base + 3);

    // By path, by the node's id as key, and by the value row's id.
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a/b"), QStringLiteral("X"), 0), Variant(5LL));
    // A node id may stand in for the path.
    EXPECT_EQ(m->GetConfigValue(bId, QStringLiteral("X"), 0), Variant(5LL));
    EXPECT_EQ(m->GetConfigValueById(row[0][3].toString(), 0), Variant(5LL));
    // With the third argument set, the stored text "5" comes back instead of the converted number.
    EXPECT_EQ(m->GetConfigValueById(row[0][3].toString(), 0, true), Variant(QStringLiteral("5")));
    // An unknown id yields the default as given, with its int type kept.
    EXPECT_EQ(m->GetConfigValueById(QStringLiteral("NOSUCHID"), 9), Variant(9));
    EXPECT_TRUE(m->ConfigValueExists(QStringLiteral("/a/b"), QStringLiteral("X")));
    EXPECT_TRUE(m->ConfigValueExists(bId, QStringLiteral("X")));
    EXPECT_FALSE(m->ConfigValueExists(QStringLiteral("/a/b"), QStringLiteral("Y")));

    // Update: a new text rewrites the row in place.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a/b"), QStringLiteral("X"), QStringLiteral("five")));
    EXPECT_EQ(
        m->GetConfigValue(QStringLiteral("/a/b"), QStringLiteral("X"), 0).ToString(), QStringLiteral("five"));
    EXPECT_EQ(Db->Count(), base + 3);

    // A missing path gives the default and writes nothing, unless asked to create.
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a/missing"), QStringLiteral("X"), 7), Variant(7));
    EXPECT_EQ(Db->Count(), base + 3);
    // With create set, the node "missing" and a value row X = 7 are written, so the count goes
    // from base + 3 to base + 5.
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a/missing"), QStringLiteral("X"), 7, true), Variant(7));
    EXPECT_EQ(
        Db->Text(QStringLiteral("SELECT KEYVALUE FROM ") + Db->Table
            + QStringLiteral(" WHERE KEYNAME = 'X' AND ") + QStringLiteral("PARENTID <> '") + bId + u'\''),
        QStringLiteral("7"));
    EXPECT_EQ(Db->Count(), base + 5);

    // Delete by path and by id; a missing node deletes nothing.
    EXPECT_FALSE(m->DeleteConfigValue(QStringLiteral("/nowhere"), QStringLiteral("X")));
    EXPECT_TRUE(m->DeleteConfigValue(QStringLiteral("/a/b"), QStringLiteral("X")));
    EXPECT_FALSE(m->ConfigValueExists(QStringLiteral("/a/b"), QStringLiteral("X")));
    // After the delete under b, the only X left is the one under "missing".
    const QString missingValueId
        = Db->Text(QStringLiteral("SELECT ID FROM ") + Db->Table + QStringLiteral(" WHERE KEYNAME = 'X'"));
    EXPECT_TRUE(m->DeleteConfigValueById(missingValueId));
    EXPECT_EQ(Db->Count(QStringLiteral("KEYNAME = 'X'")), 0);
    // base + 3 again: nodes a, b and missing remain, and both value rows are gone.
    EXPECT_EQ(Db->Count(), base + 3);
    EXPECT_EQ(m->Message(), QString());
}

TEST_P(QzConfigManagerTest, ValuesNeverTouchNodeRows)
{
    auto m = Db->Manager();
    // Creates /a/b so that "b" exists as a node before a value of the same name is written under
    // /a.
    ASSERT_TRUE(m->NodeExists(QStringLiteral("/a/b"), true));
    const QString bId = m->GetParentTreeId(QStringLiteral("/a/b"), false);

    // A value named like the child node is a row of its own, read, written and deleted on its own.
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a"), QStringLiteral("b"), 3), Variant(3));
    EXPECT_FALSE(m->ConfigValueExists(QStringLiteral("/a"), QStringLiteral("b")));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a"), QStringLiteral("b"), 5));
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a"), QStringLiteral("b"), 0), Variant(5LL));
    // One TREE row for the node and one row for the value.
    EXPECT_EQ(Db->Count(QStringLiteral("KEYNAME = 'b'")), 2);
    EXPECT_TRUE(m->DeleteConfigValue(QStringLiteral("/a"), QStringLiteral("b")));
    // The prefix delete still returns true after the exact value is already gone, and it leaves
    // the node b in place.
    EXPECT_TRUE(m->DeleteConfigValue(QStringLiteral("/a"), QStringLiteral("b"), true));
    // Deleting by a node's id returns true but keeps the TREE row, as the next count shows.
    EXPECT_TRUE(m->DeleteConfigValueById(bId));
    EXPECT_EQ(Db->Count(QStringLiteral("KEYNAME = 'b' AND DATATYPE = 'TREE'")), 1);
    // A node id is not a value id, so the default comes back.
    EXPECT_EQ(m->GetConfigValueById(bId, 4), Variant(4));
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/a/b"), false, true), bId);
}

TEST_P(QzConfigManagerTest, DeleteAlikeTakesTheNameAsAPrefixOnly)
{
    auto m = Db->Manager();
    // The names mix "_" and "%" with plain names, so that SQL wildcard matching would give itself
    // away.
    for (const char* name : { "a_1", "a_2", "ab1", "a%x", "b_1" })
        ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/n"), QString::fromLatin1(name), 1));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/other"), QStringLiteral("a_1"), 1));

    // "_" and "%" of the name match only themselves; other nodes keep their values.
    ASSERT_TRUE(m->DeleteConfigValue(QStringLiteral("/n"), QStringLiteral("a_"), true));
    const QString nId = m->GetParentTreeId(QStringLiteral("/n"), false);
    QStringList left;
    for (const auto& r : Db->Rows(QStringLiteral("SELECT KEYNAME FROM ") + Db->Table
             + QStringLiteral(" WHERE PARENTID = '") + nId + u'\''))
        left << r[0].toString();
    left.sort();
    EXPECT_EQ(left, QStringList({ "a%x", "ab1", "b_1" }));
    // If "%" were a wildcard, "ab1" would also be removed; only a%x goes.
    ASSERT_TRUE(m->DeleteConfigValue(QStringLiteral("/n"), QStringLiteral("a%"), true));
    EXPECT_FALSE(m->ConfigValueExists(QStringLiteral("/n"), QStringLiteral("a%x")));
    EXPECT_TRUE(m->ConfigValueExists(QStringLiteral("/n"), QStringLiteral("ab1")));
    // The prefix delete is limited to the given node, so /other keeps its a_1.
    EXPECT_TRUE(m->ConfigValueExists(QStringLiteral("/other"), QStringLiteral("a_1")));
}

TEST_P(QzConfigManagerTest, PathWalkFormsAndEncodedNames)
{
    auto m = Db->Manager();
    // An empty component is the node "Unnamed".
    const QString id = m->GetParentTreeId(QStringLiteral("a//b"), true);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(Db->Count(QStringLiteral("KEYNAME = 'Unnamed' AND DATATYPE = 'TREE'")), 1);
    // The explicit path with "Unnamed" reaches the same node as the empty component did.
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/a/Unnamed/b/"), false, true), id);

    // A "/" inside a name travels as "%2F" and is stored decoded.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/x/1%2F2"), QStringLiteral("V"), 1));
    EXPECT_EQ(Db->Count(QStringLiteral("KEYNAME = '1/2' AND DATATYPE = 'TREE'")), 1);
    TConfigNodes nodes;
    ASSERT_TRUE(m->GetChildNodes(QStringLiteral("/x"), nodes));
    ASSERT_EQ(nodes.size(), 1u);
    // Name, Key and RelKey give the name encoded again, and Key has no leading slash but ends with
    // one.
    EXPECT_EQ(nodes[0].Name, QStringLiteral("1%2F2"));
    EXPECT_EQ(nodes[0].Key, QStringLiteral("x/1%2F2/"));
    EXPECT_EQ(nodes[0].RelKey, QStringLiteral("1%2F2"));

    // Missing paths: no list without Create; with Create the path is made and the list is empty.
    EXPECT_TRUE(m->GetChildNodes(QStringLiteral("/m/n"), nodes));
    EXPECT_TRUE(nodes.empty());
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/m/n")));
    EXPECT_TRUE(m->GetChildNodes(QStringLiteral("/m/n"), nodes, true));
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(m->NodeExists(QStringLiteral("/m/n")));

    // Rows written by others with a NULL parent count as top level.
    Db->Exec(QStringLiteral("INSERT INTO ") + Db->Table
        + QStringLiteral(
            " (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('N0', NULL, 'nulltop', 'TREE', '')"));
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/nulltop"), false), QStringLiteral("N0"));
    ASSERT_TRUE(m->GetRootNodes(nodes));
    QStringList roots = Keys(nodes);
    roots.sort();
    // "tevra/" is listed although this test never writes it.
    EXPECT_EQ(roots, QStringList({ "a/", "m/", "nulltop/", "tevra/", "x/" }));
}

TEST_P(QzConfigManagerTest, GivenIdWalkPlacesTheIdOnTheLastNode)
{
    auto m = Db->Manager();
    const QString given = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // With create off, a missing path yields an empty id.
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/g/h"), given, false), QString());
    // With create on, the path is made and the given id goes to the last node, h, as the next
    // query checks.
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/g/h"), given, true), given);
    EXPECT_EQ(Db->Text(QStringLiteral("SELECT KEYNAME FROM ") + Db->Table + QStringLiteral(" WHERE ID = '")
                  + given + u'\''),
        QStringLiteral("h"));
    // An existing node takes the given id.
    const QString other = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    // An existing node is re-identified with the new given id.
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/g/h"), other, true), other);
    // An empty given id with create off just finds the node, now under the id set above.
    EXPECT_EQ(m->GetParentTreeId(QStringLiteral("/g/h"), TIdType(), false), other);
}

TEST_P(QzConfigManagerTest, RecursiveChildNodesInPreOrder)
{
    auto m = Db->Manager();
    // Tree under /r: first-level s is a leaf, p is an inner node with the leaf q below it.
    for (const char* path : { "/r/p/q", "/r/s" })
        ASSERT_TRUE(m->NodeExists(QString::fromLatin1(path), true));
    struct Case {
        const char* name;
        bool parents, roots, rootKey;
        QStringList keys;
        QStringList relKeys;
    };
    // By default only leaves below the first level are listed; roots adds first-level leaves,
    // parents adds inner nodes ahead of their children, and rootKey puts /r itself first with an
    // empty RelKey.
    const Case cases[] = {
        { "leaves below the first level", false, false, false, { "r/p/q/" }, { "p/q" } },
        { "with first-level leaves", false, true, false, { "r/p/q/", "r/s/" }, { "p/q", "s" } },
        { "with parents", true, false, false, { "r/p/", "r/p/q/", "r/s/" }, { "p", "p/q", "s" } },
        { "with the root first", false, false, true, { "r/", "r/p/q/" }, { "", "p/q" } },
    };
    // "r" without slashes is prepared to the same key as "/r".
    const QString rootId = m->GetParentTreeId(QStringLiteral("r"), false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConfigNodes nodes;
        ASSERT_TRUE(m->GetRecursiveChildNodes(QStringLiteral("/r"), nodes, c.parents, c.roots, c.rootKey));
        EXPECT_EQ(Keys(nodes), c.keys);
        QStringList rel;
        for (const TConfigNode& n : nodes)
            rel << n.RelKey;
        EXPECT_EQ(rel, c.relKeys);
        if (c.rootKey) {
            EXPECT_EQ(nodes[0].Id, rootId);
            EXPECT_EQ(nodes[0].Name, QString());
        } else {
            // The last record's Id matches a fresh walk of its Key.
            EXPECT_EQ(nodes.back().Id, m->GetParentTreeId(c.keys.back(), false));
        }
    }
    // A missing root is created and has no records.
    TConfigNodes nodes;
    // A missing root is created, and the call returns true with no records.
    ASSERT_TRUE(m->GetRecursiveChildNodes(QStringLiteral("/new/root"), nodes));
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(m->NodeExists(QStringLiteral("/new/root")));

    // Fields run Id, Name, Key, RelKey.
    TConfigNodes sorted { { "1", "b", "", "" }, { "2", "B", "", "" }, { "3", "a", "", "" } };
    EXPECT_TRUE(TqzConfigManager::SortNodes(sorted));
    // Names compare by code unit: "B" (66) sorts before "a" (97) and "b" (98), giving "Bab".
    EXPECT_EQ(sorted[0].Name + sorted[1].Name + sorted[2].Name, QStringLiteral("Bab"));
}

// Rows written by others: two nodes of one name under the same parent, and a node with an empty name.
// Each is listed below its own id; listing creates nothing.
TEST_P(QzConfigManagerTest, RecursiveChildNodesListEachNodeByItsId)
{
    // Two siblings named "t" under R0 (T1, T2), each with its own child, and E0 with an empty name
    // holding W0.
    const char* rows[][3] = {
        { "R0", "", "r" },
        { "T1", "R0", "t" },
        { "T2", "R0", "t" },
        { "U1", "T1", "u" },
        { "V2", "T2", "v" },
        { "E0", "R0", "" },
        { "W0", "E0", "w" },
    };
    const QString insert = QStringLiteral(
        "INSERT INTO %1 (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('%2', '%3', '%4', 'TREE', '')");
    for (const auto& row : rows)
        Db->Exec(insert.arg(Db->Table, QString::fromLatin1(row[0]), QString::fromLatin1(row[1]),
            QString::fromLatin1(row[2])));
    auto m = Db->Manager();
    const int before = Warm(*m);
    for (const bool cached : { true, false }) {
        SCOPED_TRACE(cached ? "with the path cache" : "without the path cache");
        // The same listing is checked with the path cache on and then off, since the two may
        // resolve nodes in different ways.
        m->CacheEnabled = cached;
        TConfigNodes nodes;
        ASSERT_TRUE(m->GetRecursiveChildNodes(QStringLiteral("/r"), nodes));
        QStringList found;
        for (const TConfigNode& n : nodes)
            found << n.Id + u' ' + n.Key;
        found.sort();
        // Each leaf is reached through its own parent's id, and the empty name shows up as "r//w/"
        // rather than "Unnamed".
        EXPECT_EQ(found, QStringList({ "U1 r/t/u/", "V2 r/t/v/", "W0 r//w/" }));
        // The count is unchanged, so listing created nothing.
        EXPECT_EQ(Db->Count(), before);
    }
}

TEST_P(QzConfigManagerTest, ChildNodesExistInTheDatabasesDialect)
{
    auto m = Db->Manager();
    // The backend under test decides the reported database type.
    ASSERT_EQ(m->DatabaseType(), GetParam() == TBackend::SQLite ? qzDBT_SQLite : qzDBT_PostgreSQL);
    ASSERT_TRUE(m->NodeExists(QStringLiteral("/c/d"), true));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/e"), QStringLiteral("v"), 1));
    EXPECT_TRUE(m->ChildNodesExists(QStringLiteral("/c")));
    // /e holds only a value, and a value row is not a child node.
    EXPECT_FALSE(m->ChildNodesExists(QStringLiteral("/e")));
    EXPECT_FALSE(m->ChildNodesExists(QStringLiteral("/c/d")));
    EXPECT_TRUE(m->ChildNodesExistsFast(m->GetParentTreeId(QStringLiteral("/c"), false)));
    EXPECT_FALSE(m->ChildNodesExistsFast(m->GetParentTreeId(QStringLiteral("/e"), false)));
    // An empty id reports no children.
    EXPECT_FALSE(m->ChildNodesExistsFast(QString()));

    // A kind the manager has no statement for.
    cfgtest::TTestRegistry::SetMachine(QStringLiteral("DatabaseType"), QStringLiteral("DB2"));
    auto db2 = Db->Manager();
    EXPECT_EQ(db2->DatabaseType(), qzDBT_DB2);
    EXPECT_FALSE(db2->ChildNodesExists(QStringLiteral("/c")));
    // Without RaiseExceptions the failure shows as false plus this text.
    EXPECT_EQ(db2->Message(), QStringLiteral("unsupported database type"));
    // With RaiseExceptions set, the same text is raised as an Exception.
    db2->RaiseExceptions = true;
    try {
        db2->ChildNodesExists(QStringLiteral("/c"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("unsupported database type"));
    }
}

// Operations that succeed leave no earlier failure's text behind.
TEST_P(QzConfigManagerTest, SuccessfulQueriesEmptyTheMessage)
{
    auto m = Db->Manager();
    ASSERT_TRUE(m->NodeExists(QStringLiteral("/c/d"), true));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/c"), QStringLiteral("v"), 1));
    const QString cId = m->GetParentTreeId(QStringLiteral("/c"), false);
    const QString dId = m->GetParentTreeId(QStringLiteral("/c/d"), false);
    struct Case {
        const char* name;
        std::function<bool()> run;
        bool expected;
    };
    // The lambdas capture m by reference, so they run against the manager whose CacheEnabled the
    // loop switches.
    const Case cases[] = {
        { "changed by user", [&] { return m->ConfigValueChangedByUser(QStringLiteral("/c"), "v"); }, false },
        { "child nodes", [&] { return m->ChildNodesExists(QStringLiteral("/c")); }, true },
        { "child nodes, none", [&] { return m->ChildNodesExists(QStringLiteral("/c/d")); }, false },
        { "child nodes fast", [&] { return m->ChildNodesExistsFast(cId); }, true },
        { "child nodes fast, none", [&] { return m->ChildNodesExistsFast(dId); }, false },
    };
    for (const bool cached : { true, false }) {
        m->CacheEnabled = cached;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (cached ? " (cached)" : ""));
            // A stale failure text is planted before each call; a successful call must clear it.
            m->SetMessage(QStringLiteral("an earlier failure"));
            EXPECT_EQ(c.run(), c.expected);
            EXPECT_EQ(m->Message(), QString());
        }
    }
}

// Rows whose parent chain loops back: a listing reports the damaged tree instead of descending
// without end, while a tree with repeated sibling names is still listed.
TEST_P(QzConfigManagerTest, RecursiveChildNodesReportACycle)
{
    // The table is recreated without keys so that rows may repeat an ID, which the cases below
    // rely on.
    Db->RecreateWithoutKeys();
    const QString insert = QStringLiteral(
        "INSERT INTO %1 (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES ('%2', '%3', '%4', 'TREE', '')");
    struct Case {
        const char* name;
        std::vector<std::array<const char*, 3>> rows; // below the root row R0 named "r"
        bool damaged;
    };
    // Each row gives ID, PARENTID and KEYNAME, placed under the root row R0.
    const Case cases[] = {
        { "a child carrying its parent's id", { { "A1", "R0", "a" }, { "A1", "A1", "b" } }, true },
        { "a child carrying the root's id", { { "A1", "R0", "a" }, { "R0", "A1", "b" } }, true },
        { "a loop two levels down",
            { { "A1", "R0", "a" }, { "B1", "A1", "b" }, { "C1", "B1", "c" }, { "A1", "C1", "d" } }, true },
        { "one id under two parents, no loop",
            { { "A1", "R0", "a" }, { "B1", "R0", "b" }, { "C1", "A1", "c" }, { "C1", "B1", "c" } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Db->Exec(QStringLiteral("DELETE FROM ") + Db->Table);
        Db->Exec(insert.arg(Db->Table, "R0", "", "r"));
        for (const auto& row : c.rows)
            Db->Exec(insert.arg(Db->Table, QString::fromLatin1(row[0]), QString::fromLatin1(row[1]),
                QString::fromLatin1(row[2])));
        auto m = Db->Manager();
        // A stale record is put in first: a failure must leave the list empty, and a success must
        // not keep it.
        TConfigNodes nodes { { "X", "x", "x/", "x" } };
        // The third argument lists inner nodes too, so both paths to C1 show.
        EXPECT_EQ(m->GetRecursiveChildNodes(QStringLiteral("/r"), nodes, true), !c.damaged);
        if (!c.damaged) {
            // The id under two parents is listed once under each, with no loop reported.
            EXPECT_EQ(Keys(nodes), QStringList({ "r/a/", "r/a/c/", "r/b/", "r/b/c/" }));
            EXPECT_EQ(m->Message(), QString());
            continue;
        }
        EXPECT_TRUE(nodes.empty());
        EXPECT_TRUE(m->Message().startsWith(QStringLiteral("damaged configuration tree: node ")))
            << m->Message().toStdString();
        m->RaiseExceptions = true;
        // With RaiseExceptions set, the damaged tree is raised rather than reported.
        EXPECT_THROW(m->GetRecursiveChildNodes(QStringLiteral("/r"), nodes), Exception);
    }

    // An id moved onto an ancestor through the given-id walk.
    Db->Exec(QStringLiteral("DELETE FROM ") + Db->Table);
    auto m = Db->Manager();
    const QString g = m->GetParentTreeId(QStringLiteral("/g"), true);
    // Giving h the id of its own parent g makes g's id appear below g.
    ASSERT_EQ(m->GetParentTreeId(QStringLiteral("/g/h"), g, true), g);
    TConfigNodes nodes;
    EXPECT_FALSE(m->GetRecursiveChildNodes(QStringLiteral("/g"), nodes));
    EXPECT_TRUE(m->Message().startsWith(QStringLiteral("damaged configuration tree: node ")))
        << m->Message().toStdString();
}

// Columns: the key as given, then PrepareKey, Convert2VisKey, Convert2NamedRelKey and
// GetNextLowerKey.
TEST(QzConfigManagerKeys, KeyForms)
{
    struct Case {
        const char* key;
        const char* prepared;
        const char* visible;
        const char* relative;
        const char* lower;
    };
    // Blanks are trimmed and outer slashes are normalized; for "//a" only one leading slash is
    // removed, so the doubled slash survives as "/a/".
    const Case cases[] = {
        { "/a/b", "a/b/", "/a/b", "a/b", "/a" },
        { "a/b/", "a/b/", "/a/b", "a/b", "/a" },
        { " a/b ", "a/b/", "/a/b", "a/b", "/a" },
        { "/a/b/c/", "a/b/c/", "/a/b/c", "a/b/c", "/a/b" },
        { "a", "a/", "/a", "a", "" },
        { "/", "", "", "", "" },
        { "", "", "", "", "" },
        { "//a", "/a/", "//a", "/a", "/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(TqzConfigManager::PrepareKey(key), QString::fromLatin1(c.prepared));
        EXPECT_EQ(TqzConfigManager::Convert2VisKey(key), QString::fromLatin1(c.visible));
        EXPECT_EQ(TqzConfigManager::Convert2NamedRelKey(key), QString::fromLatin1(c.relative));
        EXPECT_EQ(TqzConfigManager::GetNextLowerKey(key), QString::fromLatin1(c.lower));
    }
    // Each "/" is encoded.
    EXPECT_EQ(TqzConfigManager::EncodeKeyPart(QStringLiteral("1/2/3")), QStringLiteral("1%2F2%2F3"));
    // Only the upper-case "%2F" is decoded; "%2f" stays as it is.
    EXPECT_EQ(TqzConfigManager::DecodeKeyPart(QStringLiteral("1%2F2%2f3")), QStringLiteral("1/2%2f3"));
    EXPECT_EQ(TqzConfigManager::T4PathToWindowsPath(QStringLiteral("/a/b/")), QStringLiteral("\\a\\b\\"));
    // A blank-only id counts as empty.
    EXPECT_TRUE(TqzConfigManager::IsTIdStringEmpty(QStringLiteral("  ")));
    EXPECT_FALSE(TqzConfigManager::IsTIdStringEmpty(QStringLiteral(" x ")));
}

// Each TEST_P above runs once per backend, with the test name taken from BackendName.
INSTANTIATE_TEST_SUITE_P(Backends, QzConfigManagerTest,
    ::testing::Values(TBackend::SQLite, TBackend::PostgreSQL), cfgtest::BackendName);
