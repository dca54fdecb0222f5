// Benchmarks of chipwright-cli against simulated programmers: the poll period of a write run on a
// pty's bursts and at a UART's pace, eight programmers written at once against one, a process
// writing 32 at once, and a ping process from spawn to exit.
#include "cli/Cli.h"
#include "sim/SimPty.h"
#include "tests/support/SimLogLine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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
const int PROGRAMMERS = 8;
// The programmers of the gang write, the eight among them.
const int GANG = 32;
const int WRITE_POLLS = 20;
// One more programmer, behind the gang, sends each byte alone as a UART at 115200 8E1 does.
const int PACED_LINE = GANG;
const double UART_PACE_US = 95.5;

// One simulated programmer with its log in a file.
struct SLine
{
    CSimLog log;
    std::unique_ptr<CSimPty> pSim;
    std::future<CSimPty::ERunEnd> end;
    std::string strLog;
};

// A COM map of our own with programmers on COM3 to COM34 and the paced one on COM35, a record
// folder of our own.
class CBench
{
public:
    CBench()
    {
        char szDir[] = "/tmp/chipwright-cli-bench-XXXXXX";
        m_strDir = mkdtemp(szDir) ? szDir : "";
        std::filesystem::create_directories(m_strDir + "/config/chipwright");
        setenv("XDG_CONFIG_HOME", (m_strDir + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (m_strDir + "/state").c_str(), 1);
        std::string strMap = "auto = off\n";
        for (int i = 0; i <= PACED_LINE; ++i)
        {
            std::unique_ptr<SLine> pLine(new SLine);
            pLine->strLog = m_strDir + "/sim" + std::to_string(i) + ".log";
            pLine->log.Open(pLine->strLog);
            CSimConfig config;
            config.m_nBusyPolls = WRITE_POLLS - 1;
            config.m_dPaceUs = i == PACED_LINE ? UART_PACE_US : 0;
            pLine->pSim.reset(new CSimPty(config, pLine->log));
            std::string strError;
            if (!pLine->pSim->Open(strError))
            {
                std::fprintf(stderr, "simulator: %s\n", strError.c_str());
                std::exit(1);
            }
            strMap +=
                "COM" + std::to_string(FIRST_COM + i) + " = " + pLine->pSim->SlavePath() + "\n";
            CSimPty* pSim = pLine->pSim.get();
            pLine->end = std::async(std::launch::async, [pSim] { return pSim->Run(); });
            m_lines.push_back(std::move(pLine));
        }
        std::ofstream(m_strDir + "/config/chipwright/ports.conf") << strMap;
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
    const std::string& LogOf(int i) const { return m_lines[static_cast<size_t>(i)]->strLog; }

private:
    std::string m_strDir;
    std::vector<std::unique_ptr<SLine>> m_lines;
};

CBench* g_pBench = nullptr;

std::string Ports(int nCount)
{
    std::string strPorts;
    for (int i = 0; i < nCount; ++i)
        strPorts += (i ? "," : "") + std::string("COM") + std::to_string(FIRST_COM + i);
    return strPorts;
}

int Write(const std::string& strPorts)
{
    CCliIo io;
    io.pOut = std::fopen("/dev/null", "w");
    io.pErr = io.pOut;
    const int nExit = CliMain({"write", "--port", strPorts, "--type", "AT89S52", "--code", "1234",
                               "--release", "4", "--screens", "2", "--date", "2011-03-05", "-q"},
                              io);
    std::fclose(io.pOut);
    return nExit;
}

int Write(int nCount)
{
    return Write(Ports(nCount));
}

// The time in microseconds of each status poll ("RX S") in a simulator's log.
std::vector<double> PollTimes(const std::string& strLog)
{
    std::vector<double> times;
    std::ifstream in(strLog);
    std::string strLine;
    while (std::getline(in, strLine))
    {
        CLogLine line;
        if (ParseLogLine(strLine, line) && line.strKind == "RX" && line.strText == "S")
            times.push_back(static_cast<double>(line.nMicros));
    }
    return times;
}

// The period between status polls on the line of programmer nLine, as its simulator saw them
// arrive.
void PollPeriod(benchmark::State& state, int nLine)
{
    double dSum = 0;
    size_t nPeriods = 0;
    for (auto _ : state)
    {
        std::filesystem::resize_file(g_pBench->LogOf(nLine), 0);
        if (Write("COM" + std::to_string(FIRST_COM + nLine)) != CLI_DONE)
        {
            state.SkipWithError("the unit was not programmed");
            break;
        }
        const std::vector<double> times = PollTimes(g_pBench->LogOf(nLine));
        for (size_t i = 1; i < times.size(); ++i)
            dSum += times[i] - times[i - 1];
        nPeriods += times.size() > 1 ? times.size() - 1 : 0;
    }
    const double dPeriodMs = nPeriods ? dSum / static_cast<double>(nPeriods) / 1000.0 : 0;
    state.counters["poll_period_ms"] = dPeriodMs;
    state.counters["over_pause_pct"] = (dPeriodMs - 100.0);
}

// On a pty, every reply in one write.
void BM_WritePollPeriod(benchmark::State& state)
{
    PollPeriod(state, 0);
}
BENCHMARK(BM_WritePollPeriod)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// At a UART's pace: each byte of a reply alone, 95.5 us after the one before.
void BM_WritePollPeriodPaced(benchmark::State& state)
{
    PollPeriod(state, PACED_LINE);
}
BENCHMARK(BM_WritePollPeriodPaced)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A whole write of WRITE_POLLS polls on one programmer, or on eight at once.
void BM_WriteProgrammers(benchmark::State& state)
{
    const int nCount = static_cast<int>(state.range(0));
    for (auto _ : state)
        if (Write(nCount) != CLI_DONE)
        {
            state.SkipWithError("a unit was not programmed");
            break;
        }
}
BENCHMARK(BM_WriteProgrammers)
    ->Arg(1)
    ->Arg(PROGRAMMERS)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The time in microseconds of the last reply ("TX") in a simulator's log; 0 when there is none.
double LastReplyTime(const std::string& strLog)
{
    double dLast = 0;
    std::ifstream in(strLog);
    std::string strLine;
    while (std::getline(in, strLine))
    {
        CLogLine line;
        if (ParseLogLine(strLine, line) && line.strKind == "TX")
            dLast = std::max(dLast, static_cast<double>(line.nMicros));
    }
    return dLast;
}

// chipwright-cli writing state.range(0) programmers at once as a process: from the last reply
// any simulator sent (the final status of the slowest unit, which then pauses and closes its
// port) to the process's exit. What 32 ports add over one is what the end of the other units
// costs after the slowest.
void BM_GangWriteProcess(benchmark::State& state)
{
    const int nCount = static_cast<int>(state.range(0));
    std::string strPorts = Ports(nCount);
    std::vector<double> after;
    for (auto _ : state)
    {
        for (int i = 0; i < nCount; ++i)
            std::filesystem::resize_file(g_pBench->LogOf(i), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {CHIPWRIGHT_CLI, "write",  "--port", strPorts,     "--type",
                                         "AT89S52",      "--code", "1234",   "--release",  "4",
                                         "--screens",    "2",      "--date", "2011-03-05", "-q"};
        std::vector<char*> argv;
        for (std::string& strArg : args)
            argv.push_back(&strArg[0]);
        argv.push_back(nullptr);
        pid_t nPid = -1;
        const int nSpawn =
            posix_spawn(&nPid, CHIPWRIGHT_CLI, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int nStatus = 0;
        const bool bDone = nSpawn == 0 && waitpid(nPid, &nStatus, 0) == nPid;
        const double dExitUs = std::chrono::duration<double, std::micro>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
        if (!bDone || !WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != CLI_DONE)
        {
            state.SkipWithError("a unit was not programmed");
            break;
        }
        double dLastUs = 0;
        for (int i = 0; i < nCount; ++i)
            dLastUs = std::max(dLastUs, LastReplyTime(g_pBench->LogOf(i)));
        after.push_back((dExitUs - dLastUs) / 1000.0);
    }
    // The median: a busy disk's fsync now and then takes far longer than the rest together.
    std::sort(after.begin(), after.end());
    state.counters["exit_after_last_reply_ms"] = after.empty() ? 0 : after[after.size() / 2];
}
BENCHMARK(BM_GangWriteProcess)
    ->Arg(1)
    ->Arg(GANG)
    ->ArgName("ports")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9)
    ->UseRealTime();

// chipwright-cli ping COM3 as a process: spawn to exit.
void BM_PingProcess(benchmark::State& state)
{
    for (auto _ : state)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char szProgram[] = CHIPWRIGHT_CLI;
        char szPing[] = "ping";
        char szPort[] = "COM3";
        char* argv[] = {szProgram, szPing, szPort, nullptr};
        pid_t nPid = -1;
        const int nSpawn = posix_spawn(&nPid, szProgram, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int nStatus = 0;
        if (nSpawn != 0 || waitpid(nPid, &nStatus, 0) != nPid || !WIFEXITED(nStatus) ||
            WEXITSTATUS(nStatus) != 0)
        {
            state.SkipWithError("ping failed");
            break;
        }
    }
}
BENCHMARK(BM_PingProcess)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    {
        CBench bench;
        g_pBench = &bench;
        benchmark::RunSpecifiedBenchmarks();
        g_pBench = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
