// Benchmarks of the run record: what one row adds to a run (text, lock, write, fsync).
#include "record/RunRecord.h"
#include "tests/support/RunRecordExample.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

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

// The row's text alone, without the file.
static void BM_RecordFormatRow(benchmark::State& state)
{
    const CRunRecordRow row = ExampleRunRow();
    for (auto _ : state)
        benchmark::DoNotOptimize(CRunRecord::FormatRow(row, 1299333787412LL, "bench-host"));
}
BENCHMARK(BM_RecordFormatRow)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
