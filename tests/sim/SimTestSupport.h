// Test helpers for the simulator: temporary folders, the executable as a child, raw slave ends,
// logs.
#pragma once

#include "sim/SimProgrammer.h"
#include "tests/support/SimLogLine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// A file's path inside a temporary folder.
// A fault from its command-line text; a test failure when the text is not one.
inline CSimFault ParseFault(const std::string& strText)
{
    CSimFault fault;
    std::string strError;
    EXPECT_TRUE(CSimFault::Parse(strText, fault, strError)) << strError;
    return fault;
}

inline std::string PathIn(const CTempDir& dir, const std::string& strName)
{
    return dir.Path() + "/" + strName;
}

// chipwright-sim as a child process, its standard output on a pipe.
class CSimProcess
{
public:
    CSimProcess() = default;
    ~CSimProcess();
    CSimProcess(const CSimProcess&) = delete;
    CSimProcess& operator=(const CSimProcess&) = delete;

    // Starts it and reads the first line (the slave path); false when none comes within 5 s.
    bool Start(const std::vector<std::string>& args);
    const std::string& SlavePath() const { return m_strSlave; }
    pid_t Pid() const { return m_nPid; }
    void Signal(int nSignal);
    // Exit status, or -1 when it is still running after nTimeoutMs (it is then killed).
    int Wait(int nTimeoutMs = 5000);
    // What it wrote to standard output after the path line, once it has ended.
    std::string Output();

private:
    pid_t m_nPid = -1;
    int m_nOut = -1;
    std::string m_strSlave;
    std::string m_strBuffer;
};

// Runs chipwright-sim to its end; its exit status, standard output and standard error.
int RunSim(const std::vector<std::string>& args, std::string& strOut, std::string& strErr);

// Opens a slave end raw, as the serial port would; -1 on failure.
int OpenRaw(const std::string& strPath);
// Writes a frame and reads until nExpect bytes came or nTimeoutMs passed without one.
std::string Exchange(int fd, const std::string& frame, size_t nExpect, int nTimeoutMs = 1000);
// Reads whatever arrives until nQuietMs pass without a byte.
std::string ReadQuiet(int fd, int nQuietMs);

// One read of a slave end: when it returned and what it brought.
struct CTimedRead
{
    std::chrono::steady_clock::time_point at;
    std::string bytes;
};
// Reads until nExpect bytes came or nTimeoutMs passed without one, each read with its time.
std::vector<CTimedRead> ReadTimed(int fd, size_t nExpect, int nTimeoutMs = 1000);
std::string Joined(const std::vector<CTimedRead>& reads);

// The lines of the simulator's log (tests/support/SimLogLine.h).
std::vector<CLogLine> ReadLog(const std::string& strPath);
// The RX, TX, DROP and FAULT lines only, as "KIND TEXT".
std::vector<std::string> Traffic(const std::vector<CLogLine>& lines);
std::vector<std::string> ReadLines(const std::string& strPath);
void WriteText(const std::string& strPath, const std::string& strText);
// Polls until pred holds or nTimeoutMs passed; the last result of pred.
template <typename TPred> bool WaitFor(TPred pred, int nTimeoutMs = 5000);
void PauseMs(int ms);

template <typename TPred> bool WaitFor(TPred pred, int nTimeoutMs)
{
    for (int i = 0; i < nTimeoutMs / 10; ++i)
    {
        if (pred())
            return true;
        PauseMs(10);
    }
    return pred();
}
