// Throughput of the digest, compression, wildcard and regular-expression tools on growing input.
#include "foundation/qzMD5.h"
#include "foundation/qzMath.h"
#include "foundation/qzStrings.h"
#include "platform/regex/RegExpr.h"

#include <benchmark/benchmark.h>

namespace {

// Repeats one fixed 50-byte config line until the buffer reaches the requested size, then cuts it
// to exactly that size; for 1024 bytes that is 21 lines (1050 bytes) truncated to 1024, so the
// last line is cut short.
QByteArray ConfigLikeBytes(qsizetype size)
{
    const QByteArray line("<Value Name=\"DbConTimeout\" Type=\"INT\">30</Value>\r\n");
    QByteArray out;
    out.reserve(size);
    while (out.size() < size)
        out += line;
    out.truncate(size);
    return out;
}

void BM_MD5FromString(benchmark::State& state)
{
    // The input is built once, before the loop, so only the digest is timed.
    const QByteArray data = ConfigLikeBytes(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(TqzMD5::GetMD5FromString(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
// Sizes step by 16 from 1 KiB: 1024, 16384, 262144, 4194304 and 16777216 bytes.
BENCHMARK(BM_MD5FromString)->RangeMultiplier(16)->Range(1 << 10, 1 << 24);

void BM_CompressRoundTrip(benchmark::State& state)
{
    const QByteArray data = ConfigLikeBytes(state.range(0));
    // Compresses and then decompresses each pass; the byte count covers only the uncompressed
    // input.
    for (auto _ : state)
        benchmark::DoNotOptimize(TqzStrings::DecompressString(TqzStrings::CompressString(data)));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CompressRoundTrip)->RangeMultiplier(16)->Range(1 << 10, 1 << 24);

// The worst case of the mask: many runs and a last literal that never fits.
void BM_EqualsExWLongText(benchmark::State& state)
{
    const QString text(state.range(0), u'a');
    const QString mask = QStringLiteral("*a*a*a*a*b");
    for (auto _ : state)
        benchmark::DoNotOptimize(TqzStrings::EqualsExW(text, mask, false, false, "*", "?"));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EqualsExWLongText)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity();

void BM_RegExprAllMatches(benchmark::State& state)
{
    const QString text = QString::fromLatin1(ConfigLikeBytes(state.range(0)));
    TRegExpr re(QStringLiteral("[0-9]+"));
    for (auto _ : state) {
        int count = 0;
        // Exec finds the first run of digits, and each ExecNext continues after the last match
        // until none is left; a text with no digits leaves count at 0.
        if (re.Exec(text))
            do
                ++count;
            while (re.ExecNext());
        benchmark::DoNotOptimize(count);
    }
    // Counted as twice the length because the Latin-1 bytes become two-byte UTF-16 characters in
    // the QString.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_RegExprAllMatches)->RangeMultiplier(16)->Range(1 << 10, 1 << 22);

void BM_DamerauLevenshtein(benchmark::State& state)
{
    const QString a(state.range(0), u'a');
    QString b = a;
    // Changing the middle character of a copy leaves exactly one substitution between the two
    // strings.
    b[b.size() / 2] = u'b';
    for (auto _ : state)
        benchmark::DoNotOptimize(TqzMath::GetDamerauLevenshteinDistance(a, b));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DamerauLevenshtein)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

} // namespace
