// Simulated programmers for dialog tests: each on a pseudo-terminal of its own, answering on a
// thread or as a chipwright-sim process, mapped as a COM port in a ports.conf of the test
// (auto = off).
#pragma once

#include "sim/SimPty.h"
#include "tests/sim/SimTestSupport.h"
#include "tests/support/TempPorts.h"

#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One simulated programmer and its log.
class CSimLine
{
public:
    CSimLine(const CSimConfig& config, const std::string& strLogPath);
    ~CSimLine();
    CSimLine(const CSimLine&) = delete;
    CSimLine& operator=(const CSimLine&) = delete;

    // Opens the pty and starts answering; false with a reason on failure.
    bool Start(std::string& strError);
    // Ends the answer loop and closes the line, as pulling the plug would.
    void Stop();

    CSimPty& Pty() { return *m_pPty; }
    const std::string& SlavePath() const { return m_pPty->SlavePath(); }
    const std::string& LogPath() const { return m_strLogPath; }
    // The requests received so far ("t01", "S", ...), in order.
    std::vector<std::string> Requests() const;

private:
    std::string m_strLogPath;
    CSimLog m_log;
    std::unique_ptr<CSimPty> m_pPty;
    std::future<CSimPty::ERunEnd> m_end;
};

// The COM map of a test and the programmers in it.
class CSimRig
{
public:
    CSimRig();
    CSimRig(const CSimRig&) = delete;
    CSimRig& operator=(const CSimRig&) = delete;

    // Starts a programmer and maps it as COMn; null (with a test failure) when it cannot start.
    CSimLine* Add(int nCom, const CSimConfig& config = CSimConfig());
    // Starts chipwright-sim with args and its log in the rig's folder, and maps its pty as COMn;
    // the log's path, or empty (with a test failure) when it cannot start.
    std::string AddProcess(int nCom, std::vector<std::string> args);
    // Stops the programmer of COMn and takes it out of the map: the port is gone.
    void Remove(int nCom);
    CSimLine& Line(int nCom) { return *m_lines.at(nCom); }
    const std::string& Folder() const { return m_logs.Path(); }

private:
    void WriteMap();

    CTempPortsConf m_conf;
    CTempDir m_logs;
    int m_nLogs = 0;
    std::map<int, std::unique_ptr<CSimLine>> m_lines;
    std::map<int, std::unique_ptr<CSimProcess>> m_processes;
};
