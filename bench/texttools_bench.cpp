// The text tools on real text (the licences and documents the system ships, concatenated to a few MB)
// and the digest and Base64 codecs on large buffers, each beside the library it stands on, called
// directly on the same input in the same run (the floor); x_floor is the tool's time as a multiple of
// the floor's.
#define PCRE2_CODE_UNIT_WIDTH 16
#include "foundation/qzMD5.h"
#include "foundation/qzStrings.h"
#include "infrastructure/cipher/qzCipher.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libstemmer.h>
#include <openssl/evp.h>
#include <pcre2.h>

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Each benchmark adds these wall-clock spans over all its iterations, so x_floor compares total
// tool time with total floor time.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Plain-text files under the system's licence and document folders, read until size bytes are
// gathered (repeated when they hold fewer) and cut at the last blank before size.
QByteArray RealText(qsizetype size)
{
    QByteArray gathered;
    // Both folders are visited in order, but the loop condition stops reading as soon as size
    // bytes are gathered, so the second folder is not read once the first one is enough.
    for (const char* folder : { "/usr/share/common-licenses", "/usr/share/doc" }) {
        QDirIterator files(QString::fromLatin1(folder), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext() && gathered.size() < size) {
            const QString path = files.next();
            // Compressed and HTML files are skipped so that only plain text is gathered.
            if (path.endsWith(QStringLiteral(".gz")) || path.endsWith(QStringLiteral(".html")))
                continue;
            QFile file(path);
            // Files over 1 MB, and files that cannot be opened, are skipped without notice.
            if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            // A NUL byte is taken to mean binary content, and such a file is left out; each kept
            // file ends with a line break so the words of two files never join.
            if (!bytes.contains('\0'))
                gathered += bytes + '\n';
        }
    }
    // When neither folder gives any text, a fixed sentence is used instead; it holds a date, an
    // e-mail form and numbers, so the pattern benchmarks still find matches.
    if (gathered.isEmpty())
        gathered = "The quick brown fox jumps over the lazy dog on 12.03.2024, mail to a.b@example.org, "
                   "1.234,50\n";
    QByteArray text;
    text.reserve(size + gathered.size());
    // The gathered text is repeated until it reaches size, then cut to that size. For example, 3
    // MB gathered and a 4 MB size gives 6 MB, cut to 4 MB.
    while (text.size() < size)
        text += gathered;
    text.truncate(size);
    // The cut is made at the last space so no word is split. A multi-byte UTF-8 sequence never
    // holds a space byte, so no character is split either. The result is therefore slightly
    // shorter than size, or the whole text when there is no space past the first byte.
    const qsizetype blank = text.lastIndexOf(' ');
    return blank > 0 ? text.left(blank) : text;
}

const QString& RealTextW(qsizetype size)
{
    // Texts are cached per size, so each size is built and decoded once and then shared by every
    // benchmark that asks for it.
    static QHash<qsizetype, QString> texts;
    if (!texts.contains(size))
        texts.insert(size, QString::fromUtf8(RealText(size)));
    return texts[size];
}

// The words "any" and "such" appear twice; the hash set holds each once, while the stop-word lines
// list both.
const char* const kEnglishStopWords[] = { "a", "about", "above", "after", "again", "against", "all", "am",
    "an", "and", "any", "are", "as", "at", "be", "because", "been", "before", "being", "below", "between",
    "both", "but", "by", "can", "could", "did", "do", "does", "doing", "down", "during", "each", "few", "for",
    "from", "further", "had", "has", "have", "having", "he", "her", "here", "hers", "him", "his", "how", "i",
    "if", "in", "into", "is", "it", "its", "itself", "just", "me", "more", "most", "my", "no", "nor", "not",
    "now", "of", "off", "on", "once", "only", "or", "other", "our", "ours", "out", "over", "own", "same",
    "she", "should", "so", "some", "such", "than", "that", "the", "their", "theirs", "them", "then", "there",
    "these", "they", "this", "those", "through", "to", "too", "under", "until", "up", "very", "was", "we",
    "were", "what", "when", "where", "which", "while", "who", "whom", "why", "will", "with", "would", "you",
    "your", "yours", "shall", "may", "must", "also", "any", "such", "without", "within", "upon", "thereof" };

