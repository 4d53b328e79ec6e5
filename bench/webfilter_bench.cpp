// The web text filters on 1 MB of hostile input: comment markers that never close or close before
// they open, quotes, entity forms and runs of zeros. The floor is one pass of the same text through
// QString::replace in the same run; each filter reports its wall time per iteration as a ratio to it.
#include "infrastructure/network/qzNet.h"
#include "platform/rtl/SysUtils.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr qsizetype kSize = 1 << 20;
double gFloorSeconds = 0;

const QString& Hostile()
{
    static const QString text = [] {
        const QString piece = QStringLiteral(
            "*/ a /* b /*/ \"x//y\" 'z' // &#60;&#x3c;#0000000 %00 \t\r\n/*/*/* */*/ <p>java script</p>\r");
        QString out;
        out.reserve(kSize + piece.size());
        while (out.size() < kSize)
            out += piece;
        out.truncate(kSize);
        return out;
    }();
    return text;
}

template <typename F> double Timed(benchmark::State& state, F&& run)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        run();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.SetBytesProcessed(state.iterations() * kSize * 2);
    return total / double(state.iterations());
}

void Report(benchmark::State& state, double seconds)
{
    if (gFloorSeconds > 0)
        state.counters["ratio_to_replace"] = seconds / gFloorSeconds;
}

void BM_FloorReplace(benchmark::State& state)
{
    gFloorSeconds = Timed(state, [] {
        QString s = Hostile();
        s.replace(u'<', QLatin1String("&lt;"));
        benchmark::DoNotOptimize(s);
    });
}

void BM_CompressCSS(benchmark::State& state)
{
    Report(state, Timed(state, [] { benchmark::DoNotOptimize(TqzNet::CompressCSS(Hostile())); }));
}

void BM_CompressJavaScript(benchmark::State& state)
{
    Report(state, Timed(state, [] { benchmark::DoNotOptimize(TqzNet::CompressJavaScript(Hostile())); }));
}

void BM_PrepareXMLString(benchmark::State& state)
{
    Report(state, Timed(state, [] {
        QString s = Hostile();
        benchmark::DoNotOptimize(TqzNet::PrepareXMLString(s, false));
    }));
}

void BM_XSSProtection(benchmark::State& state)
{
    Report(state, Timed(state, [] {
        try {
            benchmark::DoNotOptimize(
                TqzNet::XSSProtection(Hostile(), true, false, "", true, "\"never-found\""));
        } catch (const Exception&) {
        }
    }));
}

BENCHMARK(BM_FloorReplace)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressCSS)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompressJavaScript)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrepareXMLString)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XSSProtection)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
