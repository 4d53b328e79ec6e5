// Finding a process by name and running a short program, each iteration timed beside the bare floor
// in the same run: a readdir of /proc with one readlink per process, and posix_spawn with waitpid.
// The counter "ratio" is our time over the floor's.
#include "foundation/qzToolsEvo2.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The floor: every process's program file compared with the name, in plain C.
bool BareProcessExists(const char* name)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        char link[300];
        char target[4096];
        std::snprintf(link, sizeof link, "/proc/%s/exe", entry->d_name);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        const char* slash = std::strrchr(target, '/');
        if (strcasecmp(slash ? slash + 1 : target, name) == 0)
            found = true;
    }
    closedir(proc);
    return found;
}

void BM_ProcessExistsByName(benchmark::State& State)
{
    double ours = 0, floor = 0;
    for (auto _ : State) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BareProcessExists("qz-no-such-process"));
        const double f = Seconds(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(TqzTools::ProcessExists(QStringLiteral("qz-no-such-process")));
        const double t = Seconds(start);
        State.SetIterationTime(t);
        ours += t;
        floor += f;
    }
    State.counters["ratio"] = ours / floor;
}

void BM_ExecAndWaitTrue(benchmark::State& State)
{
    double ours = 0, floor = 0;
    char program[] = "/bin/true";
    char* argv[] = { program, nullptr };
    for (auto _ : State) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        const double f = Seconds(start);
        start = std::chrono::steady_clock::now();
        Cardinal code = 0;
        benchmark::DoNotOptimize(
            TqzTools::ExecAndWait(QStringLiteral("/bin/true"), QString(), 0, code, QString()));
        const double t = Seconds(start);
        State.SetIterationTime(t);
        ours += t;
        floor += f;
    }
    State.counters["ratio"] = ours / floor;
}

} // namespace

BENCHMARK(BM_ProcessExistsByName)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_ExecAndWaitTrue)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
