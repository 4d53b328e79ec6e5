/*
 * Exercises the editing side of TqzConfigManager on each backend the fixture is parameterised
 * with: deleting subtrees and node values, renaming keys, searching, resolving ids to paths, and
 * the static path helpers. Deletions are watched through TRecordingWriter, which installs a backup
 * writer that records each call and writes the key into the requested file, or through a temporary
 * folder registered as the machine "Path" setting. Row totals come from Db, so each test builds
 * its tree with SetConfigValue and compares counts before and after an operation. Tests that do
 * not look at backups turn BackupChanges off, so deletions need no writer.
 */
#include "infrastructure/config/qzConfigManager.h"

#include "foundation/qzFiles.h"
#include "qzConfigManagerFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using cfgtest::QzConfigManagerTest;

namespace {

// One recorded call of the backup writer: the key it was asked to save, the target file, and
// whether child nodes were to be included.
struct TBackupCall {
    QString Key;
    QString FileName;
    bool WithChildNodes = false;
};

// Installs a backup writer that notes its calls and writes the key into the file.
class TRecordingWriter {
public:
    // The lambda captures this, so the object must outlive every deletion made while it is
    // installed; copying is deleted so that no copy exists whose Calls the lambda does not fill.
    TRecordingWriter()
    {
        TqzConfigManager::SetBackupWriter([this](TqzConfigManager&, const QString& Key,
                                              const QString& FileName, bool WithChildNodes, QString& Error) {
            // The call is recorded before the file is opened, so a writer whose open fails still
            // appears in Calls.
            Calls.push_back({ Key, FileName, WithChildNodes });
            QFile file(FileName);
            if (!file.open(QIODevice::WriteOnly)) {
                // Returning false with Error filled is how a writer reports failure;
                // DeletionStopsWhenTheBackupCannotBeWritten expects the manager to keep every row
                // and report the text in its message.
                Error = file.errorString();
                return false;
            }
            // The file holds only the key in UTF-8, enough for the tests to see that it exists in
            // the right folder; it is not a real export.
            file.write(Key.toUtf8());
            return true;
        });
    }
    // Installing an empty writer at scope end keeps the captured this from outliving the object;
    // with no writer set, any backup fails.
    ~TRecordingWriter() { TqzConfigManager::SetBackupWriter({}); }
    TRecordingWriter(const TRecordingWriter&) = delete;
    TRecordingWriter& operator=(const TRecordingWriter&) = delete;

    std::vector<TBackupCall> Calls;
};

} // namespace

// The paths /a/b/c, /a/b/d and /a/bc share the text prefix "/a/b", so the test shows that /a/bc,
// which is not below /a/b, survives the deletion.
TEST_P(QzConfigManagerTest, DeleteConfigTreeRemovesTheSubtreeAfterItsBackup)
{
    QTemporaryDir sys;
    cfgtest::TTestRegistry::SetMachine(QStringLiteral("Path"), Variant(sys.path()));
    TRecordingWriter writer;
    auto m = Db->Manager();
    // base is only used at the end, to check that the rows written after the deletion leave the
    // table above this count.
    const int base = Warm(*m);
    for (const char* path : { "/a/b/c", "/a/b/d", "/a/bc" })
        ASSERT_TRUE(m->SetConfigValue(QString::fromLatin1(path), QStringLiteral("V"), 1));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a/b"), QStringLiteral("W"), 2));
    // Rows so far: nodes a, b, c, d and bc, values V at c, d and bc, and W at b.
    const int before = Db->Count();

    // A missing path writes no backup and deletes nothing.
    EXPECT_FALSE(m->DeleteConfigTree(QStringLiteral("/a/missing")));
    // The failing call must stop before the writer is asked for anything.
    EXPECT_TRUE(writer.Calls.empty());
    EXPECT_EQ(Db->Count(), before);

    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/a/b"))) << m->Message().toStdString();
    // One backup covers the whole subtree, with child nodes, rather than one call per node.
    ASSERT_EQ(writer.Calls.size(), 1u);
    EXPECT_TRUE(writer.Calls[0].WithChildNodes);
    const QFileInfo file(writer.Calls[0].FileName);
    EXPECT_TRUE(file.exists());
    // Subtree backups go into sys/backup below the folder set as the machine Path.
    EXPECT_EQ(file.absolutePath(), QDir(sys.path()).absoluteFilePath(QStringLiteral("sys/backup")));
    // The key is passed through ConvertToFileName and escaped, so every character it yields is
    // matched literally; the name then ends in a dot, seventeen digits and ".xml".
    const QString expected = QStringLiteral("t4backup_")
        + QRegularExpression::escape(TqzFiles::ConvertToFileName(QStringLiteral("/a/b")))
        + QStringLiteral("\\.\\d{17}\\.xml");
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(file.fileName()).hasMatch())
        << file.fileName().toStdString();

    // b, c, d and their three values are gone; a, bc and its value stay.
    EXPECT_EQ(Db->Count(), before - 6);
    // Removed: nodes b, c and d and the values V at c, V at d and W at b, six rows in all.
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/a/b")));
    EXPECT_TRUE(m->NodeExists(QStringLiteral("/a/bc")));
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a/bc"), QStringLiteral("V"), 0), Variant(1LL));
    // No cached path leads into the deleted rows: a new write makes the path anew.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a/b/c"), QStringLiteral("V"), 3));
    // Writing /a/b/c again adds three rows: nodes b and c and value V, so 6 removed then 3 added.
    EXPECT_EQ(Db->Count(), before - 6 + 3);
    // Counts rows whose non-empty PARENTID names no existing ID; zero shows the new b was not hung
    // under a cached id of the deleted b.
    EXPECT_EQ(Db->Count(QStringLiteral(
                            "PARENTID <> '' AND PARENTID IS NOT NULL AND PARENTID NOT IN (SELECT ID FROM ")
                  + Db->Table + u')'),
        0);
    EXPECT_GT(Db->Count(), base);
}

