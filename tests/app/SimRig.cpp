// Simulated programmers for dialog tests, and the COM map that names them.
#include "tests/app/SimRig.h"

#include <gtest/gtest.h>

#include <csignal>

// The log is opened before the pty is made with it. m_log is declared ahead of m_pPty and so is
// destroyed after it.
CSimLine::CSimLine(const CSimConfig& config, const std::string& strLogPath)
    : m_strLogPath(strLogPath)
{
    m_log.Open(strLogPath);
    m_pPty.reset(new CSimPty(config, m_log));
}

// Without the stop, destroying m_end would block until Run() returned by itself, as a future from
// std::async waits for its task.
CSimLine::~CSimLine()
{
    Stop();
}

bool CSimLine::Start(std::string& strError)
{
    // Opened before the thread starts, so SlavePath() can go into the map as soon as Start()
    // returns. On failure m_end stays empty and Stop() does nothing.
    if (!m_pPty->Open(strError))
        return false;
    m_end = std::async(std::launch::async, [this] { return m_pPty->Run(); });
    return true;
}

void CSimLine::Stop()
{
    if (!m_end.valid())
        return;
    m_pPty->Stop();
    m_end.wait();
    // wait() leaves the future valid; an empty one makes a second Stop(), such as the
    // destructor's, return at once.
    m_end = std::future<CSimPty::ERunEnd>();
}

std::vector<std::string> CSimLine::Requests() const
{
    std::vector<std::string> out;
    // Read from the log file, so requests can be counted while the answer thread runs.
    for (const CLogLine& line : ReadLog(m_strLogPath))
        if (line.strKind == "RX")
            out.push_back(line.strText);
    return out;
}

CSimRig::CSimRig()
{
    WriteMap();
}

CSimLine* CSimRig::Add(int nCom, const CSimConfig& config)
{
    // A COM number belongs to one programmer, in-process or not. Replacing it destroys the old
    // one, and pointers from an earlier Add() for that number dangle.
    m_lines.erase(nCom);
    m_processes.erase(nCom);
    // The running number keeps logs apart when a port is used again: com3-1.log, then com3-2.log.
    std::string strLog =
        PathIn(m_logs, "com" + std::to_string(nCom) + "-" + std::to_string(++m_nLogs) + ".log");
    std::unique_ptr<CSimLine> pLine(new CSimLine(config, strLog));
    std::string strError;
    if (!pLine->Start(strError))
    {
        ADD_FAILURE() << "simulator on COM" << nCom << ": " << strError;
        return nullptr;
    }
    CSimLine* p = pLine.get();
    m_lines[nCom] = std::move(pLine);
    WriteMap();
    return p;
}

std::string CSimRig::AddProcess(int nCom, std::vector<std::string> args)
{
    m_lines.erase(nCom);
    m_processes.erase(nCom);
    const std::string strLog = PathIn(m_logs, "com" + std::to_string(nCom) + "-" +
                                                  std::to_string(++m_nLogs) + "-process.log");
    args.push_back("--log");
    args.push_back(strLog);
    std::unique_ptr<CSimProcess> pProcess(new CSimProcess);
    if (!pProcess->Start(args))
    {
        ADD_FAILURE() << "chipwright-sim on COM" << nCom << " did not start";
        return std::string();
    }
    m_processes[nCom] = std::move(pProcess);
    WriteMap();
    return strLog;
}

void CSimRig::Remove(int nCom)
{
    auto process = m_processes.find(nCom);
    if (process != m_processes.end())
    {
        std::unique_ptr<CSimProcess> pProcess = std::move(process->second);
        m_processes.erase(process);
        // The map loses the port before the process is told to end, as for a CSimLine below.
        WriteMap();
        pProcess->Signal(SIGTERM);
        // The simulator must handle SIGTERM and exit with 0; being killed by the signal fails the
        // test.
        EXPECT_EQ(pProcess->Wait(), 0);
        return;
    }
    auto it = m_lines.find(nCom);
    if (it == m_lines.end())
        return;
    // Out of the map first, so that no later open finds a pty number handed out again.
    std::unique_ptr<CSimLine> pLine = std::move(it->second);
    m_lines.erase(it);
    WriteMap();
    pLine->Stop();
}

// Writes the whole map anew from both lists, so it must follow each change to them. With auto off,
// real ports of the machine stay out of the tests.
void CSimRig::WriteMap()
{
    std::string strMap = "# the test's own programmers only\nauto = off\n";
    for (const auto& line : m_lines)
        strMap += "COM" + std::to_string(line.first) + " = " + line.second->SlavePath() + "\n";
    for (const auto& process : m_processes)
        strMap +=
            "COM" + std::to_string(process.first) + " = " + process.second->SlavePath() + "\n";
    EXPECT_TRUE(m_conf.Write(strMap));
}
