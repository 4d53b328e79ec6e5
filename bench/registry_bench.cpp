/*
 * Times reading and rewriting one value of a registry key as the key grows from 10 to 10000
 * values. Each benchmark first builds a Fixture, which points TEVRA_REGISTRY_ROOT at a temporary
 * folder and writes a user registry file holding the key in registry-editor text form. A TRegistry
 * then opens that key and reads or writes Value0 in the timed loop, and the sizes are passed on
 * for a complexity fit.
 */
#include "platform/registry/Registry.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A user registry file whose one key holds Count values, in a folder of its own.
struct Fixture {
    explicit Fixture(int Count)
    {
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(Dir.path()));
        QByteArray text
            = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\tevra\\Bench]\n";
        for (int i = 0; i < Count; ++i)
            text += "\"Value" + QByteArray::number(i) + "\"=\"some text of a usual length "
                + QByteArray::number(i) + "\"\n";
        QFile file(TRegistry::RootFileName(HKEY_CURRENT_USER));
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    // Constructed before the constructor body runs, so its path is already valid there; the folder
    // and its file go away with the fixture.
    QTemporaryDir Dir;
};

void BM_RegistryReadString(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    TRegistry reg;
    reg.OpenKeyReadOnly("Software\\tevra\\Bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(reg.ReadString("Value0"));
    state.SetComplexityN(state.range(0));
}

void BM_RegistryWriteString(benchmark::State& state)
{
    Fixture fixture(int(state.range(0)));
    TRegistry reg;
    reg.OpenKey("Software\\tevra\\Bench", false);
    int i = 0;
    for (auto _ : state)
        reg.WriteString("Value0", QString::number(++i));
    state.SetComplexityN(state.range(0));
}

} // namespace

// Key sizes are 10, 100, 1000 and 10000 values.
BENCHMARK(BM_RegistryReadString)->RangeMultiplier(10)->Range(10, 10000)->Complexity();
BENCHMARK(BM_RegistryWriteString)->RangeMultiplier(10)->Range(10, 10000)->Complexity();