// An SQLite trigger logs each deleted row into a table whose INTEGER PRIMARY KEY grows with every
// insert, so SEQ gives the deletion order.
TEST_P(QzConfigManagerTest, DeleteConfigTreeDeletesEveryRowAfterItsDescendants)
{
    if (GetParam() != cfgtest::TBackend::SQLite)
        GTEST_SKIP() << "the order is recorded by an SQLite trigger";
    auto m = Db->Manager();
    // Without backups the deletion needs no writer and no Path setting.
    m->BackupChanges = false;
    for (const char* path : { "/r/a/x/y", "/r/a/z", "/r/b/w" }) {
        ASSERT_TRUE(m->SetConfigValue(QString::fromLatin1(path), QStringLiteral("V"), 1));
        ASSERT_TRUE(m->SetConfigValue(QString::fromLatin1(path), QStringLiteral("W"), 2));
    }
    // The log table and trigger are made after the tree is written, so only rows removed by
    // DeleteConfigTree are logged.
    Db->Exec(QStringLiteral("CREATE TABLE deleted_rows (SEQ INTEGER PRIMARY KEY, ID TEXT, PARENTID TEXT)"));
    Db->Exec(QStringLiteral("CREATE TRIGGER log_delete AFTER DELETE ON ") + Db->Table
        + QStringLiteral(
            " BEGIN INSERT INTO deleted_rows (ID, PARENTID) VALUES (old.ID, old.PARENTID); END"));
    const QString rootId
        = Db->Text(QStringLiteral("SELECT ID FROM ") + Db->Table + QStringLiteral(" WHERE KEYNAME = 'r'"));
    ASSERT_TRUE(m->DeleteConfigTree(QStringLiteral("/r")));
    const auto rows = Db->Rows(QStringLiteral("SELECT ID, PARENTID FROM deleted_rows ORDER BY SEQ"));
    // Seven nodes plus V and W at each of the three leaves y, z and w.
    ASSERT_EQ(rows.size(), 7 + 6); // r, a, x, y, z, b, w and two values at y, z and w
    // The root r is the last row removed.
    EXPECT_EQ(rows.last().at(0).toString(), rootId);
    // A row's parent is deleted after it.
    QStringList gone;
    // gone holds the ids already deleted; a row whose PARENTID is in it would mean its parent went
    // first, e.g. y must come before x and x before a.
    for (const QVariantList& row : rows) {
        EXPECT_FALSE(gone.contains(row.at(1).toString()));
        gone << row.at(0).toString();
    }
}

