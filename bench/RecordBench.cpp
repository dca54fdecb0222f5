// Benchmarks of the run record: what one row adds to a run (text, lock, write, fsync).
#include "record/RunRecord.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
CRunRecordRow ExampleRow()
{
    CRunRecordRow row;
    row.strTool = "dialog";
    row.strPort = "COM33";
    row.strDevice = "/dev/ttyUSB0";
    row.strProgrammerId = "0100 0001";
    row.strController = "AT89S52";
    row.strVersion = "Example";
    row.nCode = 1234;
    row.nRelease = 4;
    row.nScreens = 2;
    row.nYear = 2011;
    row.nMonth = 3;
    row.nDay = 5;
    row.wWords[0] = 0xC4D2;
    row.wWords[1] = 0x0503;
    row.wWords[2] = 0x07DB;
    row.strOutcome = "***** OK! *****";
    row.nStatus = 0;
    row.nPolls = 38;
    row.nDurationMs = 3912;
    return row;
}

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
    const CRunRecordRow row = ExampleRow();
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

// The row's text alone, without the file.
static void BM_RecordFormatRow(benchmark::State& state)
{
    const CRunRecordRow row = ExampleRow();
    for (auto _ : state)
        benchmark::DoNotOptimize(CRunRecord::FormatRow(row, 1299333787412LL, "bench-host"));
}
BENCHMARK(BM_RecordFormatRow)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
