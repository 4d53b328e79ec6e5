// The XML language file store against the XML parser, on generated stores shaped like a real one
// (six applications with 28 down to 18 languages, texts in several scripts, notes, line breaks)
// at 1x, 2x, 4x and 8x the entries. Each figure is a ratio to a floor measured in the same run:
//   load     loading every translation of every application / one bare parse of the file
//   save     the editor's Save (the manager's save of every loaded language) of the application
//            with the most languages, one text of it changed before each round as an accepted text
//            changes it / one bare save of the whole parsed file (ratioBare), and / that save and a
//            flush of it to the disk (ratioDurable): the store flushes the file before it replaces
//            the old one, so the durable ratio compares like with like
//   export   exporting every application into a new file: time at this size / time at half the
//            size (linear work gives 2), and that time / one bare parse
//   memory   heap held with every translation of the store loaded / file size
// The best of a few rounds of each; timed by wall clock. Large loads share their work among the
// processors the process may run on: "taskset -c 0 ..." shows the figures on one.
#include "bench/support/qzStoreGenerator.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationXML.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int BaseEntries = 330;
constexpr int Rounds = 5;

TqzStoreShape Shape(int Scale)
{
    return { 6, 28, BaseEntries * Scale, 2 };
}

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& StoreFile(int Scale)
{
    static std::map<int, QString> files;
    auto it = files.find(Scale);
    if (it == files.end()) {
        const QString file = Dir().filePath(QStringLiteral("store%1x.xml").arg(Scale));
        TqzStoreGenerator::WriteXMLStore(file, Shape(Scale));
        it = files.emplace(Scale, file).first;
    }
    return it->second;
}

using Clock = std::chrono::steady_clock;

