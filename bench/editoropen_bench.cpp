// Opening a generated XML language file of 10 applications and 5 languages in the main window:
// every application's English texts are read and its tree is built, then the first application
// loads all its languages. With 500 to 2 000 entries per language the time should grow linearly
// with the entries; the tree must not compare every entry with every class.
#include "bench/support/qzStoreGenerator.h"
#include "editor/MainForm.h"
#include "translation/qzTranslationXML.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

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

} // namespace

BENCHMARK(BM_EditorOpenStore)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
