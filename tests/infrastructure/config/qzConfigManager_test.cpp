/*
 * Tests how TqzConfigManager handles its connection: failures on unreachable databases, a
 * connection check that rebuilds on its fifth call, the watchdog thread, and concurrent use from
 * several threads and managers. Machine settings such as DbConReadRetries and DbConCheckInterval
 * are written through TTestRegistry before each manager is constructed, because the manager takes
 * them up then. Results are read from return values, Message, ADOConCheckCount and the rows
 * themselves. The last test builds an installation in a temporary folder and lets the manager find
 * its database through a data link file.
 */
#include "infrastructure/config/qzConfigManager.h"

#include "platform/ado/ConnectionString.h"
#include "qzConfigManagerFixture.h"
#include "qzTestWait.h"

#include <QDir>
#include <thread>

using cfgtest::QzConfigManagerTest;
using cfgtest::TBackend;
using cfgtest::TTestRegistry;

namespace {

// The SQLite file lies in a folder that does not exist, so opening fails; PostgreSQL is pointed at
// a port with no listener.
QString UnreachableConnection(TBackend Backend, const QTemporaryDir& Dir)
{
    if (Backend == TBackend::SQLite)
        return QStringLiteral("Provider=SQLite;Data Source=")
            + Dir.filePath(QStringLiteral("missing/folder/cfg.sqlite"));
    // Nothing listens on port 1 of the loopback address.
    return QStringLiteral(
        "Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=x;User ID=u;Password=p");
}

} // namespace

TEST_P(QzConfigManagerTest, UnreachableDatabaseFailsByTheFailureRule)
{
    // Written before the manager is built so that this manager sees the one-retry setting.
    TTestRegistry::SetMachine(QStringLiteral("DbConReadRetries"), 1);
    QTemporaryDir dir;
    TqzConfigManager m(false, UnreachableConnection(GetParam(), dir), Db->Table);
    EXPECT_TRUE(m.Message().startsWith(QStringLiteral("ado connection exception (")))
        << m.Message().toStdString();
    // The connection failure text does not include the password from the connection string.
    EXPECT_FALSE(m.Message().contains(QStringLiteral("Password=p")));
    // TST_V1 is reported even though no table could be read.
    EXPECT_EQ(m.TableStructureType(), TST_V1);
    // The helper thread is created even when connecting fails.
    EXPECT_NE(m.HelperThread(), nullptr);

    // Without RaiseExceptions: the failure value and the text in Message.
    m.CacheEnabled = false;
    // The failure value is an empty Variant, not the default 7.
    EXPECT_TRUE(m.GetConfigValue(QStringLiteral("/a/b"), QStringLiteral("X"), 7).IsEmpty());
    EXPECT_TRUE(m.Message().startsWith(QStringLiteral("error during database connection check (")))
        << m.Message().toStdString();
    // IsConnected replaces Message with the offline text.
    EXPECT_FALSE(m.IsConnected());
    EXPECT_TRUE(m.Message().startsWith(QStringLiteral("database connection to ")))
        << m.Message().toStdString();
    EXPECT_TRUE(m.Message().contains(QStringLiteral(" is offline (state = ")));

    // With it: the same failure raised with the text Message holds.
    m.RaiseExceptions = true;
    try {
        m.SetConfigValue(QStringLiteral("/a/b"), QStringLiteral("X"), 1);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // The raised text and Message are the same.
        EXPECT_EQ(e.Message(), m.Message());
        EXPECT_FALSE(e.Message().isEmpty());
    }
    // The path walk raises whatever RaiseExceptions says.
    m.RaiseExceptions = false;
    // GetParentTreeId raises even though RaiseExceptions is now off.
    EXPECT_THROW(m.GetParentTreeId(QStringLiteral("/a"), false), Exception);
}

