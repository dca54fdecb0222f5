// Benchmarks of the run record: what a row and a start entry add to a run (text, lock, write,
// sync), and the lookup of its device columns.
#include "platform/ComMap.h"
#include "record/RunRecord.h"
#include "tests/support/RunRecordExample.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kqplatform;

namespace
{
// A folder beside the working directory, on the disk the user's record would be on, not tmpfs.
class CBenchFolder
{
public:
    CBenchFolder()
    {
        char szTemplate[] = "chipwright-record-bench-XXXXXX";
        if (mkdtemp(szTemplate))
            m_strPath = std::filesystem::absolute(szTemplate).string();
    }
    ~CBenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_strPath, ec);
    }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};
} // namespace

// One row appended to the month's file as the dialog appends it, fsync included.
static void BM_RecordAppend(benchmark::State& state)
{
    CBenchFolder folder;
    CRunRecord record(folder.Path() + "/chipwright");
    const CRunRecordRow row = ExampleRunRow();
    std::string strError;
    if (!record.Append(row, strError)) // the file and its header
    {
        state.SkipWithError(strError.c_str());
        return;
    }
    for (auto _ : state)
    {
        if (!record.Append(row, strError))
        {
            state.SkipWithError(strError.c_str());
            break;
        }
    }
}
BENCHMARK(BM_RecordAppend)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What the start entry adds to a run: the row as the dialog starts it, its entry appended to
// started-YYYY-MM.csv and synced, before the first command; then the finished row as before.
static void BM_RecordStartEntry(benchmark::State& state)
{
    CBenchFolder folder;
    CRunRecord record(folder.Path() + "/chipwright");
    CRunRecordStart start = ExampleRunStart();
    start.pszTool = "dialog";
    std::string strError;
    CRunRecordRow first = CRunRecord::StartRow(start);
    if (!record.AppendStart(first, strError)) // the file and its header
    {
        state.SkipWithError(strError.c_str());
        return;
    }
    for (auto _ : state)
    {
        CRunRecordRow row = CRunRecord::StartRow(start);
        if (!record.AppendStart(row, strError))
        {
            state.SkipWithError(strError.c_str());
            break;
        }
    }
}
BENCHMARK(BM_RecordStartEntry)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The row's text alone, without the file.
static void BM_RecordFormatRow(benchmark::State& state)
{
    const CRunRecordRow row = ExampleRunRow();
    for (auto _ : state)
        benchmark::DoNotOptimize(CRunRecord::FormatRow(row, 1299333787412LL, "bench-host"));
}
BENCHMARK(BM_RecordFormatRow)->Unit(benchmark::kMicrosecond);

// The device columns of a run's row (the port's path and its adapter's serial), as a run looks
// them up for its port, with state.range(0) ptys mapped in a ports.conf of the benchmark's own.
static void BM_RecordDeviceColumns(benchmark::State& state)
{
    CBenchFolder folder;
    const std::string strConfig = folder.Path() + "/config";
    std::filesystem::create_directories(strConfig + "/chipwright");
    std::vector<int> masters;
    std::string strMap = "auto = off\n";
    for (int i = 0; i < state.range(0); ++i)
    {
        const int nMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (nMaster < 0 || grantpt(nMaster) != 0 || unlockpt(nMaster) != 0)
        {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        masters.push_back(nMaster);
        strMap += "COM" + std::to_string(3 + i) + " = " + ptsname(nMaster) + "\n";
    }
    std::ofstream(strConfig + "/chipwright/ports.conf") << strMap;
    setenv("XDG_CONFIG_HOME", strConfig.c_str(), 1);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ComMapPath(3));
        benchmark::DoNotOptimize(CRunRecord::AdapterSerial(3));
    }
    unsetenv("XDG_CONFIG_HOME");
    for (const int nMaster : masters)
        close(nMaster);
}
BENCHMARK(BM_RecordDeviceColumns)->Arg(1)->Arg(32)->ArgName("ports")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
