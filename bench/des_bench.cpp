// Encrypting 64 MB in CBC mode: TDES.EncStream between two files, against the openssl command
// doing the same in the same run (the floor). The ratio counter is EncStream's wall time per
// iteration divided by the floor's.

#include "infrastructure/cipher/DES.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

namespace {

// 64 MiB is written in 1 MiB chunks, so the constructor's loop runs 64 times.
constexpr qint64 kSize = 64 * 1024 * 1024;
// The key and IV stay hex text for openssl's -K and -iv, and are decoded to 8 bytes each for TDES,
// so both sides encrypt with the same key and IV.
const char kKeyHex[] = "133457799BBCDFF1";
const char kIVHex[] = "0123456789ABCDEF";

struct Data {
    Data()
    {
        QFile f(Plain());
        f.open(QIODevice::WriteOnly);
        // The fixed seed makes every run encrypt the same bytes.
        std::mt19937 random(64);
        QByteArray chunk(1024 * 1024, '\0');
        for (qint64 done = 0; done < kSize; done += chunk.size()) {
            for (char& c : chunk)
                c = char(random() & 0xff);
            f.write(chunk);
        }
    }
    QString Plain() const { return Dir.filePath(QStringLiteral("plain")); }
    QString Cipher() const { return Dir.filePath(QStringLiteral("cipher")); }
    // Dir is constructed before the constructor body runs, so Plain() already names a file inside
    // it.
    QTemporaryDir Dir;
};

Data& Shared()
{
    // The file is written on the first call only and shared by both benchmarks.
    static Data data;
    return data;
}

// Set by the openssl benchmark, which is registered first; while it stays 0 the ratio counter is
// left out.
double gFloorSeconds = 0;

void BM_OpensslEncDesCbc(benchmark::State& State)
{
    Data& data = Shared();
    double total = 0;
    for (auto _ : State) {
        QElapsedTimer timer;
        timer.start();
        QProcess openssl;
        // The legacy provider is loaded because OpenSSL 3 keeps single DES there.
        openssl.start(QStringLiteral("openssl"),
            { "enc", "-des-cbc", "-provider", "legacy", "-provider", "default", "-K", kKeyHex, "-iv", kIVHex,
                "-in", data.Plain(), "-out", data.Cipher() });
        if (!openssl.waitForFinished(-1) || openssl.exitCode() != 0) {
            State.SkipWithError("openssl enc failed");
            return;
        }
        total += double(timer.nsecsElapsed()) / 1e9;
    }
    gFloorSeconds = total / double(State.iterations());
    State.SetBytesProcessed(State.iterations() * kSize);
}

void BM_EncStream(benchmark::State& State)
{
    Data& data = Shared();
    TDES des;
    des.SetCipherMode(CBC);
    des.InitialiseByte(QByteArray::fromHex(kKeyHex), 8);
    double total = 0;
    for (auto _ : State) {
        QElapsedTimer timer;
        timer.start();
        // Reloading the IV makes every pass start from kIVHex, as each openssl run does.
        des.LoadIVByte(QByteArray::fromHex(kIVHex), 8);
        QFile in(data.Plain());
        QFile out(data.Cipher());
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        des.EncStream(in, out);
        // Closing flushes the output before the timer is read, so the write is counted.
        out.close();
        total += double(timer.nsecsElapsed()) / 1e9;
    }
    State.SetBytesProcessed(State.iterations() * kSize);
    if (gFloorSeconds > 0)
        State.counters["ratio_to_openssl"] = total / double(State.iterations()) / gFloorSeconds;
}

} // namespace

BENCHMARK(BM_OpensslEncDesCbc)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncStream)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
