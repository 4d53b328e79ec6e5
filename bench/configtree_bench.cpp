// The configuration tree on an SQLite file: resolving paths with and without the path cache, with a
// cache large enough for every path, and listing a subtree of 1 000 to 10 000 leaves. Both the walks
// through the large cache and the listing grow linearly: the cache finds a slot through its indexes,
// and the listing reads each node's children by the node's id, whether or not the cache holds its path.
//
// The value read by path through a path cache holding every path is measured against its floor, one
// indexed SELECT by (parent id, name) written directly on the sqlite3 C API and on libpq, in the same
// run and as wall time, with 10^4 and 10^5 paths on SQLite and on the PostgreSQL test server
// (QZ_TEST_PG_HOST and the other QZ_TEST_PG_ variables of scripts/test-db). The counter "ratio" is
// the manager's time over the floor's. A run on a shared machine gave 1.5-1.9 on SQLite and 1.1-1.2 on
// PostgreSQL: a read answers on the calling thread through lookups prepared on its own session.
#include "infrastructure/config/qzConfigManager.h"
#include "platform/ado/ADODB.h"

#include "support/qzBenchConfigDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A new database with an empty tree, and a manager on it.
std::unique_ptr<TqzConfigManager> NewTree()
{
    static int serial = 0;
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(Folder().filePath(QStringLiteral("registry"))));
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=")
        + Folder().filePath(QStringLiteral("tree%1.sqlite").arg(++serial));
    TADOConnection(connection).ExecuteScript(BenchSqlText(QStringLiteral("sqlite"), QStringLiteral("qz_configuration.sql")));
    return std::make_unique<TqzConfigManager>(false, connection, QStringLiteral("qz_configuration"));
}

// Paths of depth 5 below 10 application nodes.
QString PathOf(int Index)
{
    return QStringLiteral("/tevra/Classes/Translations/APP%1/Components/FORM%2/CONTROL%3")
        .arg(Index % 10)
        .arg(Index / 10 % 10)
        .arg(Index);
}

void PathWalk(benchmark::State& State, bool Cached)
{
    const int paths = int(State.range(0));
    auto tree = NewTree();
    for (int i = 0; i < paths; ++i)
        tree->GetParentTreeId(PathOf(i), true);
    tree->CacheEnabled = Cached;
    for (auto _ : State)
        for (int i = 0; i < paths; ++i)
            benchmark::DoNotOptimize(tree->GetParentTreeId(PathOf(i), false));
    State.SetItemsProcessed(State.iterations() * paths);
}

void BM_ConfigTreePathWalkCached(benchmark::State& State)
{
    PathWalk(State, true);
}

void BM_ConfigTreePathWalkUncached(benchmark::State& State)
{
    PathWalk(State, false);
}

// The largest cache the tree's setting allows, holding every path walked: a lookup finds its slot
// through the cache's indexes, whatever the number of entries.
void BM_ConfigTreePathWalkLargeCache(benchmark::State& State)
{
    const int paths = int(State.range(0));
    auto tree = NewTree();
    tree->SetConfigValue(
        QStringLiteral("/tevra/Software/Basics/Common"), QStringLiteral("ConfigCacheSize"), 100000);
    TqzConfigManager large(true, tree->ConnectionString(), QStringLiteral("qz_configuration"));
    if (large.CacheSize() != 100000)
        State.SkipWithError("cache size not taken from the tree");
    for (int i = 0; i < paths; ++i)
        large.GetParentTreeId(PathOf(i), true);
    for (auto _ : State)
        for (int i = 0; i < paths; ++i)
            benchmark::DoNotOptimize(large.GetParentTreeId(PathOf(i), false));
    State.SetItemsProcessed(State.iterations() * paths);
}

void BM_ConfigTreeRecursiveChildNodes(benchmark::State& State)
{
    const int leaves = int(State.range(0));
    auto tree = NewTree();
    for (int i = 0; i < leaves; ++i)
        tree->SetConfigValue(PathOf(i), QStringLiteral("EN"), QStringLiteral("text"));
    for (auto _ : State) {
        TConfigNodes nodes;
        tree->GetRecursiveChildNodes(QStringLiteral("/tevra/Classes/Translations"), nodes);
        if (int(nodes.size()) != leaves)
            State.SkipWithError("wrong number of nodes");
    }
    State.SetItemsProcessed(State.iterations() * leaves);
}

} // namespace

