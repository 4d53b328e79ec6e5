// The stemmer layer on 10^6 UTF-16 words beside libstemmer called directly on the same words as
// UTF-8 in the same run (the floor); x_floor is the layer's time as a multiple of the floor's.
#include "platform/stemmer/Stemmer.h"

#include <benchmark/benchmark.h>
#include <libstemmer.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

namespace {

// Each language's run stems this many words, and both ns_per_word and the items-processed count
// divide by it.
constexpr int kWords = 1'000'000;

// The same word sits at index i of both vectors, so the floor loop and the layer loop stem
// identical input.
struct Words {
    std::vector<QString> utf16;
    std::vector<std::string> utf8;
};

// Builds kWords words by joining one of ten stems with one of ten endings, so at most 100 distinct
// words repeat throughout the list.
Words MakeWords(TStemmerLanguage language)
{
    static const char* const english[]
        = { "run", "connect", "general", "nation", "happy", "translate", "argue", "organ", "table", "value" };
    static const char* const englishEndings[]
        = { "", "s", "ing", "ed", "ation", "ness", "ly", "ers", "ional", "ize" };
    static const char* const german[]
        = { "haus", "straße", "übersetz", "tabell", "wert", "sprach", "möglich", "arbeit", "größ", "änder" };
    static const char* const germanEndings[]
        = { "", "en", "er", "ung", "ungen", "lich", "keit", "es", "ern", "heit" };
    static const char* const russian[]
        = { "книг", "красив", "дом", "перевод", "таблиц", "значен", "язык", "работ", "измен", "город" };
    static const char* const russianEndings[]
        = { "", "ами", "ые", "ов", "а", "ой", "ения", "ах", "ый", "ом" };
    // Any language other than German or Russian falls back to the English tables; AlgorithmOf must
    // keep the same fallback.
    const char* const* stems = language == slGerman ? german : language == slRussian ? russian : english;
    const char* const* endings = language == slGerman ? germanEndings
        : language == slRussian                       ? russianEndings
                                                      : englishEndings;
    // The fixed seed gives the same word list on every run and for every language's index pattern.
    std::mt19937 random(42);
    Words words;
    words.utf16.reserve(kWords);
    words.utf8.reserve(kWords);
    for (int i = 0; i < kWords; ++i) {
        // Two draws per word, first the stem, then the ending: in English, draws ending in 3 and 2
        // give "nation" + "ing" = "nationing".
        const std::string word = std::string(stems[random() % 10]) + endings[random() % 10];
        words.utf8.push_back(word);
        // fromStdString decodes the bytes as UTF-8, so the German and Russian stems become the
        // same text in UTF-16.
        words.utf16.push_back(QString::fromStdString(word));
    }
    return words;
}

const char* AlgorithmOf(TStemmerLanguage language)
{
    return language == slGerman ? "german" : language == slRussian ? "russian" : "english";
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration first times the direct libstemmer pass and then the layer pass, adding each to
// its own total; the framework's real-time clock covers both passes.
void BM_StemmerLayer(benchmark::State& state)
{
    const auto language = TStemmerLanguage(state.range(0));
    const Words words = MakeWords(language);
    sb_stemmer* direct = sb_stemmer_new(AlgorithmOf(language), "UTF_8");
    TStemmer layer(language);
    double floorSeconds = 0;
    double layerSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Summing stem lengths and passing the sums to DoNotOptimize keeps either loop from being
        // dropped.
        std::size_t floorLength = 0;
        for (const std::string& word : words.utf8) {
            const sb_symbol* stem = sb_stemmer_stem(
                direct, reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
            benchmark::DoNotOptimize(stem);
            // sb_stemmer_length reports the length of the last stem, so it has to be read before
            // the next sb_stemmer_stem call.
            floorLength += static_cast<std::size_t>(sb_stemmer_length(direct));
        }
        floorSeconds += Seconds(start);

        start = std::chrono::steady_clock::now();
        std::size_t layerLength = 0;
        for (const QString& word : words.utf16)
            layerLength += static_cast<std::size_t>(layer.Stem(word).size());
        layerSeconds += Seconds(start);
        benchmark::DoNotOptimize(floorLength);
        benchmark::DoNotOptimize(layerLength);
    }
    sb_stemmer_delete(direct);
    // This is a ratio of totals over all iterations; for example, 0.6 s for the layer over 0.2 s
    // for the floor gives 3.0.
    state.counters["x_floor"] = layerSeconds / floorSeconds;
    // Only layer time counts here: with 3 iterations and 1.5 s in total, 1.5e9 / 3e6 gives 500 ns.
    state.counters["ns_per_word"] = layerSeconds * 1e9 / (double(kWords) * double(state.iterations()));
    state.SetItemsProcessed(state.iterations() * kWords);
}
// Each Arg is cast back to TStemmerLanguage, so one run covers one language, with exactly three
// iterations each.
BENCHMARK(BM_StemmerLayer)
    ->Arg(slEnglish)
    ->Arg(slGerman)
    ->Arg(slRussian)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
