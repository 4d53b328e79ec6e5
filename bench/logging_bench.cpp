// Logging 10^6 lines to a daily log file with the console off, against the floor measured in the same
// run: a loop that opens the file for appending, writes one ready-made line and closes it again, as
// the logging service does per entry. The ratio counter is the service's wall time divided by the
// floor's.

#include "infrastructure/logging/qzConsoleTools.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kLines = 1000000;

QTemporaryDir& Dir()
{
    static QTemporaryDir dir;
    return dir;
}

void RemoveLogs(const QString& Folder)
{
    QDir(Folder).removeRecursively();
    QDir().mkpath(Folder);
}

double gFloorSeconds = 0;

void BM_OpenAppendClosePerLine(benchmark::State& State)
{
    const QString folder = Dir().filePath("floor");
    const QByteArray name = QFile::encodeName(folder + "/floor-20170910.txt");
    const QByteArray line
        = "10.09.17 12:00:00-000 10.0.0.1        info......: document 123456 imported into the archive\r\n";
    double total = 0;
    for (auto _ : State) {
        RemoveLogs(folder);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kLines; ++i) {
            const int handle = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
            if (handle < 0 || ::write(handle, line.constData(), size_t(line.size())) != line.size()) {
                State.SkipWithError("cannot write the floor's file");
                return;
            }
            ::close(handle);
        }
        total += double(timer.nsecsElapsed()) / 1e9;
    }
    gFloorSeconds = total / double(State.iterations());
    State.SetItemsProcessed(State.iterations() * kLines);
}

void BM_LogToDailyFile(benchmark::State& State)
{
    const QString folder = Dir().filePath("log");
    double total = 0;
    for (auto _ : State) {
        RemoveLogs(folder);
        TqzConsoleTools tools;
        tools.AsService = true; // the console is off
        tools.LogFile = folder + "/bench";
        const QString message = "document 123456 imported into the archive";
        const QString address = "10.0.0.1";
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kLines; ++i)
            tools.Log(qzLog_Info, message, address);
        total += double(timer.nsecsElapsed()) / 1e9;
        if (tools.isysErrors != 0) {
            State.SkipWithError(("logging failed: " + tools.Message).toUtf8().constData());
            return;
        }
    }
    State.SetItemsProcessed(State.iterations() * kLines);
    if (gFloorSeconds > 0)
        State.counters["ratio_to_open_append_close"] = total / double(State.iterations()) / gFloorSeconds;
}

} // namespace

BENCHMARK(BM_OpenAppendClosePerLine)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogToDailyFile)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