TEST_P(QzConfigManagerTest, EveryFifthCheckRebuildsTheConnection)
{
    auto m = Db->Manager();
    ASSERT_TRUE(m->SetConfigValue(QStringLiteral("/w"), QStringLiteral("v"), 1));
    const QString before = QStringLiteral("untouched");
    // Checks one to four pass without touching Message.
    for (int i = 1; i <= 4; ++i) {
        m->SetMessage(before);
        EXPECT_TRUE(m->CheckADOConnection());
        EXPECT_EQ(m->Message(), before);
    }
    // The fifth check rebuilds the connection and reports the restore.
    EXPECT_TRUE(m->CheckADOConnection());
    EXPECT_EQ(m->ADOConCheckCount(), 5);
    EXPECT_EQ(m->Message(),
        QStringLiteral("database connection to ")
            + (GetParam() == TBackend::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"))
            + QStringLiteral(" successful restored"));
    EXPECT_EQ(m->GetConfigValue(QStringLiteral("/w"), QStringLiteral("v"), 0), Variant(1LL));
    EXPECT_TRUE(m->IsConnected());
    // IsConnected replaces the text left by the read with the online text.
    EXPECT_EQ(m->Message(), QStringLiteral("database connection is online"));
}

TEST(QzConfigManagerWatchdog, RebuildsABrokenConnection)
{
    // Needs a PostgreSQL server.
    QZ_REQUIRE_PG();
    TTestRegistry registry;
    // A check every 3 units, read into AdoCheckInterval as the next assertion shows.
    TTestRegistry::SetMachine(QStringLiteral("DbConCheckInterval"), 3);
    cfgtest::TConfigDb db(TBackend::PostgreSQL);
    // The manager's session carries a name of its own, so that only it is ended below.
    const QString session = db.Table + QStringLiteral("_session");
    // application_name tags the manager's sessions, so the terminate below ends only those and not
    // the fixture's.
    const QString connection = qztest::PgOleDb(QString())
        + QStringLiteral(";Extended Properties=\"options='-c search_path=%1';application_name=%2\"")
              .arg(db.Schema, session);
    TqzConfigManager m(false, connection, db.Table);
    ASSERT_EQ(m.HelperThread()->AdoCheckInterval.load(), 3u);
    ASSERT_TRUE(m.SetConfigValue(QStringLiteral("/w"), QStringLiteral("v"), 1));
    // No check has run yet.
    ASSERT_EQ(m.ADOConCheckCount(), 0);

    // The server ends the session; the watchdog's first check finds it and connects again.
    const QString ofSession
        = QStringLiteral(" FROM pg_stat_activity WHERE application_name = '") + session + u'\'';
    ASSERT_EQ(db.Text(QStringLiteral("SELECT COUNT(*)") + ofSession), QStringLiteral("1"));
    db.Exec(QStringLiteral("SELECT pg_terminate_backend(pid)") + ofSession);
    // Waits until the watchdog finds the ended session and reconnects.
    ASSERT_TRUE(qztest::WaitUntil([&] {
        return m.Message() == QStringLiteral("database connection to PostgreSQL successful restored");
    })) << m.Message().toStdString();
    // A single check was enough: the one after the session ended made the rebuild.
    EXPECT_EQ(m.ADOConCheckCount(), 1);
    EXPECT_EQ(m.GetConfigValue(QStringLiteral("/w"), QStringLiteral("v"), 0), Variant(1LL));
    // The successful read clears the restore text.
    EXPECT_EQ(m.Message(), QString());
    // One new session for each thread that used the manager: the test's and the watchdog's.
    EXPECT_EQ(db.Text(QStringLiteral("SELECT COUNT(*)") + ofSession), QStringLiteral("2"));
}

TEST_P(QzConfigManagerTest, FourThreadsWhileTheWatchdogChecks)
{
    // A short check interval, so the watchdog checks many times while the threads run.
    TTestRegistry::SetMachine(QStringLiteral("DbConCheckInterval"), 1);
    auto m = Db->Manager(true);
    ASSERT_EQ(m->Message(), QString());
    std::atomic<bool> stop { false };
    std::atomic<int> failures { 0 };
    std::vector<int> rounds(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread owns the root /threads/tN and cycles through five nodes n0 to n4, so the
            // threads never write the same rows.
            const QString root = QStringLiteral("/threads/t%1").arg(t);
            while (!stop.load()) {
                // Each thread touches only its own slot of rounds.
                const int i = rounds[size_t(t)]++;
                const QString node = root + QStringLiteral("/n%1").arg(i % 5);
                if (!m->SetConfigValue(node, QStringLiteral("v"), i))
                    ++failures;
                // The same thread reads back the value it just wrote.
                if (m->GetConfigValue(node, QStringLiteral("v"), -1).ToInt64() != i)
                    ++failures;
                TConfigNodes nodes;
                // Nodes stay after their values are deleted, so the child list is never empty once
                // n0 exists.
                if (!m->GetChildNodes(root, nodes) || nodes.empty())
                    ++failures;
                TIdType id;
                // Even-numbered threads pass true and odd ones false, so both forms of the cache
                // lookup run at the same time.
                m->GetCacheKeyId(TqzConfigManager::PrepareKey(node), id, t % 2 == 0);
                (void)m->ChildNodesExistsFast(id);
                if (i % 7 == 0 && !m->DeleteConfigValue(node, QStringLiteral("v")))
                    ++failures;
                // Every eleventh round the root is dropped from the cache, so later walks have to
                // query again.
                if (i % 11 == 0)
                    m->RemoveKeyFromCache(root);
                (void)m->Message();
            }
        });
    // Long enough for several checks, the fifth of which rebuilds the connection under the threads.
    EXPECT_TRUE(qztest::WaitUntil([&] { return m->ADOConCheckCount() >= 5; }));
    // Stops the threads only after at least five checks, so the rebuild on the fifth ran while
    // they were working.
    stop = true;
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0) << m->Message().toStdString();
    for (int t = 0; t < 4; ++t)
        EXPECT_GT(rounds[size_t(t)], 0);
    TConfigNodes nodes;
    ASSERT_TRUE(m->GetRecursiveChildNodes(QStringLiteral("/threads"), nodes));
    // 4 roots × 5 nodes: the nodes below the first level are the leaves /threads/tN/nK.
    EXPECT_EQ(nodes.size(), 4u * 5u);
}