// Covers three ways a backup can fail (no writer, an unwritable folder, a raised exception) and
// checks that no row is removed in any of them.
TEST_P(QzConfigManagerTest, DeletionStopsWhenTheBackupCannotBeWritten)
{
    QTemporaryDir sys;
    cfgtest::TTestRegistry::SetMachine(QStringLiteral("Path"), Variant(sys.path()));
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a/b/c"), QStringLiteral("V"), 1));
    const int before = Db->Count();

    // Without a writer nothing can be backed up.
    TqzConfigManager::SetBackupWriter({});
    // With no writer the call fails before any row is touched; the message wraps the reason as
    // "backup failed (" ... ")!".
    EXPECT_FALSE(m->DeleteConfigTree(QStringLiteral("/a/b")));
    EXPECT_TRUE(m->Message().startsWith(QStringLiteral("backup failed ("))) << m->Message().toStdString();
    EXPECT_EQ(Db->Count(), before);

    // A regular file where the backup folder belongs.
    TRecordingWriter writer;
    ASSERT_TRUE(QDir(sys.path()).mkpath(QStringLiteral("sys")));
    // Removes an empty backup folder if one exists, so the file below can take its name.
    QDir(sys.path()).rmdir(QStringLiteral("sys/backup"));
    // A plain file at sys/backup makes the backup folder unusable, so the writer cannot create its
    // file there.
    QFile blocker(QDir(sys.path()).filePath(QStringLiteral("sys/backup")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(m->DeleteConfigTree(QStringLiteral("/a/b")));
    EXPECT_TRUE(m->Message().startsWith(QStringLiteral("backup failed ("))) << m->Message().toStdString();
    EXPECT_TRUE(m->Message().endsWith(QStringLiteral(")!")));
    EXPECT_EQ(Db->Count(), before);
    EXPECT_TRUE(m->NodeExists(QStringLiteral("/a/b/c")));

    // With RaiseExceptions the failure is raised.
    m->RaiseExceptions = true;
    // RaiseExceptions turns the same failure into a thrown Exception instead of a false result; it
    // is reset so the following checks read return values again.
    EXPECT_THROW(m->DeleteConfigTree(QStringLiteral("/a/b")), Exception);
    m->RaiseExceptions = false;

    // The value deletion stops as well.
    TqzConfigManager::SetBackupWriter({});
    // DeleteNodeProperties also needs its backup first; its message is the plain "backup failed!"
    // without a reason in brackets.
    EXPECT_FALSE(m->DeleteNodeProperties(QStringLiteral("/a/b/c")));
    EXPECT_EQ(m->Message(), QStringLiteral("backup failed!"));
    EXPECT_EQ(Db->Count(), before);
}

// IsNodeEmpty looks only at a node's own values: after DeleteNodeProperties, /a is empty although
// its child still holds Z.
TEST_P(QzConfigManagerTest, DeleteNodePropertiesKeepsChildNodes)
{
    auto m = Db->Manager();
    m->BackupChanges = false;
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a"), QStringLiteral("X"), 1));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a"), QStringLiteral("Y"), 2));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a/child"), QStringLiteral("Z"), 3));
    EXPECT_FALSE(m->IsNodeEmpty(QStringLiteral("/a")));
    ASSERT_TRUE(m->DeleteNodeProperties(QStringLiteral("/a")));
    EXPECT_TRUE(m->IsNodeEmpty(QStringLiteral("/a")));
    EXPECT_FALSE(m->ConfigValueExists(QStringLiteral("/a"), QStringLiteral("X")));
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a/child"), QStringLiteral("Z"), 0), Variant(3LL));
    // Only child nodes, or no node at all, count as empty.
    EXPECT_TRUE(m->IsNodeEmpty(QStringLiteral("/nowhere")));
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/nowhere")));
}

