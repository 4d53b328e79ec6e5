// Throughput of the variant-as-text format and of time-stamp reading, including crafted stamp texts whose
// fallbacks chain once per few characters (the reading stays linear in the length of the text).
#include "foundation/qzDateTime.h"
#include "foundation/qzTypes.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Each round formats six values of different kinds as text and reads each text back with its type
// word, so one iteration counts as six items.
void BM_VariantTextRoundTrip(benchmark::State& state)
{
    const std::vector<std::pair<Variant, QString>> values = {
        { Variant(-7), QStringLiteral("INT") },
        { Variant(3.14159265358979), QStringLiteral("DOUBLE") },
        { Variant(Currency::FromDouble(12.34)), QStringLiteral("CURRENCY") },
        { Variant(true), QStringLiteral("BOOLEAN") },
        { Variant::FromDate(42988.5), QStringLiteral("DATE") },
        { Variant(QStringLiteral("text")), QStringLiteral("UCS4STR") },
    };
    for (auto _ : state)
        for (const auto& [value, word] : values)
            benchmark::DoNotOptimize(TqzTypes::StrToVarExt(TqzTypes::VarToStrExt(value), word));
    state.SetItemsProcessed(state.iterations() * qint64(values.size()));
}
BENCHMARK(BM_VariantTextRoundTrip);

void BM_TimeStampBothForms(benchmark::State& state)
{
    // A stamp text in the '#'-separated decimal form and one in the 'h'-separated hex form; each
    // round reads both, hence two items per iteration.
    const QString decimal = QStringLiteral("#736582#43200000");
    const QString hex = QStringLiteral("000B3D46h02932E00h");
    for (auto _ : state) {
        benchmark::DoNotOptimize(TqzDateTime::TimeStampStrToDateTime(decimal));
        benchmark::DoNotOptimize(TqzDateTime::TimeStampStrToDateTime(hex));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_TimeStampBothForms);

void BM_CraftedStampText(benchmark::State& state)
{
    // The prefix "zh" is repeated range(0) times before a hex stamp, so range 64 gives 128 + 18 =
    // 146 characters.
    const QString text = QStringLiteral("zh").repeated(state.range(0)) + QStringLiteral("000B3D46h02932E00h");
    for (auto _ : state) {
        TTimeStamp stamp;
        benchmark::DoNotOptimize(TqzDateTime::StrToTimeStamp(text, stamp));
    }
    // A QString holds UTF-16 code units, so each character counts two bytes: 146 characters make
    // 292 bytes.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
    state.SetComplexityN(state.range(0));
}
// The multiplier 8 runs 64, 512, 4096, 32768 and 262144 repetitions, and Complexity() fits the
// times against those counts.
BENCHMARK(BM_CraftedStampText)->RangeMultiplier(8)->Range(1 << 6, 1 << 18)->Complexity();

} // namespace
