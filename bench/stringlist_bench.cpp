// String lists, the dictionary and text replacement on inputs of growing size: lookups in sorted lists
// and dictionaries stay logarithmic or constant, comma text and replacement stay linear.
#include "foundation/qzAnsiStringList.h"
#include "foundation/qzStrings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Generics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every i gives a distinct key, for example Key(100) = "FORM3.TBUTTON.BTN100", while the form part
// repeats every 97 keys.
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
    // Sorting happens after all the adds, so each Find runs against the sorted list that the oLogN
    // fit expects.
    list.SetSorted(true);
    int i = 0;
    for (auto _ : state) {
        int index = 0;
        // The list holds Key(0) to Key(n-1), so i++ % n cycles through keys that are all present.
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
        // The dictionary is built inside the loop, so the timing covers construction with capacity
        // n, n adds and n lookups.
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
    // Each repetition is 34 characters and holds two case variants of "search"; n = 100 gives 3400
    // characters.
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
    // Each repetition is 12 bytes with a run of eight blanks, so n = 1000 gives 12000 bytes full
    // of adjacent matches.
    const QByteArray text = QByteArray("word        ").repeated(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(TqzStrings::FastReplaceA(text, "  ", " "));
    state.SetComplexityN(n);
}
BENCHMARK(BM_FastReplaceCollapsingBlanks)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

} // namespace

// The 8-bit list on real text: the lines of the licences and copyright files the system ships, read
// as Windows-1252, repeated up to the wanted count. Each figure "x_floor" is the list's time over the
// floor's in the same run: std::sort and a binary search with the same ICU collator on the texts
// widened beforehand, and reading the file and splitting it into lines.
namespace {

// The function-local static builds the list once, on first use, and every later benchmark shares
// it. Files that cannot be opened are skipped. Blank lines stay in as empty entries, and
// duplicates are kept.
const QList<QByteArray>& ShippedLines()
{
    static const QList<QByteArray> lines = [] {
        QList<QByteArray> result;
        QStringList files;
        for (const QFileInfo& info : QDir(QStringLiteral("/usr/share/common-licenses")).entryInfoList(QDir::Files))
            files << info.filePath();
        for (const QString& package : QDir(QStringLiteral("/usr/share/doc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            files << QStringLiteral("/usr/share/doc/") + package + QStringLiteral("/copyright");
        for (const QString& path : files) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : f.readAll().split('\n'))
                result << UnicodeToAnsi(QString::fromUtf8(line.trimmed()));
        }
        return result;
    }();
    return lines;
}

std::vector<QByteArray> Lines(int N)
{
    const QList<QByteArray>& shipped = ShippedLines();
    std::vector<QByteArray> result;
    result.reserve(std::size_t(N));
    for (int i = 0; i < N; ++i) {
        // Repeats get a counter so that most lines differ, as in a real list.
        const QByteArray& line = shipped[i % shipped.size()];
        result.push_back(i < shipped.size() ? line : line + ' ' + QByteArray::number(i / shipped.size()));
    }
    return result;
}

double SecondsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Both the list's collation (through SetCollationLocale) and the floor collator use this locale,
// so the two order texts the same way.
const char* const BenchLocale = "de_DE";

// The collator the list uses without case (secondary strength).
std::unique_ptr<icu::Collator> FloorCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale(BenchLocale), status));
    c->setStrength(icu::Collator::SECONDARY);
    return c;
}

// Decodes with AnsiToUnicode and copies the UTF-16 units, so ICU compares the same text that the
// 8-bit list holds.
std::u16string Widened(const QByteArray& Bytes)
{
    const QString s = AnsiToUnicode(Bytes);
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), std::size_t(s.size()));
}

// Passing explicit lengths means no terminator is needed; the sign of ICU's result gives the
// order.
int CollatorCompare(const icu::Collator& C, const std::u16string& A, const std::u16string& B)
{
    UErrorCode status = U_ZERO_ERROR;
    return C.compare(reinterpret_cast<const UChar*>(A.data()), int32_t(A.size()),
        reinterpret_cast<const UChar*>(B.data()), int32_t(B.size()), status);
}

