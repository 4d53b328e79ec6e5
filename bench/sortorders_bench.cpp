// The seven sort orders of the object hash list on 10^5 and 10^6 keys. Each run also sorts the same
// keys with std::sort by plain code-unit comparison (the floor) and reports its time as a multiple of
// it; the second size reports how much the time grew beside the growth of n log n (12).
#include "foundation/qzSortableStringLists.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <algorithm>
#include <chrono>
#include <cmath>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// Keys the order can read: numbers for NUMBER (with repeats and a few that do not read), dates for
// DATE, mixed words with blanks and both cases for the text orders.
std::vector<QString> MakeKeys(TSORT_TYPE Type, int N)
{
    std::mt19937 random(20170910u + unsigned(Type));
    std::vector<QString> keys;
    keys.reserve(std::size_t(N));
    for (int i = 0; i < N; ++i) {
        const unsigned r = random();
        switch (Type) {
        case NUMBER:
            keys.push_back(
                r % 1000 == 0 ? QStringLiteral("NaN") : QString::number(double(r % (N / 2)) / 8.0));
            break;
        case DATE:
            keys.push_back(FormatDateTime(QStringLiteral("mm/dd/yyyy hh:nn:ss"),
                EncodeDate(1990, 1, 1) + double(r % 200000) / 7.0, TFormatSettings::Invariant()));
            break;
        default:
            keys.push_back(QStringLiteral("%1%2 Item %3")
                               .arg(r % 4 == 0 ? QStringLiteral(" ") : QString(),
                                   r % 2 ? QStringLiteral("form") : QStringLiteral("FORM"),
                                   QString::number(r % (N / 3))));
        }
    }
    return keys;
}

double Seconds(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

std::map<int, double>& SecondsPerSize(TSORT_TYPE Type)
{
    static std::map<int, std::map<int, double>> all;
    return all[int(Type)];
}

void BM_SortW(benchmark::State& state)
{
    SetUserFormatSettings(TFormatSettings::Invariant());
    const auto type = TSORT_TYPE(state.range(0));
    const int n = int(state.range(1));
    const std::vector<QString> keys = MakeKeys(type, n);
    double sortSeconds = 0;
    double floorSeconds = 0;
    int runs = 0;
    std::unique_ptr<TqzObjectHashList> list;
    for (auto _ : state) {
        state.PauseTiming();
        list = std::make_unique<TqzObjectHashList>();
        list->SetCapacity(n);
        for (const QString& key : keys)
            list->AddObject(key, nullptr);
        std::vector<QString> plain = keys;
        auto start = std::chrono::steady_clock::now();
        std::sort(plain.begin(), plain.end(), [](const QString& a, const QString& b) {
            return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
        });
        floorSeconds += Seconds(start);
        state.ResumeTiming();

        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(list->SortW(type));
        sortSeconds += Seconds(start);
        ++runs;

        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    const double perRun = sortSeconds / runs;
    state.counters["x_floor"] = sortSeconds / floorSeconds;
    state.counters["ns_per_nlogn"] = perRun * 1e9 / (double(n) * std::log2(double(n)));
    auto& sizes = SecondsPerSize(type);
    sizes[n] = perRun;
    if (n == 1000000 && sizes.count(100000)) {
        state.counters["growth"] = perRun / sizes[100000];
        state.counters["nlogn_growth"] = (1e6 * std::log2(1e6)) / (1e5 * std::log2(1e5));
    }
    ResetUserFormatSettings();
}

void Orders(benchmark::internal::Benchmark* b)
{
    for (int type = NUMBER; type <= DATE; ++type)
        for (int n : { 100000, 1000000 })
            b->Args({ type, n });
}

} // namespace

BENCHMARK(BM_SortW)->Apply(Orders)->Unit(benchmark::kMillisecond)->Iterations(2);

namespace {

// Filling the list key by key with Put (each Put looks its key up first) stays linear: appends
// extend the hash tables. The floor inserts the same keys into a bare QHash.
void BM_PutNewKeys(benchmark::State& state)
{
    const int n = int(state.range(0));
    std::vector<QString> keys;
    keys.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        keys.push_back(QStringLiteral("FORM%1.BTN%2").arg(i % 97).arg(i));
    double putSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            TqzObjectHashList list;
            for (const QString& key : keys)
                list.Put(key, nullptr, true);
            benchmark::DoNotOptimize(list.Count());
        }
        putSeconds += Seconds(start);
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        {
            QHash<QString, int> hash;
            for (int i = 0; i < n; ++i)
                if (!hash.contains(keys[std::size_t(i)].toUpper()))
                    hash.insert(keys[std::size_t(i)].toUpper(), i);
            benchmark::DoNotOptimize(hash.size());
        }
        floorSeconds += Seconds(start);
        state.ResumeTiming();
    }
    state.counters["x_floor"] = putSeconds / floorSeconds;
    state.SetComplexityN(n);
}

} // namespace

BENCHMARK(BM_PutNewKeys)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
