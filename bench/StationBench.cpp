// Benchmarks of the station: the poll period of each of eight sites programming at once against
// one site alone, the window's CPU per poll while eight sites program, and a station process's
// start-up to its window and its peak memory.
#include "bench/ProbeRun.h"
#include "station/StationDlg.h"

#include "framework/WinApp.h"
#include "sim/SimPty.h"
#include "tests/support/FrameworkTestHooks.h"
#include "tests/support/SimLogLine.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
const int FIRST_COM = 3;
const int SITES = 8;
const int POLLS = 20;

struct SLine
{
    CSimLog log;
    std::unique_ptr<CSimPty> pSim;
    std::future<CSimPty::ERunEnd> end;
    std::string strLog;
};

// Eight simulated programmers on COM3 to COM10, a COM map, chipwright.conf and a record folder of
// our own.
class CBench
{
public:
    CBench()
    {
        char szDir[] = "/tmp/chipwright-station-bench-XXXXXX";
        m_strDir = mkdtemp(szDir) ? szDir : "";
        std::filesystem::create_directories(m_strDir + "/config/chipwright");
        setenv("XDG_CONFIG_HOME", (m_strDir + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (m_strDir + "/state").c_str(), 1);
        std::string strMap = "auto = off\n";
        std::string strSites;
        for (int i = 0; i < SITES; ++i)
        {
            std::unique_ptr<SLine> pLine(new SLine);
            pLine->strLog = m_strDir + "/sim" + std::to_string(i) + ".log";
            pLine->log.Open(pLine->strLog);
            CSimConfig config;
            config.m_nBusyPolls = POLLS - 1;
            pLine->pSim.reset(new CSimPty(config, pLine->log));
            std::string strError;
            if (!pLine->pSim->Open(strError))
            {
                std::fprintf(stderr, "simulator: %s\n", strError.c_str());
                std::exit(1);
            }
            const std::string strCom = "COM" + std::to_string(FIRST_COM + i);
            strMap += strCom + " = " + pLine->pSim->SlavePath() + "\n";
            strSites += (i ? ", " : "") + strCom;
            CSimPty* pSim = pLine->pSim.get();
            pLine->end = std::async(std::launch::async, [pSim] { return pSim->Run(); });
            m_lines.push_back(std::move(pLine));
        }
        std::ofstream(m_strDir + "/config/chipwright/ports.conf") << strMap;
        std::ofstream(m_strDir + "/config/chipwright/chipwright.conf")
            << "sites = " << strSites << "\n";
        std::ofstream(m_strDir + "/data.txt") << "Example 1234 4 2 5 3 2011\n";
    }
    ~CBench()
    {
        for (auto& pLine : m_lines)
        {
            pLine->pSim->Stop();
            pLine->end.wait();
        }
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
    }
    const std::string& Dir() const { return m_strDir; }
    const std::string& LogOf(int i) const { return m_lines[static_cast<size_t>(i)]->strLog; }
    std::vector<int> Ports(int nCount) const
    {
        std::vector<int> ports;
        for (int i = 0; i < nCount; ++i)
            ports.push_back(FIRST_COM + i);
        return ports;
    }
    CStationOptions Options() const
    {
        CStationOptions options;
        options.strRecordFolder = m_strDir + "/record";
        return options;
    }

private:
    std::string m_strDir;
    std::vector<std::unique_ptr<SLine>> m_lines;
};

CBench* g_pBench = nullptr;
int g_nSerial = 0;

CStationJob Job()
{
    CStationJob job;
    job.nType = 2;
    job.nCode = 1234;
    job.nYear = 2011;
    job.nMonth = 3;
    job.nDay = 5;
    return job;
}

// The mean period between status polls ("RX S") in a simulator's log, in ms, and their count.
double PollPeriodMs(const std::string& strLog, size_t& nPeriods)
{
    std::vector<long long> times;
    std::ifstream in(strLog);
    std::string strLine;
    while (std::getline(in, strLine))
    {
        CLogLine line;
        if (ParseLogLine(strLine, line) && line.strKind == "RX" && line.strText == "S")
            times.push_back(line.nMicros);
    }
    nPeriods = times.size() > 1 ? times.size() - 1 : 0;
    return nPeriods ? static_cast<double>(times.back() - times.front()) /
                          static_cast<double>(nPeriods) / 1000.0
                    : 0;
}

// Gives each site a new serial; false when one is refused.
bool Arm(CStation& station)
{
    for (size_t i = 0; i < station.SiteCount(); ++i)
    {
        std::string strWhy;
        station.OfferSerial(i, "B-" + std::to_string(++g_nSerial), false, strWhy);
    }
    station.Settle();
    for (size_t i = 0; i < station.SiteCount(); ++i)
        if (!station.Site(i).bArmed)
            return false;
    return true;
}

// state.range(0) sites programming their units at once, POLLS polls each: the mean poll period of
// each site's line as its simulator saw it, the slowest site's, and the mean over all.
void BM_StationPollPeriod(benchmark::State& state)
{
    const int nSites = static_cast<int>(state.range(0));
    CStation station(g_pBench->Ports(nSites), g_pBench->Options());
    std::string strError;
    station.SetJob(Job(), strError);
    station.CheckPresence();
    station.Settle();
    double dSum = 0, dWorst = 0;
    size_t nAll = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < nSites; ++i)
            std::filesystem::resize_file(g_pBench->LogOf(i), 0);
        if (!Arm(station))
        {
            state.SkipWithError("a serial was refused");
            break;
        }
        state.ResumeTiming();
        if (station.StartAllReady() != static_cast<size_t>(nSites))
        {
            state.SkipWithError("a site did not start");
            break;
        }
        station.Settle();
        for (int i = 0; i < nSites; ++i)
        {
            size_t nPeriods = 0;
            const double dPeriod = PollPeriodMs(g_pBench->LogOf(i), nPeriods);
            dSum += dPeriod * static_cast<double>(nPeriods);
            nAll += nPeriods;
            dWorst = std::max(dWorst, dPeriod);
        }
    }
    state.counters["poll_period_ms"] = nAll ? dSum / static_cast<double>(nAll) : 0;
    state.counters["slowest_site_ms"] = dWorst;
}
BENCHMARK(BM_StationPollPeriod)
    ->Arg(1)
    ->Arg(SITES)
    ->ArgName("sites")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The window's own thread while eight sites program their units: its CPU time (the panels'
