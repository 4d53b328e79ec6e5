// Load and save of the database table store with 10 000 and 100 000 entries per language, on SQLite
// (WAL, synchronous NORMAL, as the store sets it) and on the PostgreSQL test server (QZ_TEST_PG_*,
// skipped without it). Every figure is wall time, and each benchmark measures its floor in the same
// run, written directly on the C APIs:
//   load             one plain SELECT of the language's rows building the same QStrings   goal 1.5x
//   SQLite save      one transaction of prepared INSERTs of the same rows                 goal 3x
//   PostgreSQL save  COPY of the same rows                                                goal 5x
//   unchanged save   the store's own load of the same language                            goal below 1x
// "ratio" is the store's time over its floor; "growth" of the larger load is its time over the
// smaller one's (linear: 12x at most), beside the floor's own growth on this machine. "langs" is the number
// of languages in the table; the five-language saves write every language, one save each. "ratio_utf8"
// of the load is its time over the same SELECT reading the texts as UTF-8 and converting them with Qt,
// a second floor shown beside the first. Every timed part starts on a settled heap (SettleHeap).
#include "bench/support/qzStoreGenerator.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Clock.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

#include "support/qzBenchConfigDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point Start)
{
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

QString Schema(const char* Kind)
{
    return BenchSqlText(QString::fromLatin1(Kind), QStringLiteral("qz_language.sql"));
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString SQLiteConnectionString(const QString& File)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + File;
}

// A new SQLite store holding the table and nothing else.
QString EmptySQLiteStore(const QString& Name)
{
    const QString file = Folder().filePath(Name);
    for (const char* suffix : { "", "-wal", "-shm" })
        QFile::remove(file + QLatin1StringView(suffix));
    TADOConnection(SQLiteConnectionString(file)).ExecuteScript(Schema("sqlite"));
    return file;
}

// One filled SQLite store per size and number of languages, kept for the whole run.
const QString& FilledSQLiteStore(int Entries, int Languages)
{
    static std::map<std::pair<int, int>, QString> files;
    auto it = files.find({ Entries, Languages });
    if (it == files.end()) {
        const QString file = EmptySQLiteStore(QStringLiteral("filled%1x%2.db").arg(Entries).arg(Languages));
        for (int l = 0; l < Languages; ++l) {
            TqzTranslation translation(SQLiteConnectionString(file));
            TqzStoreGenerator::FillTranslation(translation, 0, l, Entries);
            translation.Save(true);
        }
        it = files.emplace(std::make_pair(Entries, Languages), file).first;
    }
    return it->second;
}

// The rows a save of a new translation writes, in the table's column order.
struct Row {
    std::array<QString, 9>
        Values; // CHANGED, APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT, DESCRIPTION
};

std::vector<Row> RowsOf(const TqzTranslation& Translation)
{
    const QString changed = DateTimeToSQLText(Now());
    std::vector<Row> rows;
    rows.reserve(size_t(Translation.Items.Count()));
    for (const auto& [key, item] : Translation.Items)
        rows.push_back({ { changed, Translation.Application(), Translation.LanguageCodeISO2(),
            TqzTranslationTools::GetItemTypeStr(item.ItemType), item.Form, item.ClassName, item.Control,
            item.Text, item.Description } });
    return rows;
}

// ---- floors on the sqlite3 C API -------------------------------------------------------------------

void Check(int Rc, sqlite3* Db)
{
    if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(Db));
}

void BindText(sqlite3_stmt* Statement, int Index, const QString& Text)
{
    sqlite3_bind_text16(Statement, Index, Text.utf16(), int(Text.size() * 2), SQLITE_STATIC);
}

QString ColumnText(sqlite3_stmt* Statement, int Column)
{
    const void* text = sqlite3_column_text16(Statement, Column);
    return QString(static_cast<const QChar*>(text), sqlite3_column_bytes16(Statement, Column) / 2);
}

// The same text read as the file stores it (UTF-8) and converted by Qt.
QString ColumnText8(sqlite3_stmt* Statement, int Column)
{
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(Statement, Column));
    return QString::fromUtf8(text, sqlite3_column_bytes(Statement, Column));
}