// Two managers creating the same paths at the same time: each path has one node, and a third
// manager reads every value written below it.
TEST_P(QzConfigManagerTest, ManagersCreatingOnePathShareItsNode)
{
    constexpr int Paths = 20;
    constexpr int ThreadsPerManager = 4;
    // Paths share three middle nodes: for example i = 7 gives /race/a1/b7.
    auto pathOf = [](int I) { return QStringLiteral("/race/a%1/b%2").arg(I % 3).arg(I); };
    std::vector<std::unique_ptr<TqzConfigManager>> managers;
    managers.push_back(Db->Manager());
    managers.push_back(Db->Manager());
    std::atomic<int> ready { 0 };
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (size_t m = 0; m < managers.size(); ++m)
        for (int t = 0; t < ThreadsPerManager; ++t)
            threads.emplace_back([&, m, t] {
                // Spin barrier: no thread writes until all eight are ready, which maximizes the
                // overlap between path walks.
                ++ready;
                while (ready.load() < int(managers.size()) * ThreadsPerManager)
                    std::this_thread::yield();
                for (int i = 0; i < Paths; ++i)
                    if (!managers[m]->SetConfigValue(pathOf(i), QStringLiteral("m%1t%2").arg(m).arg(t), i))
                        ++failures;
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0) << managers[0]->Message().toStdString() << " / "
                                  << managers[1]->Message().toStdString();

    QStringList names { QStringLiteral("'race'"), QStringLiteral("'a0'"), QStringLiteral("'a1'"),
        QStringLiteral("'a2'") };
    for (int i = 0; i < Paths; ++i)
        names << QStringLiteral("'b%1'").arg(i);
    // 1 race + 3 a-nodes + 20 b-nodes = 24 TREE rows, each name exactly once.
    EXPECT_EQ(Db->Count(QStringLiteral("DATATYPE = 'TREE' AND KEYNAME IN (") + names.join(u',') + u')'),
        int(names.size()));
    // Any PARENTID and KEYNAME pair stored twice shows a node that both managers created.
    const auto doubled = Db->Rows(QStringLiteral("SELECT PARENTID, KEYNAME FROM ") + Db->Table
        + QStringLiteral(" WHERE DATATYPE = 'TREE' GROUP BY PARENTID, KEYNAME HAVING COUNT(*) > 1"));
    EXPECT_TRUE(doubled.isEmpty()) << doubled.size() << " node names appear more than once";

    // A third manager reads all 20 × 2 × 4 = 160 values, so no value was written under a duplicate
    // node that readers cannot reach.
    auto reader = Db->Manager();
    int missing = 0;
    for (int i = 0; i < Paths; ++i)
        for (size_t m = 0; m < managers.size(); ++m)
            for (int t = 0; t < ThreadsPerManager; ++t)
                if (reader->GetConfigValue(pathOf(i), QStringLiteral("m%1t%2").arg(m).arg(t), -1).ToInt64()
                    != i)
                    ++missing;
    EXPECT_EQ(missing, 0);
}

// Sessions kept per thread between operations: one check covers all of them. A database file
// replaced under them is seen by every thread; after a failed rebuild every thread's statements fail
// until a later check succeeds.
TEST(QzConfigManagerSessions, OneCheckCoversTheSessionsOfEveryThread)
{
    TTestRegistry registry;
    // One retry keeps the failing reads below short.
    TTestRegistry::SetMachine(QStringLiteral("DbConReadRetries"), 1);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("db"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile schema(
        qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/resources/sql/sqlite/qz_configuration.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(schema.readAll());
    // Builds a database file from the shipped schema and stores Value at /s v, so the two files
    // can be told apart: 1 and 2.
    auto makeTree = [&](const QString& File, int Value) {
        const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + File;
        TADOConnection(connection).ExecuteScript(script);
        TqzConfigManager writer(false, connection, QStringLiteral("qz_configuration"));
        ASSERT_TRUE(writer.SetConfigValue(QStringLiteral("/s"), QStringLiteral("v"), Value));
    };
    const QString file = folder + QStringLiteral("/cfg.sqlite");
    makeTree(file, 1);
    makeTree(dir.filePath(QStringLiteral("other.sqlite")), 2);

    TqzConfigManager m(
        false, QStringLiteral("Provider=SQLite;Data Source=") + file, QStringLiteral("qz_configuration"));
    // With the cache off, every read goes to the database through the reading thread's session.
    m.CacheEnabled = false;
    // Three threads, each keeping a session of its own.
    std::vector<std::thread> threads;
    auto valueOnEveryThread = [&] {
        std::vector<Int64> values(3, 0);
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                const Variant v = m.GetConfigValue(QStringLiteral("/s"), QStringLiteral("v"), -1);
                // -2 marks a failed read (empty Variant), -1 the default, and anything else the
                // stored value.
                values[size_t(t)] = v.IsEmpty() ? -2 : v.ToInt64();
            });
        for (auto& thread : threads)
            thread.join();
        threads.clear();
        return values;
    };
    ASSERT_EQ(valueOnEveryThread(), std::vector<Int64>({ 1, 1, 1 }));

    // The file is replaced: the first check rebuilds, and every thread reads the new file.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(dir.filePath(QStringLiteral("other.sqlite")), file));
    // The first check, not the fifth, rebuilds here after the file was swapped.
    EXPECT_TRUE(m.CheckADOConnection());
    EXPECT_EQ(m.ADOConCheckCount(), 1);
    EXPECT_EQ(m.Message(), QStringLiteral("database connection to SQLite successful restored"));
    EXPECT_EQ(valueOnEveryThread(), std::vector<Int64>({ 2, 2, 2 }));

    // The folder is gone: the rebuild fails, and so does every thread's statement.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral("-away")));
    // The rebuild fails because the folder has gone.
    EXPECT_FALSE(m.CheckADOConnection());
    EXPECT_EQ(valueOnEveryThread(), std::vector<Int64>({ -2, -2, -2 }));
    EXPECT_FALSE(m.Message().isEmpty());
    EXPECT_FALSE(m.Message().contains(QStringLiteral("successful restored")));

    // Back again: a later check succeeds and every thread reads once more.
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral("-away"), folder));
    // Once the folder is back, a later check succeeds without a new manager.
    EXPECT_TRUE(m.CheckADOConnection());
    EXPECT_EQ(valueOnEveryThread(), std::vector<Int64>({ 2, 2, 2 }));
}