template <typename F> double Seconds(F&& Work)
{
    const auto start = Clock::now();
    Work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of a few rounds: on a shared machine the fastest run is the one least disturbed.
double Best(const std::vector<double>& V)
{
    return *std::min_element(V.begin(), V.end());
}

// Freeing the document is not part of the parse, as it is not part of a load.
double BareParse(const QString& File)
{
    pugi::xml_document doc;
    return Seconds([&] {
        if (!doc.load_file(File.toLocal8Bit().constData()))
            throw std::runtime_error("bare parse failed");
    });
}

std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void LoadEverything(const QString& File, std::vector<std::unique_ptr<TqzTranslationManager>>& Managers)
{
    TqzTranslationManager lister;
    lister.ConnectionString = File;
    const auto applications = lister.GetAvailableApplications();
    for (int a = 0; a < applications->Count(); ++a) {
        auto manager = std::make_unique<TqzTranslationManager>();
        manager->ConnectionString = File;
        manager->Application = applications->Strings(a);
        manager->LoadTranslations();
        Managers.push_back(std::move(manager));
    }
}

void Report(benchmark::State& State, double Ratio, double Seconds)
{
    State.counters["ratio"] = Ratio;
    State.counters["ms"] = Seconds * 1000;
}

void BM_LoadAllPerParse(benchmark::State& State)
{
    const QString& file = StoreFile(int(State.range(0)));
    for (auto _ : State) {
        std::vector<double> floors;
        std::vector<double> times;
        for (int r = 0; r < Rounds; ++r) {
            // Both start from a heap that the document of the round before has given back.
            TqzTranslationXMLStore::ClearCache();
            floors.push_back(BareParse(file));
            TqzTranslationManager manager;
            manager.ConnectionString = file;
            const double load = Seconds([&] {
                const auto applications = manager.GetAvailableApplications();
                for (int a = 0; a < applications->Count(); ++a) {
                    manager.Application = applications->Strings(a);
                    manager.LoadTranslations();
                }
            });
            times.push_back(load);
        }
        Report(State, Best(times) / Best(floors), Best(times));
    }
}

void BM_SavePerBareSave(benchmark::State& State)
{
    const QString source = StoreFile(int(State.range(0)));
    const QString file = Dir().filePath(QStringLiteral("save%1x.xml").arg(State.range(0)));
    const QString bare = Dir().filePath(QStringLiteral("bare%1x.xml").arg(State.range(0)));
    QFile::remove(file);
    QFile::copy(source, file);
    pugi::xml_document parsed;
    parsed.load_file(source.toLocal8Bit().constData());
    TqzTranslationXMLStore::ClearCache();
    TqzTranslationManager manager;
    manager.ConnectionString = file;
    manager.Application = TqzStoreGenerator::Application(0);
    manager.LoadTranslations();
    for (auto _ : State) {
        std::vector<double> floors;
        std::vector<double> durable;
        std::vector<double> times;
        for (int r = 0; r < Rounds; ++r) {
            floors.push_back(Seconds([&] {
                if (!parsed.save_file(bare.toLocal8Bit().constData(), "  "))
                    throw std::runtime_error("bare save failed");
            }));
            // The store also makes sure the file is on the disk before it replaces the old one.
            durable.push_back(floors.back() + Seconds([&] {
                const int fd = ::open(bare.toLocal8Bit().constData(), O_RDONLY);
                ::fdatasync(fd);
                ::close(fd);
            }));
            // An accepted text: the save writes it and everything else as it stands.
            TqzTranslationItem& item = manager.Translations.begin()->second->Items.begin()->second;
            item.Text = QStringLiteral("Text of round %1").arg(r);
            times.push_back(Seconds([&] { manager.SaveTranslations(true); }));
        }
        // Both ratios: to the bare save alone, and to the bare save also flushed to the disk,
        // which is what the store's save does.
        State.counters["ratioBare"] = Best(times) / Best(floors);
        State.counters["ratioDurable"] = Best(times) / Best(durable);
        State.counters["ms"] = Best(times) * 1000;
        State.counters["msBare"] = Best(floors) * 1000;
        State.counters["msDurable"] = Best(durable) * 1000;
    }
    if (manager.Translations.Count() != Shape(1).Languages)
        State.SkipWithError("not every language was loaded");
}

double ExportAll(const QString& Source, const QString& Target)
{
    QFile::remove(Target);
    TqzTranslationXMLStore::ClearCache();
    return Seconds([&] {
        TqzTranslationManager manager;
        manager.ConnectionString = Source;
        const auto applications = manager.GetAvailableApplications();
        for (int a = 0; a < applications->Count(); ++a) {
            manager.Application = applications->Strings(a);
            manager.LoadTranslations();
            if (!manager.ExportTranslations(Target))
                throw std::runtime_error("export failed");
        }
    });
}

void BM_ExportAllPerDoubling(benchmark::State& State)
{
    const int scale = int(State.range(0));
    const QString& source = StoreFile(scale);
    const QString& half = StoreFile(std::max(1, scale / 2));
    const QString target = Dir().filePath(QStringLiteral("export.xml"));
    for (auto _ : State) {
        std::vector<double> floors;
        std::vector<double> times;
        std::vector<double> halves;
        for (int r = 0; r < 3; ++r) {
            floors.push_back(BareParse(source));
            times.push_back(ExportAll(source, target));
            halves.push_back(scale > 1 ? ExportAll(half, target) : times.back());
        }
        State.counters["perDoubling"] = Best(times) / Best(halves);
        Report(State, Best(times) / Best(floors), Best(times));
    }
}

void BM_MemoryPerFileSize(benchmark::State& State)
{
    const QString& file = StoreFile(int(State.range(0)));
    const double size = double(QFileInfo(file).size());
    for (auto _ : State) {
        TqzTranslationXMLStore::ClearCache();
        malloc_trim(0);
        const std::size_t before = HeapInUse();
        std::vector<std::unique_ptr<TqzTranslationManager>> managers;
        LoadEverything(file, managers);
        const std::size_t after = HeapInUse();
        State.counters["ratio"] = double(after - before) / size;
        State.counters["MB"] = size / 1e6;
        managers.clear();
        TqzTranslationXMLStore::ClearCache();
    }
}

} // namespace

BENCHMARK(BM_LoadAllPerParse)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();
BENCHMARK(BM_SavePerBareSave)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ExportAllPerDoubling)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MemoryPerFileSize)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();