QString StopWordLines()
{
    QStringList lines;
    for (const char* word : kEnglishStopWords)
        lines += QString::fromLatin1(word);
    // One word per line with CR LF breaks and no break after the last word; the same lines feed
    // both the stop-word cache and the stop-word file.
    return lines.join(QStringLiteral("\r\n"));
}

std::unordered_set<std::string_view> StopWordSet()
{
    // The views point at string literals with static storage, so they stay valid for the whole
    // run.
    return { std::begin(kEnglishStopWords), std::end(kEnglishStopWords) };
}

// The floor of stemming: the text's words (runs of ASCII letters and digits, lower-cased) without the
// stop words of a hash set, each stemmed by libstemmer.
std::size_t StemWordsDirectly(
    sb_stemmer* stemmer, const std::string& text, const std::unordered_set<std::string_view>* stopWords)
{
    // The sum of the stem lengths, plus one for each stem returned, serves as a checksum so the
    // stemming cannot be optimised away.
    std::size_t total = 0;
    std::string word;
    const auto flush = [&] {
        if (word.empty())
            return;
        // A null stopWords stems every word.
        if (!stopWords || !stopWords->contains(word)) {
            const sb_symbol* stem = sb_stemmer_stem(
                stemmer, reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
            // sb_stemmer_length gives the length of the stem just made by this stemmer.
            total += static_cast<std::size_t>(sb_stemmer_length(stemmer)) + (stem ? 1 : 0);
        }
        word.clear();
    };
    // Only ASCII letters and digits build words, so any other byte ends a word. Non-ASCII letters
    // split words, and "Don't" gives "don" and "t".
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            word += c;
        else if (c >= 'A' && c <= 'Z')
            word += char(c - 'A' + 'a');
        else
            flush();
    }
    // This final flush handles a word that runs to the very end of the text.
    flush();
    return total;
}

void ReportRatio(benchmark::State& state, double toolSeconds, double floorSeconds, qsizetype bytes)
{
    // For example, a tool total of 1.2 s against a floor total of 0.4 s gives x_floor 3.
    state.counters["x_floor"] = toolSeconds / floorSeconds;
    // The bytes argument is whatever the caller passes; the stemming and pattern benchmarks pass
    // QString::size(), which counts UTF-16 units.
    state.counters["MB_per_s"] = double(bytes) * double(state.iterations()) / toolSeconds / 1e6;
}