// Each case names something already present under the same parent: "c" is a value of /top1, "sib"
// a sibling node, top2 and top3 top-level nodes, and "W" a value of /top1/b; values and nodes
// therefore share one set of names.
TEST_P(QzConfigManagerTest, RenameRefusesDuplicatesAtEveryLevel)
{
    auto m = Db->Manager();
    m->BackupChanges = false;
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/top1/b/x"), QStringLiteral("V"), 1));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/top1"), QStringLiteral("c"), 1));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/top1/b"), QStringLiteral("W"), 1));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/top1/sib"), QStringLiteral("V"), 1));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/top2"), QStringLiteral("V"), 1));
    // A top-level row written with a NULL parent counts as top level too.
    Db->Exec(QStringLiteral("INSERT INTO ") + Db->Table
        + QStringLiteral(" (ID, PARENTID, KEYNAME, DATATYPE) VALUES ('NULLTOP', NULL, 'top3', 'TREE')"));

    struct TCase {
        const char* Key;
        const char* NewName;
    };
    for (const TCase& c : { TCase { "/top1/b", "c" }, TCase { "/top1/b", "sib" }, TCase { "/top1", "top2" },
             TCase { "/top2", "top3" }, TCase { "/top1/b/x", "W" } }) {
        const QString newName = QString::fromLatin1(c.NewName);
        EXPECT_FALSE(m->RenameKey(QString::fromLatin1(c.Key), newName)) << c.Key << " -> " << c.NewName;
        EXPECT_EQ(m->Message(),
            QStringLiteral("configuration node with name ") + newName + QStringLiteral(" already exists!"));
    }
    // The NULL-parent row and the empty-parent rows count as one level, so top1 is taken for
    // NULLTOP as well.
    EXPECT_FALSE(m->RenameKeyById(QStringLiteral("NULLTOP"), QStringLiteral("top1")));
    // A name of spaces only counts as empty.
    EXPECT_FALSE(m->RenameKey(QStringLiteral("/top1/b"), QStringLiteral("  ")));
    EXPECT_EQ(m->Message(), QStringLiteral("empty node names not allowed here!"));
    // A missing key and an unknown id both fail.
    EXPECT_FALSE(m->RenameKey(QStringLiteral("/top1/missing"), QStringLiteral("n")));
    EXPECT_FALSE(m->RenameKeyById(QStringLiteral("NOSUCHID"), QStringLiteral("n")));
    // None of the refused renames changed the tree.
    EXPECT_TRUE(m->NodeExists(QStringLiteral("/top1/b/x")));
}

TEST_P(QzConfigManagerTest, RenameForgetsEveryCachedPathBelowTheOldName)
{
    auto m = Db->Manager();
    m->BackupChanges = false;
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a/b/x/y"), QStringLiteral("V"), 1));
    // Reading caches a/b/, a/b/x/ and a/b/x/y/.
    ASSERT_EQ(m->GetConfigValue(QStringLiteral("/a/b/x/y"), QStringLiteral("V"), 0), Variant(1LL));
    // "%2F" in a path part stands for a slash, so the stored KEYNAME is "d/e" while paths keep the
    // encoded form.
    ASSERT_TRUE(m->RenameKey(QStringLiteral("/a/b"), QStringLiteral("d%2Fe"))) << m->Message().toStdString();
    EXPECT_EQ(Db->Count(QStringLiteral("KEYNAME = 'd/e'")), 1);
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a/d%2Fe/x/y"), QStringLiteral("V"), 0), Variant(1LL));
    // The old path is gone, so the default 0 comes back rather than a value reached through a
    // cached id.
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a/b/x/y"), QStringLiteral("V"), 0), Variant(0));
    // A write to the old path makes a new node instead of landing in the renamed one.
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a/b/x/y"), QStringLiteral("V"), 2));
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a/d%2Fe/x/y"), QStringLiteral("V"), 0), Variant(1LL));
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/a/b/x/y"), QStringLiteral("V"), 0), Variant(2LL));
    // The rename of the top-level node.
    ASSERT_TRUE(m->RenameKey(QStringLiteral("/a"), QStringLiteral("z")));
    // Renaming the top node moves both b and d/e; the value 2 shows that the newly made b now
    // lives under z.
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/z/b/x/y"), QStringLiteral("V"), 0), Variant(2LL));
    EXPECT_FALSE(m->NodeExists(QStringLiteral("/a")));
}

