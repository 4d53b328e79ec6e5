// The checks an XML file gets before it is parsed, against the parse itself, on a generated store
// shaped like a real one (six applications with 28 down to 18 languages, texts in several
// scripts) at 8x the entries of the scale benchmark, about 33 MB. Each figure is a ratio to one
// bare parse of the same file by pugixml, measured in the same run (QZ_BENCH_XML names another file):
//   utf8           the check that the bytes are well-formed UTF-8, as the reader makes it
//   utf8Sixteen    the same check sixteen bytes at a time, as machines without AVX2 make it
//   utf8ByteWise   the same check byte by byte, as machines without SSSE3 make it
//   namesScan      the look through the bytes for names that are not ASCII
//   namesSixteen   the same look with masks made sixteen bytes at a time (no AVX2)
//   namesTagByTag  the same look from tag to tag (no SSE2)
//   load           the XML layer's whole load of the file: reading, checks and parse
// The best of a few rounds of each; timed by wall clock.
#include "bench/support/qzStoreGenerator.h"
#include "platform/xml/XMLDoc.h"
#include "platform/xml/XMLInput.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

constexpr int Rounds = 7;

const QString& StoreFile()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        if (!qEnvironmentVariableIsEmpty("QZ_BENCH_XML"))
            return qEnvironmentVariable("QZ_BENCH_XML");
        const QString name = dir.filePath(QStringLiteral("store8x.xml"));
        TqzStoreGenerator::WriteXMLStore(name, { 6, 28, 330 * 8, 2 });
        return name;
    }();
    return file;
}

using Clock = std::chrono::steady_clock;

template <typename F> double Seconds(F&& Work)
{
    const auto start = Clock::now();
    Work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ChecksPerParse(benchmark::State& State)
{
    // Fresh memory costs more in page faults than the parse on some machines: the heap keeps what
    // it is given back, so that every round measures the work alone.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const QString& file = StoreFile();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the store");
    const QByteArray data = f.readAll();
    std::vector<double> bare, utf8, sixteen, byteWise, names, namesSixteen, tagByTag, load;
    for (auto _ : State) {
        for (int r = 0; r < Rounds; ++r) {
            {
                pugi::xml_document doc;
                bare.push_back(Seconds([&] {
                    if (!doc.load_file(file.toLocal8Bit().constData()))
                        throw std::runtime_error("bare parse failed");
                }));
            }
            const auto utf8Way = [&](std::vector<double>& Times, TXMLCheckWay Way) {
                bool ascii = true;
                std::ptrdiff_t bad = 0;
                Times.push_back(Seconds(
                    [&] { bad = XMLInvalidUtf8(data.constData(), size_t(data.size()), ascii, Way); }));
                if (bad != -1 || ascii)
                    State.SkipWithError("the store was not read as well-formed UTF-8 with other than ASCII");
            };
            utf8Way(utf8, TXMLCheckWay::Widest);
            utf8Way(sixteen, TXMLCheckWay::Sixteen);
            utf8Way(byteWise, TXMLCheckWay::Plain);
            const auto namesWay = [&](std::vector<double>& Times, TXMLCheckWay Way) {
                bool ascii = false;
                Times.push_back(
                    Seconds([&] { ascii = XMLNamesAreAscii(data.constData(), size_t(data.size()), Way); }));
                if (!ascii)
                    State.SkipWithError("the store's names were not found ASCII");
            };
            namesWay(names, TXMLCheckWay::Widest);
            namesWay(namesSixteen, TXMLCheckWay::Sixteen);
            namesWay(tagByTag, TXMLCheckWay::Plain);
            IXMLDocument doc = NewXMLDocument();
            load.push_back(Seconds([&] { doc.LoadFromFile(file); }));
        }
    }
    const double floor = *std::min_element(bare.begin(), bare.end());
    const auto report = [&](const char* Name, const std::vector<double>& Times) {
        const double best = *std::min_element(Times.begin(), Times.end());
        State.counters[Name] = best / floor;
        State.counters[std::string("ms_") + Name] = best * 1000;
    };
    State.counters["ms_bare"] = floor * 1000;
    report("utf8", utf8);
    report("utf8Sixteen", sixteen);
    report("utf8ByteWise", byteWise);
    report("namesScan", names);
    report("namesSixteen", namesSixteen);
    report("namesTagByTag", tagByTag);
    report("load", load);
}

} // namespace

BENCHMARK(BM_ChecksPerParse)->Iterations(1)->Unit(benchmark::kMillisecond);