// Stemming of 4 MB, with the cached stop words or without stop words: beside libstemmer over the same
// words, with a hash set of the stop words where they are left out.
void BM_Stemming(benchmark::State& state, bool withStopWords)
{
    const QString& text = RealTextW(4 << 20);
    const std::string utf8 = text.toStdString();
    // The stop words are put into the cache under "en" before any timing, so the cached variant
    // never loads them while it is being timed.
    TqzStopwordCache::GetInstance()->SetListForLanguage(StopWordLines(), QStringLiteral("en"));
    const auto stopWords = StopWordSet();
    // One stemmer serves every iteration and is freed after the loop.
    sb_stemmer* stemmer = sb_stemmer_new("english", "UTF_8");
    double toolSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        // In each iteration the floor runs first and the tool second, both on the same input.
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(StemWordsDirectly(stemmer, utf8, withStopWords ? &stopWords : nullptr));
        floorSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        TStringList stems;
        if (withStopWords)
            TqzStrings::StemStringUseCacheW(text, QStringLiteral("en"), true, false, 1, stems, true);
        else
            TqzStrings::StemStringW(text, QString(), QStringLiteral("en"), true, false, 1, stems, false);
        benchmark::DoNotOptimize(stems.Count());
        toolSeconds += SecondsSince(start);
    }
    sb_stemmer_delete(stemmer);
    ReportRatio(state, toolSeconds, floorSeconds, text.size());
}
// Three iterations on wall-clock time; each iteration stems 4 MB twice.
BENCHMARK_CAPTURE(BM_Stemming, StemStringUseCacheW_with_stop_words, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Stemming, StemStringW_English, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// DeleteStopWords with a file, 1 MB: beside one pass over the blank-separated words with a hash set.
void BM_DeleteStopWordsFromFile(benchmark::State& state)
{
    const QString& text = RealTextW(1 << 20);
    // The temporary folder, and the stop-word file in it, are removed when the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stopList_en.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        state.SkipWithError("no stop-word file");
    // The file holds the same words as the hash set, so the floor and the tool drop the same
    // words.
    file.write(StopWordLines().toUtf8());
    file.close();
    const auto stopWords = StopWordSet();
    const std::string utf8 = text.toStdString();
    double toolSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::string kept;
        kept.reserve(utf8.size());
        std::string lower;
        std::size_t from = 0;
        // The floor splits on single spaces, so two spaces in a row give an empty word, which is
        // kept. Only ASCII is lower-cased before the lookup. For example, "The cat" drops "the"
        // and keeps "cat ".
        for (;;) {
            const std::size_t blank = utf8.find(' ', from);
            const std::string_view word = std::string_view(utf8).substr(
                from, blank == std::string::npos ? std::string::npos : blank - from);
            lower.assign(word);
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            if (!stopWords.contains(lower)) {
                kept += word;
                kept += ' ';
            }
            // The last piece, which has no space after it, is checked before the loop ends.
            if (blank == std::string::npos)
                break;
            from = blank + 1;
        }
        benchmark::DoNotOptimize(kept.size());
        floorSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(TqzStrings::DeleteStopWords(text, path).size());
        toolSeconds += SecondsSince(start);
    }
    ReportRatio(state, toolSeconds, floorSeconds, text.size());
}
BENCHMARK(BM_DeleteStopWordsFromFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Every match of an expression in 4 MB by PCRE2 with its JIT, called directly. The subject is valid
// UTF-16 (read from UTF-8), so it is not checked again on each search.
std::size_t MatchesDirectly(const QString& expression, const QString& text)
{
    // The compile error code and offset are written to these variables but never read.
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR16>(expression.utf16()),
        static_cast<PCRE2_SIZE>(expression.size()), PCRE2_UTF | PCRE2_UCP | PCRE2_DOTALL, &error, &offset,
        nullptr);
    // After JIT compilation, pcre2_match runs the JIT code where the platform supports it.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const auto* subject = reinterpret_cast<PCRE2_SPTR16>(text.utf16());
    std::size_t found = 0;
    PCRE2_SIZE at = 0;
    // The condition at <= size still tries an empty match at the very end of the text.
    while (at <= static_cast<PCRE2_SIZE>(text.size())
        && pcre2_match(
               code, subject, static_cast<PCRE2_SIZE>(text.size()), at, PCRE2_NO_UTF_CHECK, data, nullptr)
            > 0) {
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        ++found;
        // After an empty match the search moves on one unit, so the same empty spot is not found
        // forever. A match [5,5) continues at 6; a match [5,9) continues at 9.
        at = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    }
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    return found;
}

