// Importing a package of 10^3 and 10^4 nodes, each with three values, into an empty configuration tree
// on an SQLite file and on the PostgreSQL test server (QZ_TEST_PG_HOST and the other QZ_TEST_PG_
// variables of scripts/test-db). The floor is the library called directly: a second manager on a table
// of its own in the same database writes the same nodes and values with the same SetConfigValue calls,
// from a list in memory. The counter "ratio" is the import's time over the floor's, so it shows what
// reading the document, checking it and applying the write rule add; "us_per_node" shows that the time
// grows linearly with the package. A run on a shared machine gave ratios of 0.9-1.1 on SQLite and
// 0.85-0.9 on PostgreSQL, and 10x the nodes took 9.6x the time on SQLite and 13x on PostgreSQL (the
// floor 8.3x and 14x): the writes the tree makes decide the time.
//
// The import on SQLite is also measured against the same rows inserted directly on the sqlite3 C API
// on the same database file, with one prepared statement: "ratio_inserts_each" is the import's time
// over those inserts each committed alone (the import commits every value as it is written, so that
// other users see it), "ratio_inserts_one_transaction" over the same inserts in one transaction.
//
// BM_ConfigPackageExportSQLite exports the same tree as a plain document. Its floor walks the tree
// with two prepared SELECTs per node on the sqlite3 C API (child nodes and values, by the node's id),
// builds the document with pugixml and saves it; "ratio" is the export's time over the floor's.
//
// Interleaved runs on a loaded shared machine gave, for 10^3 and 10^4 nodes: import 1.4-1.7x the
// inserts each committed alone (before the import wrote by node id: 1.6-2.1x), export 1.8-2.9x the
// walk and save (before it read by node id: 3.1-4.4x). Commits decide the import's time.
#include "infrastructure/config/qzConfigManager.h"
#include "platform/ado/ADODB.h"
#include "support/qzBenchConfigDb.h"

#include <QFile>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<TBenchDb> NewDb(bool Pg)
{
    auto db = TBenchDb::Create(Pg, QStringLiteral("import"));
    for (const char* table : { "cfg_source", "cfg_manager", "cfg_floor", "cfg_each", "cfg_once" })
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

QString SQLiteFile(const TBenchDb& Db)
{
    return Db.ConnectionString.mid(Db.ConnectionString.indexOf(QStringLiteral("Data Source=")) + 12);
}

sqlite3* OpenFloorDb(const QString& File)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(File).constData(), &db);
    // As the connection layer opens SQLite files.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-32768;", nullptr,
        nullptr, nullptr);
    return db;
}

// One row as the import writes it.
struct TFloorRow {
    std::string Id, ParentId, Name, DataType, Value;
};

// The rows of the package's tree: the nodes and their values, each node before its values.
std::vector<TFloorRow> FloorRows(const std::vector<TValue>& Values)
{
    std::vector<TFloorRow> rows;
    int serial = 0;
    const auto id = [&serial] {
        char text[33];
        std::snprintf(text, sizeof text, "%032X", ++serial);
        return std::string(text);
    };
    const std::string bench = id();
    rows.push_back({ bench, "", "bench", "TREE", "" });
    std::vector<std::string> apps;
    for (int i = 0; i < 10; ++i) {
        apps.push_back(id());
        rows.push_back({ apps.back(), bench, "APP" + std::to_string(i), "TREE", "" });
    }
    for (size_t v = 0; v < Values.size(); v += 3) {
        const int i = int(v / 3);
        const std::string form = id();
        rows.push_back({ form, apps[size_t(i % 10)], "FORM" + std::to_string(i), "TREE", "" });
        for (size_t k = v; k < v + 3; ++k)
            rows.push_back({ id(), form, Values[k].Name.toStdString(), Values[k].DataType.toStdString(),
                TqzTypes::VarToStrExt(Values[k].Value).toStdString() });
    }
    return rows;
}