// Each iteration pauses the framework's timer while it fills the list, widens the lines and runs
// the floor sort on its own clock, then resumes for list.Sort alone.
void BM_AnsiListSort(benchmark::State& state)
{
    SetCollationLocale(QString::fromLatin1(BenchLocale));
    const std::vector<QByteArray> lines = Lines(int(state.range(0)));
    const auto collator = FloorCollator();
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TAnsiStringList list;
        for (const QByteArray& line : lines)
            list.Add(line);
        std::vector<std::u16string> wide;
        wide.reserve(lines.size());
        for (const QByteArray& line : lines)
            wide.push_back(Widened(line));
        auto start = std::chrono::steady_clock::now();
        std::sort(wide.begin(), wide.end(),
            [&](const std::u16string& a, const std::u16string& b) { return CollatorCompare(*collator, a, b) < 0; });
        floor += SecondsSince(start);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        list.Sort();
        ours += SecondsSince(start);
        benchmark::DoNotOptimize(list.Count());
    }
    // Totals over the two iterations; both sides sort the same lines with a collator for the same
    // locale.
    state.counters["x_floor"] = ours / floor;
    SetCollationLocale(QString());
}
BENCHMARK(BM_AnsiListSort)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AnsiListFind(benchmark::State& state)
{
    SetCollationLocale(QString::fromLatin1(BenchLocale));
    const int n = int(state.range(0));
    const std::vector<QByteArray> lines = Lines(n);
    const auto collator = FloorCollator();
    TAnsiStringList list;
    for (const QByteArray& line : lines)
        list.Add(line);
    // SetSorted orders the list, and wide is then read back from list.Get, so the floor searches
    // texts in the list's own order.
    list.SetSorted(true);
    std::vector<std::u16string> wide;
    for (int i = 0; i < list.Count(); ++i)
        wide.push_back(Widened(list.Get(i)));
    std::vector<QByteArray> probes;
    std::vector<std::u16string> wideProbes;
    for (int i = 0; i < n; ++i) {
        probes.push_back(lines[std::size_t((i * 7919) % n)]);
        wideProbes.push_back(Widened(probes.back()));
    }
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = std::chrono::steady_clock::now();
        int hits = 0;
        for (const std::u16string& probe : wideProbes) {
            int lo = 0;
            int hi = int(wide.size()) - 1;
            // On equality, hi = mid - 1 and lo = mid leave lo > hi, so the search stops at the
            // first equal element it meets and counts one hit per probe found.
            while (lo <= hi) {
                const int mid = (lo + hi) >> 1;
                const int c = CollatorCompare(*collator, wide[std::size_t(mid)], probe);
                if (c < 0) {
                    lo = mid + 1;
                } else {
                    hi = mid - 1;
                    if (c == 0) {
                        ++hits;
                        lo = mid;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(hits);
        floor += SecondsSince(start);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        int index = 0;
        for (const QByteArray& probe : probes)
            benchmark::DoNotOptimize(list.Find(probe, index));
        ours += SecondsSince(start);
    }
    state.counters["x_floor"] = ours / floor;
    SetCollationLocale(QString());
}
BENCHMARK(BM_AnsiListFind)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AnsiListLoadFromFile(benchmark::State& state)
{
    const std::vector<QByteArray> lines = Lines(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (const QByteArray& line : lines)
            f.write(line + "\r\n");
    }
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto start = std::chrono::steady_clock::now();
        {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            const QByteArray data = f.readAll();
            std::vector<QByteArray> split;
            const char* p = data.constData();
            const char* end = p + data.size();
            // Ends a line at CR, LF or CR LF. "ab\r\ncd\r\n" splits into "ab" and "cd", with no
            // empty line after the last break.
            while (p < end) {
                const char* stop = p;
                while (stop < end && *stop != '\n' && *stop != '\r')
                    ++stop;
                split.emplace_back(p, stop - p);
                if (stop < end && *stop == '\r')
                    ++stop;
                if (stop < end && *stop == '\n')
                    ++stop;
                p = stop;
            }
            benchmark::DoNotOptimize(split.size());
        }
        floor += SecondsSince(start);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        {
            // The list is destroyed before the clock is read, so freeing it counts in ours, just
            // as freeing data and split counts in floor.
            TAnsiStringList list;
            list.LoadFromFile(path);
            benchmark::DoNotOptimize(list.Count());
        }
        ours += SecondsSince(start);
    }
    state.counters["x_floor"] = ours / floor;
}
BENCHMARK(BM_AnsiListLoadFromFile)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
