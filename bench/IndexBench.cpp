// Benchmark of the record's index: a year of twenty stations (10,000,000 rows) built into it, a
// day appended, one serial looked up, a month's and the whole year's runs read and counted, and
// chipwright-cli's report over it as a process of its own.
#include "record/RecordIndex.h"
#include "record/RunRecord.h"
#include "tests/support/RunRecordExample.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unordered_map>

extern char** environ;

namespace
{
const long long g_nYear2026 = 1767225600000LL; // 2026-01-01T00:00:00Z
const long long g_nDayMs = 86400000LL;
const int g_nStations = 20;

long long Rows()
{
    const char* psz = std::getenv("CHIPWRIGHT_BENCH_ROWS");
    return psz ? std::atoll(psz) : 10000000LL;
}

// The data's folder: kept between runs (each benchmark runs in a process of its own, for its
// peak memory), made once; never in the source tree.
std::string DataFolder()
{
    const char* psz = std::getenv("CHIPWRIGHT_BENCH_DATA");
    return std::filesystem::absolute(psz ? psz : "index-bench-data").string() + "-" +
           std::to_string(Rows());
}

std::string Station(int n)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "station-%02d", n);
    return sz;
}

uint64_t Mix(uint64_t n)
{
    n ^= n >> 33;
    n *= 0xff51afd7ed558ccdULL;
    n ^= n >> 33;
    return n;
}

std::string RunId(long long i)
{
    const uint64_t a = Mix(static_cast<uint64_t>(i) * 2 + 1), b = Mix(a);
    char sz[40];
    std::snprintf(sz, sizeof sz, "%08llx-%04llx-4%03llx-8%03llx-%012llx",
                  static_cast<unsigned long long>(a >> 32),
                  static_cast<unsigned long long>((a >> 16) & 0xFFFF),
                  static_cast<unsigned long long>(a & 0xFFF),
                  static_cast<unsigned long long>(b >> 52),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return sz;
}

// Row i of the year: spread evenly over the days and the stations; one unit in ten run twice,
// one run in twenty failing (a third of those the equipment's), one in a thousand unfinished.
std::string YearRow(long long i, long long nRows, bool& bStarted, long long& nTime, int& nStation)
{
    static const char* const s_pszVersions[] = {"Example", "Line A", "Export"};
    static const char* const s_pszControllers[] = {"AT89S52", "AT89S8253"};
    static const char* const s_pszFailures[] = {"Error chip write!", "Error Timeout!",
                                                "Error power on!"};
    static const char* const s_pszOperators[] = {"Ann", "Bo", "Cy", "Di"};
    CRunRecordRow row = ExampleRunRow();
    nTime = g_nYear2026 + i * (365 * g_nDayMs / nRows);
    const unsigned long long n = static_cast<unsigned long long>(i) * 2654435761ULL;
    nStation = static_cast<int>(i % g_nStations);
    row.strStation = "Bench " + std::to_string(nStation + 1);
    row.strOperator = s_pszOperators[(n >> 13) % 4];
    row.strLot = "L-" + std::to_string(i / 20000);
    row.strVersion = s_pszVersions[(n >> 3) % 3];
    row.strController = s_pszControllers[(n >> 5) % 2];
    row.strAdapterSerial = "FT" + std::to_string(1000 + nStation);
    bStarted = (n >> 17) % 1000 == 0;
    const bool bFailed = (n >> 7) % 20 == 0;
    row.strResult = bStarted ? "started" : bFailed ? "fail" : "pass";
    row.strOutcome = bStarted ? "" : bFailed ? s_pszFailures[(n >> 9) % 3] : "***** OK! *****";
    row.nDurationMs = 380 + static_cast<long long>((n >> 11) % 400);
    // One unit in ten comes back for a second run right after its first.
    const long long nUnit = i - ((i % 10 == 1) ? 1 : 0);
    row.strSerial = "SN" + std::to_string(nUnit);
    row.strRunId = RunId(i);
    return CRunRecord::FormatRow(row, nTime, "host-" + std::to_string(nStation + 1));
}

class CYearOfStations
{
public:
    CYearOfStations() : m_strPath(DataFolder()), m_nRows(Rows())
    {
        const std::string strDone = m_strPath + "/.made";
        if (std::filesystem::exists(strDone))
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_strPath, ec);
        std::map<std::string, std::unique_ptr<FILE, int (*)(FILE*)>> files;
        for (long long i = 0; i < m_nRows; ++i)
        {
            bool bStarted = false;
            long long nTime = 0;
            int nStation = 0;
            const std::string strRow = YearRow(i, m_nRows, bStarted, nTime, nStation);
            const std::string strName =
                Station(nStation) + "/" +
                (bStarted ? CRunRecord::StartedFileName(nTime) : CRunRecord::FileName(nTime));
            auto it = files.find(strName);
            if (it == files.end())
            {
                std::filesystem::create_directories(m_strPath + "/" + Station(nStation));
                FILE* pFile = std::fopen((m_strPath + "/" + strName).c_str(), "wb");
                it =
                    files
                        .emplace(strName, std::unique_ptr<FILE, int (*)(FILE*)>(pFile, std::fclose))
                        .first;
                std::fputs(CRunRecord::Header().c_str(), pFile);
            }
            std::fwrite(strRow.data(), 1, strRow.size(), it->second.get());
        }
        files.clear();
        std::FILE* pDone = std::fopen(strDone.c_str(), "wb");
        if (pDone)
            std::fclose(pDone);
    }

    std::vector<std::string> Folders() const
    {
        std::vector<std::string> folders;
        for (int i = 0; i < g_nStations; ++i)
            folders.push_back(m_strPath + "/" + Station(i));
        return folders;
    }
    std::string Index() const { return m_strPath + "/index.sqlite"; }
    long long RowsMade() const { return m_nRows; }

    // Everything the folders hold, in bytes.
    long long Bytes() const
    {
        long long n = 0;
        for (const std::string& strFolder : Folders())
            for (const auto& entry : std::filesystem::directory_iterator(strFolder))
                n += static_cast<long long>(entry.file_size());
        return n;
    }

private:
    std::string m_strPath;
    long long m_nRows;
};

