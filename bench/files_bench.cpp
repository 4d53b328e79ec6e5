// Copying and zipping 100 MB with the file tools, each iteration timed beside the system's own tools on
// the same file: "cp --reflink=never" followed by "sync" of the copy (the file tools flush a copy
// before renaming it into place), and the "zip" command at the same deflate level. The counter "ratio"
// is the file tools' time over the tool's time in the same run.
#include "foundation/qzFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

constexpr qint64 Size = 100LL * 1024 * 1024;

// Text-like bytes that deflate to about a third: words of a small vocabulary with varying numbers.
QString MakeSource(const QTemporaryDir& Dir)
{
    const QString path = Dir.path() + QStringLiteral("/source.dat");
    std::mt19937 random(42);
    static const char* words[] = { "invoice", "customer", "amount", "date", "translation", "table", "entry",
        "value", "name", "language", "caption", "form", "button", "label", "status" };
    QByteArray data;
    data.reserve(Size + 64);
    while (data.size() < Size) {
        data += words[random() % std::size(words)];
        data += ' ';
        data += QByteArray::number(quint32(random() % 100000));
        data += (random() % 8 == 0) ? '\n' : ' ';
    }
    data.truncate(Size);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    f.close();
    return path;
}

double Seconds(const std::function<void()>& Work)
{
    const auto start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Run(const QString& Program, const QStringList& Args, const QString& Cwd = QString())
{
    QProcess p;
    if (!Cwd.isEmpty())
        p.setWorkingDirectory(Cwd);
    p.start(Program, Args);
    p.waitForFinished(-1);
}

void BM_CopyFile100MB(benchmark::State& State)
{
    QTemporaryDir dir;
    const QString source = MakeSource(dir);
    const QString ours = dir.path() + QStringLiteral("/ours.dat");
    const QString theirs = dir.path() + QStringLiteral("/theirs.dat");
    double oursTotal = 0, floorTotal = 0;
    for (auto _ : State) {
        QFile::remove(ours);
        QFile::remove(theirs);
        floorTotal += Seconds([&] {
            Run(QStringLiteral("cp"), { QStringLiteral("--reflink=never"), source, theirs });
            Run(QStringLiteral("sync"), { theirs });
        });
        const double t = Seconds([&] {
            if (!TqzFiles::CopyFile32(source, ours))
                State.SkipWithError("copy failed");
        });
        oursTotal += t;
        State.SetIterationTime(t);
    }
    State.SetBytesProcessed(State.iterations() * Size);
    State.counters["ratio"] = oursTotal / floorTotal;
}

void BM_ZipFile100MB(benchmark::State& State)
{
    QTemporaryDir dir;
    const QString source = MakeSource(dir);
    const QString ours = dir.path() + QStringLiteral("/ours.zip");
    const QString theirs = dir.path() + QStringLiteral("/theirs.zip");
    double oursTotal = 0, floorTotal = 0;
    for (auto _ : State) {
        QFile::remove(ours);
        QFile::remove(theirs);
        floorTotal += Seconds([&] {
            Run(QStringLiteral("zip"),
                { QStringLiteral("-q"), QStringLiteral("-6"), QStringLiteral("-j"), theirs, source });
        });
        const double t = Seconds([&] { TqzFiles::AddFileToZip(source, ours, QByteArray()); });
        oursTotal += t;
        State.SetIterationTime(t);
    }
    State.SetBytesProcessed(State.iterations() * Size);
    State.counters["ratio"] = oursTotal / floorTotal;
    State.counters["size_ratio"] = double(QFile(ours).size()) / double(QFile(theirs).size());
}

void BM_UnzipFile100MB(benchmark::State& State)
{
    QTemporaryDir dir;
    const QString source = MakeSource(dir);
    const QString archive = dir.path() + QStringLiteral("/a.zip");
    TqzFiles::AddFileToZip(source, archive, QByteArray());
    const QString ours = dir.path() + QStringLiteral("/ours.dat");
    const QString theirs = dir.path() + QStringLiteral("/theirs");
    double oursTotal = 0, floorTotal = 0;
    for (auto _ : State) {
        floorTotal += Seconds([&] {
            Run(QStringLiteral("unzip"), { QStringLiteral("-qo"), archive, QStringLiteral("-d"), theirs });
        });
        const double t = Seconds([&] { TqzFiles::GetFileFromZip(ours, archive); });
        oursTotal += t;
        State.SetIterationTime(t);
    }
    State.SetBytesProcessed(State.iterations() * Size);
    State.counters["ratio"] = oursTotal / floorTotal;
}

// A tree of 1 000 small files in ten folders copied with the tree copy, beside "cp -r" of the same
// tree followed by "sync" (the tree copy has every file on the disk before it counts it).
void BM_TreeCopy1000SmallFiles(benchmark::State& State)
{
    QTemporaryDir dir;
    const QString source = dir.path() + QStringLiteral("/src");
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        const QString folder = source + QStringLiteral("/d%1").arg(i % 10);
        QDir().mkpath(folder);
        QFile f(folder + QStringLiteral("/file%1.txt").arg(i));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(int(512 + random() % 4096), char('a' + i % 26)));
    }
    const QString ours = dir.path() + QStringLiteral("/ours");
    const QString theirs = dir.path() + QStringLiteral("/theirs");
    double oursTotal = 0, floorTotal = 0;
    for (auto _ : State) {
        QDir(ours).removeRecursively();
        QDir(theirs).removeRecursively();
        Run(QStringLiteral("sync"), {});
        floorTotal += Seconds([&] {
            Run(QStringLiteral("cp"), { QStringLiteral("-r"), source, theirs });
            Run(QStringLiteral("sync"), {});
        });
        const double t = Seconds([&] {
            if (TqzFiles::CopyFile32(source + QStringLiteral("/*"), ours + u'/', true) != 1000)
                State.SkipWithError("copy failed");
        });
        oursTotal += t;
        State.SetIterationTime(t);
    }
    State.counters["ratio"] = oursTotal / floorTotal;
}

} // namespace

BENCHMARK(BM_TreeCopy1000SmallFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CopyFile100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ZipFile100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnzipFile100MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
