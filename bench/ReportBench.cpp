// Benchmark of chipwright-cli report: a year of a busy line's run record, read, merged, grouped.
#include "cli/Report.h"
#include "record/RunRecord.h"
#include "tests/support/RunRecordExample.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
const long long g_nYear2026 = 1767225600000LL; // 2026-01-01T00:00:00Z
const long long g_nDayMs = 86400000LL;

// nRows runs over the 365 days of 2026 in its 12 month files: 4 stations, 3 versions, 2
// controllers (8,760 groups whatever the number of rows), one unit in ten run twice, one run in
// twenty failing with one of three lines.
class CYearOfRecords
{
public:
    explicit CYearOfRecords(long long nRows)
    {
        char szTemplate[] = "chipwright-report-bench-XXXXXX";
        if (!mkdtemp(szTemplate))
            return;
        m_strPath = std::filesystem::absolute(szTemplate).string();
        const char* const pszStations[] = {"Bench 1", "Bench 2", "Bench 3", "Bench 4"};
        const char* const pszVersions[] = {"Example", "Line A", "Export"};
        const char* const pszControllers[] = {"AT89S52", "AT89S8253"};
        const char* const pszFailures[] = {"Error chip write!", "Error Timeout!",
                                           "Error power on!"};
        std::map<std::string, std::unique_ptr<FILE, int (*)(FILE*)>> files;
        CRunRecordRow row = ExampleRunRow();
        for (long long i = 0; i < nRows; ++i)
        {
            const long long nTime = g_nYear2026 + i * (365 * g_nDayMs / nRows);
            const std::string strName = CRunRecord::FileName(nTime);
            auto it = files.find(strName);
            if (it == files.end())
            {
                FILE* pFile = std::fopen((m_strPath + "/" + strName).c_str(), "wb");
                it =
                    files
                        .emplace(strName, std::unique_ptr<FILE, int (*)(FILE*)>(pFile, std::fclose))
                        .first;
                std::fputs(CRunRecord::Header().c_str(), pFile);
            }
            const unsigned long long n = static_cast<unsigned long long>(i) * 2654435761ULL;
            row.strStation = pszStations[n % 4];
            row.strVersion = pszVersions[(n >> 3) % 3];
            row.strController = pszControllers[(n >> 5) % 2];
            const bool bFailed = (n >> 7) % 20 == 0;
            row.strResult = bFailed ? "fail" : "pass";
            row.strOutcome = bFailed ? pszFailures[(n >> 9) % 3] : "***** OK! *****";
            row.nDurationMs = 380 + static_cast<long long>((n >> 11) % 400);
            // One unit in ten comes back for a second run right after its first.
            const long long nUnit = i - ((i % 10 == 1) ? 1 : 0);
            row.strSerial = "SN" + std::to_string(nUnit);
            row.strRunId = CRunRecord::NewRunId();
            const std::string strRow = CRunRecord::FormatRow(row, nTime, "host-1");
            std::fwrite(strRow.data(), 1, strRow.size(), it->second.get());
            m_nBytes += static_cast<long long>(strRow.size());
        }
        m_nFiles = static_cast<long long>(files.size());
    }
    ~CYearOfRecords()
    {
        std::error_code ec;
        if (!m_strPath.empty())
            std::filesystem::remove_all(m_strPath, ec);
    }
    const std::string& Path() const { return m_strPath; }
    long long Bytes() const { return m_nBytes; }
    long long Files() const { return m_nFiles; }

private:
    std::string m_strPath;
    long long m_nBytes = 0;
    long long m_nFiles = 0;
};

double MaxRssMiB()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}
} // namespace

// The whole report over the year's files, as `chipwright-cli report FOLDER` reads them; the
// files are in the page cache after the first iteration.
static void BM_ReportYear(benchmark::State& state)
{
    const double dRssBefore = MaxRssMiB();
    CYearOfRecords records(state.range(0));
    if (records.Path().empty())
    {
        state.SkipWithError("no folder");
        return;
    }
    size_t nGroups = 0;
    for (auto _ : state)
    {
        CReport report;
        std::string strError;
        if (!ReadRunRecords({records.Path()}, report, strError))
        {
            state.SkipWithError(strError.c_str());
            return;
        }
        nGroups = report.groups.size();
        benchmark::DoNotOptimize(report.nRows);
    }
    state.SetBytesProcessed(state.iterations() * records.Bytes());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["files"] = static_cast<double>(records.Files());
    state.counters["groups"] = static_cast<double>(nGroups);
    // Of the whole process, the generation's strings included: run each size alone to read it.
    state.counters["max_rss_MiB"] = MaxRssMiB();
    state.counters["rss_before_MiB"] = dRssBefore;
}
BENCHMARK(BM_ReportYear)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A hostile file: 32 MiB of commas and no line end, one row the reader must not hold; its peak
// memory is the block and the row's bound, not the file.
static void BM_ReportCommas(benchmark::State& state)
{
    char szTemplate[] = "chipwright-report-bench-XXXXXX";
    if (!mkdtemp(szTemplate))
    {
        state.SkipWithError("no folder");
        return;
    }
    const std::string strFolder = std::filesystem::absolute(szTemplate).string();
    {
        std::unique_ptr<FILE, int (*)(FILE*)> file(
            std::fopen((strFolder + "/runs-2026-01.csv").c_str(), "wb"), std::fclose);
        const std::string strCommas(1 << 20, ',');
        for (int i = 0; i < 32 && file; ++i)
            std::fwrite(strCommas.data(), 1, strCommas.size(), file.get());
    }
    const double dRssBefore = MaxRssMiB();
    long long nUnreadable = 0;
    for (auto _ : state)
    {
        CReport report;
        std::string strError;
        if (!ReadRunRecords({strFolder}, report, strError))
        {
            state.SkipWithError(strError.c_str());
            break;
        }
        nUnreadable = report.nUnreadable;
    }
    state.SetBytesProcessed(state.iterations() * (32LL << 20));
    state.counters["unreadable"] = static_cast<double>(nUnreadable);
    state.counters["max_rss_MiB"] = MaxRssMiB();
    state.counters["rss_before_MiB"] = dRssBefore;
    std::error_code ec;
    std::filesystem::remove_all(strFolder, ec);
}
BENCHMARK(BM_ReportCommas)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