double MaxRssMiB()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

double IndexMiB(const std::string& strIndex)
{
    double d = 0;
    for (const char* pszPart : {"", "-wal"})
    {
        std::error_code ec;
        const auto n = std::filesystem::file_size(strIndex + pszPart, ec);
        if (!ec)
            d += static_cast<double>(n) / (1024.0 * 1024.0);
    }
    return d;
}

// A use that reads nothing but brings the index up to date.
bool Update(CIndexRecordStore& index, std::string& strError)
{
    CRecordFacts facts;
    return index.ReadCopies(
        {"no such unit"}, {}, [](const CRecordRow&, const std::string&) {}, facts, strError);
}

// What a caller does with the runs of a reading: counts into a small table by station and
// result.
struct SCounts
{
    std::map<std::pair<std::string, int>, long long> table;
    long long nRuns = 0;
    void Add(const CRecordRow& row, unsigned)
    {
        ++table[{row[COLUMN_STATION], static_cast<int>(RecordRunClass(row))}];
        ++nRuns;
    }
};
} // namespace

// The first build, from no index at all; its size beside the CSV's.
static void BM_IndexFirstBuild(benchmark::State& state)
{
    CYearOfStations year;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (const char* pszPart : {"", "-wal", "-shm"})
            std::filesystem::remove(year.Index() + pszPart);
        CIndexRecordStore index(year.Index(), year.Folders());
        state.ResumeTiming();
        std::string strError;
        if (!Update(index, strError))
        {
            state.SkipWithError(strError.c_str());
            return;
        }
    }
    state.counters["rows"] = static_cast<double>(year.RowsMade());
    state.counters["csv_MiB"] = static_cast<double>(year.Bytes()) / (1024.0 * 1024.0);
    state.counters["index_MiB"] = IndexMiB(year.Index());
    state.counters["max_rss_MiB"] = MaxRssMiB();
}
BENCHMARK(BM_IndexFirstBuild)->Unit(benchmark::kSecond)->Iterations(1);

