// Benchmark of chipwright-cli report: a year of a busy line's run record, read, merged, grouped.
#include "cli/Report.h"
#include "record/RunRecord.h"
#include "tests/support/RunRecordExample.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

namespace
{
// A plant's year as a store that makes its runs as they are asked for, the way an index hands
// them over: nRuns over the 365 days of 2026, 20 stations, 3 versions, 2 controllers, a lot a
// station and week, one unit in ten run twice right after its first, one run in twenty failing
// with one of three lines (a timeout among them: the equipment's). A range is pushed down, and a
// unit tried before it is flagged, so the figures see only the range.
class CSyntheticStore : public CRecordStore
{
public:
    CSyntheticStore(long long nRuns, bool bBySerial) : m_nRuns(nRuns), m_bBySerial(bBySerial) {}
    // A unit's two runs come one after the other: the store may say so.
    bool RunsBySerial() const override { return m_bBySerial; }

    bool ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                  const std::function<void()>& /*fnRestart*/, CRecordFacts& facts,
                  std::string& strError) override
    {
        facts = CRecordFacts();
        facts.sources = {"synthetic"};
        std::vector<std::string> fields(RUN_RECORD_COLUMNS);
        const char* const pszVersions[] = {"Example", "Line A", "Export"};
        const char* const pszControllers[] = {"AT89S52", "AT89S8253"};
        const char* const pszFailures[] = {"Error chip write!", "Error Timeout!",
                                           "Error power on!"};
        fields[COLUMN_HOST] = "host-1";
        fields[COLUMN_TOOL] = "cli";
        fields[COLUMN_TOOL_VERSION] = "1.0.0.1";
        fields[COLUMN_PORT] = "COM3";
        fields[COLUMN_PROGRAMMER_ID] = "0100 0001";
        fields[COLUMN_CODE] = "1234";
        fields[COLUMN_RELEASE] = "4";
        fields[COLUMN_SCREENS] = "2";
        fields[COLUMN_DATE] = "2011-03-05";
        fields[COLUMN_WORDS] = "C4D2 0503 07DB";
        fields[COLUMN_POLLS] = "4";
        fields[COLUMN_REPEATS] = "0";
        fields[COLUMN_OPERATOR] = "Ann";
        fields[COLUMN_SCHEMA] = "2";
        CRecordRow row;
        ERecordUnreadable eReason;
        for (long long i = 0; i < m_nRuns; ++i)
        {
            const long long nTime = TimeOf(i);
            const long long nSortable = Sortable(nTime);
            if ((query.nFrom && nSortable < query.nFrom) || (query.nTo && nSortable >= query.nTo))
                continue;
            const unsigned long long n = static_cast<unsigned long long>(i) * 2654435761ULL;
            const bool bFailed = (n >> 7) % 20 == 0;
            const long long nUnit = i - ((i % 10 == 1) ? 1 : 0);
            char szTime[64], szId[64], szStation[32], szLot[48];
            std::snprintf(szTime, sizeof szTime,
                          "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                          nSortable / 10000000000000LL, nSortable / 100000000000LL % 100,
                          nSortable / 1000000000LL % 100, nSortable / 10000000LL % 100,
                          nSortable / 100000LL % 100, nSortable / 1000LL % 100, nSortable % 1000);
            std::snprintf(szId, sizeof szId, "%08llx-0000-4000-8000-%012llx",
                          static_cast<unsigned long long>(i >> 32) & 0xffffffffULL,
                          static_cast<unsigned long long>(i));
            std::snprintf(szStation, sizeof szStation, "Bench %llu", n % 20);
            std::snprintf(szLot, sizeof szLot, "L-%llu-%lld", n % 20, nTime / (7 * 86400000LL));
            fields[COLUMN_TIME_UTC] = szTime;
            fields[COLUMN_RUN_ID] = szId;
            fields[COLUMN_STATION] = szStation;
            fields[COLUMN_LOT] = szLot;
            fields[COLUMN_VERSION] = pszVersions[(n >> 3) % 3];
            fields[COLUMN_CONTROLLER] = pszControllers[(n >> 5) % 2];
            fields[COLUMN_RESULT] = bFailed ? "fail" : "pass";
            fields[COLUMN_OUTCOME] = bFailed ? pszFailures[(n >> 9) % 3] : "***** OK! *****";
            fields[COLUMN_STATUS] = bFailed ? "225" : "0";
            fields[COLUMN_DURATION_MS] = std::to_string(380 + (n >> 11) % 400);
            fields[COLUMN_SERIAL] = "SN" + std::to_string(nUnit);
            if (!row.Assign(fields, eReason))
            {
                strError = "a synthetic row is unreadable";
                return false;
            }
            // The unit's first run, before the range.
            const bool bBefore = query.nFrom && nUnit != i && Sortable(TimeOf(nUnit)) < query.nFrom;
            fnRun(row, bBefore ? RECORD_RUN_UNIT_BEFORE : 0);
        }
        return true;
    }
    bool ReadCopies(const std::set<std::string>&, const std::set<std::pair<uint64_t, uint64_t>>&,
                    const FNRECORDCOPY&, CRecordFacts&, std::string& strError) override
    {
        strError = "no copies here";
        return false;
    }