// Dates, e-mail addresses and numbers in 4 MB by the pattern tools: beside PCRE2 with its JIT on the
// same expressions, compiled in each round there; the tools build their code once per process.
void BM_PatternsOverText(benchmark::State& state)
{
    const QString& text = RealTextW(4 << 20);
    // This matches forms such as 12.03.2024, with the year starting with 1 or 2.
    const QString date = QStringLiteral("[0-9]{1,2}[./-][0-9]{1,2}[./-](1|2)[0-9]{3}");
    const QString mail = QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}");
    // A digit followed by up to 200 digits, dots or commas, so 1.234,50 is found as one match.
    const QString number = QStringLiteral("[0-9]{1,1}[0-9.,]{0,200}");
    double toolSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const QString* expression : { &date, &mail, &number })
            benchmark::DoNotOptimize(MatchesDirectly(*expression, text));
        floorSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        TStringList dates, mails, numbers;
        TqzStrings::GetAllRegExResults(text, date, dates);
        TqzStrings::GetAllRegExResults(text, mail, mails);
        // The tool side finds numbers with GetAllNumbers, while the floor uses the number
        // expression.
        TqzStrings::GetAllNumbers(text, true, true, numbers);
        benchmark::DoNotOptimize(dates.Count() + mails.Count() + numbers.Count());
        toolSeconds += SecondsSince(start);
        // The counter is overwritten in each iteration, so the count from the last iteration is
        // reported.
        state.counters["matches"] = dates.Count() + mails.Count() + numbers.Count();
    }
    ReportRatio(state, toolSeconds, floorSeconds, text.size());
}
BENCHMARK(BM_PatternsOverText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The MD5 of a 256 MB file: beside OpenSSL's MD5 over the same reads.
void BM_MD5OfFile(benchmark::State& state)
{
    // 256 << 20 is 268,435,456 bytes.
    constexpr qsizetype size = qsizetype(256) << 20;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no file");
            return;
        }
        // The piece is slightly under 1 MiB because of the cut at a blank. The last write is
        // trimmed to what remains, so the file is exactly size bytes.
        const QByteArray piece = RealText(1 << 20);
        for (qsizetype written = 0; written < size; written += piece.size())
            file.write(piece.left(std::min(piece.size(), size - written)));
    }
    double toolSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            EVP_MD_CTX* ctx = EVP_MD_CTX_new();
            EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
            // The floor reads the file in chunks of 256 KiB.
            QByteArray buffer(1 << 18, Qt::Uninitialized);
            for (qint64 got; (got = file.read(buffer.data(), buffer.size())) > 0;)
                EVP_DigestUpdate(ctx, buffer.constData(), static_cast<std::size_t>(got));
            // EVP_MAX_MD_SIZE fits any digest; MD5 fills 16 bytes of it.
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            EVP_DigestFinal_ex(ctx, digest, &length);
            EVP_MD_CTX_free(ctx);
            benchmark::DoNotOptimize(digest);
        }
        floorSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(TqzMD5::GetMD5FromFile(path));
        toolSeconds += SecondsSince(start);
    }
    ReportRatio(state, toolSeconds, floorSeconds, size);
}
BENCHMARK(BM_MD5OfFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // A xorshift generator with shifts 13, 7 and 17 and a fixed non-zero seed gives the same bytes
    // in every run; each byte is the low byte of the state.
    std::uint64_t x = 88172645463325252ull;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = char(x);
    }
    return bytes;
}

// Base64 of 64 MB, encoded (state.range(0) == 0) or decoded: beside OpenSSL's block codec.
void BM_Base64(benchmark::State& state)
{
    const bool encode = state.range(0) == 0;
    const QByteArray bytes = RandomBytes(qsizetype(64) << 20);
    // The encoded text is made once, outside the timing, so decoding has input ready.
    const QByteArray text = TqzBase64::StrToBase64(bytes, false);
    double toolSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (encode) {
            // Four characters for every three bytes rounded up, plus one for the NUL that
            // EVP_EncodeBlock appends. For 67,108,864 bytes that is 22,369,622 × 4 + 1 =
            // 89,478,489.
            QByteArray out((bytes.size() + 2) / 3 * 4 + 1, Qt::Uninitialized);
            benchmark::DoNotOptimize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<int>(bytes.size())));
        } else {
            // EVP_DecodeBlock writes three bytes for every four characters, including the zero
            // bytes that padding stands for.
            QByteArray out(text.size() / 4 * 3, Qt::Uninitialized);
            benchmark::DoNotOptimize(EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                reinterpret_cast<const unsigned char*>(text.constData()), static_cast<int>(text.size())));
        }
        floorSeconds += SecondsSince(start);
        start = std::chrono::steady_clock::now();
        if (encode)
            benchmark::DoNotOptimize(TqzBase64::StrToBase64(bytes, false).size());
        else
            benchmark::DoNotOptimize(TqzBase64::Base64ToStr(text).size());
        toolSeconds += SecondsSince(start);
    }
    // Throughput counts the input: the raw bytes when encoding, the Base64 text when decoding.
    ReportRatio(state, toolSeconds, floorSeconds, encode ? bytes.size() : text.size());
    state.SetLabel(encode ? "encode" : "decode");
}
// Argument 0 selects encoding and 1 selects decoding.
BENCHMARK(BM_Base64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