// Inserts the rows into Table, each committed alone or all in one transaction; gives the seconds.
double FloorInserts(
    const QString& File, const char* Table, const std::vector<TFloorRow>& Rows, bool OneTransaction)
{
    sqlite3* db = OpenFloorDb(File);
    const std::string sql = std::string("INSERT INTO ") + Table
        + " (ID, PARENTID, KEYNAME, DATATYPE, KEYVALUE, CHANGEUSER, CHANGEDATE) VALUES (?1, ?2, ?3, ?4, ?5, "
          "'', "
          "'2026-01-01 00:00:00.000')";
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr);
    const auto start = std::chrono::steady_clock::now();
    if (OneTransaction)
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const TFloorRow& r : Rows) {
        sqlite3_bind_text(insert, 1, r.Id.data(), int(r.Id.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, r.ParentId.data(), int(r.ParentId.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, r.Name.data(), int(r.Name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, r.DataType.data(), int(r.DataType.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 5, r.Value.data(), int(r.Value.size()), SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    if (OneTransaction)
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const auto end = std::chrono::steady_clock::now();
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return Seconds(end - start);
}

bool WriteSource(TqzConfigManager& Source, const std::vector<TValue>& Values)
{
    for (const TValue& v : Values)
        if (!Source.SetConfigValue(v.Key, v.Name, v.Value, v.DataType))
            return false;
    return true;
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
    const std::vector<TFloorRow> rows = FloorRows(values);
    double importSeconds = 0;
    double floorSeconds = 0;
    double eachSeconds = 0;
    double onceSeconds = 0;
    for (auto _ : State) {
        State.PauseTiming();
        const std::unique_ptr<TBenchDb> db = NewDb(Pg);
        const QString file = BenchFolder().filePath(QStringLiteral("package.xml"));
        {
            TqzConfigManager source(false, db->ConnectionString, QStringLiteral("cfg_source"));
            if (!WriteSource(source, values)
                || !source.Export(QStringLiteral("/bench"), file, true, true, QStringLiteral("Bench"),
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
        if (!Pg) {
            eachSeconds += FloorInserts(SQLiteFile(*db), "cfg_each", rows, false);
            onceSeconds += FloorInserts(SQLiteFile(*db), "cfg_once", rows, true);
        }
        State.ResumeTiming();
    }
    State.counters["us_per_node"] = importSeconds / double(State.iterations()) / nodes * 1e6;
    State.counters["floor_us_per_node"] = floorSeconds / double(State.iterations()) / nodes * 1e6;
    State.counters["ratio"] = importSeconds / floorSeconds;
    if (!Pg) {
        State.counters["ratio_inserts_each"] = importSeconds / eachSeconds;
        State.counters["ratio_inserts_one_transaction"] = importSeconds / onceSeconds;
    }
}

void BM_ConfigTreeImportPackageSQLite(benchmark::State& State)
{
    ImportPackage(State, false);
}
void BM_ConfigTreeImportPackagePostgreSQL(benchmark::State& State)
{
    ImportPackage(State, true);
}

// The floor of the export: the walk of SELECTs by node id, the document built and saved with pugixml.
double FloorExport(const QString& DbFile, const QString& XmlFile)
{
    sqlite3* db = OpenFloorDb(DbFile);
    sqlite3_stmt* children = nullptr;
    sqlite3_stmt* properties = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT ID, KEYNAME FROM cfg_source WHERE PARENTID = ?1 AND DATATYPE = 'TREE' ORDER BY KEYNAME", -1,
        &children, nullptr);
    sqlite3_prepare_v2(db,
        "SELECT ID, DATATYPE, KEYNAME, KEYVALUE, DIMENSION, CHANGEUSER, CHANGEDATE FROM cfg_source WHERE "
        "PARENTID = ?1 AND NOT(DATATYPE = 'TREE') ORDER BY KEYNAME",
        -1, &properties, nullptr);
    sqlite3_stmt* root = nullptr;
    sqlite3_prepare_v2(db,
        "SELECT ID FROM cfg_source WHERE PARENTID = '' AND KEYNAME = 'bench' AND DATATYPE = 'TREE'", -1,
        &root, nullptr);
    const auto text = [](sqlite3_stmt* S, int Column) {
        return reinterpret_cast<const char*>(sqlite3_column_text(S, Column));
    };

    const auto start = std::chrono::steady_clock::now();
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node top = doc.append_child("t4Document");
    top.append_attribute("FormatVersion") = "1.5";
    top.append_attribute("Type") = "Default";
    pugi::xml_node content = top.append_child("Content");
    content.append_attribute("RootNode") = "/bench";
    sqlite3_step(root);
    struct TFrame {
        std::string Id;
        pugi::xml_node Element;
    };
    std::vector<TFrame> stack { { text(root, 0), content } };
    sqlite3_reset(root);
    while (!stack.empty()) {
        TFrame frame = stack.back();
        stack.pop_back();
        sqlite3_bind_text(properties, 1, frame.Id.data(), int(frame.Id.size()), SQLITE_STATIC);
        while (sqlite3_step(properties) == SQLITE_ROW) {
            pugi::xml_node p = frame.Element.append_child("Property");
            p.append_attribute("Name") = text(properties, 2);
            p.append_attribute("DataType") = text(properties, 1);
            p.text() = text(properties, 3);
        }
        sqlite3_reset(properties);
        sqlite3_bind_text(children, 1, frame.Id.data(), int(frame.Id.size()), SQLITE_STATIC);
        std::vector<TFrame> found;
        while (sqlite3_step(children) == SQLITE_ROW) {
            pugi::xml_node n = frame.Element.append_child("Node");
            n.append_attribute("Name") = text(children, 1);
            found.push_back({ text(children, 0), n });
        }
        sqlite3_reset(children);
        stack.insert(stack.end(), found.rbegin(), found.rend());
    }
    doc.save_file(QFile::encodeName(XmlFile).constData(), "  ");
    const auto end = std::chrono::steady_clock::now();
    sqlite3_finalize(root);
    sqlite3_finalize(children);
    sqlite3_finalize(properties);
    sqlite3_close(db);
    return Seconds(end - start);
}

void BM_ConfigPackageExportSQLite(benchmark::State& State)
{
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(BenchFolder().filePath(QStringLiteral("registry"))));
    const int nodes = int(State.range(0));
    const std::unique_ptr<TBenchDb> db = NewDb(false);
    {
        TqzConfigManager source(false, db->ConnectionString, QStringLiteral("cfg_source"));
        if (!WriteSource(source, Values(nodes))) {
            State.SkipWithError(source.Message().toStdString().c_str());
            return;
        }
    }
    const QString file = BenchFolder().filePath(QStringLiteral("export.xml"));
    const QString floorFile = BenchFolder().filePath(QStringLiteral("floor.xml"));
    double exportSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : State) {
        State.PauseTiming();
        auto manager
            = std::make_unique<TqzConfigManager>(false, db->ConnectionString, QStringLiteral("cfg_source"));
        State.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!manager->Export(QStringLiteral("/bench"), file, true, false, QString(), QString(), QString(),
                false, qzCE_UTF8, {}, nullptr, qzPDT_PlainText, false, QByteArray(), false, QString(),
                qzEFV_V1_5))
            State.SkipWithError(manager->Message().toStdString().c_str());
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        State.SetIterationTime(seconds);
        exportSeconds += seconds;
        State.PauseTiming();
        manager.reset();
        floorSeconds += FloorExport(SQLiteFile(*db), floorFile);
        State.ResumeTiming();
    }
    State.counters["us_per_node"] = exportSeconds / double(State.iterations()) / nodes * 1e6;
    State.counters["floor_us_per_node"] = floorSeconds / double(State.iterations()) / nodes * 1e6;
    State.counters["ratio"] = exportSeconds / floorSeconds;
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
BENCHMARK(BM_ConfigPackageExportSQLite)
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