// A day's rows appended to the stations' December files (1/365 of the year), then the update;
// the files are cut back afterwards and the index brought back, outside the time.
static void BM_IndexDayAppended(benchmark::State& state)
{
    CYearOfStations year;
    CIndexRecordStore index(year.Index(), year.Folders());
    std::string strError;
    if (!Update(index, strError))
    {
        state.SkipWithError(strError.c_str());
        return;
    }
    const long long nDay = year.RowsMade() / 365;
    std::map<std::string, uintmax_t> sizes;
    for (const std::string& strFolder : year.Folders())
        sizes[strFolder + "/runs-2026-12.csv"] =
            std::filesystem::file_size(strFolder + "/runs-2026-12.csv");
    for (auto _ : state)
    {
        state.PauseTiming();
        {
            std::map<std::string, std::unique_ptr<FILE, int (*)(FILE*)>> files;
            for (const auto& item : sizes)
                files.emplace(item.first, std::unique_ptr<FILE, int (*)(FILE*)>(
                                              std::fopen(item.first.c_str(), "ab"), std::fclose));
            for (long long i = 0; i < nDay; ++i)
            {
                bool bStarted = false;
                long long nTime = 0;
                int nStation = 0;
                std::string strRow =
                    YearRow(year.RowsMade() + i, year.RowsMade(), bStarted, nTime, nStation);
                // Stamped on the year's last day.
                strRow.replace(0, 10, "2026-12-31");
                FILE* pFile =
                    files.at(year.Folders()[static_cast<size_t>(nStation)] + "/runs-2026-12.csv")
                        .get();
                std::fwrite(strRow.data(), 1, strRow.size(), pFile);
            }
        }
        state.ResumeTiming();
        if (!Update(index, strError))
        {
            state.SkipWithError(strError.c_str());
            return;
        }
        state.PauseTiming();
        for (const auto& item : sizes)
            std::filesystem::resize_file(item.first, item.second);
        Update(index, strError);
        state.ResumeTiming();
    }
    state.counters["rows_appended"] = static_cast<double>(nDay);
    state.counters["max_rss_MiB"] = MaxRssMiB();
}
BENCHMARK(BM_IndexDayAppended)->Unit(benchmark::kMillisecond)->Iterations(3);

// One serial's copies (a unit with two runs) from a store made anew each time by fnStore.
template <typename TFn>
static void LookupBench(benchmark::State& state, const CYearOfStations& year, TFn fnStore)
{
    size_t nCopies = 0;
    for (auto _ : state)
    {
        auto pStore = fnStore();
        CRecordFacts facts;
        std::string strError;
        nCopies = 0;
        if (!pStore->ReadCopies(
                {"SN" + std::to_string(year.RowsMade() / 2 + 10)}, {},
                [&](const CRecordRow&, const std::string&) { ++nCopies; }, facts, strError))
        {
            state.SkipWithError(strError.c_str());
            return;
        }
    }
    state.counters["copies"] = static_cast<double>(nCopies);
    state.counters["max_rss_MiB"] = MaxRssMiB();
}

// trace's question of one serial (a unit with two runs), in a new process each time: the index
// opened, found up to date, the unit's copies read.
static void BM_IndexLookupSerial(benchmark::State& state)
{
    CYearOfStations year;
    LookupBench(state, year,
                [&]()
                { return std::make_unique<CIndexRecordStore>(year.Index(), year.Folders()); });
}
BENCHMARK(BM_IndexLookupSerial)->Unit(benchmark::kMillisecond)->Iterations(20);

