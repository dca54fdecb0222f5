// The simulator's line: a raw pseudo-terminal whose master side the programmer logic answers.
#pragma once

#include "sim/SimLog.h"
#include "sim/SimProgrammer.h"

#include <mutex>
#include <string>
#include <vector>

class CSimPty
{
public:
    enum ERunEnd
    {
        RUN_STOPPED, // Stop was called (or a signal arrived)
        RUN_GONE,    // a go-away fault closed the line
        RUN_FAILED,  // the line broke
    };

    CSimPty(const CSimConfig& config, CSimLog& log);
    ~CSimPty();
    CSimPty(const CSimPty&) = delete;
    CSimPty& operator=(const CSimPty&) = delete;

    // Creates the pseudo-terminal in raw mode; 0 with a reason on failure.
    int Open(std::string& strError);
    const std::string& SlavePath() const { return m_strSlave; }
    // Answers requests until Stop or a go-away fault; closes the line before it returns.
    ERunEnd Run();
    // From any thread, and from a signal handler: makes Run return soon.
    void Stop();
    // The descriptor that Stop writes to, for a signal handler.
    int StopFd() const { return m_nStopPipe[1]; }

    // Thread-safe changes while Run is going.
    void AddFault(const CSimFault& fault);
    void ClearFaults();
    void SetRandomFaults(double dProbability, uint32_t nSeed);
    void SetScript(BYTE nBusy, int nBusyPolls, BYTE nOutcome);
    int Commands();

private:
    void Close();
    // Waits ms on the stop pipe; false when Stop was called meanwhile.
    bool Wait(DWORD ms);
    bool Perform(std::vector<CSimAction>& actions, size_t& nAt);
    // Feeds what has arrived, without waiting, and appends what it completes.
    void FeedWaiting(std::vector<CSimAction>& actions);
    void Send(const std::string& bytes, DWORD dwByteGap);
    bool WriteAll(const char* p, size_t n);

    CSimLog& m_log;
    std::mutex m_mutex; // guards m_programmer
    CSimProgrammer m_programmer;
    DWORD m_dwFrameGap;
    int m_nMaster = -1;
    int m_nSlave = -1; // kept open so that the line survives the client closing its side
    int m_nStopPipe[2] = {-1, -1};
    bool m_bStopped = false;
    std::string m_strSlave;
};
