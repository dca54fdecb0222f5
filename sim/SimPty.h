// The simulator's line: a raw pseudo-terminal whose master side the programmer logic answers.
#pragma once

#include "sim/SimLog.h"
#include "sim/SimProgrammer.h"
#include "sim/SimWire.h"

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
    // Logs an action and puts its reply on the wire; false for a go-away.
    bool Perform(const CSimAction& action, uint64_t nNowUs);
    // Writes the bytes the wire has due by nNowUs: one write per byte when paced, else one per
    // moment; logs each chunk once its last byte is written.
    void SendDue(uint64_t nNowUs);
    bool WriteAll(const char* p, size_t n);
    // Waits a while for the client to read what is on its way; false when Stop came meanwhile.
    bool AwaitRead();

    CSimLog& m_log;
    std::mutex m_mutex; // guards m_programmer
    CSimProgrammer m_programmer;
    DWORD m_dwFrameGap;
    CSimWire m_wire;          // on the monotonic clock, in microseconds
    std::string m_strChunk;   // the bytes written so far of the chunk going out
    uint64_t m_nLastTxUs = 0; // when bytes were last written
    uint64_t m_nLastRxUs = 0; // when bytes last arrived: the frame gap counts from then
    int m_nMaster = -1;
    int m_nSlave = -1; // kept open so that the line survives the client closing its side
    int m_nStopPipe[2] = {-1, -1};
    bool m_bStopped = false;
    std::string m_strSlave;
};
