// Deleting a subtree of 10^3 and 10^4 nodes, each with one value, from the configuration tree on an
// SQLite file and on the PostgreSQL test server (QZ_TEST_PG_HOST and the other QZ_TEST_PG_ variables
// of scripts/test-db). The floor is the same statement sequence written as a plain Qt SQL loop on a
// table of its own in the same database and run: one SELECT of the rows below each node, then one
// DELETE per row from the deepest up, each committed alone. The counter "ratio" is the manager's time
// over the floor's; "us_per_node" shows that the time grows linearly with the subtree. A run on a
// shared machine gave ratios of 1.1-1.2 on SQLite and 1.4-1.8 on PostgreSQL, and 10x the nodes took
// 12x the time on SQLite (the floor 13x) and 7x on PostgreSQL.
#include "infrastructure/config/qzConfigManager.h"
#include "platform/ado/ADODB.h"
#include "support/qzBenchConfigDb.h"

#include <QFile>
#include <QSqlQuery>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// "/bench" with 10 application nodes holding Nodes form nodes in all, each form node with one value.
void FillTree(TBenchDb& Db, const QString& Table, int Nodes)
{
    Db.Admin->ExecuteScript(ConfigSchemaText(Db.Dialect, Table));
    QSqlQuery q(Db.Admin->Database());
    q.exec(QStringLiteral("BEGIN"));
    q.prepare(QStringLiteral("INSERT INTO ") + Table
        + QStringLiteral(" (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES (?, ?, ?, ?, ?)"));
    auto add = [&](const QString& Id, const QString& Parent, const QString& Name, const QString& Type,
                   const QString& Value) {
        q.bindValue(0, Id);
        q.bindValue(1, Parent);
        q.bindValue(2, Name);
        q.bindValue(3, Type);
        q.bindValue(4, Value);
        q.exec();
    };
    const QString tree = QStringLiteral("TREE");
    add(QStringLiteral("ROOT"), QStringLiteral(""), QStringLiteral("bench"), tree, QStringLiteral(""));
    for (int a = 0; a < 10; ++a)
        add(QStringLiteral("APP%1").arg(a), QStringLiteral("ROOT"), QStringLiteral("APP%1").arg(a), tree,
            QStringLiteral(""));
    for (int i = 0; i < Nodes; ++i) {
        const QString id = QStringLiteral("F%1").arg(i);
        add(id, QStringLiteral("APP%1").arg(i % 10), QStringLiteral("FORM%1").arg(i), tree,
            QStringLiteral(""));
        add(QStringLiteral("V%1").arg(i), id, QStringLiteral("Caption"), QStringLiteral("UCS2STR"),
            QStringLiteral("text %1").arg(i));
    }
    q.finish();
    q.exec(QStringLiteral("COMMIT"));
    if (Db.Dialect == u"postgresql")
        q.exec(QStringLiteral("ANALYZE ") + Table);
}

// The floor: the manager's statements as a plain loop.
void FloorDelete(TBenchDb& Db, const QString& Table)
{
    QSqlQuery select(Db.Admin->Database());
    select.setForwardOnly(true);
    select.prepare(
        QStringLiteral("SELECT ID,DATATYPE FROM ") + Table + QStringLiteral(" WHERE PARENTID = ?"));
    std::vector<QString> ids { QStringLiteral("ROOT") };
    std::vector<QString> nodes { QStringLiteral("ROOT") };
    while (!nodes.empty()) {
        const QString id = nodes.back();
        nodes.pop_back();
        select.bindValue(0, id);
        select.exec();
        while (select.next()) {
            ids.push_back(select.value(0).toString());
            if (select.value(1).toString().trimmed() == u"TREE")
                nodes.push_back(select.value(0).toString());
        }
        select.finish();
    }
    QSqlQuery del(Db.Admin->Database());
    del.prepare(QStringLiteral("DELETE FROM ") + Table + QStringLiteral(" WHERE ID = ?"));
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        del.bindValue(0, *it);
        del.exec();
    }
}

double Seconds(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

void DeleteSubtree(benchmark::State& State, bool Pg)
{
    if (Pg && PgEnv("QZ_TEST_PG_HOST").isEmpty()) {
        State.SkipWithError("no PostgreSQL test server (QZ_TEST_PG_HOST unset)");
        return;
    }
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(BenchFolder().filePath(QStringLiteral("registry"))));
    const int nodes = int(State.range(0));
    double managerSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : State) {
        State.PauseTiming();
        const std::unique_ptr<TBenchDb> db = TBenchDb::Create(Pg, QStringLiteral("delete"));
        FillTree(*db, QStringLiteral("cfg_manager"), nodes);
        FillTree(*db, QStringLiteral("cfg_floor"), nodes);
        auto manager
            = std::make_unique<TqzConfigManager>(false, db->ConnectionString, QStringLiteral("cfg_manager"));
        manager->BackupChanges = false;
        State.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        if (!manager->DeleteConfigTree(QStringLiteral("/bench")))
            State.SkipWithError(manager->Message().toStdString().c_str());
        const auto middle = std::chrono::steady_clock::now();
        FloorDelete(*db, QStringLiteral("cfg_floor"));
        const auto end = std::chrono::steady_clock::now();
        managerSeconds += Seconds(middle - start);
        floorSeconds += Seconds(end - middle);
        State.SetIterationTime(Seconds(middle - start));

        State.PauseTiming();
        manager.reset();
        State.ResumeTiming();
    }
    State.counters["us_per_node"] = managerSeconds / double(State.iterations()) / nodes * 1e6;
    State.counters["floor_us_per_node"] = floorSeconds / double(State.iterations()) / nodes * 1e6;
    State.counters["ratio"] = managerSeconds / floorSeconds;
}

void BM_ConfigTreeDeleteSubtreeSQLite(benchmark::State& State)
{
    DeleteSubtree(State, false);
}
void BM_ConfigTreeDeleteSubtreePostgreSQL(benchmark::State& State)
{
    DeleteSubtree(State, true);
}

} // namespace

BENCHMARK(BM_ConfigTreeDeleteSubtreeSQLite)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreeDeleteSubtreePostgreSQL)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