namespace {

QString SchemaText(const QString& Kind)
{
    return BenchSqlText(Kind, QStringLiteral("qz_configuration.sql"));
}

// One generated tree: PathOf(i) for every i below the count, each leaf holding the value "EN".
struct TTreeRow {
    QByteArray Id, ParentId, Name, DataType, Value;
};

QByteArray IdOf(int Kind, int Index)
{
    return QByteArray::number(Kind).rightJustified(4, '0')
        + QByteArray::number(Index).rightJustified(28, '0');
}

std::vector<TTreeRow> TreeRows(int Paths, std::vector<QByteArray>& LeafIds)
{
    std::vector<TTreeRow> rows;
    rows.push_back({ IdOf(1, 0), "", "tevra", "TREE", "" });
    rows.push_back({ IdOf(2, 0), IdOf(1, 0), "Classes", "TREE", "" });
    rows.push_back({ IdOf(3, 0), IdOf(2, 0), "Translations", "TREE", "" });
    for (int a = 0; a < 10; ++a) {
        rows.push_back({ IdOf(4, a), IdOf(3, 0), "APP" + QByteArray::number(a), "TREE", "" });
        rows.push_back({ IdOf(5, a), IdOf(4, a), "Components", "TREE", "" });
        for (int f = 0; f < 10; ++f)
            rows.push_back({ IdOf(6, a * 10 + f), IdOf(5, a), "FORM" + QByteArray::number(f), "TREE", "" });
    }
    LeafIds.clear();
    for (int i = 0; i < Paths; ++i) {
        const QByteArray leaf = IdOf(7, i);
        rows.push_back(
            { leaf, IdOf(6, i % 10 * 10 + i / 10 % 10), "CONTROL" + QByteArray::number(i), "TREE", "" });
        rows.push_back({ IdOf(8, i), leaf, "EN", "UCS2STR", "text " + QByteArray::number(i) });
        LeafIds.push_back(leaf);
    }
    return rows;
}

// The floor's connection and statement on one backend.
class TFloor {
public:
    virtual ~TFloor() = default;
    // One read of the value "EN" below the node, as a QString.
    virtual QString Read(const QByteArray& ParentId) = 0;
};

class TSQLiteFloor : public TFloor {
public:
    explicit TSQLiteFloor(const QString& File)
    {
        sqlite3_open(QFile::encodeName(File).constData(), &FDb);
        sqlite3_prepare_v2(FDb,
            "SELECT KEYVALUE, DATATYPE FROM qz_configuration WHERE PARENTID = ?1 AND KEYNAME = ?2", -1,
            &FStatement, nullptr);
    }
    ~TSQLiteFloor() override
    {
        sqlite3_finalize(FStatement);
        sqlite3_close(FDb);
    }
    QString Read(const QByteArray& ParentId) override
    {
        sqlite3_bind_text(FStatement, 1, ParentId.constData(), int(ParentId.size()), SQLITE_STATIC);
        sqlite3_bind_text(FStatement, 2, "EN", 2, SQLITE_STATIC);
        QString result;
        if (sqlite3_step(FStatement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(FStatement, 0)),
                sqlite3_column_bytes(FStatement, 0));
        sqlite3_reset(FStatement);
        return result;
    }

private:
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FStatement = nullptr;
};

class TPgFloor : public TFloor {
public:
    explicit TPgFloor(const QByteArray& ConnInfo)
        : FConn(PQconnectdb(ConnInfo.constData()))
    {
        PQclear(PQprepare(FConn, "value",
            "SELECT KEYVALUE, DATATYPE FROM qz_configuration WHERE PARENTID = $1 AND KEYNAME = $2", 2,
            nullptr));
    }
    ~TPgFloor() override { PQfinish(FConn); }
    QString Read(const QByteArray& ParentId) override
    {
        const char* values[2] = { ParentId.constData(), "EN" };
        PGresult* r = PQexecPrepared(FConn, "value", 2, values, nullptr, nullptr, 0);
        QString result;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            result = QString::fromUtf8(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0));
        PQclear(r);
        return result;
    }
    PGconn* Conn() const { return FConn; }

private:
    PGconn* FConn;
};

