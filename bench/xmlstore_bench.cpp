// Load and save of one language of a generated XML language file with 10 000 and 100 000
// entries per language; the work should grow linearly with the size of the store. Every
// iteration parses the file: the document kept of the file used last is dropped first.
#include "bench/support/qzStoreGenerator.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationXML.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

constexpr int Languages = 3;

// One generated store per size, kept for the whole run.
const QString& StoreFile(int Entries)
{
    static QTemporaryDir dir;
    static std::map<int, QString> files;
    auto it = files.find(Entries);
    if (it == files.end()) {
        const QString file = dir.filePath(QStringLiteral("store%1.xml").arg(Entries));
        TqzStoreGenerator::WriteXMLStore(file, { 1, Languages, Entries });
        it = files.emplace(Entries, file).first;
    }
    return it->second;
}

void BM_XMLStoreLoad(benchmark::State& State)
{
    const int entries = int(State.range(0));
    const QString& file = StoreFile(entries);
    for (auto _ : State) {
        auto translation = std::make_unique<TqzTranslation>(file);
        translation->Load(TqzStoreGenerator::Application(0), TqzStoreGenerator::Language(1));
        State.PauseTiming();
        if (translation->Items.Count() != entries)
            State.SkipWithError("wrong number of items");
        // Freeing the items is not part of the load; every load parses the file anew.
        translation.reset();
        TqzTranslationXMLStore::ClearCache();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * entries);
}

void BM_XMLStoreSave(benchmark::State& State)
{
    const int entries = int(State.range(0));
    const QString& source = StoreFile(entries);
    const QString target = QString(source).replace(QStringLiteral(".xml"), QStringLiteral("-saved.xml"));
    TqzTranslation translation(target);
    translation.Load(TqzStoreGenerator::Application(0), TqzStoreGenerator::Language(1));
    for (auto _ : State) {
        State.PauseTiming();
        QFile::remove(target);
        QFile::copy(source, target);
        TqzTranslationXMLStore::ClearCache();
        State.ResumeTiming();
        translation.Save(true);
    }
    State.SetItemsProcessed(State.iterations() * entries);
}

} // namespace

BENCHMARK(BM_XMLStoreLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XMLStoreSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