    long long TimeOf(long long i) const { return g_nYear2026 + i * (365 * g_nDayMs / m_nRuns); }
    static long long Sortable(long long nTimeMs)
    {
        const long long nDays = nTimeMs / g_nDayMs, nMsOfDay = nTimeMs % g_nDayMs;
        // 2026 from its first day: month lengths of a common year.
        static const int s_nMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        long long nDay = nDays - (g_nYear2026 / g_nDayMs), nMonth = 0;
        while (nMonth < 11 && nDay >= s_nMonthDays[nMonth])
            nDay -= s_nMonthDays[nMonth++];
        const long long nSeconds = nMsOfDay / 1000;
        return ((((2026 * 100 + nMonth + 1) * 100 + nDay + 1) * 100 + nSeconds / 3600) * 100 +
                nSeconds / 60 % 60) *
                   100000 +
               nSeconds % 60 * 1000 + nMsOfDay % 1000;
    }

private:
    long long m_nRuns;
    bool m_bBySerial;
};

// A store around another that times the report's handling of each run, so that the figures'
// own cost is told from the making of the rows.
class CTimedStore : public CRecordStore
{
public:
    explicit CTimedStore(CRecordStore& store) : m_store(store) {}
    bool RunsBySerial() const override { return m_store.RunsBySerial(); }
    bool ReadRuns(const CRecordQuery& query, const FNRECORDRUN& fnRun,
                  const std::function<void()>& fnRestart, CRecordFacts& facts,
                  std::string& strError) override
    {
        const auto start = std::chrono::steady_clock::now();
        const bool bRead = m_store.ReadRuns(
            query,
            [&](const CRecordRow& row, unsigned nFlags)
            {
                const auto call = std::chrono::steady_clock::now();
                fnRun(row, nFlags);
                m_dNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() -
                                                                  call)
                             .count();
                ++m_nCalls;
            },
            fnRestart, facts, strError);
        m_dReadMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        return bRead;
    }
    double ReadMs() const { return m_dReadMs; }
    bool ReadCopies(const std::set<std::string>& serials,
                    const std::set<std::pair<uint64_t, uint64_t>>& runIds,
                    const FNRECORDCOPY& fnCopy, CRecordFacts& facts, std::string& strError) override
    {
        return m_store.ReadCopies(serials, runIds, fnCopy, facts, strError);
    }
    // The time in the report's hands, less what the clock itself takes.
    double FiguresMs() const
    {
        double dClock = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100000; ++i)
            benchmark::DoNotOptimize(std::chrono::steady_clock::now());
        dClock = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                     .count() /
                 100000;
        return (m_dNs - dClock * static_cast<double>(m_nCalls)) / 1e6;
    }

private:
    CRecordStore& m_store;
    double m_dNs = 0, m_dReadMs = 0;
    long long m_nCalls = 0;
};

// The figures over the store: the whole year, or March alone (state.range(1) 1); with a table of
// the units, or one unit at a time from a store that hands over each unit's runs together
// (state.range(2) 1). The time in the report's hands is measured apart from the store's making
// of the rows (figures_ms; and the summing up after the last run, finish_ms); the peak memory
// above what the process held before is the figures' (the store holds one row at a time).
void ReportFigures(benchmark::State& state)
{
    const double dRssBefore = MaxRssMiB();
    CSyntheticStore synthetic(state.range(0), state.range(2) != 0);
    CReportOptions options;
    options.fields = DefaultReportFields();
    if (state.range(1))
    {
        options.nFrom = CSyntheticStore::Sortable(1772323200000LL); // 2026-03-01
        options.nTo = CSyntheticStore::Sortable(1775001600000LL);   // 2026-04-01
    }
    double dFiguresMs = 0, dFinishMs = 0;
    size_t nGroups = 0;
    long long nRuns = 0;
    for (auto _ : state)
    {
        std::string strError;
        CTimedStore store(synthetic);
        CReport report;
        const auto start = std::chrono::steady_clock::now();
        if (!BuildReport(store, options, report, strError))
        {
            state.SkipWithError(strError.c_str());
            return;
        }
        dFinishMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count() -
            store.ReadMs();
        dFiguresMs += store.FiguresMs();
        nGroups = report.groups.size();
        nRuns = report.nRows;
        benchmark::DoNotOptimize(report.total.nUnits);
    }
    const double dIterations = static_cast<double>(state.iterations());
    state.counters["runs"] = static_cast<double>(nRuns);
    state.counters["groups"] = static_cast<double>(nGroups);
    state.counters["figures_ms"] = dFiguresMs / dIterations;
    state.counters["finish_ms"] = dFinishMs / dIterations;
    state.counters["figures_ns_per_run"] =
        nRuns ? dFiguresMs / dIterations * 1e6 / static_cast<double>(nRuns) : 0;
    state.counters["max_rss_MiB"] = MaxRssMiB();
    state.counters["figures_peak_MiB"] = MaxRssMiB() - dRssBefore;
}
} // namespace

static void BM_ReportFigures(benchmark::State& state)
{
    ReportFigures(state);
}
BENCHMARK(BM_ReportFigures)
    ->Args({1000000, 0, 0})
    ->Args({10000000, 0, 0})
    ->Args({10000000, 1, 0})
    ->Args({1000000, 0, 1})
    ->Args({10000000, 0, 1})
    ->Args({10000000, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();