// One plain SELECT of a language's rows, building the QStrings the load reads; the row count.
size_t SQLiteFloorLoad(
    const QString& File, const QString& Application, const QString& Language, bool Utf8 = false)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(File.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(
              db, "SELECT * FROM qz_language WHERE APPLICATION = ? AND LANGCODE = ?", -1, &st, nullptr),
        db);
    BindText(st, 1, Application);
    BindText(st, 2, Language);
    std::array<int, 6> columns {};
    const char* names[] = { "TYPE", "FORM", "CLASS", "CONTROL", "TEXT", "DESCRIPTION" };
    for (int c = 0; c < sqlite3_column_count(st); ++c)
        for (size_t n = 0; n < 6; ++n)
            if (qstricmp(sqlite3_column_name(st, c), names[n]) == 0)
                columns[n] = c;
    std::vector<std::array<QString, 6>> rows;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::array<QString, 6> row;
        for (size_t n = 0; n < 6; ++n)
            row[n] = Utf8 ? ColumnText8(st, columns[n]) : ColumnText(st, columns[n]);
        rows.push_back(std::move(row));
    }
    Check(rc, db);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows.size();
}

// One transaction of prepared INSERTs.
void SQLiteFloorSave(const QString& File, const std::vector<Row>& Rows)
{
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(File.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    Check(sqlite3_exec(
              db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; BEGIN", nullptr, nullptr, nullptr),
        db);
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db,
              "INSERT INTO qz_language (CHANGED, APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT, "
              "DESCRIPTION) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
              -1, &st, nullptr),
        db);
    for (const Row& row : Rows) {
        for (int c = 0; c < 9; ++c)
            BindText(st, c + 1, row.Values[size_t(c)]);
        Check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// ---- PostgreSQL ------------------------------------------------------------------------------------

bool PgAvailable()
{
    return !qEnvironmentVariable("QZ_TEST_PG_HOST").isEmpty();
}

// A schema of the bench's own on the test server, dropped at the end of the run.
class PgStore {
public:
    PgStore()
        : Name(QStringLiteral("qzbench_") + QUuid::createUuid().toString(QUuid::Id128).left(12))
    {
        TADOConnection(Server(QString())).Execute(QStringLiteral("CREATE SCHEMA ") + Name);
        TADOConnection(ConnectionString()).ExecuteScript(Schema("postgresql"));
    }
    // Dropped through libpq: the Qt connections are gone by the time statics are destroyed.
    ~PgStore()
    {
        PGconn* conn = PQconnectdb(ConnInfo().constData());
        if (PQstatus(conn) == CONNECTION_OK)
            PQclear(PQexec(conn, ("DROP SCHEMA " + Name.toUtf8() + " CASCADE").constData()));
        PQfinish(conn);
    }
    QString ConnectionString() const { return Server(Name); }
    QByteArray ConnInfo() const
    {
        return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5 options='-c search_path=%6'")
            .arg(qEnvironmentVariable("QZ_TEST_PG_HOST"), qEnvironmentVariable("QZ_TEST_PG_PORT"),
                qEnvironmentVariable("QZ_TEST_PG_DATABASE"), qEnvironmentVariable("QZ_TEST_PG_USER"),
                qEnvironmentVariable("QZ_TEST_PG_PASSWORD"), Name)
            .toUtf8();
    }
    void Clear() const { TADOConnection(ConnectionString()).Execute(QStringLiteral("TRUNCATE qz_language")); }

    QString Name;

private:
    static QString Server(const QString& Schema)
    {
        QString s
            = QStringLiteral(
                "Provider=PostgreSQL;Data Source=%1;Port=%2;Initial Catalog=%3;User ID=%4;Password=%5")
                  .arg(qEnvironmentVariable("QZ_TEST_PG_HOST"), qEnvironmentVariable("QZ_TEST_PG_PORT"),
                      qEnvironmentVariable("QZ_TEST_PG_DATABASE"), qEnvironmentVariable("QZ_TEST_PG_USER"),
                      qEnvironmentVariable("QZ_TEST_PG_PASSWORD"));
        if (!Schema.isEmpty())
            s += QStringLiteral(";Extended Properties=\"options='-c search_path=%1'\"").arg(Schema);
        return s;
    }
};

PgStore& Pg()
{
    static PgStore store;
    return store;
}

void AppendCopyText(QByteArray& Buffer, const QString& Text)
{
    for (const char c : Text.toUtf8()) {
        switch (c) {
        case '\\':
            Buffer += "\\\\";
            break;
        case '\t':
            Buffer += "\\t";
            break;
        case '\n':
            Buffer += "\\n";
            break;
        case '\r':
            Buffer += "\\r";
            break;
        default:
            Buffer += c;
        }
    }
}

// COPY of the rows in text format, in one transaction.
void PgFloorCopy(const QByteArray& ConnInfo, const std::vector<Row>& Rows)
{
    PGconn* conn = PQconnectdb(ConnInfo.constData());
    if (PQstatus(conn) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(conn));
    PGresult* res = PQexec(conn,
        "COPY qz_language (CHANGED, APPLICATION, LANGCODE, TYPE, FORM, CLASS, CONTROL, TEXT, DESCRIPTION) "
        "FROM STDIN");
    if (PQresultStatus(res) != PGRES_COPY_IN)
        throw std::runtime_error(PQerrorMessage(conn));
    PQclear(res);
    QByteArray buffer;
    for (const Row& row : Rows) {
        for (size_t c = 0; c < 9; ++c) {
            if (c)
                buffer += '\t';
            AppendCopyText(buffer, row.Values[c]);
        }
        buffer += '\n';
        if (buffer.size() > (1 << 16)) {
            PQputCopyData(conn, buffer.constData(), int(buffer.size()));
            buffer.clear();
        }
    }
    PQputCopyData(conn, buffer.constData(), int(buffer.size()));
    PQputCopyEnd(conn, nullptr);
    res = PQgetResult(conn);
    if (PQresultStatus(res) != PGRES_COMMAND_OK)
        throw std::runtime_error(PQerrorMessage(conn));
    PQclear(res);
    PQfinish(conn);
}

// ---- benchmarks ------------------------------------------------------------------------------------

// Merges the many small chunks just freed now, outside the timing, as glibc does on the next larger
// request: so that no timed part pays for freeing what the one before it built.
void SettleHeap()
{
    void* block = malloc(64 * 1024);
    benchmark::DoNotOptimize(block);
    free(block);
}

void Report(benchmark::State& State, double Own, double Floor, int Rounds)
{
    State.counters["floor_ms"] = Floor / Rounds * 1000.0;
    State.counters["ratio"] = Own / Floor;
}

// Load of one language against one plain SELECT.
void BM_SQLiteLoad(benchmark::State& State)
{
    const int entries = int(State.range(0));
    const int languages = int(State.range(1));
    const QString& file = FilledSQLiteStore(entries, languages);
    const QString conStr = SQLiteConnectionString(file);
    const QString app = TqzStoreGenerator::Application(0);
    const QString lang = TqzStoreGenerator::Language(languages - 1);
    static std::map<int, std::pair<double, double>> perSize; // one language, for the growth
    double own = 0;
    double floor = 0;
    double floor8 = 0;
    int rounds = 0;
    for (auto _ : State) {
        auto start = Clock::now();
        if (SQLiteFloorLoad(file, app, lang) != size_t(entries))
            State.SkipWithError("floor read a wrong number of rows");
        floor += Seconds(start);
        SettleHeap();
        start = Clock::now();
        SQLiteFloorLoad(file, app, lang, true);
        floor8 += Seconds(start);
        SettleHeap();
        auto translation = std::make_unique<TqzTranslation>(conStr);
        start = Clock::now();
        translation->Load(app, lang);
        const double t = Seconds(start);
        own += t;
        ++rounds;
        State.SetIterationTime(t);
        if (translation->Items.Count() != entries)
            State.SkipWithError("wrong number of items");
        translation.reset();
        SettleHeap();
    }
    Report(State, own, floor, rounds);
    State.counters["ratio_utf8"] = own / floor8;
    if (languages == 1) {
        perSize[entries] = { own / rounds, floor / rounds };
        if (entries == 100000 && perSize.count(10000)) {
            State.counters["growth"] = perSize[100000].first / perSize[10000].first;
            State.counters["floor_growth"] = perSize[100000].second / perSize[10000].second;
        }
    }
    State.counters["langs"] = languages;
    State.SetItemsProcessed(State.iterations() * entries);
}

// Save of new entries into an empty table against one transaction of prepared INSERTs.
void BM_SQLiteSaveNew(benchmark::State& State)
{
    const int entries = int(State.range(0));
    const int languages = int(State.range(1));
    std::vector<std::unique_ptr<TqzTranslation>> translations;
    std::vector<Row> rows;
    for (int l = 0; l < languages; ++l) {
        translations.push_back(std::make_unique<TqzTranslation>(QString()));
        TqzStoreGenerator::FillTranslation(*translations.back(), 0, l, entries);
        for (Row& r : RowsOf(*translations.back()))
            rows.push_back(std::move(r));
    }
    double own = 0;
    double floor = 0;
    int rounds = 0;
    for (auto _ : State) {
        const QString floorFile = EmptySQLiteStore(QStringLiteral("floor.db"));
        auto start = Clock::now();
        SQLiteFloorSave(floorFile, rows);
        floor += Seconds(start);
        const QString file = EmptySQLiteStore(QStringLiteral("save.db"));
        start = Clock::now();
        for (auto& t : translations) {
            t->SetConnectionString(SQLiteConnectionString(file));
            t->Save(true);
        }
        const double t = Seconds(start);
        own += t;
        ++rounds;
        State.SetIterationTime(t);
    }
    Report(State, own, floor, rounds);
    State.counters["langs"] = languages;
    State.SetItemsProcessed(State.iterations() * entries * languages);
}

// Save of new entries into an empty table against COPY of the same rows.
void BM_PgSaveNew(benchmark::State& State)
{
    if (!PgAvailable()) {
        State.SkipWithError("no PostgreSQL test server (QZ_TEST_PG_HOST)");
        return;
    }
    const int entries = int(State.range(0));
    const int languages = int(State.range(1));
    std::vector<std::unique_ptr<TqzTranslation>> translations;
    std::vector<Row> rows;
    for (int l = 0; l < languages; ++l) {
        translations.push_back(std::make_unique<TqzTranslation>(Pg().ConnectionString()));
        TqzStoreGenerator::FillTranslation(*translations.back(), 0, l, entries);
        for (Row& r : RowsOf(*translations.back()))
            rows.push_back(std::move(r));
    }
    double own = 0;
    double floor = 0;
    int rounds = 0;
    for (auto _ : State) {
        Pg().Clear();
        auto start = Clock::now();
        PgFloorCopy(Pg().ConnInfo(), rows);
        floor += Seconds(start);
        Pg().Clear();
        start = Clock::now();
        for (auto& t : translations)
            t->Save(true);
        const double t = Seconds(start);
        own += t;
        ++rounds;
        State.SetIterationTime(t);
    }
    Report(State, own, floor, rounds);
    State.counters["langs"] = languages;
    State.SetItemsProcessed(State.iterations() * entries * languages);
}

// Save with nothing changed against the store's own load of the same language.
void SaveUnchanged(benchmark::State& State, const QString& ConStr)
{
    const int entries = int(State.range(0));
    TqzTranslation translation(ConStr);
    translation.Load(TqzStoreGenerator::Application(0), TqzStoreGenerator::Language(0));
    if (translation.Items.Count() != entries) {
        State.SkipWithError("wrong number of items");
        return;
    }
    double own = 0;
    double floor = 0;
    int rounds = 0;
    for (auto _ : State) {
        auto loaded = std::make_unique<TqzTranslation>(ConStr);
        auto start = Clock::now();
        loaded->Load(TqzStoreGenerator::Application(0), TqzStoreGenerator::Language(0));
        floor += Seconds(start);
        loaded.reset();
        SettleHeap();
        start = Clock::now();
        translation.Save(true);
        const double t = Seconds(start);
        own += t;
        ++rounds;
        State.SetIterationTime(t);
    }
    Report(State, own, floor, rounds);
    State.SetItemsProcessed(State.iterations() * entries);
}

void BM_SQLiteSaveUnchanged(benchmark::State& State)
{
    SaveUnchanged(State, SQLiteConnectionString(FilledSQLiteStore(int(State.range(0)), 1)));
}

void BM_PgSaveUnchanged(benchmark::State& State)
{
    if (!PgAvailable()) {
        State.SkipWithError("no PostgreSQL test server (QZ_TEST_PG_HOST)");
        return;
    }
    Pg().Clear();
    TqzTranslation translation(Pg().ConnectionString());
    TqzStoreGenerator::FillTranslation(translation, 0, 0, int(State.range(0)));
    translation.Save(true);
    SaveUnchanged(State, Pg().ConnectionString());
}

} // namespace

BENCHMARK(BM_SQLiteLoad)
    ->Args({ 10000, 1 })
    ->Args({ 100000, 1 })
    ->Args({ 10000, 5 })
    ->Args({ 100000, 5 })
    ->MinTime(2.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLiteSaveNew)
    ->Args({ 10000, 1 })
    ->Args({ 100000, 1 })
    ->Args({ 10000, 5 })
    ->Args({ 100000, 5 })
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgSaveNew)
    ->Args({ 10000, 1 })
    ->Args({ 100000, 1 })
    ->Args({ 10000, 5 })
    ->Args({ 100000, 5 })
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SQLiteSaveUnchanged)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PgSaveUnchanged)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
