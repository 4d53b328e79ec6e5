// String lists, the dictionary and text replacement on inputs of growing size: lookups in sorted lists
// and dictionaries stay logarithmic or constant, comma text and replacement stay linear.
#include "foundation/qzStrings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Generics.h"

#include <benchmark/benchmark.h>

namespace {

QString Key(int i)
{
    return QStringLiteral("FORM%1.TBUTTON.BTN%2").arg(i % 97).arg(i);
}

void BM_SortedListFind(benchmark::State& state)
{
    const int n = int(state.range(0));
    TStringList list;
    list.SetCapacity(n);
    for (int i = 0; i < n; ++i)
        list.Add(Key(i));
    list.SetSorted(true);
    int i = 0;
    for (auto _ : state) {
        int index = 0;
        benchmark::DoNotOptimize(list.Find(Key(i++ % n), index));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_SortedListFind)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oLogN);

void BM_CommaTextRoundTrip(benchmark::State& state)
{
    const int n = int(state.range(0));
    TStringList list;
    for (int i = 0; i < n; ++i)
        list.Add(i % 3 == 0 ? QStringLiteral("a \"b\", %1").arg(i) : Key(i));
    for (auto _ : state) {
        TStringList back;
        back.SetCommaText(list.CommaText());
        benchmark::DoNotOptimize(back.Count());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_CommaTextRoundTrip)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

void BM_DictionaryAddAndGet(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        TDictionary<QString, int> dict(n);
        for (int i = 0; i < n; ++i)
            dict.Add(Key(i), i);
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += dict.GetValue(Key(i), 0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_DictionaryAddAndGet)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void BM_ReplaceIgnoringCase(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString text = QStringLiteral("Some Text with SEARCH and search. ").repeated(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            TqzStrings::ReplaceW(text, QStringLiteral("search"), QStringLiteral("found it"), true));
    state.SetComplexityN(n);
}
BENCHMARK(BM_ReplaceIgnoringCase)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

void BM_FastReplaceCollapsingBlanks(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QByteArray text = QByteArray("word        ").repeated(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(TqzStrings::FastReplaceA(text, "  ", " "));
    state.SetComplexityN(n);
}
BENCHMARK(BM_FastReplaceCollapsingBlanks)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

} // namespace