QByteArray PgEnv(const char* Name)
{
    return qgetenv(Name);
}

// A database holding the generated tree, and the floor reading it.
struct TBenchTree {
    QString ConnectionString;
    std::unique_ptr<TFloor> Floor;
    std::vector<QByteArray> LeafIds;
    QByteArray PgSchema;
    QByteArray PgConnInfo;
    ~TBenchTree()
    {
        Floor.reset();
        if (!PgSchema.isEmpty()) {
            PGconn* c = PQconnectdb(PgConnInfo.constData());
            PQclear(PQexec(c, "DROP SCHEMA " + PgSchema + " CASCADE"));
            PQfinish(c);
        }
    }
};

std::unique_ptr<TBenchTree> SQLiteTree(int Paths)
{
    static int serial = 0;
    auto tree = std::make_unique<TBenchTree>();
    const QString file = Folder().filePath(QStringLiteral("floor%1.sqlite").arg(++serial));
    const std::vector<TTreeRow> rows = TreeRows(Paths, tree->LeafIds);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, SchemaText(QStringLiteral("sqlite")).toUtf8().constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
        "INSERT INTO qz_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) VALUES (?1, ?2, ?3, ?4, "
        "?5)",
        -1, &insert, nullptr);
    for (const TTreeRow& r : rows) {
        const QByteArray* values[5] = { &r.Id, &r.ParentId, &r.Name, &r.DataType, &r.Value };
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_text(insert, i + 1, values[i]->constData(), int(values[i]->size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    tree->ConnectionString = QStringLiteral("Provider=SQLite;Data Source=") + file;
    tree->Floor = std::make_unique<TSQLiteFloor>(file);
    return tree;
}

std::unique_ptr<TBenchTree> PgTree(int Paths)
{
    if (PgEnv("QZ_TEST_PG_HOST").isEmpty())
        return nullptr;
    auto tree = std::make_unique<TBenchTree>();
    tree->PgSchema = "b_" + QUuid::createUuid().toString(QUuid::Id128).left(16).toLatin1();
    tree->PgConnInfo = "host=" + PgEnv("QZ_TEST_PG_HOST") + " port=" + PgEnv("QZ_TEST_PG_PORT")
        + " dbname=" + PgEnv("QZ_TEST_PG_DATABASE") + " user=" + PgEnv("QZ_TEST_PG_USER")
        + " password=" + PgEnv("QZ_TEST_PG_PASSWORD");
    const QByteArray inSchema = tree->PgConnInfo + " options='-c search_path=" + tree->PgSchema + "'";
    const std::vector<TTreeRow> rows = TreeRows(Paths, tree->LeafIds);
    {
        PGconn* c = PQconnectdb(tree->PgConnInfo.constData());
        PQclear(PQexec(c, "CREATE SCHEMA " + tree->PgSchema));
        PQfinish(c);
    }
    PGconn* c = PQconnectdb(inSchema.constData());
    PQclear(PQexec(c, SchemaText(QStringLiteral("postgresql")).toUtf8().constData()));
    PQclear(PQexec(c, "COPY qz_configuration (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE) FROM STDIN"));
    QByteArray data;
    for (const TTreeRow& r : rows)
        data += r.Id + '\t' + r.ParentId + '\t' + r.Name + '\t' + r.DataType + '\t' + r.Value + '\n';
    PQputCopyData(c, data.constData(), int(data.size()));
    PQputCopyEnd(c, nullptr);
    PQclear(PQgetResult(c));
    PQclear(PQexec(c, "ANALYZE qz_configuration"));
    PQfinish(c);
    tree->ConnectionString
        = QStringLiteral(
            "Provider=PostgreSQL;Data Source=%1;Port=%2;Initial Catalog=%3;User ID=%4;Password=%5;"
            "Extended Properties=\"options='-c search_path=%6'\"")
              .arg(QString::fromUtf8(PgEnv("QZ_TEST_PG_HOST")), QString::fromUtf8(PgEnv("QZ_TEST_PG_PORT")),
                  QString::fromUtf8(PgEnv("QZ_TEST_PG_DATABASE")),
                  QString::fromUtf8(PgEnv("QZ_TEST_PG_USER")),
                  QString::fromUtf8(PgEnv("QZ_TEST_PG_PASSWORD")), QString::fromLatin1(tree->PgSchema));
    tree->Floor = std::make_unique<TPgFloor>(inSchema);
    return tree;
}

double Seconds(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double>(D).count();
}

// The value "EN" of every path read through a manager whose path cache holds every path (the
// setting's largest size, 100 000 slots), against the floor's read of the same rows.
void ValueByPath(benchmark::State& State, bool Pg)
{
    const int paths = int(State.range(0));
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(Folder().filePath(QStringLiteral("registry"))));
    const std::unique_ptr<TBenchTree> tree = Pg ? PgTree(paths) : SQLiteTree(paths);
    if (!tree) {
        State.SkipWithError("no PostgreSQL test server (QZ_TEST_PG_HOST unset)");
        return;
    }
    TqzConfigManager(false, tree->ConnectionString, QStringLiteral("qz_configuration"))
        .SetConfigValue(
            QStringLiteral("/tevra/Software/Basics/Common"), QStringLiteral("ConfigCacheSize"), 100000);
    TqzConfigManager manager(true, tree->ConnectionString, QStringLiteral("qz_configuration"));
    if (manager.CacheSize() < std::min(paths, 100000)) {
        State.SkipWithError("the cache cannot hold every path");
        return;
    }
    // The listing stores the path of every node in the cache.
    TConfigNodes nodes;
    manager.GetRecursiveChildNodes(QStringLiteral("/tevra/Classes/Translations"), nodes);
    std::vector<QString> keys;
    keys.reserve(size_t(paths));
    for (int i = 0; i < paths; ++i)
        keys.push_back(PathOf(i));
    const QString name = QStringLiteral("EN");
    const Variant none { QString() };
    if (manager.GetConfigValue(keys.back(), name, none).ToString() != QStringLiteral("text %1").arg(paths - 1)
        || tree->Floor->Read(tree->LeafIds.back()) != QStringLiteral("text %1").arg(paths - 1)) {
        State.SkipWithError("the generated tree reads wrong");
        return;
    }
    double floorSeconds = 0;
    double managerSeconds = 0;
    for (auto _ : State) {
        auto start = std::chrono::steady_clock::now();
        for (const QByteArray& id : tree->LeafIds)
            benchmark::DoNotOptimize(tree->Floor->Read(id));
        const double floor = Seconds(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        for (const QString& key : keys)
            benchmark::DoNotOptimize(manager.GetConfigValue(key, name, none));
        const double managed = Seconds(std::chrono::steady_clock::now() - start);
        floorSeconds += floor;
        managerSeconds += managed;
        State.SetIterationTime(managed);
    }
    const double reads = double(State.iterations()) * paths;
    State.counters["us_per_read"] = managerSeconds / reads * 1e6;
    State.counters["floor_us"] = floorSeconds / reads * 1e6;
    State.counters["ratio"] = managerSeconds / floorSeconds;
    State.SetItemsProcessed(int64_t(reads));
}

void BM_ConfigTreeValueByPathSQLite(benchmark::State& State)
{
    ValueByPath(State, false);
}

void BM_ConfigTreeValueByPathPostgreSQL(benchmark::State& State)
{
    ValueByPath(State, true);
}

} // namespace

BENCHMARK(BM_ConfigTreeValueByPathSQLite)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreeValueByPathPostgreSQL)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreePathWalkCached)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreePathWalkUncached)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreePathWalkLargeCache)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreeRecursiveChildNodes)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
