// Importing a package of 10^3 and 10^4 nodes, each with three values, into an empty configuration tree
// on an SQLite file and on the PostgreSQL test server (QZ_TEST_PG_HOST and the other QZ_TEST_PG_
// variables of scripts/test-db). The floor is the library called directly: a second manager on a table
// of its own in the same database writes the same nodes and values with the same SetConfigValue calls,
// from a list in memory. The counter "ratio" is the import's time over the floor's, so it shows what
// reading the document, checking it and applying the write rule add; "us_per_node" shows that the time
// grows linearly with the package. A run on a shared machine gave ratios of 0.9-1.1 on SQLite and
// 0.85-0.9 on PostgreSQL, and 10x the nodes took 9.6x the time on SQLite and 13x on PostgreSQL (the
// floor 8.3x and 14x): the writes the tree makes decide the time.
#include "infrastructure/config/qzConfigManager.h"
#include "platform/ado/ADODB.h"
#include "support/qzBenchConfigDb.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TBenchDb> NewDb(bool Pg)
{
    auto db = TBenchDb::Create(Pg, QStringLiteral("import"));
    for (const char* table : { "cfg_source", "cfg_manager", "cfg_floor" })
        db->Admin->ExecuteScript(ConfigSchemaText(db->Dialect, QString::fromLatin1(table)));
    return db;
}

struct TValue {
    QString Key;
    QString Name;
    Variant Value;
    QString DataType;
};

// "/bench" with 10 application nodes holding Nodes form nodes in all, each with three values.
std::vector<TValue> Values(int Nodes)
{
    std::vector<TValue> values;
    values.reserve(size_t(Nodes) * 3);
    for (int i = 0; i < Nodes; ++i) {
        const QString key = QStringLiteral("bench/APP%1/FORM%2/").arg(i % 10).arg(i);
        values.push_back({ key, QStringLiteral("Caption"), Variant(QStringLiteral("text %1").arg(i)),
            QStringLiteral("UCS2STR") });
        values.push_back({ key, QStringLiteral("Hint"),
            Variant(QStringLiteral("first line %1\r\nsecond line").arg(i)), QStringLiteral("UCS2STR") });
        values.push_back({ key, QStringLiteral("Width"), Variant(Int64(i)), QStringLiteral("INT") });
    }
    return values;
}

double Seconds(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

void ImportPackage(benchmark::State& State, bool Pg)
{
    if (Pg && PgEnv("QZ_TEST_PG_HOST").isEmpty()) {
        State.SkipWithError("no PostgreSQL test server (QZ_TEST_PG_HOST unset)");
        return;
    }
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(BenchFolder().filePath(QStringLiteral("registry"))));
    const int nodes = int(State.range(0));
    const std::vector<TValue> values = Values(nodes);
    double importSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : State) {
        State.PauseTiming();
        const std::unique_ptr<TBenchDb> db = NewDb(Pg);
        const QString file = BenchFolder().filePath(QStringLiteral("package.xml"));
        {
            TqzConfigManager source(false, db->ConnectionString, QStringLiteral("cfg_source"));
            for (const TValue& v : values)
                source.SetConfigValue(v.Key, v.Name, v.Value, v.DataType);
            if (!source.Export(QStringLiteral("/bench"), file, true, true, QStringLiteral("Bench"),
                    QStringLiteral("1.0"), QString(), true, qzCE_UTF8, {}, nullptr, qzPDT_PlainText, false,
                    QByteArray(), false, QString(), qzEFV_V1_5)) {
                State.SkipWithError(source.Message().toStdString().c_str());
                return;
            }
        }
        auto manager
            = std::make_unique<TqzConfigManager>(false, db->ConnectionString, QStringLiteral("cfg_manager"));
        auto floor
            = std::make_unique<TqzConfigManager>(false, db->ConnectionString, QStringLiteral("cfg_floor"));
        State.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        QString info;
        if (!manager->Import(QString(), file, info, {}, true, false, false, false, true))
            State.SkipWithError(manager->Message().toStdString().c_str());
        const auto middle = std::chrono::steady_clock::now();
        QString lastKey;
        for (const TValue& v : values) {
            if (v.Key != lastKey) {
                floor->SetConfigValue(v.Key, QString(), Variant(QString()));
                lastKey = v.Key;
            }
            floor->SetConfigValue(v.Key, v.Name, v.Value, v.DataType, QString(), 0, true);
        }
        const auto end = std::chrono::steady_clock::now();
        importSeconds += Seconds(middle - start);
        floorSeconds += Seconds(end - middle);
        State.SetIterationTime(Seconds(middle - start));

        State.PauseTiming();
        manager.reset();
        floor.reset();
        State.ResumeTiming();
    }
    State.counters["us_per_node"] = importSeconds / double(State.iterations()) / nodes * 1e6;
    State.counters["floor_us_per_node"] = floorSeconds / double(State.iterations()) / nodes * 1e6;
    State.counters["ratio"] = importSeconds / floorSeconds;
}

void BM_ConfigTreeImportPackageSQLite(benchmark::State& State)
{
    ImportPackage(State, false);
}
void BM_ConfigTreeImportPackagePostgreSQL(benchmark::State& State)
{
    ImportPackage(State, true);
}

} // namespace

BENCHMARK(BM_ConfigTreeImportPackageSQLite)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreeImportPackagePostgreSQL)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
