// Search and consistency check of the main window over one generated application with 5 languages.
// A search for a text that no entry holds visits every key and every text; the check visits every
// entry of every language twice. Both should grow linearly with the entries.
#include "bench/support/qzStoreGenerator.h"
#include "editor/MainForm.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Languages = 5;

struct OpenWindow {
    explicit OpenWindow(int Entries)
    {
        const QString file = Dir.filePath(QStringLiteral("store.xml"));
        TqzStoreGenerator::WriteXMLStore(file, { 1, Languages, Entries });
        Form = std::make_unique<TMainForm>(nullptr);
        Form->OpenTranslation(file);
        Form->SelectApplication(TqzStoreGenerator::Application(0));
    }
    QTemporaryDir Dir;
    std::unique_ptr<TMainForm> Form;
};

// Message boxes are answered at once; any box counts.
struct QuietDialogs {
    QuietDialogs()
    {
        Old = SetMessageDlgHook([this](const QString&, TMsgDlgType, TMsgDlgButtons) {
            ++Shown;
            return mrOk;
        });
    }
    ~QuietDialogs() { SetMessageDlgHook(Old); }
    TMessageDlgHook Old;
    int Shown = 0;
};

void BM_EditorSearchMiss(benchmark::State& State)
{
    const int entries = int(State.range(0));
    QuietDialogs dialogs;
    OpenWindow window(entries);
    const bool loaded = window.Form->Manager->Translations.Count() == Languages;
    window.Form->SearchComboBox->SetText(QStringLiteral("no entry holds this"));
    for (auto _ : State)
        window.Form->SearchToolBarButtonClick(nullptr);
    if (!loaded || dialogs.Shown > 0)
        State.SkipWithError("the store did not load");
    State.SetComplexityN(entries);
    State.SetItemsProcessed(State.iterations() * Languages * entries);
}

void BM_EditorCheckConsistency(benchmark::State& State)
{
    const int entries = int(State.range(0));
    QuietDialogs dialogs;
    OpenWindow window(entries);
    const bool loaded = window.Form->Manager->Translations.Count() == Languages;
    for (auto _ : State)
        window.Form->CheckConsistencyMenuItemClick(nullptr);
    if (!loaded)
        State.SkipWithError("the store did not load");
    State.SetComplexityN(entries);
    State.SetItemsProcessed(State.iterations() * Languages * entries);
}

} // namespace

BENCHMARK(BM_EditorSearchMiss)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_EditorCheckConsistency)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
