// Opening a generated XML language file of 10 applications and 5 languages in the main window:
// every application's English texts are read and its tree is built, then the first application
// loads all its languages. With 500 to 2 000 entries per language the time should grow linearly
// with the entries; the tree must not compare every entry with every class.
//
// The editor's Save of the application it opened, 28 languages of a store shaped like a real one
// (six applications with 28 down to 18 languages; 330 entries per language make about 4 MB), after
// one accepted text, against one bare save of the whole parsed file by the XML parser (ratioBare)
// and that save flushed to the disk (ratioDurable; the store flushes the file before it replaces
// the old one). The best of five rounds, at two sizes.
#include "bench/support/qzStoreGenerator.h"
#include "editor/MainForm.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationXML.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int Applications = 10;
constexpr int Languages = 5;

const QString& StoreFile(int Entries)
{
    static QTemporaryDir dir;
    static std::map<int, QString> files;
    auto it = files.find(Entries);
    if (it == files.end()) {
        const QString file = dir.filePath(QStringLiteral("store%1.xml").arg(Entries));
        TqzStoreGenerator::WriteXMLStore(file, { Applications, Languages, Entries });
        // A store as the editor meets it, not one written a moment ago: the store checks a file
        // changed within the last two seconds by its content on every read.
        QThread::msleep(2100);
        it = files.emplace(Entries, file).first;
    }
    return it->second;
}

int CountNodes(TTreeView* Tree)
{
    int n = 0;
    for (TTreeNode* node = Tree->Items()->GetFirstNode(); node; node = node->GetNext())
        ++n;
    return n;
}

void BM_EditorOpenStore(benchmark::State& State)
{
    const int entries = int(State.range(0));
    const QString& file = StoreFile(entries);
    auto form = std::make_unique<TMainForm>(nullptr);
    // Any message box would block: a failure to open is a failed run.
    bool failed = false;
    TMessageDlgHook old = SetMessageDlgHook([&](const QString&, TMsgDlgType, TMsgDlgButtons) {
        failed = true;
        return mrOk;
    });
    for (auto _ : State) {
        State.PauseTiming();
        TqzTranslationXMLStore::ClearCache();
        State.ResumeTiming();
        form->OpenTranslation(file);
    }
    SetMessageDlgHook(old);
    if (failed)
        State.SkipWithError("the store did not open");
    // Every entry of every application has its leaf.
    if (CountNodes(form->TransTreeView) < Applications * entries)
        State.SkipWithError("too few tree nodes");
    State.SetComplexityN(entries);
    State.SetItemsProcessed(State.iterations() * Applications * entries);
}

double EditorSaveSeconds(const std::function<void()>& Work)
{
    const auto start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EditorSave(benchmark::State& State)
{
    const int entries = int(State.range(0));
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("save%1.xml").arg(entries));
    const QByteArray bare = dir.filePath(QStringLiteral("bare%1.xml").arg(entries)).toLocal8Bit();
    TqzStoreGenerator::WriteXMLStore(file, { 6, 28, entries, 2 });
    QThread::msleep(2100);
    pugi::xml_document parsed;
    parsed.load_file(file.toLocal8Bit().constData());
    TqzTranslationXMLStore::ClearCache();
    auto form = std::make_unique<TMainForm>(nullptr);
    bool failed = false;
    TMessageDlgHook old = SetMessageDlgHook([&](const QString&, TMsgDlgType, TMsgDlgButtons) {
        failed = true;
        return mrOk;
    });
    form->OpenTranslation(file);
    std::vector<double> floors;
    std::vector<double> durable;
    std::vector<double> times;
    for (auto _ : State) {
        if (!form->Manager || form->Manager->Translations.Count() != 28)
            break;
        floors.push_back(EditorSaveSeconds([&] {
            if (!parsed.save_file(bare.constData(), "  "))
                failed = true;
        }));
        durable.push_back(floors.back() + EditorSaveSeconds([&] {
            const int fd = ::open(bare.constData(), O_RDONLY);
            ::fdatasync(fd);
            ::close(fd);
        }));
        // An accepted text, then Save.
        TqzTranslationItem& item = form->Manager->Translations.begin()->second->Items.begin()->second;
        item.Text = QStringLiteral("Text of round %1").arg(times.size());
        times.push_back(EditorSaveSeconds([&] { form->SaveTranslation(); }));
        State.SetIterationTime(times.back());
    }
    SetMessageDlgHook(old);
    if (failed || times.empty()) {
        State.SkipWithError("the store did not open or save");
        return;
    }
    const double best = *std::min_element(times.begin(), times.end());
    State.counters["ratioBare"] = best / *std::min_element(floors.begin(), floors.end());
    State.counters["ratioDurable"] = best / *std::min_element(durable.begin(), durable.end());
    State.counters["msBest"] = best * 1000;
    State.counters["MB"] = double(QFileInfo(file).size()) / 1e6;
}

} // namespace

BENCHMARK(BM_EditorSave)->Arg(330)->Arg(660)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorOpenStore)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
