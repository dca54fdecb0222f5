// Benchmarks of chipwright-cli against simulated programmers: the poll period of a write run on a
// pty's bursts and at a UART's pace, eight programmers written at once against one, and a ping
// process from spawn to exit.
#include "cli/Cli.h"
#include "sim/SimPty.h"
#include "tests/support/SimLogLine.h"

#include <benchmark/benchmark.h>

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
const int WRITE_POLLS = 20;
// One more programmer, behind the eight, sends each byte alone as a UART at 115200 8E1 does.
const int PACED_LINE = PROGRAMMERS;
const double UART_PACE_US = 95.5;

// One simulated programmer with its log in a file.
struct SLine
{
    CSimLog log;
    std::unique_ptr<CSimPty> pSim;
    std::future<CSimPty::ERunEnd> end;
    std::string strLog;
};

// A COM map of our own with programmers on COM3 to COM10 and the paced one on COM11, a record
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