// The runs of June (or of the whole year) as the report reads them, counted by station and how
// they ended.
static void ReadRunsBench(benchmark::State& state, const CRecordQuery& query)
{
    CYearOfStations year;
    long long nRuns = 0;
    for (auto _ : state)
    {
        CIndexRecordStore index(year.Index(), year.Folders());
        CRecordFacts facts;
        std::string strError;
        SCounts counts;
        if (!index.ReadRuns(
                query, [&](const CRecordRow& row, unsigned nFlags) { counts.Add(row, nFlags); },
                [&]() { counts = SCounts(); }, facts, strError))
        {
            state.SkipWithError(strError.c_str());
            return;
        }
        nRuns = counts.nRuns;
    }
    state.counters["runs"] = static_cast<double>(nRuns);
    state.counters["max_rss_MiB"] = MaxRssMiB();
}

// Argument 0: whole rows; 1: the columns a yield report reads.
CRecordQuery Query(long long nFrom, long long nTo, int64_t nMask)
{
    CRecordQuery query;
    query.nFrom = nFrom;
    query.nTo = nTo;
    if (nMask)
        for (ERecordColumn eColumn :
             {COLUMN_TIME_UTC, COLUMN_HOST, COLUMN_STATION, COLUMN_VERSION, COLUMN_CONTROLLER,
              COLUMN_CODE, COLUMN_OUTCOME, COLUMN_DURATION_MS, COLUMN_SERIAL, COLUMN_RUN_ID})
            query.nColumns =
                (query.nColumns == ~0ULL ? 0 : query.nColumns) | RecordColumnBit(eColumn);
    return query;
}

static void BM_IndexReadRunsMonth(benchmark::State& state)
{
    ReadRunsBench(state, Query(20260601000000000LL, 20260701000000000LL, state.range(0)));
}
BENCHMARK(BM_IndexReadRunsMonth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_IndexReadRunsYear(benchmark::State& state)
{
    ReadRunsBench(state, Query(0, 0, state.range(0)));
}
BENCHMARK(BM_IndexReadRunsYear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same question of the folders themselves (--no-index): every file read, twice.
static void BM_FoldersLookupSerial(benchmark::State& state)
{
    CYearOfStations year;
    LookupBench(state, year, [&]() { return std::make_unique<CCsvRecordStore>(year.Folders()); });
}
BENCHMARK(BM_FoldersLookupSerial)->Unit(benchmark::kMillisecond)->Iterations(1);

// chipwright-cli report over the index (up to date), start to end, its output thrown away: the
// whole year by the default grouping, by month, station and lot, and June alone. The process's
// peak memory is the children's, as the kernel kept it.
static void BM_CliReport(benchmark::State& state)
{
    CYearOfStations year;
    std::vector<std::string> args = {CHIPWRIGHT_CLI, "report"};
    for (const std::string& strFolder : year.Folders())
        args.push_back(strFolder);
    args.insert(args.end(), {"--index", year.Index()});
    if (state.range(0) == 1)
        args.insert(args.end(), {"--by", "month,station,lot"});
    if (state.range(0) == 2)
        args.insert(args.end(), {"--from", "2026-06-01", "--to", "2026-06-30"});
    std::vector<char*> argv;
    for (std::string& str : args)
        argv.push_back(&str[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    {
        // Brought up to date outside the time.
        CIndexRecordStore index(year.Index(), year.Folders());
        std::string strError;
        if (!Update(index, strError))
        {
            state.SkipWithError(strError.c_str());
            return;
        }
    }
    for (auto _ : state)
    {
        pid_t nPid = 0;
        int nStatus = 0;
        if (posix_spawn(&nPid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
            waitpid(nPid, &nStatus, 0) != nPid || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        {
            state.SkipWithError("chipwright-cli report failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    state.counters["max_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CliReport)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

BENCHMARK_MAIN();
