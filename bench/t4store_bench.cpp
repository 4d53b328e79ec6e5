// Save and load of one language of the configuration-tree store with 1 000 and 10 000 entries, in an
// installation whose default connection is an SQLite file; the work should grow linearly with the
// size of the store. Ten times the entries take about ten times as long to load and to save: the load
// lists each node below the id its parent's listing gave, so it does not depend on how many paths the
// manager's path cache of 1 000 slots can hold.
#include "bench/support/qzStoreGenerator.h"
#include "platform/ado/ADODB.h"
#include "platform/ado/ConnectionString.h"
#include "translation/qzTranslation.h"

#include <QDir>
#include "support/qzBenchConfigDb.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString Schema()
{
    return BenchSqlText(QStringLiteral("sqlite"), QStringLiteral("qz_configuration.sql"));
}

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A fresh installation (own registry and root folder) whose database holds an empty tree.
void NewInstallation()
{
    const QString root = Folder().path();
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(root + QStringLiteral("/registry")));
    qputenv("TEVRASYS", QFile::encodeName(root));
    QDir().mkpath(root + QStringLiteral("/cfg"));
    const QString file = root + QStringLiteral("/tree.sqlite");
    for (const QString& f : { file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm") })
        QFile::remove(f);
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=") + file;
    TADOConnection(connection).ExecuteScript(Schema());
    WriteDataLinkFile(root + QStringLiteral("/cfg/qzsyscfg.udl"), connection);
}

std::unique_ptr<TqzTranslation> Generated(int Entries)
{
    auto translation = std::make_unique<TqzTranslation>(QStringLiteral("T4"));
    TqzStoreGenerator::FillTranslation(*translation, 0, 1, Entries);
    return translation;
}

// Every entry is new: its nodes and its value are created.
void BM_T4StoreSave(benchmark::State& State)
{
    const int entries = int(State.range(0));
    for (auto _ : State) {
        State.PauseTiming();
        NewInstallation();
        auto translation = Generated(entries);
        State.ResumeTiming();
        translation->Save(true);
    }
    State.SetItemsProcessed(State.iterations() * entries);
}

// Nothing changed: every value is found and left as it is.
void BM_T4StoreSaveUnchanged(benchmark::State& State)
{
    const int entries = int(State.range(0));
    NewInstallation();
    auto translation = Generated(entries);
    translation->Save(true);
    for (auto _ : State)
        translation->Save(true);
    State.SetItemsProcessed(State.iterations() * entries);
}

void BM_T4StoreLoad(benchmark::State& State)
{
    const int entries = int(State.range(0));
    NewInstallation();
    Generated(entries)->Save(true);
    for (auto _ : State) {
        TqzTranslation translation(QStringLiteral("T4"));
        translation.Load(TqzStoreGenerator::Application(0), TqzStoreGenerator::Language(1));
        if (translation.Items.Count() != entries)
            State.SkipWithError("wrong number of items");
    }
    State.SetItemsProcessed(State.iterations() * entries);
}

} // namespace

BENCHMARK(BM_T4StoreSave)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_T4StoreSaveUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_T4StoreLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