// Search matches a pattern against node names, value names and value texts; the BINARY value
// "abcdef" is never reported, as the "abcdef" search below finds only Mixed.
TEST_P(QzConfigManagerTest, SearchMatchesNamesAndValuesAsLike)
{
    auto m = Db->Manager();
    m->BackupChanges = false;
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/s/Alpha_Node"), QStringLiteral("Name1"), QStringLiteral("xyz")));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/s/n"), QStringLiteral("Price"), QStringLiteral("100% off")));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/s/n"), QStringLiteral("Path"), QStringLiteral("C:\\dir_a")));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/s/n"), QStringLiteral("Mixed"), QStringLiteral("ABcDef")));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/s/n"), QStringLiteral("fig"), QStringLiteral("x")));
    ASSERT_TRUE(
        m->SetConfigValue(QStringLiteral("/s/n"), QStringLiteral("Fruit"), QStringLiteral("\u00C4pfel")));
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/s/n"), QStringLiteral("Blob"),
        Variant(QByteArray("abcdef")), TDataTypeStr(QStringLiteral("BINARY"))));

    struct TCase {
        QString Value;
        QStringList Names; // in KEYNAME order; "" for a node row
    };
    // In "alpha_", "_" matches the underscore and only the node row Alpha_Node hits; "100%" and
    // "\dir" show that "%" is still a wildcard while a backslash is a plain character. For "f":
    // Fruit (Äpfel), Mixed (ABcDef), Price (off) and the name fig hit, and capitals sort before
    // lower case.
    const TCase cases[] = {
        // Without "*" or "%" the text is looked for anywhere, without regard to case.
        { QStringLiteral("abcd"), { QStringLiteral("Mixed") } },
        { QStringLiteral("ab*ef"), { QStringLiteral("Mixed") } },
        { QStringLiteral("AB%"), { QStringLiteral("Mixed") } },
        // "_" is one character of any kind.
        { QStringLiteral("a_c"), { QStringLiteral("Mixed") } },
        { QStringLiteral("alpha_"), { QString() } },
        { QStringLiteral("100%"), { QStringLiteral("Price") } },
        { QStringLiteral("\\dir"), { QStringLiteral("Path") } },
        { QStringLiteral("nothing-here"), {} },
        // Letters beyond ASCII match only themselves, on either database.
        { QStringLiteral("\u00C4PFEL"), { QStringLiteral("Fruit") } },
        { QStringLiteral("\u00E4pfel"), {} },
        // Hits come in ordinal order of their names.
        { QStringLiteral("f"),
            { QStringLiteral("Fruit"), QStringLiteral("Mixed"), QStringLiteral("Price"),
                QStringLiteral("fig") } },
    };
    for (const TCase& c : cases) {
        TSearchResults results;
        // MaxHits 0 asks for every hit.
        ASSERT_TRUE(m->Search(c.Value, 0, results)) << m->Message().toStdString();
        QStringList names;
        for (const TSearchResult& r : results)
            names << r.Name;
        EXPECT_EQ(names, c.Names) << c.Value.toStdString();
    }

    TSearchResults results;
    ASSERT_TRUE(m->Search(QStringLiteral("alpha"), 0, results));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Key, QStringLiteral("/s/Alpha_Node"));
    // results held one hit from the previous search and holds exactly one again, so Search
    // replaces the list instead of appending.
    ASSERT_TRUE(m->Search(QStringLiteral("abcdef"), 0, results));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Key, QStringLiteral("/s/n"));
    EXPECT_EQ(results[0].Value, QStringLiteral("ABcDef"));

    // MaxHits 0 gives every hit, 2 at most two.
    ASSERT_TRUE(m->Search(QStringLiteral("*"), 0, results));
    const size_t all = results.size();
    // "*" matches every row; seven is a lower bound, and the value names alone already reach it.
    EXPECT_GE(all, 7u);
    ASSERT_TRUE(m->Search(QStringLiteral("*"), 2, results));
    EXPECT_EQ(results.size(), 2u);
}

// The shown text is a window of 50 characters around the hit, with "..." where text was cut off.
TEST_P(QzConfigManagerTest, SearchShortensLongValuesAroundTheHit)
{
    auto m = Db->Manager();
    m->BackupChanges = false;
    QString far;
    // 79 letters put NEEDLE at index 79, the 80th character, with 60 more after it, so the value
    // is longer than the window on both sides.
    for (int i = 0; i < 79; ++i)
        far += QChar(u'a' + i % 20);
    far += QStringLiteral("NEEDLE") + QString(60, u'z');
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/t"), QStringLiteral("Far"), far));
    // SPOON sits at the start of a 75-character value, so the window starts at 0 and only the end
    // is cut.
    const QString nearLong = QStringLiteral("SPOON") + QString(70, u'y');
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/t"), QStringLiteral("Near"), nearLong));

    TSearchResults results;
    ASSERT_TRUE(m->Search(QStringLiteral("needle"), 0, results));
    ASSERT_EQ(results.size(), 1u);
    // The hit at position 80: 50 characters from position 60.
    EXPECT_EQ(results[0].Value, QStringLiteral("...") + far.mid(59, 50) + QStringLiteral("..."));
    ASSERT_TRUE(m->Search(QStringLiteral("spoon"), 0, results));
    ASSERT_EQ(results.size(), 1u);
    // No leading "..." because nothing before the hit was cut.
    EXPECT_EQ(results[0].Value, nearLong.left(50) + QStringLiteral("..."));
}