// updates from the posted messages, their painting) per status poll of all the sites.
void BM_StationWindowCpuPerPoll(benchmark::State& state)
{
    std::vector<double> perPoll;
    for (auto _ : state)
    {
        CStationDlg dlg(g_pBench->Ports(SITES), g_pBench->Options(), std::string());
        double dCpuMs = 0;
        bool bOk = false;
        double dStart = 0;
        // The window's own loop runs while the sites program; a look every 20 ms sees them end.
        QTimer done;
        done.setInterval(20);
        QObject::connect(&done, &QTimer::timeout,
                         [&]()
                         {
                             if (dlg.Station()->AnyRunning())
                                 return;
                             done.stop();
                             // The last changes, shown.
                             QCoreApplication::processEvents();
                             dCpuMs = ThreadCpuMs() - dStart;
                             dlg.EndDialog(IDCANCEL);
                         });
        QTimer::singleShot(0,
                           [&]()
                           {
                               CStation& station = *dlg.Station();
                               std::string strError;
                               station.SetJob(Job(), strError);
                               station.Settle();
                               bOk = Arm(station);
                               QCoreApplication::processEvents();
                               dStart = ThreadCpuMs();
                               bOk = bOk && station.StartAllReady() == SITES;
                               if (bOk)
                                   done.start();
                               else
                                   dlg.EndDialog(IDCANCEL);
                           });
        dlg.DoModal();
        if (!bOk)
        {
            state.SkipWithError("the sites did not run");
            break;
        }
        perPoll.push_back(dCpuMs * 1000.0 / (SITES * POLLS));
    }
    std::sort(perPoll.begin(), perPoll.end());
    state.counters["window_cpu_us_per_poll"] = perPoll.empty() ? 0 : perPoll[perPoll.size() / 2];
}
BENCHMARK(BM_StationWindowCpuPerPoll)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A station process with eight sites: from spawn to its window's being up, and its peak memory.
void BM_StationProcessStartUp(benchmark::State& state)
{
    long nPeakKiB = 0;
    std::vector<double> up;
    for (auto _ : state)
    {
        CProbeRun run;
        long nKiB = 0;
        double dUpMs = 0;
        if (!RunProbe(CHIPWRIGHT_STATION_PROBE, g_pBench->Dir(), run) ||
            !ProbeFigures(run, nKiB, dUpMs))
        {
            state.SkipWithError("probe failed");
            break;
        }
        nPeakKiB = std::max(nPeakKiB, nKiB);
        up.push_back(dUpMs);
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(nPeakKiB) / 1024.0;
    std::sort(up.begin(), up.end());
    state.counters["window_up_ms"] = up.empty() ? 0 : up[up.size() / 2];
}
BENCHMARK(BM_StationProcessStartUp)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    CWinApp app;
    if (!AfxWinInit(argc, argv))
        return 1;
    // The presence timer never ticks: the figures are the runs'.
    AfxSetManualTimers(true);
    {
        CBench bench;
        g_pBench = &bench;
        benchmark::RunSpecifiedBenchmarks();
        g_pBench = nullptr;
    }
    benchmark::Shutdown();
    AfxWinTerm();
    return 0;
}
