// Memory of the settings reader on a settings file of 1,000,000 sections of
// one key each (about 17 MB): what loading it adds to the process's peak
// resident memory, and that over the file's size.
//
// Target: a few times the file: peak_over_file at most 4, reported as an
// error above that.

#include "common/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace tw;

namespace {

// Resident memory now and at its peak since the last reset, in bytes, as
// the kernel counts it for this process.
long long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string name = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0)
            return std::stoll(line.substr(name.size()));
    return -1;
}

// Sets the peak back to the present, so that the next reading is this
// load's alone. False where the kernel does not offer it.
bool resetPeak()
{
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f)
        return false;
    const bool ok = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && ok;
}

void BM_IniLoadMillionSections(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.ini"));
    {
        QByteArray bytes;
        for (int i = 0; i < 1000000; ++i)
            bytes += "[S" + QByteArray::number(i) + "]\r\nKey=1\r\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            state.SkipWithError("cannot write the file");
            return;
        }
    }
    const double fileMb = double(QFile(path).size()) / (1024 * 1024);
    double addedMb = 0;
    for (auto _ : state) {
        if (!resetPeak()) {
            state.SkipWithError("the peak cannot be reset here");
            return;
        }
        const long long before = statusKb("VmRSS");
        {
            const IniFile ini(path);
            benchmark::DoNotOptimize(ini.readInteger("S999999", "Key", 0));
            addedMb = double(statusKb("VmHWM") - before) / 1024;
        }
    }
    state.counters["file_MB"] = fileMb;
    state.counters["peak_MB"] = addedMb;
    state.counters["peak_over_file"] = addedMb / fileMb;
    if (addedMb > 4 * fileMb)
        state.SkipWithError("loading takes more than four times the file");
}
BENCHMARK(BM_IniLoadMillionSections)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