// Checks which ids GetKeyNameByNodeId caches and that its answer format changes once it comes from
// the cache.
TEST_P(QzConfigManagerTest, KeyNameByNodeIdIsVisibleThenCached)
{
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/a/b"), QStringLiteral("V"), 1));
    const QString bId
        = Db->Text(QStringLiteral("SELECT ID FROM ") + Db->Table + QStringLiteral(" WHERE KEYNAME = 'b'"));
    const QString vId
        = Db->Text(QStringLiteral("SELECT ID FROM ") + Db->Table + QStringLiteral(" WHERE KEYNAME = 'V'"));
    // Starts from an empty cache so the first lookups must go to the database.
    m->ResetCache();
    // A value's id gives its node's path and is not cached in the node's place.
    EXPECT_EQ(m->GetKeyNameByNodeId(vId), QStringLiteral("/a/b"));
    EXPECT_EQ(m->GetKeyNameByNodeId(vId), QStringLiteral("/a/b"));
    TIdType cached;
    EXPECT_FALSE(m->GetCacheKeyId(QStringLiteral("a/b/"), cached, false));
    EXPECT_EQ(m->GetKeyNameByNodeId(bId), QStringLiteral("/a/b"));
    // The second lookup for b comes from the cache and uses its form: no leading slash, a trailing
    // slash.
    EXPECT_EQ(m->GetKeyNameByNodeId(bId), QStringLiteral("a/b/"));
    // An answer from the cache is a success too: an earlier report does not stay.
    m->SetMessage(QStringLiteral("earlier failure"));
    EXPECT_EQ(m->GetKeyNameByNodeId(bId), QStringLiteral("a/b/"));
    // A cache hit clears an earlier message.
    EXPECT_EQ(m->Message(), QString());
    // An unknown id gives an empty string.
    EXPECT_EQ(m->GetKeyNameByNodeId(QStringLiteral("NOSUCHID")), QString());
}

// Static helpers need no database, so this is a plain test rather than a parameterised one.
TEST(QzConfigManagerPathTools, PartsTopNamesNameSpacesAndShortPaths)
{
    QStringList parts { QStringLiteral("old") };
    // The list is replaced, not appended to: "old" is gone, and encoded parts such as b%2Fc stay
    // encoded.
    EXPECT_TRUE(TqzConfigManager::GetNodeParts(QStringLiteral("/a/b%2Fc/d"), parts));
    EXPECT_EQ(parts, (QStringList { QStringLiteral("a"), QStringLiteral("b%2Fc"), QStringLiteral("d") }));
    EXPECT_TRUE(TqzConfigManager::GetNodeParts(QString(), parts));
    EXPECT_TRUE(parts.isEmpty());
    // The last part of the path is returned, and the trailing slash is ignored.
    EXPECT_EQ(TqzConfigManager::GetTopNodeName(QStringLiteral("/a/b/")), QStringLiteral("b"));
    EXPECT_EQ(TqzConfigManager::GetTopNodeName(QString()), QString());

    struct TNs {
        const char* Key;
        bool Expected;
    };
    for (const TNs& c :
        { TNs { "tevra", true }, TNs { "/Tevra/Scripts", true }, TNs { "/tevra/scripts/fields/", true },
            TNs { "TEVRA/RESOURCES/X/", false }, TNs { "/other", false } })
        EXPECT_EQ(TqzConfigManager::IsNameSpaceNode(QString::fromLatin1(c.Key)), c.Expected) << c.Key;

    // The path is 24 characters. Limit 20 keeps the first and last parts ("/root/.../leaf", 14);
    // limit 30 leaves it whole; limit 5 drops the first part too, and the result of 8 characters
    // still keeps the leaf.
    const QString path = QStringLiteral("/root/level1/level2/leaf");
    EXPECT_EQ(TqzConfigManager::GetShortPath(path, 20), QStringLiteral("/root/.../leaf"));
    EXPECT_EQ(TqzConfigManager::GetShortPath(path, 30), path);
    EXPECT_EQ(TqzConfigManager::GetShortPath(path, 5), QStringLiteral(".../leaf"));
}
