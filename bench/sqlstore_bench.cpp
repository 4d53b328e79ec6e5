// Load and save of one language of the database table store on SQLite with 10 000 and 100 000 entries;
// the work should grow linearly with the size of the store.
#include "bench/support/qzStoreGenerator.h"
#include "platform/ado/ADODB.h"
#include "translation/qzTranslation.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

// The schema that ships with the program.
QString Schema()
{
    QFile file(QFileInfo(QStringLiteral(__FILE__)).absolutePath()
        + QStringLiteral("/../resources/sql/sqlite/qz_language.sql"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString ConnectionString(const QString& File)
{
    return QStringLiteral("Provider=SQLite;Data Source=") + File;
}

// A new SQLite store holding the table and nothing else.
QString EmptyStore(const QString& Name)
{
    const QString file = Folder().filePath(Name);
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    TADOConnection(ConnectionString(file)).ExecuteScript(Schema());
    return file;
}

// One filled store per size, kept for the whole run.
const QString& FilledStore(int Entries)
{
    static std::map<int, QString> files;
    auto it = files.find(Entries);
    if (it == files.end()) {
        const QString file = EmptyStore(QStringLiteral("filled%1.db").arg(Entries));
        TqzTranslation translation(ConnectionString(file));
        TqzStoreGenerator::FillTranslation(translation, 0, 1, Entries);
        translation.Save(true);
        it = files.emplace(Entries, file).first;
    }
    return it->second;
}

void BM_SqlStoreLoad(benchmark::State& State)
{
    const int entries = int(State.range(0));
    const QString conStr = ConnectionString(FilledStore(entries));
    for (auto _ : State) {
        auto translation = std::make_unique<TqzTranslation>(conStr);
        translation->Load(TqzStoreGenerator::Application(0), TqzStoreGenerator::Language(1));
        State.PauseTiming();
        if (translation->Items.Count() != entries)
            State.SkipWithError("wrong number of items");
        translation.reset();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * entries);
}

// Every entry is new: one search and one insert per entry.
void BM_SqlStoreSave(benchmark::State& State)
{
    const int entries = int(State.range(0));
    for (auto _ : State) {
        State.PauseTiming();
        const QString file = EmptyStore(QStringLiteral("save%1.db").arg(entries));
        TqzTranslation translation(ConnectionString(file));
        TqzStoreGenerator::FillTranslation(translation, 0, 1, entries);
        State.ResumeTiming();
        translation.Save(true);
    }
    State.SetItemsProcessed(State.iterations() * entries);
}

// Nothing changed: one search per entry and no write.
void BM_SqlStoreSaveUnchanged(benchmark::State& State)
{
    const int entries = int(State.range(0));
    TqzTranslation translation(ConnectionString(FilledStore(entries)));
    translation.Load(TqzStoreGenerator::Application(0), TqzStoreGenerator::Language(1));
    for (auto _ : State)
        translation.Save(true);
    State.SetItemsProcessed(State.iterations() * entries);
}

} // namespace

// Several rounds of the larger load, so that the first touch of fresh memory does not decide the figure.
BENCHMARK(BM_SqlStoreLoad)->Arg(10000)->Arg(100000)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlStoreSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqlStoreSaveUnchanged)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