TEST_P(QzConfigManagerTest, AFailingStatementKeepsItsOwnText)
{
    // The table is missing: the connection is fine, every statement fails.
    TqzConfigManager m(false, Db->ConnectionString, Db->Table + QStringLiteral("_missing"));
    ASSERT_EQ(m.Message(), QString());
    EXPECT_TRUE(m.GetConfigValue(QStringLiteral("/a/b"), QStringLiteral("X"), 7).IsEmpty());
    // The text names the missing table rather than a connection problem.
    const QString text = m.Message();
    EXPECT_TRUE(text.contains(Db->Table + QStringLiteral("_missing"), Qt::CaseInsensitive))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("successful restored")));
    // The failing statement triggered at least five connection checks, which still did not cover
    // up its own text.
    EXPECT_GE(m.ADOConCheckCount(), 5);

    m.RaiseExceptions = true;
    try {
        // Raised text names the table as well.
        m.DeleteConfigValueById(QStringLiteral("X"));
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(Db->Table + QStringLiteral("_missing"), Qt::CaseInsensitive))
            << e.Message().toStdString();
    }
}

TEST(QzConfigManagerInstallation, DefaultInstallationHoldsTheTree)
{
    TTestRegistry registry;
    // An installation as scripts/prepare-install makes it: the shipped schema in an SQLite file and a
    // data link file pointing at it.
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("installation"));
    // Layout: the SQLite file at the root and the data link file under cfg.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/cfg")));
    QFile schema(
        qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/resources/sql/sqlite/qz_configuration.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    const QString database
        = QStringLiteral("Provider=SQLite;Data Source=") + root + QStringLiteral("/qzsystem.sqlite");
    TADOConnection(database).ExecuteScript(QString::fromUtf8(schema.readAll()));
    WriteDataLinkFile(root + QStringLiteral("/cfg/qzsyscfg.udl"), database);
    // Keeps the previous TEVRASYS so it can be restored after the test.
    const QByteArray oldRoot = qgetenv("TEVRASYS");
    qputenv("TEVRASYS", QFile::encodeName(root));
    {
        // The installation's default connection, as the translation store creates it.
        TqzConfigManager m(true, QString(), QStringLiteral("qz_configuration"));
        EXPECT_EQ(m.Message(), QString());
        EXPECT_EQ(m.DatabaseType(), qzDBT_SQLite);
        // The shipped schema is read as TST_V2.
        EXPECT_EQ(m.TableStructureType(), TST_V2);
        // The connection string used is the data link form rather than the provider string written
        // into the file.
        EXPECT_TRUE(m.ConnectionString().startsWith(QStringLiteral("FILE NAME="), Qt::CaseInsensitive));
        ASSERT_TRUE(m.SetConfigValue(QStringLiteral("/tevra/Classes/Translations/APP/Items/OK"),
            QStringLiteral("EN"), QStringLiteral("OK")));
        TConfigNodes nodes;
        ASSERT_TRUE(m.GetRecursiveChildNodes(QStringLiteral("/tevra/Classes/Translations/APP"), nodes));
        // Relative to APP, Items is an inner node and OK the only leaf below the first level, so
        // one record.
        ASSERT_EQ(nodes.size(), 1u);
        EXPECT_EQ(
            m.GetConfigValue(nodes[0].Id, QStringLiteral("EN"), QString()).ToString(), QStringLiteral("OK"));
    }
    // Restoring happens after the block, once the manager has been destroyed.
    if (oldRoot.isNull())
        qunsetenv("TEVRASYS");
    else
        qputenv("TEVRASYS", oldRoot);
}
