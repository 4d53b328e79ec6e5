// The configuration tree on an SQLite file: resolving paths with and without the path cache, with a
// cache large enough for every path, and listing a subtree of 1 000 to 10 000 leaves. Both the walks
// through the large cache and the listing grow linearly: the cache finds a slot through its indexes,
// and the listing reads each node's children by the node's id, whether or not the cache holds its path.
#include "infrastructure/config/qzConfigManager.h"
#include "platform/ado/ADODB.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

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
    QFile schema(QFileInfo(QStringLiteral(__FILE__)).absolutePath()
        + QStringLiteral("/../resources/sql/sqlite/qz_configuration.sql"));
    schema.open(QIODevice::ReadOnly);
    const QString connection = QStringLiteral("Provider=SQLite;Data Source=")
        + Folder().filePath(QStringLiteral("tree%1.sqlite").arg(++serial));
    TADOConnection(connection).ExecuteScript(QString::fromUtf8(schema.readAll()));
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

BENCHMARK(BM_ConfigTreePathWalkCached)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreePathWalkUncached)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreePathWalkLargeCache)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigTreeRecursiveChildNodes)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);
