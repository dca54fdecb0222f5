// Benchmarks of the main dialog against a simulated programmer, on the platform QT_QPA_PLATFORM
// names (offscreen unless set; xcb paints an exposed window): a whole "Write" run at real speed,
// also with a large version table, its answers to window-manager pings, the time from the
// dialog's start to "Device ready!", and a whole process's start-up time and peak memory.
#include "app/ChipwrightDlg.h"
#include "bench/ProbeRun.h"
#include "framework/WinApp.h"
#include "sim/SimPty.h"
#include "tests/support/AllocCounter.h"
#include "tests/support/qt/QtTestHooks.h"
#ifdef CHIPWRIGHT_BENCH_XCB
#include "tests/support/XClient.h"
#endif

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
const int COM = 3;
const int WRITE_POLLS = 20;
const char g_szRow[] = "Example 1234 4 2 5 3 2011\n";

std::string MakeTempDir()
{
    char szDir[] = "/tmp/chipwright-bench-XXXXXX";
    return mkdtemp(szDir) ? std::string(szDir) : std::string();
}

void WriteText(const std::string& strPath, const std::string& strText)
{
    std::ofstream(strPath, std::ios::trunc) << strText;
}

// A working directory with data.txt, a COM map of our own, and a simulated programmer on COM3.
class CBench
{
public:
    CBench() : m_strDir(MakeTempDir())
    {
        SetRows(1);
        std::filesystem::create_directories(m_strDir + "/config/chipwright");
        setenv("XDG_CONFIG_HOME", (m_strDir + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (m_strDir + "/state").c_str(), 1); // the run record
        setenv("XDG_RUNTIME_DIR", m_strDir.c_str(), 0);
        if (chdir(m_strDir.c_str()) != 0)
            std::perror("chdir");
        // CHIPWRIGHT_BENCH_PACE_US: the simulator sends each byte alone, that many us apart
        // (95.5: a UART at 115200 8E1); unset, each reply in one burst, as a pty delivers it.
        CSimConfig config;
        if (const char* pszPace = std::getenv("CHIPWRIGHT_BENCH_PACE_US"))
            config.m_dPaceUs = std::atof(pszPace);
        m_pSim.reset(new CSimPty(config, m_log));
        std::string strError;
        if (!m_pSim->Open(strError))
        {
            std::fprintf(stderr, "simulator: %s\n", strError.c_str());
            std::exit(1);
        }
        WriteText(m_strDir + "/config/chipwright/ports.conf",
                  "auto = off\nCOM" + std::to_string(COM) + " = " + m_pSim->SlavePath() + "\n");
        m_end = std::async(std::launch::async, [this] { return m_pSim->Run(); });
    }
    ~CBench()
    {
        m_pSim->Stop();
        m_end.wait();
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
    }
    CSimPty& Sim() { return *m_pSim; }
    // A data.txt of nRows rows, for the dialogs made after.
    void SetRows(int nRows)
    {
        std::string strText;
        for (int i = 0; i < nRows; ++i)
            strText += g_szRow;
        WriteText(m_strDir + "/data.txt", strText);
    }
    const std::string& Dir() const { return m_strDir; }

private:
    std::string m_strDir;
    CSimLog m_log; // logs nothing
    std::unique_ptr<CSimPty> m_pSim;
    std::future<CSimPty::ERunEnd> m_end;
};

CBench* g_pBench = nullptr;

bool OnScreen()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// On a real display: waits until the window system has shown the dialog and it is painted.
void WaitExposed(const CChipwrightDlg& dlg)
{
    QWindow* pWindow = AfxQtGetWidget(dlg.m_hWnd)->windowHandle();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (OnScreen() && pWindow != nullptr && !pWindow->isExposed() &&
           std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

// Runs dlg modally; fn runs inside its loop once the window is up, then the dialog closes.
void RunModal(CChipwrightDlg& dlg, const std::function<void()>& fn)
{
    QTimer::singleShot(0,
                       [&]()
                       {
                           WaitExposed(dlg);
                           fn();
                           dlg.EndDialog(IDCANCEL);
                       });
    dlg.DoModal();
}

std::string LastLine(const CChipwrightDlg& dlg)
{
    CString strLine;
    int nCount = dlg.m_lbStatus.GetCount();
    if (nCount > 0)
        dlg.m_lbStatus.GetText(nCount - 1, strLine);
    return std::string(strLine);
}

void PressWrite(const CChipwrightDlg& dlg)
{
    qobject_cast<QPushButton*>(AfxQtGetWidget(::GetDlgItem(dlg.m_hWnd, IDC_WRITE)))->click();
}

// Opens a dialog, lets it find the programmer, scripts runs of WRITE_POLLS answered polls and
// runs fn inside the dialog's loop; the benchmark is skipped when the programmer is not found.
void WithProgrammer(benchmark::State& state, const std::function<void(CChipwrightDlg&)>& fn)
{
    CChipwrightDlg dlg;
    RunModal(dlg,
             [&]()
             {
                 AfxFireTimer(dlg.m_hWnd, 1);
                 if (dlg.m_nPort != COM)
                 {
                     state.SkipWithError("programmer not found");
                     return;
                 }
                 g_pBench->Sim().SetScript(1, WRITE_POLLS - 1, 0);
                 fn(dlg);
             });
}

bool RunWrite(benchmark::State& state, const CChipwrightDlg& dlg)
{
    PressWrite(dlg);
    if (LastLine(dlg) == "***** OK! *****")
        return true;
    state.SkipWithError(("run ended with " + LastLine(dlg)).c_str());
    return false;
}

// A whole run of 20 answered polls, each followed by the real 100 ms pause, with a version table
// of state.range(0) rows: the time of a poll (the run's start shared out, and the period from
// one progress line to the next) and its heap allocations.
void BM_WriteRunRealSpeed(benchmark::State& state)
{
    g_pBench->SetRows(static_cast<int>(state.range(0)));
    WithProgrammer(
        state,
        [&](CChipwrightDlg& dlg)
        {
            // The poll period: from one progress line to the next.
            std::vector<double> periods;
            std::chrono::steady_clock::time_point lastLine;
            QListWidget* pList =
                qobject_cast<QListWidget*>(AfxQtGetWidget(::GetDlgItem(dlg.m_hWnd, IDC_STATUS)));
            QMetaObject::Connection connection = QObject::connect(
                pList->model(), &QAbstractItemModel::rowsInserted,
                [&](const QModelIndex&, int nFirst, int)
                {
                    const auto now = std::chrono::steady_clock::now();
                    const std::string strLine = pList->item(nFirst)->text().toStdString();
                    const bool bProgress = strLine.find_first_not_of('*') == std::string::npos;
                    if (bProgress && !strLine.empty())
                        periods.push_back(
                            std::chrono::duration<double, std::milli>(now - lastLine).count());
                    lastLine = now;
                });
            long nAllocs = 0;
            auto start = std::chrono::steady_clock::now();
            for (auto _ : state)
            {
                CAllocCount allocs;
                if (!RunWrite(state, dlg))
                    break;
                nAllocs += allocs.Count();
            }
            const double dPolls = static_cast<double>(state.iterations() * WRITE_POLLS);
            const double dMsPerPoll =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count() /
                dPolls;
            // What a poll costs beyond its pause: the exchange and the progress line.
            state.counters["ms_per_poll"] = dMsPerPoll;
            state.counters["overhead_pct"] = (dMsPerPoll - 100.0) / 100.0 * 100.0;
            state.counters["allocs_per_poll"] = static_cast<double>(nAllocs) / dPolls;
            QObject::disconnect(connection);
            if (!periods.empty())
            {
                std::sort(periods.begin(), periods.end());
                state.counters["period_median_ms"] = periods[periods.size() / 2];
                state.counters["period_max_ms"] = periods.back();
            }
        });
    g_pBench->SetRows(1);
}
BENCHMARK(BM_WriteRunRealSpeed)
    ->Arg(1)
    ->Arg(100000)
    ->ArgName("rows")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

#ifdef CHIPWRIGHT_BENCH_XCB
// On an X display: a second client pings the dialog as a window manager does, every 20 ms during
// a real-speed "Write" run; the longest and the median time to the answer.
void BM_PingDuringWriteRun(benchmark::State& state)
{
    if (!OnScreen() || getenv("DISPLAY") == nullptr)
    {
        state.SkipWithError("needs an X display (QT_QPA_PLATFORM=xcb)");
        return;
    }
    WithProgrammer(
        state,
        [&](CChipwrightDlg& dlg)
        {
            const xcb_window_t window =
                static_cast<xcb_window_t>(AfxQtGetWidget(dlg.m_hWnd)->winId());
            std::vector<double> latencies;
            int nLost = 0;
            for (auto _ : state)
            {
                std::atomic<bool> bRunning{true};
                std::atomic<bool> bFinished{false};
                std::thread pinger(
                    [&]()
                    {
                        CXClient client(getenv("DISPLAY"));
                        for (uint32_t nStamp = 1; client.Connected() && bRunning; ++nStamp)
                        {
                            auto sent = std::chrono::steady_clock::now();
                            client.Ping(window, nStamp);
                            if (!client.WaitPong(nStamp, 10000))
                            {
                                ++nLost;
                                break;
                            }
                            latencies.push_back(std::chrono::duration<double, std::milli>(
                                                    std::chrono::steady_clock::now() - sent)
                                                    .count());
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        }
                        bFinished = true;
                    });
                const bool bDone = RunWrite(state, dlg);
                bRunning = false;
                // The last ping is answered once the loop runs again.
                while (!bFinished)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                pinger.join();
                if (!bDone)
                    break;
            }
            if (latencies.empty())
                return;
            std::sort(latencies.begin(), latencies.end());
            state.counters["ping_max_ms"] = latencies.back();
            state.counters["ping_median_ms"] = latencies[latencies.size() / 2];
            state.counters["pings"] = static_cast<double>(latencies.size());
            state.counters["pings_lost"] = nLost;
        });
}
BENCHMARK(BM_PingDuringWriteRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

// From the dialog's construction to "Device ready!", with the first tick fired at once: the
// start-up inside the process, a scan of COM255 to COM4 (unmapped) and the identify on COM3.
void BM_StartToDeviceReady(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        double dSeconds = 0;
        bool bReady = false;
        {
            CChipwrightDlg dlg;
            RunModal(dlg,
                     [&]()
                     {
                         AfxFireTimer(dlg.m_hWnd, 1);
                         bReady = LastLine(dlg) == "Device ready!";
                         dSeconds =
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                                 .count();
                     });
        } // closing the port pauses 100 ms: not counted
        if (!bReady)
        {
            state.SkipWithError("programmer not found");
            break;
        }
        state.SetIterationTime(dSeconds);
    }
}
BENCHMARK(BM_StartToDeviceReady)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

// A process that opens the dialog (on the same platform) with a version table of state.range(0)
// rows, paints it once and closes it: wall time from spawn to exit, from spawn to the window's
// being up (mapped and exposed under X), and its peak resident memory.
void BM_DialogProcessStartUp(benchmark::State& state)
{
    g_pBench->SetRows(static_cast<int>(state.range(0)));
    long nPeakKiB = 0;
    std::vector<double> mapped;
    for (auto _ : state)
    {
        // The probe reports its own peak on its standard output.
        CProbeRun run;
        long nKiB = 0;
        double dUpMs = 0;
        if (!RunProbe(CHIPWRIGHT_DIALOG_PROBE, g_pBench->Dir(), run) ||
            !ProbeFigures(run, nKiB, dUpMs))
        {
            state.SkipWithError("probe failed");
            break;
        }
        nPeakKiB = std::max(nPeakKiB, nKiB);
        mapped.push_back(dUpMs);
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(nPeakKiB) / 1024.0;
    std::sort(mapped.begin(), mapped.end());
    state.counters["window_up_ms"] = mapped.empty() ? 0 : mapped[mapped.size() / 2];
    g_pBench->SetRows(1);
}
BENCHMARK(BM_DialogProcessStartUp)
    ->Arg(1)
    ->Arg(100000)
    ->ArgName("rows")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform says what it cannot do; nobody here needs to hear it.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    CWinApp app;
    if (!AfxWinInit(argc, argv))
        return 1;
    AfxSetManualTimers(true);
    int nResult = 0;
    {
        CBench bench;
        g_pBench = &bench;
        benchmark::RunSpecifiedBenchmarks();
        g_pBench = nullptr;
    }
    benchmark::Shutdown();
    AfxWinTerm();
    return nResult;
}
